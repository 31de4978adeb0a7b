#pragma once

// How much work the engine spends on keeping the highs clean. standard is the chain as recorded,
// the default everywhere. high keeps its character and runs its nonlinear parts further
// oversampled: the glue's colouring and ceiling inside a 4x loop of their own, SOFT, HARD and WARM
// through their antiderivatives, TUBE at 8x. It costs up to about half as much again and delays
// the wet path by a few more samples. An engine keeps the quality it was prepared with; QualitySwitch holds one engine
// of each and crossfades between them to switch while the audio runs.
enum class EngineQuality
{
    standard,
    high
};
