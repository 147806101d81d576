#include "player/FFmpegReader.h"

#include "formats/MPEGaudio.h"

#include <QFile>

#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/error.h>
}

namespace tagwright {

namespace {

QString AvErrorText(int Code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(Code, text, sizeof text);
  return QString::fromUtf8(text);
}

[[noreturn]] void Fail(const QString& Message, const QString& FileName, int Code = 0) {
  QStringList details{FileName};
  if (Code < 0) details << AvErrorText(Code);
  throw EAudioReadError(Message, details);
}

// FFmpeg reports every oddity of a damaged file on stderr; the reader's errors say what matters.
void QuietFFmpeg() {
  static const bool quiet = [] {
    av_log_set_level(AV_LOG_QUIET);
    return true;
  }();
  (void)quiet;
}

// FFmpeg looks at no more than the first megabyte to tell a format, so an ID3v2 tag longer than
// that (cover art) hides the audio behind it. The content right behind such a tag is probed on
// its own; the demuxer skips the tag by itself.
const AVInputFormat* FormatBehindID3v2(const QString& FileName, int& Score) {
  constexpr qint64 kProbeBytes = 64 * 1024;
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  TID3v2 tag;
  if (!tag.ReadFromDevice(file, file.size()) || tag.Size() <= 0 || !file.seek(tag.Size())) return nullptr;
  std::vector<unsigned char> buffer(size_t(kProbeBytes) + AVPROBE_PADDING_SIZE, 0);
  const qint64 got = file.read(reinterpret_cast<char*>(buffer.data()), kProbeBytes);
  if (got <= 0) return nullptr;
  const QByteArray name = QFile::encodeName(FileName);
  AVProbeData probe{};
  probe.filename = name.constData();
  probe.buf = buffer.data();
  probe.buf_size = int(got);
  return av_probe_input_format3(&probe, 1, &Score);
}

}  // namespace

void TFFmpegFileReader::TFormatDeleter::operator()(AVFormatContext* Context) const {
  avformat_close_input(&Context);
}

void TFFmpegFileReader::TCodecDeleter::operator()(AVCodecContext* Context) const {
  avcodec_free_context(&Context);
}

TFFmpegFileReader::TFFmpegFileReader(const QString& FileName) {
  QuietFFmpeg();
  const QByteArray name = QFile::encodeName(FileName);
  AVFormatContext* format = nullptr;
  int result = avformat_open_input(&format, name.constData(), nullptr, nullptr);
  int score = result >= 0 ? format->probe_score : 0;
  if (score < kMinProbeScore) {
    int scoreBehindTag = 0;
    const AVInputFormat* behindTag = FormatBehindID3v2(FileName, scoreBehindTag);
    if (behindTag && scoreBehindTag >= kMinProbeScore) {
      avformat_close_input(&format);
      result = avformat_open_input(&format, name.constData(), behindTag, nullptr);
      score = scoreBehindTag;
    }
  }
  if (result < 0) Fail(QStringLiteral("The file could not be opened as media."), FileName, result);
  FFormat.reset(format);
  if (score < kMinProbeScore) Fail(QStringLiteral("The file's content is not a known media format."), FileName);
  result = avformat_find_stream_info(format, nullptr);
  if (result < 0) Fail(QStringLiteral("The media's streams could not be read."), FileName, result);

  const AVCodec* codec = nullptr;
  FStream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (FStream < 0) Fail(QStringLiteral("The file holds no audio stream that can be decoded."), FileName, FStream);
  const AVStream* stream = format->streams[FStream];
  FCodec.reset(avcodec_alloc_context3(codec));
  if (!FCodec) Fail(QStringLiteral("Out of memory for the audio decoder."), FileName);
  result = avcodec_parameters_to_context(FCodec.get(), stream->codecpar);
  if (result >= 0) result = avcodec_open2(FCodec.get(), codec, nullptr);
  if (result < 0) Fail(QStringLiteral("The audio decoder could not be opened."), FileName, result);

  if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
    FDurationUs = format->duration;
  else if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
    FDurationUs = av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q);
  if (FDurationUs <= 0) Fail(QStringLiteral("The media states no length."), FileName);
  FDurationMs = FDurationUs / 1000;
}

TFFmpegFileReader::~TFFmpegFileReader() = default;

double TFFmpegFileReader::DecodeToEnd() {
  const std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* P) {
    av_packet_free(&P);
  });
  const std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* F) {
    av_frame_free(&F);
  });
  if (!packet || !frame) return 0;
  double seconds = 0;
  const auto drain = [&] {
    while (avcodec_receive_frame(FCodec.get(), frame.get()) >= 0) {
      if (frame->sample_rate > 0) seconds += double(frame->nb_samples) / frame->sample_rate;
      av_frame_unref(frame.get());
    }
  };
  while (av_read_frame(FFormat.get(), packet.get()) >= 0) {
    // A packet the decoder rejects is damage to skip, as a player would.
    if (packet->stream_index == FStream && avcodec_send_packet(FCodec.get(), packet.get()) >= 0) drain();
    av_packet_unref(packet.get());
  }
  avcodec_send_packet(FCodec.get(), nullptr);
  drain();
  return seconds;
}

}  // namespace tagwright
