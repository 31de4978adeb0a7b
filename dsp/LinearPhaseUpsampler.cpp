#include "dsp/LinearPhaseUpsampler.h"

#include <algorithm>

namespace
{
// floor (k / 2) for negative k too.
constexpr int halfDown (int k) noexcept
{
    return k >= 0 ? k / 2 : -((1 - k) / 2);
}
} // namespace

LinearPhaseUpsampler::LinearPhaseUpsampler()
    : first (HalfBandFir::design (firstDesign)),
      second (HalfBandFir::design (secondDesign))
{
}

float LinearPhaseUpsampler::getLatencyInSamples() const noexcept
{
    return static_cast<float> (2 * first.delay() + 1) / 2.0f + static_cast<float> (2 * second.delay() + 1) / 4.0f;
}

void LinearPhaseUpsampler::prepare (size_t maximumNumSamples)
{
    // The first stage looks 2D + 1 samples back; the second D + 1 samples back along each row.
    const auto inputHistory = static_cast<size_t> (2 * first.delay() + 1);
    const auto betweenHistory = static_cast<size_t> (second.delay() + 1);
    jassert (first.delay() >= second.delay());

    for (auto& channel : channels)
    {
        channel.input.assign (inputHistory + maximumNumSamples, 0.0f);
        channel.between.assign (betweenHistory + maximumNumSamples, 0.0f);

        for (auto& row : channel.even)
            row.assign (maximumNumSamples, 0.0f);

        channel.lastBlock = 0;
    }
}

void LinearPhaseUpsampler::reset() noexcept
{
    for (auto& channel : channels)
    {
        std::fill (channel.input.begin(), channel.input.end(), 0.0f);
        std::fill (channel.between.begin(), channel.between.end(), 0.0f);
        channel.lastBlock = 0;
    }
}

LinearPhaseUpsampler::Rows LinearPhaseUpsampler::process (int channelIndex, const float* input, int numSamples) noexcept
{
    auto& channel = channels[channelIndex];
    const auto inputHistory = 2 * first.delay() + 1;
    const auto betweenHistory = second.delay() + 1;
    jassert (inputHistory + numSamples <= (int) channel.input.size());

    // The last block's end becomes this block's history.
    auto* x = channel.input.data();
    auto* e = channel.between.data();
    std::copy (x + channel.lastBlock, x + channel.lastBlock + inputHistory, x);
    std::copy (e + channel.lastBlock, e + channel.lastBlock + betweenHistory, e);
    channel.lastBlock = numSamples;

    x += inputHistory;
    e += betweenHistory;
    std::copy (input, input + numSamples, x);

    // Twice the rate: v[2i] = e[i], new; v[2i + 1] = x[i - D], the input as it is.
    HalfBandFir::Rows before {}, after {};
    const auto d1 = first.delay();

    for (int j = 0; j <= d1; ++j)
    {
        before[(size_t) j] = x - d1 - 1 - j;
        after[(size_t) j] = x - d1 + j;
    }

    first.sumOfPairs (e, before, after, numSamples);
    const float* odd = x - d1;

    // Four times the rate from v: w[2m] new, w[2m + 1] = v[m - D]. In rows (m = 2i or 2i + 1):
    // row 0 and row 2 are new, row 1 = v[2i - D] and row 3 = v[2i + 1 - D].
    const auto v = [e, odd] (int c) -> const float* // v[2i + c] as a row over i
    { return ((c & 1) != 0 ? odd : e) + halfDown (c); };

    const auto d2 = second.delay();

    for (int row = 0; row < 2; ++row)
    {
        for (int j = 0; j <= d2; ++j)
        {
            before[(size_t) j] = v (row - d2 - 1 - j);
            after[(size_t) j] = v (row - d2 + j);
        }

        second.sumOfPairs (channel.even[row].data(), before, after, numSamples);
    }

    return { channel.even[0].data(), v (-d2), channel.even[1].data(), v (1 - d2) };
}

std::vector<float> LinearPhaseUpsampler::interpolate (const HalfBandFir& stage, const std::vector<float>& x)
{
    const auto d = stage.delay();
    const auto at = [&x] (int i)
    { return i >= 0 && i < (int) x.size() ? x[(size_t) i] : 0.0f; };
    std::vector<float> y (2 * x.size());

    for (int i = 0; i < (int) x.size(); ++i)
    {
        auto sum = 0.0f;

        for (int j = 0; j <= d; ++j)
            sum += stage.taps[(size_t) j] * (at (i - d - 1 - j) + at (i - d + j));

        y[2 * (size_t) i] = sum;
        y[2 * (size_t) i + 1] = at (i - d);
    }

    return y;
}
