/*
 * Reads the technical properties of one audio file into TInfoData and formats them for display.
 * LoadFromFile opens the file once and picks readers by the lowercased extension. The reader that
 * accepts the data fills the common fields, plus the MP3 or OGG extras. A .wav file that the WAV
 * reader refuses falls through to the MPEG reader. Channel modes are mapped from the readers' text
 * to TChannelType through kChannelNames, whose entries also supply the caption keys that the
 * display getters use.
 */
#include "records/InfoData.h"

#include <QFile>

#include <array>

#include "formats/MPEGaudio.h"
#include "formats/OggVorbis.h"
#include "formats/WAVFile.h"
#include "formats/WMAfile.h"
#include "support/Language.h"
#include "support/FileName.h"

namespace tagwright {

namespace {

struct TChannelName {
  const char* Name;
  const char* Key;  // translation key of the caption
};

// Indexed by TChannelType.
constexpr std::array<TChannelName, 5> kChannelNames{{
    {"Stereo", "Channel_Stereo"},
    {"Joint Stereo", "Channel_JointStereo"},
    {"Dual Channel", "Channel_DualChannel"},
    {"Mono", "Channel_Mono"},
    {"", ""},
}};

// An out-of-range Type reads the last, empty entry, so a bad value gives empty text rather than
// reading past the table.
const TChannelName& ChannelName(TChannelType Type) {
  return kChannelNames[Type < kChannelNames.size() ? Type : ctUnknown];
}

// The readers name the channel mode in words; their "Unknown" matches none of ours.
TChannelType ChannelTypeFromText(const QString& Text) {
  // Every entry before ctUnknown is compared without regard to case. Example: "joint stereo" gives
  // ctJointStereo, while empty or unrecognized text falls through to ctUnknown.
  for (quint8 type = ctStereo; type < ctUnknown; ++type) {
    if (Text.compare(QLatin1String(kChannelNames[type].Name), Qt::CaseInsensitive) == 0)
      return TChannelType(type);
  }
  return ctUnknown;
}

// The extension with its dot, ASCII letters lowered, so that a locale's case rules never
// turn ".MP3" into something else.
QString LowerExtension(const QString& FileName) {
  const qsizetype dot = FileName.lastIndexOf(QLatin1Char('.'));
  // A dot that comes before a slash belongs to a folder name. Example: "/m/a.b/track" gives an
  // empty string, while "/m/Song.MP3" gives ".mp3".
  if (dot < 0 || FileName.indexOf(QLatin1Char('/'), dot) >= 0) return {};
  QString ext = FileName.mid(dot);
  for (QChar& c : ext) {
    // Only A to Z are shifted, by the ASCII case distance; every other character stays as it is.
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + ('a' - 'A'));
  }
  return ext;
}

// Exact comparisons on the lowered text, so any other extension, or an empty one, gives
// infoUnknown.
TInfoType InfoTypeOfExtension(const QString& Ext) {
  if (Ext == QLatin1String(".mp3")) return infoMP3;
  if (Ext == QLatin1String(".ogg")) return infoOGG;
  if (Ext == QLatin1String(".wma")) return infoWMA;
  if (Ext == QLatin1String(".wav")) return infoWav;
  return infoUnknown;
}

}  // namespace

QString TInfoCommon::ChannelsString() const { return QString::fromLatin1(ChannelName(ChannelType).Name); }

QString TInfoCommon::ChannelsCaption() const {
  const char* key = ChannelName(ChannelType).Key;
  // The empty key of ctUnknown gives an empty caption without a lookup.
  return *key ? GetVar(QString::fromLatin1(key)) : QString();
}

// FFileName is kept here; LoadFromFile sets it again after calling Clear.
void TInfoData::Clear() {
  isLoaded = false;
  InfoType = infoUnknown;
  FileSize = 0;
  Common.Clear();
  MP3.Clear();
  OGG.Clear();
}

void TInfoData::SetFileName(const QString& FileName) {
  FFileName = FileName;
  const TInfoType type = InfoTypeOfExtension(LowerExtension(FileName));
  // Only a recognized extension changes InfoType; an unknown one leaves the previous type in
  // place.
  if (type != infoUnknown) InfoType = type;
}

void TInfoData::LoadFromFile(const QString& FileName, bool ForseReload) {
  // A repeat call for the same name keeps the earlier result unless ForseReload is set.
  if (!ForseReload && isLoaded && FileName == FFileName) return;
  Clear();
  FFileName = FileName;
  // This is set before the open, so a file that does not open is still remembered as loaded, with
  // zero size and infoUnknown.
  isLoaded = true;

  // One open file serves the size and every reader asked.
  TReadOnlyFile file;
  if (!file.Open(FileName)) return;
  // Example: a 5 GiB file of 5368709120 bytes keeps 1073741824, and a size between 2 GiB and 4 GiB
  // comes out negative.
  FileSize = qint32(quint32(file.size()));  // the low 32 bits, as the record keeps them

  const TInfoType type = InfoTypeOfExtension(LowerExtension(FileName));
  if (type == infoWav) {
    TWAVFile wav;
    // The WAV result is final only when its reader accepts the data; otherwise the same file is
    // handed to the MPEG reader below.
    if (wav.ReadFromDevice(file) && wav.Valid()) {
      InfoType = infoWav;
      Common.DurationSec = wav.Duration();
      Common.ChannelType = ChannelTypeFromText(wav.ChannelMode());
      Common.SampleRate = qint32(wav.SampleRate());
      // Divided by 1000 to store kbit/s, so 1411200 is stored as 1411.
      Common.BitRate = wav.GetBitRate() / 1000;
      return;
    }
  }
  // A WAV file the header reader refuses may still carry MP3 data.
  if (type == infoMP3 || type == infoWav) {
    TMPEGaudio mpeg;
    if (mpeg.ReadFromDevice(file) && mpeg.Valid()) {
      InfoType = infoMP3;
      Common.DurationSec = mpeg.Duration();
      Common.ChannelType = ChannelTypeFromText(mpeg.ChannelMode());
      Common.SampleRate = mpeg.SampleRate();
      Common.BitRate = mpeg.BitRate();
      MP3.Exists = true;
      MP3.Version = mpeg.Version();
      MP3.Layer = mpeg.Layer();
      // Only whether a VBR header was found is kept, not its contents.
      MP3.VBR = mpeg.VBR().Found;
      MP3.Encoder = mpeg.Encoder();
    }
  }
  if (type == infoOGG) {
    TOggVorbis ogg;
    if (ogg.LoadFromDevice(file, false) && ogg.Valid()) {
      InfoType = infoOGG;
      Common.DurationSec = ogg.Duration();
      Common.ChannelType = ChannelTypeFromText(ogg.ChannelMode());
      Common.SampleRate = qint32(ogg.SampleRate());
      Common.BitRate = ogg.BitRateNominal();
      OGG.Exists = true;
      OGG.Vendor = ogg.Vendor();
    }
  }
  if (type == infoWMA) {
    TWMAfile wma;
    if (wma.ReadFromDevice(file) && wma.Valid()) {
      InfoType = infoWMA;
      Common.DurationSec = wma.Duration();
      Common.ChannelType = ChannelTypeFromText(wma.ChannelMode());
      Common.SampleRate = wma.SampleRate();
      Common.BitRate = wma.BitRate();
    }
  }
}

// A zero rate gives an empty string; 44100 gives "44100 Hz".
QString TInfoData::GetSampleRate() const {
  return Common.SampleRate != 0 ? QString::number(Common.SampleRate) + QLatin1String(" Hz") : QString();
}

QString TInfoData::GetBitRate() const {
  const QLatin1String unit(" Kbit/s");
  if (Common.BitRate == 0) return unit;
  switch (InfoType) {
    case infoUnknown: return {};
    // MP3 rates carry a VBR or CBR prefix, as in "VBR 192 Kbit/s".
    case infoMP3: return QLatin1String(MP3.VBR ? "VBR " : "CBR ") + QString::number(Common.BitRate) + unit;
    default: return QString::number(Common.BitRate) + unit;
  }
}

QString TInfoData::GetHint() const {
  QString hint = FFileName;
  // An unknown type shows the file name alone.
  if (InfoType == infoUnknown) return hint;
  hint += QLatin1Char('\n') + GetSampleRate() + QLatin1String(", ") + GetChannelsCaption() +
          QLatin1String(", ") + GetBitRate();
  // MP3 adds a third line with version, layer and encoder, as in "<version> <layer> (<encoder>)".
  if (InfoType == infoMP3)
    hint += QLatin1Char('\n') + MP3.Version + QLatin1Char(' ') + MP3.Layer + QLatin1String(" (") + MP3.Encoder +
            QLatin1Char(')');
  return hint;
}

}  // namespace tagwright
