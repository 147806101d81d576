#pragma once

#include <QString>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

namespace tagwright {

// One of FFmpeg's libraries by name and major version: {"avformat", 59} is libavformat.so.59.
struct TFFmpegLibraryName {
  const char* Name;
  int Major;
};

struct TFFmpegLibraryNames {
  TFFmpegLibraryName Util, Codec, Format;
};

// The libraries of the headers this program is built with: another major version is another ABI.
inline constexpr TFFmpegLibraryNames kFFmpegBuiltWith{{"avutil", LIBAVUTIL_VERSION_MAJOR},
                                                      {"avcodec", LIBAVCODEC_VERSION_MAJOR},
                                                      {"avformat", LIBAVFORMAT_VERSION_MAJOR}};

// FFmpeg's functions that the reader calls, from its libraries loaded at run time. The program is
// not linked against FFmpeg: the dynamic loader would map and relocate its dependency tree (well
// over a hundred libraries) at every start, most of the start-up time of the command line, while
// FFmpeg is only the fallback for files the decoder layer does not read.
class TFFmpegLibrary {
public:
  // The process's FFmpeg, loaded by the first call from any thread; the others wait for it. A
  // failed load is not retried. The libraries stay loaded: FFmpeg keeps global state.
  static const TFFmpegLibrary& Instance();

  // Loads the libraries (each with its dependencies, kept to itself) and finds every function
  // below; when one is missing Loaded() is false and Error() says which and what to install.
  explicit TFFmpegLibrary(const TFFmpegLibraryNames& Names);
  TFFmpegLibrary(const TFFmpegLibrary&) = delete;
  TFFmpegLibrary& operator=(const TFFmpegLibrary&) = delete;

  bool Loaded() const { return FError.isEmpty(); }
  const QString& Error() const { return FError; }

  decltype(&::av_log_set_level) av_log_set_level = nullptr;
  decltype(&::av_strerror) av_strerror = nullptr;
  decltype(&::av_rescale_q) av_rescale_q = nullptr;
  decltype(&::av_frame_alloc) av_frame_alloc = nullptr;
  decltype(&::av_frame_unref) av_frame_unref = nullptr;
  decltype(&::av_frame_free) av_frame_free = nullptr;

  decltype(&::av_packet_alloc) av_packet_alloc = nullptr;
  decltype(&::av_packet_unref) av_packet_unref = nullptr;
  decltype(&::av_packet_free) av_packet_free = nullptr;
  decltype(&::avcodec_alloc_context3) avcodec_alloc_context3 = nullptr;
  decltype(&::avcodec_parameters_to_context) avcodec_parameters_to_context = nullptr;
  decltype(&::avcodec_open2) avcodec_open2 = nullptr;
  decltype(&::avcodec_send_packet) avcodec_send_packet = nullptr;
  decltype(&::avcodec_receive_frame) avcodec_receive_frame = nullptr;
  decltype(&::avcodec_free_context) avcodec_free_context = nullptr;

  decltype(&::av_probe_input_format3) av_probe_input_format3 = nullptr;
  decltype(&::avformat_open_input) avformat_open_input = nullptr;
  decltype(&::avformat_find_stream_info) avformat_find_stream_info = nullptr;
  decltype(&::av_find_best_stream) av_find_best_stream = nullptr;
  decltype(&::av_read_frame) av_read_frame = nullptr;
  decltype(&::avformat_close_input) avformat_close_input = nullptr;

private:
  QString FError;
};

}  // namespace tagwright
