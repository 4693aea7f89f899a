#pragma once

#include <cstdint>
#include <vector>

struct AVFilterGraph;
struct AVFilterContext;
struct AVFrame;

// Changes the speed of interleaved float audio while keeping its pitch (FFmpeg's atempo), from
// half to double speed. Not thread-safe: one thread at a time.
class TempoFilter
{
public:
    static constexpr double minimumTempo = 0.5;
    static constexpr double maximumTempo = 2.0;

    // Throws MediaError. The tempo is clamped to the range above.
    TempoFilter(int sampleRate, int channels, double tempo);
    ~TempoFilter();
    TempoFilter(const TempoFilter &) = delete;
    TempoFilter &operator=(const TempoFilter &) = delete;

    // Throws MediaError.
    void push(const float *samples, int64_t frames);
    // The input has ended: what the filter still holds comes out at the next pull().
    void finish();
    // Appends every frame that is ready to `out` and returns how many frames that were.
    int64_t pull(std::vector<float> &out);
    // Takes effect for the audio that follows, without a gap: what is inside stays.
    void setTempo(double tempo);
    double tempo() const { return m_tempo; }
    // Forgets everything inside (after a seek); the tempo stays.
    void reset();

private:
    void build();
    void release();

    int m_sampleRate;
    int m_channels;
    double m_tempo;
    int64_t m_nextPts = 0;
    bool m_finished = false;
    AVFilterGraph *m_graph = nullptr;
    AVFilterContext *m_source = nullptr;
    AVFilterContext *m_atempo = nullptr;
    AVFilterContext *m_sink = nullptr;
    AVFrame *m_frame = nullptr;
};
