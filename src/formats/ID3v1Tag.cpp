#include "formats/ID3v1Tag.h"

#include <algorithm>
#include <array>

#include "formats/ByteReader.h"
#include "formats/ID3Genres.h"
#include "formats/TagFile.h"
#include "support/StagedFile.h"

namespace tagwright {

namespace {

// The tag is the last 128 bytes of the file:
//
//   offset  size  content
//        0     3  "TAG"
//        3    30  title
//       33    30  artist
//       63    30  album
//       93     4  year
//       97    30  comment (ID3v1.0); in ID3v1.1 its first 28 bytes, then
//      125     1    0
//      126     1    the track number, not 0
//      127     1  genre index into ID3Genres, 255 = none
constexpr qint64 kTagSize = 128;
constexpr qsizetype kTitlePos = 3;
constexpr qsizetype kArtistPos = 33;
constexpr qsizetype kAlbumPos = 63;
constexpr qsizetype kYearPos = 93;
constexpr qsizetype kCommentPos = 97;
constexpr qsizetype kTrackMarkPos = 125;
constexpr qsizetype kTrackPos = 126;
constexpr qsizetype kGenrePos = 127;
constexpr qsizetype kShortCommentSize = kTrackMarkPos - kCommentPos;

using TTagBlock = std::array<char, kTagSize>;

// What was done to the tag when something failed: the verb of the message.
constexpr TBilingualText kRead{u"прочитать", u"read"};
constexpr TBilingualText kWrite{u"записать", u"write"};
constexpr TBilingualText kRemove{u"удалить", u"remove"};

// Leaves the message of a failure for a person and passes its code on.
TMP3Error Fail(TMP3Error Code, const QIODevice& Device, const TBilingualText& Action, const QString& Reason) {
  Mp3LastError() = UserText(QStringLiteral("Не удалось %1 тег ID3v1 %2. %3"),
                            QStringLiteral("Cannot %1 the ID3v1 tag of %2. %3"))
                       .arg(Action.ForUser(), DeviceName(Device), Reason);
  return Code;
}

// The last 128 bytes of a stream, and whether they are a tag.
struct TTail {
  TMP3Error Error = MP3ERR_None;
  qint64 Size = 0;  // of the stream
  bool HasTag = false;
  TTagBlock Bytes{};
};

// Reads the tail of a stream that must be open for at least Mode. A stream shorter than a tag
// has none.
TTail ReadTail(QIODevice& Stream, QIODevice::OpenMode Mode, const TBilingualText& Action) {
  TTail tail;
  if ((Stream.openMode() & Mode) != Mode) {
    tail.Error = Fail(ID3ERR_Unclassified, Stream, Action,
                      Mode & QIODevice::WriteOnly
                          ? UserText(QStringLiteral("Он не открыт для чтения и записи."),
                                     QStringLiteral("It is not open for reading and writing."))
                          : UserText(QStringLiteral("Он не открыт для чтения."),
                                     QStringLiteral("It is not open for reading.")));
    return tail;
  }
  if (Stream.isSequential()) {
    tail.Error = Fail(ID3ERR_Unclassified, Stream, Action,
                      UserText(QStringLiteral("Он не допускает произвольного доступа."),
                               QStringLiteral("It allows no random access.")));
    return tail;
  }
  tail.Size = Stream.size();
  if (tail.Size < kTagSize) return tail;
  const qint64 got = ReadAt(Stream, tail.Size - kTagSize, tail.Bytes.data(), kTagSize);
  if (got < 0)
    tail.Error = Fail(ID3ERR_Unclassified, Stream, Action, Stream.errorString());
  else if (got < kTagSize)
    tail.Error = Fail(MP3ERR_SRead, Stream, Action,
                      UserText(QStringLiteral("Он короче заявленного размера (не хватает байт: %1)."),
                               QStringLiteral("It ended %1 bytes before its stated size."))
                          .arg(kTagSize - got));
  else
    tail.HasTag = TByteView(tail.Bytes).Matches(0, "TAG");
  return tail;
}

bool IsControlOrBlank(QChar C) { return C.unicode() <= 32; }

}  // namespace

TID3v1Tag::TID3v1Tag() { Clear(); }

void TID3v1Tag::Clear() {
  FTitle = FArtist = FAlbum = FComment = QByteArray(kTextSize, '\0');
  FYear = QByteArray(kYearSize, '\0');
  FTrack = 0;
  // No genre, rather than index 0: a tag written without one must not claim "Blues".
  FGenre = kNoGenre;
  FExists = false;
  FVersion = 0;
}

TMP3Error TID3v1Tag::ReadFromFile(const QString& FileName) {
  return ReadTagFile(FileName, [this](QIODevice& File) { return ReadFromStream(File); });
}

TMP3Error TID3v1Tag::WriteToFile(const QString& FileName) {
  return EditTagFile(FileName, [this](QIODevice& File) { return WriteToStream(File); });
}

TMP3Error TID3v1Tag::RemoveFromFile(const QString& FileName) {
  return EditTagFile(FileName, [this](QIODevice& File) { return RemoveFromStream(File); });
}

TMP3Error TID3v1Tag::ReadFromStream(QIODevice& Stream) {
  Clear();
  const TTail tail = ReadTail(Stream, QIODevice::ReadOnly, kRead);
  if (tail.Error != MP3ERR_None) return tail.Error;
  if (!tail.HasTag) return ID3ERR_NoTag;
  const TByteView bytes(tail.Bytes);
  FExists = true;
  // ID3v1.1 keeps a track number in the comment's last byte, behind a zero byte.
  FVersion = bytes.U8(kTrackMarkPos) == 0 && bytes.U8(kTrackPos) != 0 ? 1 : 0;
  FTitle = bytes.Bytes(kTitlePos, kTextSize);
  FArtist = bytes.Bytes(kArtistPos, kTextSize);
  FAlbum = bytes.Bytes(kAlbumPos, kTextSize);
  FYear = bytes.Bytes(kYearPos, kYearSize);
  if (FVersion == 1) {
    FComment = bytes.Bytes(kCommentPos, kShortCommentSize).leftJustified(kTextSize, '\0');
    FTrack = bytes.U8(kTrackPos);
  } else {
    FComment = bytes.Bytes(kCommentPos, kTextSize);
  }
  FGenre = bytes.U8(kGenrePos);
  return MP3ERR_None;
}

QByteArray TID3v1Tag::ToBytes() const {
  QByteArray block(kTagSize, '\0');
  const auto put = [&block](qsizetype Pos, QByteArrayView Field, qsizetype Width) {
    std::copy_n(Field.data(), std::min(Field.size(), Width), block.data() + Pos);
  };
  put(0, "TAG", 3);
  put(kTitlePos, FTitle, kTextSize);
  put(kArtistPos, FArtist, kTextSize);
  put(kAlbumPos, FAlbum, kTextSize);
  put(kYearPos, FYear, kYearSize);
  put(kCommentPos, FComment, kTextSize);
  if (FTrack != 0) {
    block[kTrackMarkPos] = '\0';
    block[kTrackPos] = char(FTrack);
  }
  block[kGenrePos] = char(FGenre);
  return block;
}

TMP3Error TID3v1Tag::WriteToStream(QIODevice& Stream) {
  const TTail tail = ReadTail(Stream, QIODevice::ReadWrite, kWrite);
  if (tail.Error != MP3ERR_None) return tail.Error;
  // An old tag is overwritten; without one the new tag goes after the audio.
  const qint64 pos = tail.HasTag ? tail.Size - kTagSize : tail.Size;
  if (!Stream.seek(pos)) return Fail(ID3ERR_Unclassified, Stream, kWrite, Stream.errorString());
  if (Stream.write(ToBytes()) != kTagSize) return Fail(MP3ERR_SWrite, Stream, kWrite, Stream.errorString());
  return MP3ERR_None;
}

TMP3Error TID3v1Tag::RemoveFromStream(QIODevice& Stream) {
  const TTail tail = ReadTail(Stream, QIODevice::ReadWrite, kRemove);
  if (tail.Error != MP3ERR_None) return tail.Error;
  if (!tail.HasTag) return ID3ERR_NoTag;
  if (!ResizeDevice(Stream, tail.Size - kTagSize))
    return Fail(ID3ERR_Unclassified, Stream, kRemove, Stream.errorString());
  return MP3ERR_None;
}

QString TID3v1Tag::DecodeField(const QByteArray& Field) const {
  if (Field.isEmpty() || Field.front() == '\0') return {};
  const QString text = DecodeCodePage(Field, TextCodePage());
  qsizetype first = 0;
  qsizetype last = text.size();
  while (first < last && IsControlOrBlank(text.at(first))) ++first;
  while (last > first && IsControlOrBlank(text.at(last - 1))) --last;
  return text.mid(first, last - first);
}

QByteArray TID3v1Tag::EncodeField(const QString& Value) const {
  const quint32 codePage = TextCodePage();
  QByteArray bytes = EncodeCodePage(Value, codePage);
  if (bytes.size() <= kTextSize) return bytes;
  // Too long: keep whole characters only, so that a two-byte character of a Far East code page
  // is not cut in half into a byte that reads as garbage.
  bytes.clear();
  for (qsizetype i = 0; i < Value.size();) {
    const qsizetype length = Value.at(i).isHighSurrogate() && i + 1 < Value.size() ? 2 : 1;
    const QByteArray character = EncodeCodePage(QStringView(Value).mid(i, length), codePage);
    if (bytes.size() + character.size() > kTextSize) break;
    bytes += character;
    i += length;
  }
  return bytes;
}

QString TID3v1Tag::GetGenre() const { return ID3GenreName(FGenre); }

void TID3v1Tag::SetGenre(const QString& Value) {
  const int index = ID3GenreIndex(Value);
  FGenre = index < 0 ? kNoGenre : quint8(index);
}

QString TID3v1Tag::GetTrack() const { return QString::number(FTrack); }

void TID3v1Tag::SetTrack(const QString& Value) {
  bool ok = false;
  const int number = Value.toInt(&ok);
  FTrack = ok ? quint8(number & 0xFF) : 0;
}

}  // namespace tagwright
