#include "audio/MicrophoneInput.h"

#include "platform/pulse/PulseContext.h"

std::optional<MicrophoneInput> MicrophoneInput::find(PulseContext &context)
{
    try {
        const PulseServerInfo server = context.serverInfo();
        if (server.defaultSourceName.empty())
            return std::nullopt;
        const std::optional<PulseSourceInfo> source = context.sourceInfo(server.defaultSourceName);
        if (!source || source->isMonitor || source->sampleRate == 0 || source->channels == 0)
            return std::nullopt;
        return MicrophoneInput{
            .sourceName = source->name, .sampleRate = source->sampleRate, .channels = source->channels};
    } catch (const PulseError &) {
        return std::nullopt;
    }
}
