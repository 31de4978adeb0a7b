#pragma once

#include "dsp/AutoGainTables.h"
#include "dsp/ChoiceTable.h"
#include "dsp/SaturationCurves.h"

#include <array>
#include <string_view>

// The saturation characters, one row each. The parameter's choices, the stage, the editor's
// buttons and colours, the renderer's --mode and the figures all read this table: a new
// character is a row here, its curve in SaturationCurves and its colours in ModePalettes.
namespace SaturationModes
{
// What the high-quality engine does about a character's aliasing, on top of the 4x oversampler
// every character runs in. Standard always runs the plain curve.
enum class Treatment
{
    plain,          // the curve as it is
    antiderivative, // the mean of the curve between neighbouring samples (first-order ADAA)
    doubledRate     // the curve at twice the oversampled rate
};

// Extra delay of a treatment, in samples of the 4x rate: ADAA's mean lags half a sample; the
// doubler's delay is its filters', which it reports itself.
inline constexpr float antiderivativeLatency = 0.5f;

// The drive law: the effective drive h (0.1 to 1) at a "saturation" value d. Internal linkage,
// so no copy built with other maths can stand in for it.
static constexpr float cubicDrive (float d) noexcept
{
    return 0.9f * (d * d * d) + 0.1f;
}

struct Mode
{
    std::string_view name; // the choice text the state stores; button caption, --mode
    std::string_view help; // the editor's help line, the renderer's --help
    float (*curve) (float x, float h, float m) noexcept;
    SaturationCurves::Run run;
    float (*drive) (float saturation) noexcept;
    float compensation; // gain added at full odd/even: 1 + compensation m
    Treatment highQuality;
    const SaturationCurves::AntiderivativeRun* antiderivative; // the curve's, for that treatment
    const SaturationCurves::Run* doubled;                      // the curve's run at the doubled rate, for that treatment
    std::string_view colourKey;                                // its colours' palette in ModePalettes
    const AutoGain::Tables* autoGain;                          // auto gain's compensation, measured
};

// Internal linkage on purpose, like the curves it points at.
static constexpr std::array<Mode, 5> modes { {
    { "SOFT",
      "SOFT: Subtle and transparent. Gentle harmonic density with minimal coloration.",
      SaturationCurves::softCurve,
      SaturationCurves::softRun,
      cubicDrive,
      0.05f,
      Treatment::antiderivative,
      &SaturationCurves::softAntiderivativeRun,
      nullptr,
      "blue",
      &AutoGainTables::soft },
    { "HARD",
      "HARD: Aggressive transistor clipping. Bright, edgy, and distorted.",
      SaturationCurves::hardCurve,
      SaturationCurves::hardRun,
      cubicDrive,
      0.1f,
      Treatment::antiderivative,
      &SaturationCurves::hardAntiderivativeRun,
      nullptr,
      "red",
      &AutoGainTables::hard },
    { "WARM",
      "WARM: Analog tape character. Even harmonics and asymmetric softness.",
      SaturationCurves::warmCurve,
      SaturationCurves::warmRun,
      cubicDrive,
      0.15f,
      Treatment::antiderivative,
      &SaturationCurves::warmAntiderivativeRun,
      nullptr,
      "orange",
      &AutoGainTables::warm },
    { "TUBE",
      "TUBE: Triode tube emulation. Smooth, rich, and musical.",
      SaturationCurves::tubeCurve,
      SaturationCurves::tubeRun,
      cubicDrive,
      0.25f,
      Treatment::doubledRate,
      nullptr,
      &SaturationCurves::tubeDoubledRun,
      "gold",
      &AutoGainTables::tube },
    { "BLOOM",
      "BLOOM: Dynamic saturation that expands with the signal level.",
      SaturationCurves::bloomCurve,
      SaturationCurves::bloomRun,
      cubicDrive,
      0.2f,
      Treatment::plain,
      nullptr,
      nullptr,
      "violet-pink",
      &AutoGainTables::bloom },
} };

inline constexpr int count = static_cast<int> (modes.size());

// A character treated through its antiderivative brings that antiderivative along, and one
// treated at the doubled rate its run there.
constexpr bool treatmentsPresent() noexcept
{
    for (const auto& mode : modes)
        if ((mode.highQuality == Treatment::antiderivative) != (mode.antiderivative != nullptr) || (mode.highQuality == Treatment::doubledRate) != (mode.doubled != nullptr))
            return false;

    return true;
}

static_assert (treatmentsPresent());

// The row of a stored index, which may come from anywhere: out of range reads as the nearest end.
constexpr const Mode& at (int index) noexcept
{
    return ChoiceTable::at (modes, index);
}

// The index of a mode by its name, exactly as the table spells it; -1 if there is none.
constexpr int indexOf (std::string_view name) noexcept
{
    return ChoiceTable::indexOf (modes, name);
}
} // namespace SaturationModes
