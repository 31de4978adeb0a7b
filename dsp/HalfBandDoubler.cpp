#include "dsp/HalfBandDoubler.h"

HalfBandDoubler::HalfBandDoubler()
    // The four-point interpolator: flat to third order at DC, and zero at the doubled rate's
    // Nyquist frequency.
    : stage { { 0.5625f, -0.0625f } }
{
}

float HalfBandDoubler::getLatencyInSamples() const noexcept
{
    // Up delays by d + 1/2 given samples, down (centred on a new sample) by d more.
    return static_cast<float> (2 * stage.delay()) + 0.5f;
}

void HalfBandDoubler::prepare (size_t maximumNumSamples)
{
    const auto d = static_cast<size_t> (stage.delay());

    for (auto& channel : channels)
    {
        channel.input.assign (2 * d + 1 + maximumNumSamples, 0.0f);
        channel.between.assign (d + maximumNumSamples, 0.0f);
        channel.given.assign (2 * d + 1 + maximumNumSamples, 0.0f);
    }

    reset();
}

void HalfBandDoubler::reset() noexcept
{
    for (auto& channel : channels)
    {
        for (auto* row : { &channel.input, &channel.between, &channel.given })
            std::fill (row->begin(), row->end(), 0.0f);

        channel.lastBlock = 0;
    }
}

void HalfBandDoubler::up (Channel& channel, const float* input, int numSamples) noexcept
{
    const auto d = stage.delay();
    jassert (2 * d + 1 + numSamples <= (int) channel.input.size());

    // The last block's end becomes this block's history.
    const auto keep = [last = channel.lastBlock] (std::vector<float>& row, int history)
    {
        std::copy (row.begin() + last, row.begin() + last + history, row.begin());
        return row.data() + history;
    };

    auto* x = keep (channel.input, 2 * d + 1);
    auto* between = keep (channel.between, d);
    auto* given = keep (channel.given, 2 * d + 1);
    channel.lastBlock = numSamples;

    std::copy (input, input + numSamples, x);

    // between[i] lies between x[i - d - 1] and x[i - d]; given[i] is x[i - d].
    HalfBandFir::Rows before {}, after {};

    for (int j = 0; j <= d; ++j)
    {
        before[(size_t) j] = x - d - 1 - j;
        after[(size_t) j] = x - d + j;
    }

    stage.sumOfPairs (between, before, after, numSamples);
    std::copy (x - d, x - d + numSamples, given);
}

void HalfBandDoubler::down (Channel& channel, float* output, int numSamples) const noexcept
{
    const auto d = stage.delay();
    const auto* between = channel.between.data() + d;
    const auto* given = channel.given.data() + 2 * d + 1;

    // Each output is centred on between[i - d], its taps on the given samples around it.
    HalfBandFir::Rows before {}, after {};

    for (int j = 0; j <= d; ++j)
    {
        before[(size_t) j] = given - d - 1 - j;
        after[(size_t) j] = given - d + j;
    }

    stage.sumOfPairs (output, before, after, numSamples);

    for (int i = 0; i < numSamples; ++i)
        output[i] = 0.5f * (between[i - d] + output[i]);
}
