#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QtGlobal>

#include <array>

#include "formats/OggPage.h"
#include "formats/VorbisTag.h"

namespace tagwright {

// The Vorbis identification header, the first packet of the stream.
struct TVorbisHeader {
  quint32 BitstreamVersion = 0;
  quint8 ChannelMode = 0;  // number of channels
  quint32 SampleRate = 0;
  qint32 BitRateMaximal = 0;  // bit/s; 0 or less when not stated
  qint32 BitRateNominal = 0;
  qint32 BitRateMinimal = 0;
  quint8 BlockSize = 0;
  quint8 StopFlag = 0;
};

// What one reading pass over an Ogg Vorbis file finds. Positions are file offsets.
struct TOggFileInfo {
  TOggHeader FPage;  // the first page: the identification header
  TOggHeader SPage;  // the second page: the comment header starts it
  TVorbisHeader Parameters;
  TVorbisTag Tag;
  bool HasComment = false;  // the comment header was found and read
  // The comment packet ends on the second page, so that page alone is rewritten to change it.
  bool CommentOnSecondPage = false;
  QByteArray CommentPacket;  // the whole comment packet, framing byte included
  qint64 FileSize = 0;
  qint64 Samples = 0;  // from the last page; 0 when none was found
  qint64 ID3v2Size = 0;
  qint64 SPagePos = 0;
};

// The comment fields this program knows, in the order they are written. The first ten are the
// ones a tag snapshot holds, and the ones a reset and ClearTag empty.
enum TVorbisField : int {
  vfTitle, vfArtist, vfPerformer, vfAlbum, vfTrack, vfYear, vfGenre, vfComment, vfDescription, vfFade,
  vfComposer, vfEncoder, vfPublisher, vfLyricist, vfLanguage, vfLink, vfCopyright,
};
constexpr int kVorbisFieldCount = vfCopyright + 1;
constexpr int kSnapshotFieldCount = vfFade + 1;
// The comment item name of a field ("TITLE", "TRACKNUMBER", "DATE", ...).
QString VorbisFieldName(TVorbisField Field);

// The message of the last failed comment rewrite, for a person: what failed, on which file, why.
// A later success does not clear it. One per thread.
QString& OggLastError();

// Reads the stream properties and the comment of an Ogg Vorbis file from its first two pages
// and its last page, and writes a changed comment back by rewriting the second page alone: its
// segment table and checksum are made anew and every later page stays byte for byte as it was.
// A file the program cannot change that way is refused, untouched. Nothing here throws; every
// size and offset the file states is checked against what it holds.
class TOggVorbis {
public:
  // Reads the named file or an open random-access device. False when it is not an Ogg Vorbis
  // stream (after an optional ID3v2 tag) or cannot be read. Without ReadTags the comment
  // fields are left alone; the vendor text is read either way.
  bool LoadOgg(const QString& FileName, bool ReadTags);
  bool LoadFromDevice(QIODevice& Device, bool ReadTags);

  // Writes the seventeen fields into the comment (an empty field removes its item, other items
  // stay) of the named file, which is replaced in one step, or of a device that can be resized
  // (a TStagedFile, a QBuffer, a QFile). False, with the reason in OggLastError, when the file
  // is left as it was.
  bool SaveTag(const QString& FileName);
  bool SaveTag(QIODevice& Device);
  // Empties the ten snapshot fields, then SaveTag.
  bool ClearTag(const QString& FileName);
  bool ClearTag(QIODevice& Device);

  bool IsValidTag() const { return FValidTag; }  // the comment holds at least one field
  qint64 FileSize() const { return FFileSize; }
  quint8 ChannelModeID() const { return FChannelModeID; }
  QString ChannelMode() const;  // "Mono", "Stereo", or "Unknown" for any other count
  quint32 SampleRate() const { return FSampleRate; }
  qint32 BitRateNominal() const { return FBitRateNominal; }  // kbit/s
  qint64 Samples() const { return FSamples; }
  QString Vendor() const { return FVendor; }
  double Duration() const;  // seconds
  qint32 BitRate() const;   // kbit/s over the whole file
  bool ID3v2() const { return FID3v2Size > 0; }
  bool Valid() const;

  const QString& Field(TVorbisField Field) const { return FFields[Field]; }
  void SetField(TVorbisField Field, const QString& Value) { FFields[Field] = Value; }

private:
  void ResetData();
  void ClearSnapshotFields();
  // Puts the new second page in place of the old one.
  static bool RebuildFile(QIODevice& Device, const QByteArray& Page, const TOggFileInfo& Info);

  qint64 FFileSize = 0;
  quint8 FChannelModeID = 0;
  quint32 FSampleRate = 0;
  qint32 FBitRateNominal = 0;
  qint64 FSamples = 0;
  qint64 FID3v2Size = 0;
  QString FVendor;
  std::array<QString, kVorbisFieldCount> FFields;
  bool FValidTag = false;
};

}  // namespace tagwright
