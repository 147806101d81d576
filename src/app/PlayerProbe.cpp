#include "app/PlayerProbe.h"

#include "player/BassLibrary.h"
#include "player/FFmpegReader.h"
#include "player/MediaDuration.h"
#include "player/PlayerLibrary.h"
#include "support/FileName.h"
#include "support/FileUtil.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <exception>

namespace tagwright {

namespace {

// The library that read the file, or tried last.
QString BackendName(TUniMixerVersion Version, const QString& Path) {
  switch (Version) {
    case TUniMixerVersion::uniBass:
      return BassDecoderFor(Path) == TBassDecoder::SndFile ? QStringLiteral("sndfile") : QStringLiteral("mpg123");
    case TUniMixerVersion::uniDirectShow: return QStringLiteral("FFmpeg");
    default: return {};
  }
}

TReasonCode ReasonOfReadFailure(TAudioReadFailure Kind) {
  switch (Kind) {
    case TAudioReadFailure::NotMedia:
    case TAudioReadFailure::NoAudio: return TReasonCode::NoAudio;
    case TAudioReadFailure::NoDecoder: return TReasonCode::UnsupportedFormat;
    case TAudioReadFailure::NoLength: return TReasonCode::NoLength;
    case TAudioReadFailure::ReadFailed:
    case TAudioReadFailure::Other: break;
  }
  return TReasonCode::DecoderError;
}

}  // namespace

bool TPlayerProbe::IsPlayable(const QString& FileName) {
  FLastError.clear();
  FLastDurationSec = 0;
  FLastReason = {};
  // A full path, so that a relative name such as "http.mp3" is taken for the file it is.
  const QString path = FileName.isEmpty() ? FileName : TFileUtil::AbsolutePath(FileName);
  bool loaded = false;
  try {
    FPlayer.LoadMedia(path);
    loaded = true;
  } catch (const std::exception& E) {
    FLastError = QString::fromUtf8(E.what());
    if (FLastError.isEmpty()) FLastError = UserText(QStringLiteral("Неизвестная ошибка"), QStringLiteral("Unknown error"));
    FLastReason = WhyNotPlayable(path, E);
  }
  if (loaded) FLastDurationSec = FPlayer.DurationSec();
  FLastBackend = BackendName(FPlayer.MixerVersion(), path);
  FLastReadAsMPEG = loaded && FPlayer.MixerVersion() == TUniMixerVersion::uniBass &&
                    BassDecoderFor(path) == TBassDecoder::Mpg123;
  FPlayer.CloseMedia();
  const bool playable = loaded && FLastDurationSec > 0;
  if (loaded) FLastReason = {playable ? TReasonCode::Plays : TReasonCode::NoLength};
  return playable;
}

// The player's own checks come first, in its order (an output device, then the file itself);
// after them the error is the decoders'.
TReason TPlayerProbe::WhyNotPlayable(const QString& Path, const std::exception& Error) const {
  if (SoundDeviceRequired() && !FPlayer.Devices().HasReal()) return {TReasonCode::NoSoundOutput};
  if (!TFileUtil::NameTaken(Path)) return {TReasonCode::NotFound};
  if (!TFileUtil::FileExists(Path)) return {TReasonCode::NotAFile};
  if (TFileUtil::GetSize(Path) == 0) return {TReasonCode::EmptyFile};
  // The decoders take a file they may not read for one that holds no audio.
  if (TReadOnlyFile file; !file.Open(Path)) {
    const int error = errno;
    return {TReasonCode::Unreadable, SystemReason(error), error};
  }
  const auto* read = dynamic_cast<const EAudioReadError*>(&Error);
  if (!read) return {TReasonCode::DecoderError, FLastError};
  const TReasonCode code = ReasonOfReadFailure(read->Kind());
  // The library's own words where it gave some, else what the reader made of it.
  const QString library = read->Details().value(1);
  return {code, code == TReasonCode::DecoderError ? (library.isEmpty() ? read->Message() : library) : QString()};
}

bool TPlayerProbe::LengthsAgree(const QString& Source, const QString& Encoded) {
  const std::optional<double> source = MeasuredDurationSec(Source);
  if (!source) return false;
  const std::optional<double> encoded = MeasuredDurationSec(Encoded);
  if (!encoded) return false;
  return std::abs(*source - *encoded) <= std::max(0.25, 0.02 * *source);
}

}  // namespace tagwright
