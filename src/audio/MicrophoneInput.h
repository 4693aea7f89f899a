#pragma once

#include <cstdint>
#include <optional>
#include <string>

class PulseContext;

struct MicrophoneSearch;

// The microphone as the sound server offers it: its default source, when that is a real input.
struct MicrophoneInput
{
    std::string sourceName;
    uint32_t sampleRate = 0;
    uint32_t channels = 0;

    // Blocking; not on the main thread. None when no sound server answers, there is no default
    // source, its rate or channel count is 0, or it is the monitor of an output (that is no
    // microphone, and recording it would double the system audio).
    static std::optional<MicrophoneInput> find(PulseContext &context);
    // The same, telling also whether a sound server answered at all.
    static MicrophoneSearch search(PulseContext &context);
};

struct MicrophoneSearch
{
    std::optional<MicrophoneInput> input;
    bool soundServerAnswered = false;
};
