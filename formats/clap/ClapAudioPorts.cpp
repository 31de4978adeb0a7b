/*
 * Describes the single port of each direction, refusing any index but 0.
 */
#include "formats/clap/ClapAudioPorts.h"

#include <cstdio>

uint32_t ClapAudioPorts::count (bool) noexcept
{
    return 1;
}

bool ClapAudioPorts::get (uint32_t index, bool isInput, clap_audio_port_info_t& info) noexcept
{
    if (index != 0)
        return false;

    info = {};
    info.id = mainPortId;
    std::snprintf (info.name, sizeof (info.name), "%s", isInput ? "Input" : "Output");
    info.flags = CLAP_AUDIO_PORT_IS_MAIN;
    info.channel_count = numChannels;
    info.port_type = CLAP_PORT_STEREO;
    // Input and output share one id, so this names the port of the opposite direction.
    info.in_place_pair = mainPortId;
    return true;
}
