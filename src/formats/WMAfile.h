#pragma once

#include <QIODevice>
#include <QString>
#include <QtGlobal>

#include <array>

namespace tagwright {

// The texts a WMA header gives, by slot.
enum TWMAText : int { wmaTitle, wmaArtist, wmaAlbum, wmaTrack, wmaYear, wmaGenre, wmaComment };
constexpr int kWMATextCount = wmaComment + 1;

// Reads the header object of a Windows Media Audio file (an ASF container): the audio stream's
// properties and seven texts. Nothing past the header is read and nothing is written. Never
// throws; every size the file states is checked against what it holds.
class TWMAfile {
public:
  // True when the header could be walked without running out of file, whether or not it is a
  // usable WMA header (a file that is no ASF at all included); Valid tells whether it is.
  bool ReadFromFile(const QString& FileName);
  bool ReadFromDevice(QIODevice& Device);

  bool Valid() const { return FValid; }
  qint64 FileSize() const { return FFileSize; }
  quint8 ChannelModeID() const { return FChannelModeID; }  // number of channels
  QString ChannelMode() const;                             // "Mono", "Stereo" or "Unknown"
  qint32 SampleRate() const { return FSampleRate; }        // Hz
  double Duration() const { return FDuration; }            // seconds
  qint32 BitRate() const { return FBitRate; }              // kbit/s

  const QString& Text(TWMAText Slot) const { return FTexts[Slot]; }
  const QString& Title() const { return FTexts[wmaTitle]; }
  const QString& Artist() const { return FTexts[wmaArtist]; }
  const QString& Album() const { return FTexts[wmaAlbum]; }
  const QString& Track() const { return FTexts[wmaTrack]; }
  const QString& Year() const { return FTexts[wmaYear]; }
  const QString& Genre() const { return FTexts[wmaGenre]; }
  const QString& Comment() const { return FTexts[wmaComment]; }

private:
  bool FValid = false;
  qint64 FFileSize = 0;
  quint8 FChannelModeID = 0;
  qint32 FSampleRate = 0;
  double FDuration = 0;
  qint32 FBitRate = 0;
  std::array<QString, kWMATextCount> FTexts;
};

}  // namespace tagwright
