/*
 * Declares the records for an audio file's technical properties: a common part shared by every
 * format, MP3 and OGG extras, and TInfoData, which holds them and is filled by LoadFromFile.
 */
#pragma once

#include <QString>
#include <QtGlobal>

namespace tagwright {

// The values of TChannelType index kChannelNames in InfoData.cpp, so their order must match that
// table, with ctUnknown as the last entry.
enum TInfoType : quint8 { infoUnknown = 0, infoWav = 1, infoMP3 = 2, infoOGG = 3, infoWMA = 4 };
enum TChannelType : quint8 { ctStereo = 0, ctJointStereo = 1, ctDualChannel = 2, ctMono = 3, ctUnknown = 4 };

struct TInfoCommon {
  qint32 BitRate = 0;  // kbit/s
  double DurationSec = 0;
  TChannelType ChannelType = ctUnknown;
  qint32 SampleRate = 0;  // Hz

  void Clear() { *this = TInfoCommon{}; }
  // Converts seconds to days, so 43200 s gives 0.5.
  double GetTime() const { return DurationSec / 86400.0; }
  QString ChannelsString() const;
  QString ChannelsCaption() const;
};

struct TInfoMP3 {
  bool Exists = false;
  QString Version;
  QString Layer;
  bool VBR = false;
  QString Encoder;

  void Clear() { *this = TInfoMP3{}; }
};

struct TInfoOgg {
  bool Exists = false;
  QString Vendor;  // meaningful only while Exists

  void Clear() { Exists = false; }
};

// Technical properties of one audio file, filled by asking the format readers in a fixed order.
struct TInfoData {
  QString FFileName;
  // Together with FFileName, this lets LoadFromFile skip a repeated read of the same file.
  bool isLoaded = false;
  TInfoType InfoType = infoUnknown;
  // Only the low 32 bits of the size are kept.
  qint32 FileSize = 0;
  TInfoCommon Common;
  TInfoMP3 MP3;
  TInfoOgg OGG;

  void LoadFromFile(const QString& FileName, bool ForseReload);
  void SetFileName(const QString& FileName);
  void Clear();

  double GetTime() const { return Common.GetTime(); }
  QString GetChannelsString() const { return Common.ChannelsString(); }
  QString GetChannelsCaption() const { return Common.ChannelsCaption(); }
  QString GetSampleRate() const;
  QString GetBitRate() const;
  QString GetHint() const;
};

}  // namespace tagwright
