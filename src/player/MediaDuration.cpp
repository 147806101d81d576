/*
 * Works out a media file's length in two ways: GetMediaDuration takes what the WAV header, the
 * decoder layer or the MPEG frames state, and MeasuredDurationSec decodes the whole file and adds
 * up the audio it gets. In each, the sources are tried in a fixed order and the first one that
 * gives a positive answer ends the search. GetMediaDuration turns any std::exception into 0.
 * MeasuredDurationSec turns an FFmpeg open failure into nothing.
 */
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

bool IsMpegAudio(const QString& FileName) {
  TMPEGaudio mpeg;
  return mpeg.ReadFromFile(FileName) && mpeg.Valid();
}

// The decoder is owned here and freed on return. A null decoder, or one that measures 0 or less,
// gives nothing so that the caller goes on to the next source.
std::optional<double> Measured(std::unique_ptr<TAudioDecoder> Decoder) {
  if (!Decoder) return std::nullopt;
  const double seconds = Decoder->MeasureToEnd();
  return seconds > 0 ? std::optional(seconds) : std::nullopt;
}

}  // namespace

double GetMediaDuration(const QString& FileName) {
  try {
    // An empty file gives 0 before any reader is opened.
    if (TFileUtil::GetSize(FileName) == 0) return 0;
    double duration = 0;
    const bool wav = HasExt(FileName, QLatin1StringView("wav"));
    if (wav) {
      TWAVFile header;
      if (header.ReadFromFile(FileName) && header.Valid()) duration = header.Duration();
    }
    // Each later source runs only while duration is still 0. A ".wav" with an invalid header goes
    // on to the decoder layer, then to its MPEG frames.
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

std::optional<double> MeasuredDurationSec(const QString& FileName) {
  std::optional<double> seconds;
  const TAudioContent content = SniffAudioContent(FileName);
  // MPEG audio may also start after junk, which only the frame search finds.
  if (content == TAudioContent::Mpeg || (content == TAudioContent::Unknown && IsMpegAudio(FileName)))
    seconds = Measured(OpenMpegAudio(FileName));
  else if (content == TAudioContent::SoundFile)
    seconds = Measured(OpenSoundFile(FileName));
  // FFmpeg is reached only when the content-chosen decoder gave nothing, or when no decoder
  // matched the content.
  if (seconds) return seconds;
  try {
    // AnywhereInFile lets FFmpeg search past the first bytes. A failed open raises
    // EAudioReadError, which gives nothing here.
    return Measured(std::make_unique<TFFmpegFileReader>(FileName, TFFmpegFileReader::TRecognition::AnywhereInFile));
  } catch (const EAudioReadError&) {
    return std::nullopt;
  }
}

}  // namespace tagwright
