#include "platform/speech/SpeechAudioCutter.h"

#include <algorithm>
#include <utility>

namespace {
// The detection says "speech" some frames after a phrase starts, and the decoder keeps a few
// frames before that: a cut stays this far ahead of where speech is heard.
constexpr int64_t kLeadIn = 16000 * 6 / 10;
// A pause this long is cut at once: a long silence need not wait for the next phrase.
constexpr int64_t kLongPause = 16000;
}

SpeechAudioCutter::SpeechAudioCutter(Detector hears, Limits limits) : m_hears(std::move(hears)), m_limits(limits) {}

void SpeechAudioCutter::append(std::span<const int16_t> samples, std::vector<Part> &parts)
{
    m_pending.insert(m_pending.end(), samples.begin(), samples.end());
    while (m_partStart + int64_t(m_pending.size()) - m_judged >= block) {
        m_judged += block;
        judge(m_judged, parts);
    }
}

void SpeechAudioCutter::judge(int64_t blockEnd, std::vector<Part> &parts)
{
    const auto first = m_pending.begin() + (blockEnd - block - m_partStart);
    const bool heard = m_hears(std::span<const int16_t>(&*first, block));
    const bool wasInSpeech = std::exchange(m_inSpeech, heard);
    const int64_t length = blockEnd - m_partStart;

    if (wasInSpeech && !heard) {
        m_pauseFrom = blockEnd;
    } else if (heard && m_pauseFrom) {
        // A phrase starts after a pause: cut halfway into the quiet before it.
        const int64_t speech = std::max(*m_pauseFrom, blockEnd - kLeadIn);
        const int64_t at = *m_pauseFrom + (speech - *m_pauseFrom) / 2;
        m_pauseFrom.reset();
        if (at - m_partStart >= m_limits.shortest)
            return cut(at, parts);
    } else if (!heard && m_pauseFrom && blockEnd - *m_pauseFrom >= kLongPause && length >= m_limits.shortest) {
        const int64_t at = *m_pauseFrom + (blockEnd - *m_pauseFrom) / 2;
        m_pauseFrom.reset();
        return cut(at, parts);
    }
    if (length >= m_limits.longest) {
        m_pauseFrom.reset();
        cut(blockEnd, parts);
    }
}

void SpeechAudioCutter::cut(int64_t at, std::vector<Part> &parts)
{
    const auto end = m_pending.begin() + (at - m_partStart);
    parts.push_back({.firstSample = m_partStart, .samples = std::vector<int16_t>(m_pending.begin(), end)});
    m_pending.erase(m_pending.begin(), end);
    m_partStart = at;
}

std::optional<SpeechAudioCutter::Part> SpeechAudioCutter::finish()
{
    if (m_pending.empty())
        return std::nullopt;
    Part last{.firstSample = m_partStart, .samples = std::move(m_pending)};
    m_partStart += int64_t(last.samples.size());
    m_judged = m_partStart;
    m_pending.clear();
    return last;
}
