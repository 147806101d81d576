/*
 * Decides whether the decoder layer takes a file and which of its libraries opens it. The
 * extension masks gate the layer, and BassDecoderFor picks libmpg123 or libsndfile from the name
 * and the sniffed content. A process-wide flag switches the whole layer off.
 */
#include "player/BassLibrary.h"

#include <QFileInfo>
#include <QStringList>

#include <atomic>

namespace tagwright {

namespace {

std::atomic<bool> gBassLoaded{true};

const QString kBassFileTypes = QStringLiteral("*.wav;*.mp3;*.ape;*.flac;*.ac3;*.wma;*.aac;*.ogg;*.aiff");

QString LowerExt(const QString& FileName) { return QFileInfo(FileName).suffix().toLower(); }

}  // namespace

bool BassLoaded() { return gBassLoaded; }

void SetBassLoaded(bool Loaded) { gBassLoaded = Loaded; }

bool FileExtMatches(const QString& FileName, const QString& Masks) {
  if (Masks.isEmpty()) return false;
  // For example, the masks "*.WAV;*.mp3" and the name "a.Wav" give the masks "*.wav" and "*.mp3"
  // and the extension "wav", which matches. A name with no extension matches only a bare "*" mask.
  const QStringList masks = Masks.toLower().split(u';');
  if (masks.contains(QStringLiteral("*.*"))) return true;
  const QString ext = LowerExt(FileName);
  return masks.contains(ext.isEmpty() ? QStringLiteral("*") : QStringLiteral("*.") + ext);
}

bool BassSupportedFile(const QString& FileName) {
  return BassLoaded() && FileExtMatches(FileName, kBassFileTypes);
}

TBassDecoder BassDecoderFor(const QString& FileName) {
  // An .mp3 name goes to libmpg123 whatever it holds: only other names need a look inside.
  if (LowerExt(FileName) == QLatin1String("mp3")) return TBassDecoder::Mpg123;
  const TAudioContent content = SniffAudioContent(FileName);
  if (content == TAudioContent::Mpeg) return TBassDecoder::Mpg123;
  return content == TAudioContent::SoundFile ? TBassDecoder::SndFile : TBassDecoder::None;
}

std::unique_ptr<TAudioDecoder> BassStreamCreateFile(const QString& FileName) {
  switch (BassDecoderFor(FileName)) {
    case TBassDecoder::Mpg123: return OpenMpegAudio(FileName);
    case TBassDecoder::SndFile: return OpenSoundFile(FileName);
    case TBassDecoder::None: break;
  }
  return nullptr;
}

}  // namespace tagwright
