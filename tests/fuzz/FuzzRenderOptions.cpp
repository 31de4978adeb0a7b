// Arbitrary command lines for orlant-render (the bytes split at zero bytes into arguments): the
// parser either refuses with one line or hands back options that are all usable, and applying
// the parameter settings keeps every parameter inside its range.
#include "plugin/PluginProcessor.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tools/render/RenderOptions.h"

using namespace FuzzSupport;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    initialiseJuce();
    static auto& processor = Session::get().keep<VelmorSaturatorAudioProcessor>();

    std::vector<std::string> raw;
    const auto* start = reinterpret_cast<const char*> (data);
    const auto* end = start + size;

    for (auto* arg = start; arg <= end && raw.size() < 64;)
    {
        const auto* stop = std::find (arg, end, '\0');
        raw.emplace_back (arg, stop);
        arg = stop + 1;
    }

    // As main() does: arguments that are not UTF-8 text are refused before anything reads them.
    juce::StringArray args;

    if (const auto converted = OrlantRender::argumentsFromBytes (raw, args); converted.failed())
    {
        require (! converted.getErrorMessage().containsAnyOf ("\r\n"), "a refusal is one line");
        return 0;
    }

    const auto parsed = OrlantRender::parseArguments (args, processor);

    if (! parsed.ok())
    {
        require (! parsed.error.containsAnyOf ("\r\n"), "a refusal is one line");
        return 0;
    }

    const auto& options = parsed.options;

    if (options.action == OrlantRender::Options::Action::render)
    {
        if (options.isBatch())
            require (! options.inputs.isEmpty(), "inputs named");
        else
            require (options.input != juce::File() && options.output != juce::File() && options.suffix.isEmpty(), "input and output named");

        require (options.blockSize >= OrlantRender::minBlockSize && options.blockSize <= OrlantRender::maxBlockSize, "block size in range");
        require (options.bitsPerSample == 0 || options.bitsPerSample == 16 || options.bitsPerSample == 24 || options.bitsPerSample == 32, "supported bit depth");
        require (options.jobs >= 0 && options.jobs <= OrlantRender::maxJobs, "jobs in range");

        // One output's format is settled on the command line.
        OrlantRender::OutputSpec spec;
        require (options.isBatch() || OrlantRender::chooseOutputSpec (options, options.output, spec).wasOk(), "output format and bits agree");
    }

    for (const auto& setting : options.settings)
    {
        auto* parameter = OrlantRender::findParameter (processor, setting.id);
        require (parameter != nullptr, "settings name real parameters");
        const auto& range = parameter->getNormalisableRange();
        require (std::isfinite (setting.value) && setting.value >= range.start && setting.value <= range.end, "setting inside its range");
    }

    OrlantRender::applySettings (processor, options.settings);
    requireParametersInRange (processor);
    return 0;
}
