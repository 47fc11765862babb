#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vell {

// One device of the audio server as a capture sees it.
struct AudioDeviceInfo {
    std::string name; // the server's name of the device
    std::string description; // its human-readable name
    double sampleRate = 0; // native rate; 0 when the server does not say
    std::uint32_t channelCount = 0; // native channel count; 0 when unknown
    // What the device hangs on, as the server describes it: its bus ("usb",
    // "pci", "bluetooth", ...), the driver interface ("alsa", "bluez", ...)
    // and its class ("sound", "abstract" for virtual devices, ...). Empty when
    // not given.
    std::string bus;
    std::string api;
    std::string deviceClass;
    // Its samples are 16-bit integers or narrower: recorded as such, they
    // lose nothing.
    bool sixteenBitSamples = false;
};

// The default output of the audio server and what can record it.
struct AudioOutputInfo {
    AudioDeviceInfo sink; // the default output device
    // The source that carries what the output plays; none when the server
    // has none for it (then system audio cannot be captured).
    std::optional<AudioDeviceInfo> monitor;
    double serverDefaultRate = 0; // the server's default rate; 0 when unknown
};

} // namespace vell
