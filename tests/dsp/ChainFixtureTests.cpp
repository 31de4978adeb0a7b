#include "tests/dsp/ChainFixtures.h"

using namespace chain_fixtures;

// The chain's sound is kept as recorded: every case within 1e-6 of its file.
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

        EXPECT_LE (worst, 1.0e-6f) << fixture.name << ", worst at frame " << where;
    }
}
