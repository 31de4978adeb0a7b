#include "tests/dsp/ChainFixtures.h"

using namespace chain_fixtures;

namespace
{
// The recordings hold the rounding of glibc's AVX2 vector maths, which an optimised build runs the
// curves and the glue with on an AVX2 machine; there the chain must stay within 1e-6. Other maths
// paths (plain libm in a debug or sanitizer build, the SSE2 vector maths of an older machine) round
// tanh, sin and the logarithms differently by an ulp or two, which the BLOOM sine term and the
// glue magnify to a few 1e-6.
float tolerance()
{
#if defined(__OPTIMIZE__) && defined(__x86_64__) && ! defined(__clang__) && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
    if (__builtin_cpu_supports ("avx2"))
        return 1.0e-6f;
#endif
    return 1.0e-5f;
}
} // namespace

// The chain's sound is kept as recorded: every case within the tolerance of its file.
TEST (ChainFixtures, RendersMatchTheRecordedSound)
{
    const juce::File folder (ORLANT_FIXTURE_FOLDER);

    for (const auto& fixture : cases())
    {
        const auto expected = read (fileFor (folder, fixture), fixture.numChannels);
        ASSERT_EQ (expected.getNumChannels(), fixture.numChannels) << "missing or damaged fixture " << fixture.name;

        const auto actual = render (fixture);
        auto worst = 0.0f;
        auto where = 0;

        for (int c = 0; c < fixture.numChannels; ++c)
        {
            for (int i = 0; i < numFrames; ++i)
            {
                const auto difference = std::abs (actual.getSample (c, i) - expected.getSample (c, i));

                if (! (difference <= worst))
                {
                    worst = difference;
                    where = i;
                }
            }
        }

        EXPECT_LE (worst, tolerance()) << fixture.name << ", worst at frame " << where;
    }
}
