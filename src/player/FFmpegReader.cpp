#include "player/FFmpegReader.h"

#include "formats/MPEGaudio.h"
#include "player/FFmpegLibrary.h"
#include "support/FileName.h"
#include "support/Language.h"

#include <QFile>

#include <vector>

extern "C" {
#include <libavutil/error.h>
}

namespace tagwright {

namespace {

// Loaded by the first file that gets here; every call after the reader's check finds it loaded.
const TFFmpegLibrary& FFmpeg() { return TFFmpegLibrary::Instance(); }

QString AvErrorText(int Code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  FFmpeg().av_strerror(Code, text, sizeof text);
  return QString::fromUtf8(text);
}

[[noreturn]] void Fail(TAudioReadFailure Kind, const QString& Message, const QString& FileName, int Code = 0) {
  QStringList details{FileName};
  if (Code < 0) details << AvErrorText(Code);
  throw EAudioReadError(Message, details, Kind);
}

// FFmpeg reports every oddity of a damaged file on stderr; the reader's errors say what matters.
void QuietFFmpeg() {
  static const bool quiet = [] {
    FFmpeg().av_log_set_level(AV_LOG_QUIET);
    return true;
  }();
  (void)quiet;
}

// What a media framework's splitter does: it tells the format from the first bytes of the
// content, not from the name and not by hunting through the whole file. The window is as wide as
// the junk the decoder layer skips before a first frame, so both layers agree on what plays.
// FFmpeg on its own would search up to a megabyte and take MP3 frames behind 100 KB of junk.
constexpr qint64 kProbeWindow = 64 * 1024;

struct TProbedFormat {
  const AVInputFormat* Format = nullptr;
  int Score = 0;
};

TProbedFormat ProbeAt(QFile& File, qint64 Offset) {
  if (!File.seek(Offset)) return {};
  std::vector<unsigned char> buffer(size_t(kProbeWindow) + AVPROBE_PADDING_SIZE, 0);
  const qint64 got = File.read(reinterpret_cast<char*>(buffer.data()), kProbeWindow);
  if (got <= 0) return {};
  AVProbeData probe{};
  probe.filename = "";  // the content speaks for itself: "song.mp3.tmp" is MP3, "notes.mp3" is not
  probe.buf = buffer.data();
  probe.buf_size = int(got);
  TProbedFormat result;
  result.Format = FFmpeg().av_probe_input_format3(&probe, 1, &result.Score);
  return result;
}

// The content at the start, or, when an ID3v2 tag comes first, right behind it: a tag longer than
// the window (cover art) would otherwise hide the audio. The demuxer skips the tag by itself.
TProbedFormat ProbeContent(const QString& FileName) {
  TFile file;
  if (!file.Open(FileName, QIODevice::ReadOnly)) return {};
  TProbedFormat best = ProbeAt(file, 0);
  if (best.Score < TFFmpegFileReader::kMinProbeScore) {
    TID3v2 tag;
    if (file.seek(0) && tag.ReadFromDevice(file, file.size()) && tag.Size() > 0) {
      const TProbedFormat behind = ProbeAt(file, tag.Size());
      if (behind.Score > best.Score) best = behind;
    }
  }
  return best;
}

}  // namespace

void TFFmpegFileReader::TFormatDeleter::operator()(AVFormatContext* Context) const {
  FFmpeg().avformat_close_input(&Context);
}

void TFFmpegFileReader::TCodecDeleter::operator()(AVCodecContext* Context) const {
  FFmpeg().avcodec_free_context(&Context);
}

TFFmpegFileReader::TFFmpegFileReader(const QString& FileName, TRecognition How) {
  if (!FFmpeg().Loaded()) Fail(TAudioReadFailure::Other, FFmpeg().Error(), FileName);
  QuietFFmpeg();
  const QByteArray name = EncodeFileName(FileName);
  const TProbedFormat probed = ProbeContent(FileName);
  const bool recognised = probed.Format && probed.Score >= kMinProbeScore;
  if (!recognised && How == TRecognition::StartOfContent)
    Fail(TAudioReadFailure::NotMedia, UserText(QStringLiteral("Содержимое файла не похоже ни на один известный медиаформат."), QStringLiteral("The file's content is not a known media format.")), FileName);
  AVFormatContext* format = nullptr;
  int result = FFmpeg().avformat_open_input(&format, name.constData(), recognised ? probed.Format : nullptr, nullptr);
  if (result < 0) Fail(TAudioReadFailure::ReadFailed, UserText(QStringLiteral("Файл не удалось открыть как медиафайл."), QStringLiteral("The file could not be opened as media.")), FileName, result);
  FFormat.reset(format);
  if (!recognised && format->probe_score < kMinProbeScore)
    Fail(TAudioReadFailure::NotMedia, UserText(QStringLiteral("Содержимое файла не похоже ни на один известный медиаформат."), QStringLiteral("The file's content is not a known media format.")), FileName);
  result = FFmpeg().avformat_find_stream_info(format, nullptr);
  if (result < 0) Fail(TAudioReadFailure::ReadFailed, UserText(QStringLiteral("Не удалось прочитать потоки медиафайла."), QStringLiteral("The media's streams could not be read.")), FileName, result);

  const AVCodec* codec = nullptr;
  FStream = FFmpeg().av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (FStream < 0)
    Fail(FStream == AVERROR_DECODER_NOT_FOUND ? TAudioReadFailure::NoDecoder : TAudioReadFailure::NoAudio,
         UserText(QStringLiteral("В файле нет звукового потока, который можно декодировать."), QStringLiteral("The file holds no audio stream that can be decoded.")), FileName, FStream);
  const AVStream* stream = format->streams[FStream];
  FCodec.reset(FFmpeg().avcodec_alloc_context3(codec));
  if (!FCodec) Fail(TAudioReadFailure::Other, UserText(QStringLiteral("Не хватило памяти для звукового декодера."), QStringLiteral("Out of memory for the audio decoder.")), FileName);
  result = FFmpeg().avcodec_parameters_to_context(FCodec.get(), stream->codecpar);
  if (result >= 0) result = FFmpeg().avcodec_open2(FCodec.get(), codec, nullptr);
  if (result < 0) Fail(TAudioReadFailure::ReadFailed, UserText(QStringLiteral("Не удалось открыть звуковой декодер."), QStringLiteral("The audio decoder could not be opened.")), FileName, result);

  if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
    FDurationUs = format->duration;
  else if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
    FDurationUs = FFmpeg().av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q);
  if (FDurationUs <= 0) Fail(TAudioReadFailure::NoLength, UserText(QStringLiteral("У медиафайла не указана длительность."), QStringLiteral("The media states no length.")), FileName);
  FDurationMs = FDurationUs / 1000;
}

TFFmpegFileReader::~TFFmpegFileReader() = default;

double TFFmpegFileReader::MeasureToEnd() {
  const std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(FFmpeg().av_packet_alloc(), [](AVPacket* P) {
    FFmpeg().av_packet_free(&P);
  });
  const std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(FFmpeg().av_frame_alloc(), [](AVFrame* F) {
    FFmpeg().av_frame_free(&F);
  });
  if (!packet || !frame) return 0;
  double seconds = 0;
  const auto drain = [&] {
    while (FFmpeg().avcodec_receive_frame(FCodec.get(), frame.get()) >= 0) {
      if (frame->sample_rate > 0) seconds += double(frame->nb_samples) / frame->sample_rate;
      FFmpeg().av_frame_unref(frame.get());
    }
  };
  while (FFmpeg().av_read_frame(FFormat.get(), packet.get()) >= 0) {
    // A packet the decoder rejects is damage to skip, as a player would.
    if (packet->stream_index == FStream && FFmpeg().avcodec_send_packet(FCodec.get(), packet.get()) >= 0) drain();
    FFmpeg().av_packet_unref(packet.get());
  }
  FFmpeg().avcodec_send_packet(FCodec.get(), nullptr);
  drain();
  return seconds;
}

}  // namespace tagwright
