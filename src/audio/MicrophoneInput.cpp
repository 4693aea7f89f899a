/*
 * search asks for the server info first and then for the default source. Every failure maps to an
 * empty result, and the flag tells whether the server answered at all. find drops that flag.
 */
#include "audio/MicrophoneInput.h"

#include "platform/pulse/PulseContext.h"

std::optional<MicrophoneInput> MicrophoneInput::find(PulseContext &context)
{
    return search(context).input;
}

MicrophoneSearch MicrophoneInput::search(PulseContext &context)
{
    PulseServerInfo server;
    try {
        server = context.serverInfo();
    } catch (const PulseError &) {
        // Failing to get server info counts as no answer, so soundServerAnswered stays false.
        return {};
    }
    try {
        if (server.defaultSourceName.empty())
            return {.soundServerAnswered = true};
        const std::optional<PulseSourceInfo> source = context.sourceInfo(server.defaultSourceName);
        // A monitor, or a source without a rate or channels, is reported as no microphone, even
        // though the server answered.
        if (!source || source->isMonitor || source->sampleRate == 0 || source->channels == 0)
            return {.soundServerAnswered = true};
        return {.input = MicrophoneInput{.sourceName = source->name,
                                         .sampleRate = source->sampleRate,
                                         .channels = source->channels},
                .soundServerAnswered = true};
    } catch (const PulseError &) {
        return {.soundServerAnswered = true};
    }
}
