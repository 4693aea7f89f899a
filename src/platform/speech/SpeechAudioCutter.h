#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

// Cuts a stream of 16 kHz samples into parts that can be recognised apart from each other: each
// cut lies in a pause the voice detection heard, halfway between the end of one phrase and the
// start of the next, so no word is split and every part starts in quiet. A part is at least
// `shortest` long unless the audio ends; one without a pause for `longest` is cut there anyway,
// so memory stays bounded. The parts cover the audio without gap or overlap.
class SpeechAudioCutter
{
public:
    // Judges one block of the stream: whether speech is heard at its end.
    using Detector = std::function<bool(std::span<const int16_t> block)>;

    struct Limits
    {
        int64_t shortest;
        int64_t longest;
    };

    struct Part
    {
        // Where the part starts in the stream, in samples.
        int64_t firstSample = 0;
        std::vector<int16_t> samples;
    };

    // The voice detection's block: 0.1 s.
    static constexpr int64_t block = 1600;
    // 8 s to 60 s: enough parts to keep every decoder busy on a meeting of a few minutes.
    static constexpr Limits defaultLimits{.shortest = 8 * 16000, .longest = 60 * 16000};

    explicit SpeechAudioCutter(Detector hears, Limits limits = defaultLimits);

    // Takes the next samples; appends the parts they complete.
    void append(std::span<const int16_t> samples, std::vector<Part> &parts);
    // The rest of the stream as the last part; none when nothing is left.
    std::optional<Part> finish();

private:
    void judge(int64_t blockEnd, std::vector<Part> &parts);
    void cut(int64_t at, std::vector<Part> &parts);

    Detector m_hears;
    Limits m_limits;
    // Samples from m_partStart on; the first m_judged - m_partStart of them were judged.
    std::vector<int16_t> m_pending;
    int64_t m_partStart = 0;
    int64_t m_judged = 0;
    bool m_inSpeech = false;
    // Where the detection last fell silent, while no phrase has started since.
    std::optional<int64_t> m_pauseFrom;
};
