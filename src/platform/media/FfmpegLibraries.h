#pragma once

// FFmpeg's functions, resolved from its shared libraries at their first use instead of linked:
// FFmpeg pulls in some 140 libraries (codecs, filters and theirs), and loading them cost every
// launch about 100 ms before the first window. The headers still give the structs, the inline
// helpers and each function's type; the libraries are those of the major versions they name.
//
// Call FFmpeg as ff::avcodec_send_frame(...). The first call loads the libraries, once for the
// process and thread-safely; when a library or one of its functions cannot be loaded, that call
// and every later one throws MediaError saying which. The loaded libraries stay for the life of
// the process, also while it exits.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <array>
#include <climits>
#include <cstddef>
#include <string>
#include <utility>

namespace ff {

// In the order they are loaded: each needs the ones before it.
enum class Library { avutil, swresample, avcodec, avformat, avfilter };
constexpr std::size_t libraryCount = 5;
using LibraryFiles = std::array<std::string, libraryCount>;

// Every FFmpeg function the media layer calls, with the library that exports it.
#define VANTRELL_FFMPEG_FUNCTIONS(X)                                                                                   \
    X(avutil, av_log_set_level)                                                                                        \
    X(avutil, av_strerror)                                                                                             \
    X(avutil, av_rescale_q)                                                                                            \
    X(avutil, av_audio_fifo_alloc)                                                                                     \
    X(avutil, av_audio_fifo_free)                                                                                      \
    X(avutil, av_audio_fifo_read)                                                                                      \
    X(avutil, av_audio_fifo_size)                                                                                      \
    X(avutil, av_audio_fifo_write)                                                                                     \
    X(avutil, av_channel_layout_copy)                                                                                  \
    X(avutil, av_channel_layout_default)                                                                               \
    X(avutil, av_channel_layout_uninit)                                                                                \
    X(avutil, av_dict_free)                                                                                            \
    X(avutil, av_dict_set)                                                                                             \
    X(avutil, av_frame_alloc)                                                                                          \
    X(avutil, av_frame_free)                                                                                           \
    X(avutil, av_frame_get_buffer)                                                                                     \
    X(avutil, av_frame_unref)                                                                                          \
    X(avutil, av_int_list_length_for_size)                                                                             \
    X(avutil, av_opt_set)                                                                                              \
    X(avutil, av_opt_set_bin)                                                                                          \
    X(swresample, swr_alloc_set_opts2)                                                                                 \
    X(swresample, swr_convert)                                                                                         \
    X(swresample, swr_free)                                                                                            \
    X(swresample, swr_get_out_samples)                                                                                 \
    X(swresample, swr_init)                                                                                            \
    X(avcodec, av_packet_alloc)                                                                                        \
    X(avcodec, av_packet_free)                                                                                         \
    X(avcodec, av_packet_rescale_ts)                                                                                   \
    X(avcodec, av_packet_unref)                                                                                        \
    X(avcodec, avcodec_alloc_context3)                                                                                 \
    X(avcodec, avcodec_find_encoder_by_name)                                                                           \
    X(avcodec, avcodec_flush_buffers)                                                                                  \
    X(avcodec, avcodec_free_context)                                                                                   \
    X(avcodec, avcodec_open2)                                                                                          \
    X(avcodec, avcodec_parameters_from_context)                                                                        \
    X(avcodec, avcodec_parameters_to_context)                                                                          \
    X(avcodec, avcodec_receive_frame)                                                                                  \
    X(avcodec, avcodec_receive_packet)                                                                                 \
    X(avcodec, avcodec_send_frame)                                                                                     \
    X(avcodec, avcodec_send_packet)                                                                                    \
    X(avformat, av_find_best_stream)                                                                                   \
    X(avformat, av_interleaved_write_frame)                                                                            \
    X(avformat, av_read_frame)                                                                                         \
    X(avformat, av_seek_frame)                                                                                         \
    X(avformat, av_write_frame)                                                                                        \
    X(avformat, av_write_trailer)                                                                                      \
    X(avformat, avformat_alloc_output_context2)                                                                        \
    X(avformat, avformat_close_input)                                                                                  \
    X(avformat, avformat_find_stream_info)                                                                             \
    X(avformat, avformat_free_context)                                                                                 \
    X(avformat, avformat_new_stream)                                                                                   \
    X(avformat, avformat_open_input)                                                                                   \
    X(avformat, avformat_write_header)                                                                                 \
    X(avformat, avio_closep)                                                                                           \
    X(avformat, avio_flush)                                                                                            \
    X(avformat, avio_open)                                                                                             \
    X(avformat, avio_seek)                                                                                             \
    X(avfilter, av_buffersink_get_frame)                                                                               \
    X(avfilter, av_buffersrc_add_frame)                                                                                \
    X(avfilter, avfilter_get_by_name)                                                                                  \
    X(avfilter, avfilter_graph_alloc)                                                                                  \
    X(avfilter, avfilter_graph_config)                                                                                 \
    X(avfilter, avfilter_graph_create_filter)                                                                          \
    X(avfilter, avfilter_graph_free)                                                                                   \
    X(avfilter, avfilter_graph_send_command)                                                                           \
    X(avfilter, avfilter_link)

struct Functions
{
#define VANTRELL_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
    VANTRELL_FFMPEG_FUNCTIONS(VANTRELL_FFMPEG_POINTER)
#undef VANTRELL_FFMPEG_POINTER
};

// The process's functions, loaded at the first call. Throws MediaError when FFmpeg cannot be
// loaded.
const Functions &functions();
// Loads FFmpeg now, e.g. in the background before it is needed. Throws like functions().
inline void load()
{
    functions();
}

// The files the process loads: those of the major versions the headers name
// ("libavcodec.so.59" and so on).
LibraryFiles installedLibraryFiles();
// For tests: loads FFmpeg from these files instead, in place of what was loaded before; later
// calls use the result. Only while no other thread calls FFmpeg.
void reloadForTesting(const LibraryFiles &files);

#define VANTRELL_FFMPEG_FORWARD(library, name)                                                                         \
    template<typename... Args>                                                                                         \
    inline auto name(Args &&...args)                                                                                   \
    {                                                                                                                  \
        return functions().name(std::forward<Args>(args)...);                                                          \
    }
VANTRELL_FFMPEG_FUNCTIONS(VANTRELL_FFMPEG_FORWARD)
#undef VANTRELL_FFMPEG_FORWARD

// What the headers' av_opt_set_int_list() and avio_tell() do, through the loaded functions: the
// headers define them as a macro and an inline function that call FFmpeg's exports themselves.
template<typename T>
int optSetIntList(void *object, const char *name, const T *values, T terminator, int flags)
{
    const unsigned count = ff::av_int_list_length_for_size(sizeof(T), values, uint64_t(terminator));
    if (count > INT_MAX / sizeof(T))
        return AVERROR(EINVAL);
    return ff::av_opt_set_bin(object, name, reinterpret_cast<const uint8_t *>(values), int(count * sizeof(T)), flags);
}

inline int64_t avio_tell(AVIOContext *context)
{
    return ff::avio_seek(context, 0, SEEK_CUR);
}

}
