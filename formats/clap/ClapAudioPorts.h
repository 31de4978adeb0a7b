#pragma once

#include <clap/ext/audio-ports.h>

// One main stereo input and one main stereo output, each other's in-place pair: the processor's
// default buses. CLAP 1.1.1 has no way for a host to choose another layout (the extension that
// would offer a mono pair is not part of it), so a host that plays mono feeds the stereo pair.
namespace ClapAudioPorts
{
inline constexpr uint32_t numChannels = 2;
inline constexpr clap_id mainPortId = 0;

uint32_t count (bool isInput) noexcept;
bool get (uint32_t index, bool isInput, clap_audio_port_info_t& info) noexcept;
} // namespace ClapAudioPorts
