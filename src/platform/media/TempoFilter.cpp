/*
 * Speeds up or slows down interleaved float audio through an FFmpeg filter graph of abuffer,
 * atempo and abuffersink. build creates and configures the graph; push feeds frames whose
 * timestamps count sample frames, finish marks the end of input, and pull drains whatever the sink
 * has ready. reset rebuilds the graph, dropping buffered audio and restarting timestamps at zero.
 * setTempo changes the running atempo by a command instead of a rebuild. Every tempo is clamped to
 * minimumTempo and maximumTempo.
 */
#include "platform/media/TempoFilter.h"

#include "platform/media/FfmpegLibraries.h"
#include "platform/media/MediaError.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
void check(int result)
{
    if (result < 0)
        throw MediaError::fromCode(result);
}

double clampTempo(double tempo)
{
    // Out-of-range tempos are clamped rather than rejected.
    return std::clamp(tempo, TempoFilter::minimumTempo, TempoFilter::maximumTempo);
}

// The tempo as a fraction in thousandths: FFmpeg reads option strings with strtod, which
// follows the process's numeric locale ("1,5" under a German one); "1500/1000" reads the same
// everywhere.
std::string tempoText(double tempo)
{
    // The resolution is one thousandth: 0.75 gives "750/1000", and 1.0004 rounds to "1000/1000".
    return std::to_string(std::llround(tempo * 1000)) + "/1000";
}

const char *layoutName(int channels)
{
    // The constructor admits only 1 or 2 channels.
    return channels == 1 ? "mono" : "stereo";
}
}

TempoFilter::TempoFilter(int sampleRate, int channels, double tempo)
    : m_sampleRate(sampleRate), m_channels(channels), m_tempo(clampTempo(tempo))
{
    // Runs before the channel check, so missing libraries are reported first.
    ff::load();
    if (channels != 1 && channels != 2)
        throw MediaError::fromCode(AVERROR(EINVAL));
    build();
}

TempoFilter::~TempoFilter()
{
    release();
}

void TempoFilter::build()
{
    try {
        m_graph = ff::avfilter_graph_alloc();
        m_frame = ff::av_frame_alloc();
        if (!m_graph || !m_frame)
            check(AVERROR(ENOMEM));
        // atempo works on one stream of samples: a pool of slice threads, one per core, would
        // only be started and joined again at every build (each seek).
        m_graph->nb_threads = 1;
        char args[256];
        // A time base of 1/sampleRate makes each pts a sample-frame count, matching m_nextPts. flt
        // is interleaved float.
        std::snprintf(args, sizeof args, "time_base=1/%d:sample_rate=%d:sample_fmt=flt:channel_layout=%s", m_sampleRate,
                      m_sampleRate, layoutName(m_channels));
        check(ff::avfilter_graph_create_filter(&m_source, ff::avfilter_get_by_name("abuffer"), "in", args, nullptr,
                                               m_graph));
        std::snprintf(args, sizeof args, "tempo=%s", tempoText(m_tempo).c_str());
        check(ff::avfilter_graph_create_filter(&m_atempo, ff::avfilter_get_by_name("atempo"), "tempo", args, nullptr,
                                               m_graph));
        check(ff::avfilter_graph_create_filter(&m_sink, ff::avfilter_get_by_name("abuffersink"), "out", nullptr,
                                               nullptr, m_graph));
        // The sink accepts only the input's format, layout and rate, so pull can read data[0] as
        // interleaved floats of m_channels.
        const AVSampleFormat formats[] = {AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_NONE};
        check(ff::optSetIntList(m_sink, "sample_fmts", formats, AV_SAMPLE_FMT_NONE, AV_OPT_SEARCH_CHILDREN));
        check(ff::av_opt_set(m_sink, "ch_layouts", layoutName(m_channels), AV_OPT_SEARCH_CHILDREN));
        // -1 ends the rate list, as AV_SAMPLE_FMT_NONE ends the format list.
        const int rates[] = {m_sampleRate, -1};
        check(ff::optSetIntList(m_sink, "sample_rates", rates, -1, AV_OPT_SEARCH_CHILDREN));
        check(ff::avfilter_link(m_source, 0, m_atempo, 0));
        check(ff::avfilter_link(m_atempo, 0, m_sink, 0));
        // Must come after every filter and link exists: it checks the links and settles the
        // formats.
        check(ff::avfilter_graph_config(m_graph, nullptr));
    } catch (...) {
        release();
        throw;
    }
    // Reached only when the graph was built, so a failed rebuild leaves these as they were.
    m_nextPts = 0;
    m_finished = false;
}

void TempoFilter::release()
{
    ff::av_frame_free(&m_frame);
    ff::avfilter_graph_free(&m_graph); // frees the filters too
    // These pointed into the freed graph.
    m_source = m_atempo = m_sink = nullptr;
}

void TempoFilter::reset()
{
    // Drops any audio still inside the old graph.
    release();
    build();
}

void TempoFilter::push(const float *samples, int64_t frames)
{
    // Empty pushes and pushes after finish are ignored.
    if (frames <= 0 || m_finished)
        return;
    ff::av_frame_unref(m_frame);
    m_frame->nb_samples = int(frames);
    m_frame->format = AV_SAMPLE_FMT_FLT;
    m_frame->sample_rate = m_sampleRate;
    ff::av_channel_layout_default(&m_frame->ch_layout, m_channels);
    m_frame->pts = m_nextPts;
    check(ff::av_frame_get_buffer(m_frame, 0));
    // Copies frames times channels floats: 512 stereo frames are 1024 floats, 4096 bytes.
    std::memcpy(m_frame->data[0], samples, size_t(frames) * size_t(m_channels) * sizeof(float));
    m_nextPts += frames;
    check(ff::av_buffersrc_add_frame(m_source, m_frame)); // takes the frame's data
}

void TempoFilter::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    // A null frame marks the end of input, so atempo releases the samples it still holds; pull
    // returns them and then sees EOF.
    check(ff::av_buffersrc_add_frame(m_source, nullptr));
}

int64_t TempoFilter::pull(std::vector<float> &out)
{
    int64_t frames = 0;
    for (;;) {
        // Returns sample frames per channel and appends interleaved floats; it returns 0 when
        // nothing is ready.
        const int result = ff::av_buffersink_get_frame(m_sink, m_frame);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return frames;
        check(result);
        const float *data = reinterpret_cast<const float *>(m_frame->data[0]);
        out.insert(out.end(), data, data + size_t(m_frame->nb_samples) * size_t(m_channels));
        frames += m_frame->nb_samples;
        ff::av_frame_unref(m_frame);
    }
}

void TempoFilter::setTempo(double tempo)
{
    tempo = clampTempo(tempo);
    // An unchanged tempo sends no command.
    if (tempo == m_tempo)
        return;
    char answer[64] = {};
    // Targets the filter instance named "tempo" in build. m_tempo changes only after the command
    // succeeds, and reset rebuilds with m_tempo.
    check(
        ff::avfilter_graph_send_command(m_graph, "tempo", "tempo", tempoText(tempo).c_str(), answer, sizeof answer, 0));
    m_tempo = tempo;
}
