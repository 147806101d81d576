#pragma once

#include "player/AudioDecoder.h"
#include "player/PlayerTypes.h"
#include "support/ExceptionUtil.h"

#include <QString>

#include <memory>

struct AVFormatContext;
struct AVCodecContext;

namespace tagwright {

// FFmpeg could not open or decode a file; the message names the step that failed.
// What kind of refusal an audio read error is, for a reason a person can act on.
enum class TAudioReadFailure {
  Other,
  NotMedia,      // the content is no media format the framework knows
  NoAudio,       // a known container without an audio stream
  NoDecoder,     // an audio stream that no decoder here reads
  ReadFailed,    // the framework knew the format but failed to read it
  NoLength,      // it opened but states no length
};

class EAudioReadError : public EError {
public:
  explicit EAudioReadError(const QString& Message, const QStringList& Details = {},
                           TAudioReadFailure Kind = TAudioReadFailure::Other)
      : EError(Message, Details), FKind(Kind) {}
  TAudioReadFailure Kind() const { return FKind; }

private:
  TAudioReadFailure FKind;
};

// Opens a file through FFmpeg, the fallback media framework: the file is taken only when FFmpeg
// recognises its content with some confidence (a probe score of at least 50, which a file name's
// extension alone cannot reach), finds an audio stream, opens its decoder and states a positive
// length.
class TFFmpegFileReader final : public TAudioDecoder {
public:
  static constexpr int kMinProbeScore = 50;

  enum class TRecognition {
    StartOfContent,  // as a player's splitter: the format shows in the first bytes (after an ID3v2 tag)
    AnywhereInFile,  // as a decoder that measures a file: FFmpeg may also search further in
  };

  // Raises EAudioReadError when any of the steps above fails.
  explicit TFFmpegFileReader(const QString& FileName, TRecognition How = TRecognition::StartOfContent);
  ~TFFmpegFileReader() override;

  TDurationMs DurationMs() const { return FDurationMs; }
  double LengthSec() const override { return double(FDurationUs) / 1e6; }
  double MeasureToEnd() override;

private:
  struct TFormatDeleter {
    void operator()(AVFormatContext* Context) const;
  };
  struct TCodecDeleter {
    void operator()(AVCodecContext* Context) const;
  };

  std::unique_ptr<AVFormatContext, TFormatDeleter> FFormat;
  std::unique_ptr<AVCodecContext, TCodecDeleter> FCodec;
  int FStream = -1;
  qint64 FDurationUs = 0;
  TDurationMs FDurationMs = 0;
};

}  // namespace tagwright
