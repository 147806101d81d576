#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QtGlobal>

#include "formats/CodePage.h"
#include "formats/MP3Error.h"

namespace tagwright {

// The 128-byte ID3v1 / ID3v1.1 tag at the end of an MP3 file: reads it, writes it (replacing
// the old tag or appending a new one) and removes it. The fields hold the tag's raw 8-bit bytes;
// only the text accessors convert, with the system's code page, or with CharCode when
// AutoCorrectCodepage is set (and this system can convert that code page).
//
// Stream operations work on any open random-access device (a QFile, a QBuffer, a TStagedFile)
// and never raise. ID3ERR_NoTag is an answer, not a failure, and leaves no message; every other
// failure leaves its message, naming the file where the device has one, in Mp3LastError.
class TID3v1Tag {
public:
  // Empty texts, no track, no genre, no tag found; the system's code page.
  TID3v1Tag();
  // The same reset of the tag's fields, leaving CharCode and AutoCorrectCodepage alone.
  void Clear();

  TMP3Error ReadFromFile(const QString& FileName);
  // Replaces the file's tag, or appends one when it has none; the file is either wholly changed
  // or left as it was.
  TMP3Error WriteToFile(const QString& FileName);
  // ID3ERR_NoTag, with the file untouched, when it has no tag.
  TMP3Error RemoveFromFile(const QString& FileName);

  // A stream shorter than a tag holds none: ID3ERR_NoTag. A failed read leaves the fields cleared.
  TMP3Error ReadFromStream(QIODevice& Stream);
  TMP3Error WriteToStream(QIODevice& Stream);
  // Shortens the stream by the tag's 128 bytes (ResizeDevice), or ID3ERR_NoTag.
  TMP3Error RemoveFromStream(QIODevice& Stream);

  // What the last read found: whether there was a tag, and 0 = ID3v1.0, 1 = ID3v1.1 (a track).
  bool Exists() const { return FExists; }
  quint8 Version() const { return FVersion; }

  // Texts with leading and trailing blanks, control characters and NULs removed; an inner NUL
  // and what follows it stays, so that writing the text back gives the same bytes. A field whose
  // first byte is NUL is empty.
  QString GetTitle() const { return DecodeField(FTitle); }
  QString GetArtist() const { return DecodeField(FArtist); }
  QString GetAlbum() const { return DecodeField(FAlbum); }
  QString GetComment() const { return DecodeField(FComment); }
  // Each keeps as many whole characters as fit in the field's 30 bytes.
  void SetTitle(const QString& Value) { FTitle = EncodeField(Value); }
  void SetArtist(const QString& Value) { FArtist = EncodeField(Value); }
  void SetAlbum(const QString& Value) { FAlbum = EncodeField(Value); }
  void SetComment(const QString& Value) { FComment = EncodeField(Value); }

  // The genre's name from the genre list, empty for none (255) or an index beyond the list.
  QString GetGenre() const;
  // Looks the name up without regard to case; a name the list lacks stores none (255).
  void SetGenre(const QString& Value);

  // The track number as decimal text, "0" for none.
  QString GetTrack() const;
  // A decimal number, of which the lowest 8 bits are kept (300 gives 44); any other text is 0,
  // no track. A track turns the written tag into ID3v1.1, which leaves 28 bytes of comment.
  void SetTrack(const QString& Value);

  // The year's bytes as stored: up to 4 bytes of 8-bit text, four NULs in a tag without one.
  const QByteArray& GetYear() const { return FYear; }
  void SetYear(const QByteArray& Value) { FYear = Value.left(kYearSize); }

  const TCodePage& CharCode() const { return FCharCode; }
  void SetCharCode(const TCodePage& Value) { FCharCode = Value; }
  bool AutoCorrectCodepage() const { return fAutoCorrectCodepage; }
  void SetAutoCorrectCodepage(bool Value) { fAutoCorrectCodepage = Value; }

private:
  static constexpr qsizetype kTextSize = 30;
  static constexpr qsizetype kYearSize = 4;
  static constexpr quint8 kNoGenre = 255;

  quint32 TextCodePage() const { return fAutoCorrectCodepage ? FCharCode.CodePage : 0; }
  QString DecodeField(const QByteArray& Field) const;
  QByteArray EncodeField(const QString& Value) const;
  QByteArray ToBytes() const;

  // The tag's fields, all set by Clear. Texts hold at most kTextSize bytes (the year kYearSize);
  // a read fills them to that size.
  QByteArray FTitle;
  QByteArray FArtist;
  QByteArray FAlbum;
  QByteArray FComment;
  quint8 FTrack{};  // 0 = none
  QByteArray FYear;
  quint8 FGenre{};  // index into ID3Genres; kNoGenre = none
  bool FExists{};
  quint8 FVersion{};
  bool fAutoCorrectCodepage = false;
  TCodePage FCharCode = DefaultCharCode();
};

}  // namespace tagwright
