#pragma once

#include "dsp/zelk/Simd.h"

namespace zelk
{
// One sample of each channel. Where the target has SSE2 the two sit in the low lanes of one vector,
// so a filter runs both channels with one instruction per step and keeps both states in one
// register; each lane rounds exactly as a plain float would. Mono material carries its channel on
// both sides.
struct StereoFrame
{
#if ORLANT_SSE2
    StereoFrame() noexcept
        : lanes (_mm_setzero_ps())
    {
    }
    StereoFrame (float left, float right) noexcept
        : lanes (_mm_setr_ps (left, right, 0.0f, 0.0f)) {}
    explicit StereoFrame (float both) noexcept
        : lanes (_mm_set1_ps (both)) {}
    explicit StereoFrame (__m128 v) noexcept
        : lanes (v) {}

    float left() const noexcept
    {
        return _mm_cvtss_f32 (lanes);
    }
    float right() const noexcept
    {
        return _mm_cvtss_f32 (_mm_shuffle_ps (lanes, lanes, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    friend StereoFrame operator+ (StereoFrame a, StereoFrame b) noexcept
    {
        return StereoFrame (_mm_add_ps (a.lanes, b.lanes));
    }
    friend StereoFrame operator- (StereoFrame a, StereoFrame b) noexcept
    {
        return StereoFrame (_mm_sub_ps (a.lanes, b.lanes));
    }
    friend StereoFrame operator* (StereoFrame a, StereoFrame b) noexcept
    {
        return StereoFrame (_mm_mul_ps (a.lanes, b.lanes));
    }

    __m128 lanes;
#else
    StereoFrame() noexcept = default;
    StereoFrame (float l, float r) noexcept
        : leftSample (l), rightSample (r) {}
    explicit StereoFrame (float both) noexcept
        : leftSample (both), rightSample (both) {}

    float left() const noexcept
    {
        return leftSample;
    }
    float right() const noexcept
    {
        return rightSample;
    }

    friend StereoFrame operator+ (StereoFrame a, StereoFrame b) noexcept
    {
        return { a.leftSample + b.leftSample, a.rightSample + b.rightSample };
    }
    friend StereoFrame operator- (StereoFrame a, StereoFrame b) noexcept
    {
        return { a.leftSample - b.leftSample, a.rightSample - b.rightSample };
    }
    friend StereoFrame operator* (StereoFrame a, StereoFrame b) noexcept
    {
        return { a.leftSample * b.leftSample, a.rightSample * b.rightSample };
    }

    float leftSample = 0.0f, rightSample = 0.0f;
#endif
};
} // namespace zelk
