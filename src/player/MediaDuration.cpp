#include "player/MediaDuration.h"

#include "formats/MPEGaudio.h"
#include "formats/WAVFile.h"
#include "player/AudioDecoder.h"
#include "player/BassLibrary.h"
#include "player/FFmpegReader.h"
#include "support/FileUtil.h"

#include <QFile>
#include <QFileInfo>

#include <exception>
#include <memory>

namespace tagwright {

namespace {

bool HasExt(const QString& FileName, QLatin1StringView Ext) {
  return QFileInfo(FileName).suffix().compare(Ext, Qt::CaseInsensitive) == 0;
}

// The containers libsndfile reads announce themselves in their first bytes.
bool IsSoundFileContainer(const QString& FileName) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = file.read(4);
  return head == "RIFF" || head == "RIFX" || head == "FORM" || head == "fLaC" || head == "OggS";
}

bool IsMpegAudio(const QString& FileName) {
  TMPEGaudio mpeg;
  return mpeg.ReadFromFile(FileName) && mpeg.Valid();
}

std::optional<double> Decoded(std::unique_ptr<TAudioDecoder> Decoder) {
  if (!Decoder) return std::nullopt;
  const double seconds = Decoder->DecodeToEnd();
  return seconds > 0 ? std::optional(seconds) : std::nullopt;
}

}  // namespace

double GetMediaDuration(const QString& FileName) {
  try {
    if (TFileUtil::GetSize(FileName) == 0) return 0;
    double duration = 0;
    const bool wav = HasExt(FileName, QLatin1StringView("wav"));
    if (wav) {
      TWAVFile header;
      if (header.ReadFromFile(FileName) && header.Valid()) duration = header.Duration();
    }
    if (duration == 0 && BassSupportedFile(FileName)) {
      if (const auto stream = BassStreamCreateFile(FileName)) duration = stream->LengthSec();
    }
    if (duration == 0 && (wav || HasExt(FileName, QLatin1StringView("mp3")))) {
      TMPEGaudio mpeg;
      if (mpeg.ReadFromFile(FileName) && mpeg.Valid()) duration = mpeg.Duration();
    }
    return duration;
  } catch (const std::exception&) {
    return 0;
  }
}

std::optional<double> DecodedDurationSec(const QString& FileName) {
  std::optional<double> seconds;
  const bool container = IsSoundFileContainer(FileName);
  if (StartsLikeMpegAudio(FileName) || (!container && IsMpegAudio(FileName)))
    seconds = Decoded(OpenMpegAudio(FileName));
  else if (container)
    seconds = Decoded(OpenSoundFile(FileName));
  if (seconds) return seconds;
  try {
    return Decoded(std::make_unique<TFFmpegFileReader>(FileName));
  } catch (const EAudioReadError&) {
    return std::nullopt;
  }
}

}  // namespace tagwright
