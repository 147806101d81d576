/*
 * Reads, writes and removes an ID3v2 tag at the start of a stream or file, and edits the frames it
 * holds. ReadFromStream checks the header through ReadHeader, skips any extended header, undoes
 * whole-tag unsynchronisation for versions 2.2 and 2.3, then hands the body to ReadFrames, which
 * appends frames to Frames until a byte starts no valid identifier and treats the rest as padding.
 * WriteToStream serialises the frames and either overwrites the old tag's bytes in place, when
 * enough padding is left, or replaces the old tag's range with a new tag padded to whole clusters.
 * The setters find a frame by kind, language, description or owner, then FrameToFill deletes it
 * for an empty value or reuses or creates it. Adopt gives every new frame the tag's code page
 * settings; SetCharCode and SetAutoCorrectCodepage pass changes to frames already held.
 */
#include "formats/ID3v2Tag.h"

#include <QBuffer>
#include <QRegularExpression>

#include <algorithm>
#include <array>

#include "formats/ByteReader.h"
#include "formats/ID3Genres.h"
#include "formats/TagFile.h"
#include "support/FileUtil.h"
#include "support/StagedFile.h"

namespace tagwright {

namespace {

// Tag header, 10 bytes:
//
//   offset 0  "ID3"
//          3  major version (2, 3 or 4)     4  minor version
//          5  flags                         6  size without these 10 bytes, synchsafe
//
// Flags by version:   2.2: U C . . . . . .    U unsynchronisation   C compression
//                     2.3: U E X . . . . .    E extended header     X experimental
//                     2.4: U E X F . . . .    F footer present      . undefined
constexpr qint64 kHeaderSize = 10;
// Counted into fTagSize only when a version 2.4 header sets the footer flag.
constexpr qint64 kFooterSize = 10;
constexpr quint8 kFlagUnsynch = 0x80;
// Compression and the extended header share bit 0x40, so ReadHeader checks the major version
// before it reads either flag.
constexpr quint8 kFlagCompression = 0x40;  // 2.2
constexpr quint8 kFlagExtended = 0x40;     // 2.3, 2.4
constexpr quint8 kFlagExperimental = 0x20;
constexpr quint8 kFlagFooter = 0x10;  // 2.4
// Undefined flag bits, by major version 2, 3 and 4.
constexpr std::array<quint8, 3> kUndefinedFlags{0x3F, 0x1F, 0x0F};

// The extended header starts with its size and 2 flag bytes; the rest is skipped.
constexpr qint64 kExtendedHeaderRead = 6;
// The largest size a synchsafe header field can state.
constexpr qint64 kMaxSynchsafe = 0x0FFFFFFF;

// Used when clustered padding is off or no file system cluster size can be found.
constexpr int kDefaultClusterSize = 2048;
// A write keeps the old tag's place only when this much padding would be left over at least.
constexpr qint64 kMinPaddingInPlace = 31;
// The space kept free for an ID3v1 tag at the end of a file that has none.
constexpr qint64 kID3v1Size = 128;

// The owner of a popularimeter created for "any owner".
constexpr char kMakerOwner[] = "Tagwright";

// Stores the message in Mp3LastError and returns the code, so a caller can write return Fail(...).
TMP3Error Fail(TMP3Error Code, const QString& Message) {
  Mp3LastError() = Message;
  return Code;
}

// Why a device took no bytes, for a person.
QString WriteFailureReason(const QIODevice& Stream) {
  // A writable device explains itself through its own error string; a read-only one gets a fixed
  // reason.
  if (Stream.isWritable()) return Stream.errorString();
  return UserText(QStringLiteral("он открыт только для чтения."), QStringLiteral("it is open for reading only."));
}

// Tells a stream that is simply too short for a header apart from one whose read failed.
TMP3Error HeaderReadFailure(QIODevice& Stream) {
  const QString reason = Stream.size() < kHeaderSize
                             ? UserText(QStringLiteral("в нём меньше 10 байт."), QStringLiteral("it holds fewer than 10 bytes."))
                             : Stream.errorString();
  return Fail(MP3ERR_SRead, UserText(QStringLiteral("Не удалось прочитать заголовок тега ID3v2 %1: %2"),
                                     QStringLiteral("Cannot read the ID3v2 tag header of %1: %2"))
                                .arg(DeviceName(Stream), reason));
}

// The padding that rounds Size up to whole clusters: between 1 and a whole cluster.
qint64 ClusterPadding(qint64 Size, qint64 Cluster) { return Cluster * (Size / Cluster + 1) - Size; }

// Whether an ID3v1 tag ends the stream, after the ID3v2 tag that ends at From.
bool EndsWithID3v1(QIODevice& Stream, qint64 From) {
  // Negative when the stream is shorter than 128 bytes. The pos >= From test keeps a "TAG" inside
  // the ID3v2 tag from counting: for a 1000-byte stream whose tag ends at 500, pos is 872 and is
  // checked.
  const qint64 pos = Stream.size() - kID3v1Size;
  std::array<char, 3> marker{};
  return pos >= From && ReadAt(Stream, pos, marker.data(), 3) == 3 && TByteView(marker).Matches(0, "TAG");
}

// Accepts a non-empty identifier made only of uppercase letters and digits; an empty identifier
// means the kind has none in this version.
bool IsUrlIdentifier(const QByteArray& Identifier) {
  return !Identifier.isEmpty() && std::all_of(Identifier.begin(), Identifier.end(), [](char C) {
    return (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9');
  });
}

// The language is returned through the out parameter, the description as the result.
QString CommentLyricsDescription(const TID3v2Frame& Frame, QByteArray& Language) {
  QString description;
  Frame.GetCommentsLyrics(Language, description);
  return description;
}

// An empty or "*" language matches every frame and "*" matches every description; otherwise both
// must be equal, so an empty description matches only an empty one.
bool CommentLyricsMatch(const TID3v2Frame& Frame, const QByteArray& Language, const QString& Description) {
  QByteArray language;
  const QString description = CommentLyricsDescription(Frame, language);
  return (Language.isEmpty() || Language == "*" || Language == language) &&
         (Description == u"*" || Description == description);
}

// A copy of a picture frame's contents, so they can be compared or written back.
struct TPicture {
  QByteArray Mime;
  quint8 Type = 0;
  QString Description;
  QByteArray Data;
};

// The buffer writes straight into picture.Data; its inner scope ends it before the picture is
// returned.
TPicture ReadPicture(const TID3v2Frame& Frame) {
  TPicture picture;
  {
    QBuffer data(&picture.Data);
    data.open(QIODevice::WriteOnly);
    Frame.GetPicture(picture.Mime, picture.Type, picture.Description, data);
  }
  return picture;
}

// What the year frame stores for a trimmed Year: a number from 1 to 9999, as 4 digits at least;
// for a date or a span of years the year it names, since a version 2.2 or 2.3 year frame holds a
// year and nothing else, while a version 2.4 recording time stays whole. Anything else is no year
// (empty), which deletes the frame.
QString YearToStore(const QString& Year, quint8 Major) {
  // A string of digits only is taken as a plain year number.
  const bool digits = !Year.isEmpty() && std::all_of(Year.begin(), Year.end(), [](QChar C) {
    return C >= u'0' && C <= u'9';
  });
  if (digits) {
    const int number = Year.toInt();  // 0 when it overflows
    // Shorter numbers are padded with zeros: "7" becomes "0007", while "0" and "12345" give no
    // year.
    return number >= 1 && number <= 9999 ? Year.rightJustified(4, u'0') : QString();
  }
  // The first run of exactly four digits: the year of "2001-05-06", "06.05.2001" or "1999-2000".
  static const QRegularExpression kYearInText(QStringLiteral("(?<![0-9])[0-9]{4}(?![0-9])"));
  // A version 2.4 recording time: yyyy, yyyy-MM, yyyy-MM-dd, then THH, THH:mm or THH:mm:ss.
  static const QRegularExpression kRecordingTime(
      QStringLiteral("\\A[0-9]{4}(-[0-9]{2}(-[0-9]{2}(T[0-9]{2}(:[0-9]{2}(:[0-9]{2})?)?)?)?)?\\z"));
  // When nothing matches, captured() is empty and toInt gives 0, so the result is empty; "0000" is
  // refused the same way.
  const QString year = kYearInText.match(Year).captured();
  if (year.toInt() == 0) return {};
  // "2001-05-06" is kept whole for version 2.4 and cut to "2001" for 2.3; "1999-2000" is no
  // recording time, so every version stores "1999".
  return Major == 4 && kRecordingTime.match(Year).hasMatch() ? Year : year;
}

// The owner comes back through the out parameter; the rating result is discarded.
QByteArray PopularimeterOwner(const TID3v2Frame& Frame) {
  QByteArray owner;
  Frame.GetRating(owner);
  return owner;
}

}  // namespace

// Resets what was read from a stream. Code page settings and fFilename are left alone, and both
// padding switches go back to on.
void TID3v2Tag::Clear() {
  Frames.clear();
  fExists = false;
  fVersion = {};
  fFlgUnsynch = fFlgCompression = fFlgExtended = fFlgExperimental = fFlgFooterPresent = fFlgUnknown = false;
  fPaddingSize = fTagSize = fDataSize = 0;
  fUsePadding = true;
  fUseClusteredPadding = true;
}

// Frames added later get the value through Adopt.
void TID3v2Tag::SetCharCode(const TCodePage& Value) {
  fCharCode = Value;
  for (const auto& frame : Frames) frame->SetCharCode(Value);
}

// As with SetCharCode, new frames get the value through Adopt.
void TID3v2Tag::SetAutoCorrectCodepage(bool Value) {
  fAutoCorrectCodepage = Value;
  for (const auto& frame : Frames) frame->SetAutoCorrectCodepage(Value);
}

// ---- Files and streams

TMP3Error TID3v2Tag::ReadFromFile(const QString& Filename) {
  // Recorded first, because ClusterSize uses it when this tag is later written.
  fFilename = Filename;
  const TMP3Error result = ReadTagFile(Filename, [this](QIODevice& Stream) { return ReadFromStream(Stream); });
  // The generic failure text is replaced by one that names the missing file.
  if (result == MP3ERR_NoFile) Mp3LastError() = NoSuchFileText(Filename);
  return result;
}

TMP3Error TID3v2Tag::WriteToFile(const QString& Filename) {
  fFilename = Filename;
  return EditTagFile(Filename, [this](QIODevice& Stream) { return WriteToStream(Stream); });
}

TMP3Error TID3v2Tag::RemoveFromFile(const QString& Filename) {
  fFilename = Filename;
  return EditTagFile(Filename, [this](QIODevice& Stream) { return RemoveFromStream(Stream); });
}

// Always reads at offset 0. Tag state is set only after the "ID3" marker and a major version from
// 2 to 4 are seen, so a compressed 2.2 tag still reports its flags and size along with
// ID3ERR_Compression.
TMP3Error TID3v2Tag::ReadHeader(QIODevice& Stream) {
  std::array<char, kHeaderSize> bytes{};
  if (ReadAt(Stream, 0, bytes.data(), kHeaderSize) != kHeaderSize) return MP3ERR_SRead;
  const TByteView header(bytes);
  if (!header.Matches(0, "ID3")) return ID3ERR_NoTag;
  const quint8 major = header.U8(3);
  if (major < 2 || major > 4) return ID3ERR_Invalid_Header;
  const quint8 flags = header.U8(5);
  fExists = true;
  fVersion = {major, header.U8(4)};
  fFlgUnsynch = flags & kFlagUnsynch;
  fFlgCompression = major == 2 && (flags & kFlagCompression);
  fFlgExtended = major >= 3 && (flags & kFlagExtended);
  fFlgExperimental = major >= 3 && (flags & kFlagExperimental);
  fFlgFooterPresent = major == 4 && (flags & kFlagFooter);
  // Indexed by major minus 2; the range check above keeps the index within 0 to 2.
  fFlgUnknown = flags & kUndefinedFlags[major - 2];
  // fTagSize covers header, body and footer: a stated size of 1000 with a footer gives 1020.
  fTagSize = DecodeSynchsafe(header.Bytes(6, 4)) + kHeaderSize + (fFlgFooterPresent ? kFooterSize : 0);
  return fFlgCompression ? ID3ERR_Compression : MP3ERR_None;
}

TMP3Error TID3v2Tag::ReadFromStream(QIODevice& Stream) {
  // Cleared first, so frames from an earlier read never mix with these.
  Clear();
  const TMP3Error header = ReadHeader(Stream);
  if (header == ID3ERR_NoTag) return header;
  if (header == MP3ERR_SRead) return HeaderReadFailure(Stream);
  if (header == ID3ERR_Invalid_Header)
    return Fail(header, UserText(QStringLiteral("Тег ID3v2 %1 имеет версию, которую эта программа не читает."),
                                 QStringLiteral("The ID3v2 tag of %1 has a version this program cannot read."))
                            .arg(DeviceName(Stream)));
  if (header == ID3ERR_Compression)
    return Fail(header, UserText(QStringLiteral("Тег ID3v2.2 %1 сжат; его кадры прочитать нельзя."),
                                 QStringLiteral("The ID3v2.2 tag of %1 is compressed; its frames cannot be read."))
                            .arg(DeviceName(Stream)));
  // Padding is assumed absent until ReadFrames finds some. With it off, WriteToStream adds no
  // padding and never writes in place.
  fUsePadding = false;

  // The frames lie between the (extended) header and the footer. The stated sizes are only
  // believed as far as the stream reaches.
  const qint64 bodyEnd = qint64(fTagSize) - (fFlgFooterPresent ? kFooterSize : 0);
  qint64 bodyStart = kHeaderSize;
  if (fFlgExtended) {
    std::array<char, kExtendedHeaderRead> bytes{};
    const bool complete = ReadAt(Stream, kHeaderSize, bytes.data(), kExtendedHeaderRead) == kExtendedHeaderRead;
    // 2.4 states the whole extended header synchsafe; 2.3 states it without its size field.
    const TByteView extended(bytes);
    // Version 2.3 states the size without its own 4-byte field, hence the added 4.
    const qint64 extendedSize =
        fVersion.Major == 4 ? qint64(DecodeSynchsafe(extended.Bytes(0, 4))) : 4 + qint64(extended.BE32(0));
    // At least the 6 bytes already read are skipped, even when a smaller size is stated.
    bodyStart += std::max(kExtendedHeaderRead, extendedSize);
    // A size past the tag's end is reported as a bad tag before a short stream is reported as a
    // read failure.
    if (bodyStart > bodyEnd)
      return Fail(ID3ERR_Unclassified,
                  UserText(QStringLiteral("Расширенный заголовок тега ID3v2 %1 заявляет размер, выходящий за конец тега."),
                           QStringLiteral("The extended header of the ID3v2 tag of %1 states a size beyond the tag's end."))
                      .arg(DeviceName(Stream)));
    if (!complete || bodyStart > Stream.size())
      return Fail(MP3ERR_SRead, UserText(QStringLiteral("Тег ID3v2 %1 кончается внутри своего расширенного заголовка."),
                                         QStringLiteral("The ID3v2 tag of %1 ends inside its extended header."))
                                    .arg(DeviceName(Stream)));
  }
  // Clipped to the stream's end, so a tag that claims more than the stream holds is read as far as
  // it goes.
  const qint64 stored = std::min(bodyEnd, Stream.size()) - bodyStart;
  QByteArray raw(stored, '\0');
  const qint64 got = ReadAt(Stream, bodyStart, raw.data(), stored);
  if (got < 0)
    return Fail(MP3ERR_SRead, UserText(QStringLiteral("Не удалось прочитать тег ID3v2 %1: %2"),
                                       QStringLiteral("Cannot read the ID3v2 tag of %1: %2"))
                                  .arg(DeviceName(Stream), Stream.errorString()));
  // A short read leaves zero bytes past got; they are cut off so they never count as padding or
  // frames.
  raw.truncate(got);

  // Versions 2.2 and 2.3 unsynchronise the tag as a whole, 2.4 frame by frame.
  const QByteArray body = fFlgUnsynch && fVersion.Major < 4 ? Resynchronise(raw) : raw;
  qsizetype paddingStart = -1;
  if (const TMP3Error result = ReadFrames(body, paddingStart, Stream); result != MP3ERR_None) return result;
  if (paddingStart >= 0) {
    // The padding runs from the first byte that starts no frame to the tag's end; the bytes the
    // resynchronisation dropped all lie before it.
    fPaddingSize = quint32(body.size() - paddingStart + (qint64(fTagSize) - bodyStart - raw.size()));
    fUsePadding = true;
  }
  return MP3ERR_None;
}

// Walks frames one after another from the start of Body. PaddingStart stays -1 when the last frame
// ends exactly at Body's end.
TMP3Error TID3v2Tag::ReadFrames(const QByteArray& Body, qsizetype& PaddingStart, const QIODevice& Source) {
  QBuffer stream;
  stream.setData(Body);
  stream.open(QIODevice::ReadOnly);
  // Version 2.2 identifiers have 3 characters, later versions 4.
  const qsizetype idLength = fVersion.Major == 2 ? 3 : 4;
  // Only a version 2.4 body has its size reading chosen from the body itself.
  const TFrameSizes sizes = fVersion.Major == 4 ? FrameSizesOf(Body) : TFrameSizes::Synchsafe;
  qsizetype pos = 0;
  while (pos < Body.size()) {
    const QByteArray id = Body.mid(pos, idLength);
    // The first position that starts no valid identifier ends the frames; everything from there on
    // is padding.
    if (!IsValidFrameIdentifier(id, fVersion.Major)) {
      PaddingStart = pos;
      return MP3ERR_None;
    }
    auto frame = std::make_unique<TID3v2Frame>(id, fVersion.Major);
    // The frame reads its own header from just past the identifier.
    stream.seek(pos + idLength);
    if (const TMP3Error result = frame->ReadFromStream(stream, sizes); result != MP3ERR_None) {
      const QString what = QString::fromLatin1(id);
      if (result == MP3ERR_SRead)
        return Fail(result, UserText(QStringLiteral("Тег ID3v2 %1 кончается внутри своего кадра %2."),
                                     QStringLiteral("The ID3v2 tag of %1 ends inside its frame %2."))
                                .arg(DeviceName(Source), what));
      return Fail(ID3ERR_Unclassified, UserText(QStringLiteral("Не удалось прочитать кадр %2 тега ID3v2 %1."),
                                                QStringLiteral("Cannot read the frame %2 of the ID3v2 tag of %1."))
                                           .arg(DeviceName(Source), what));
    }
    Adopt(std::move(frame));
    // The next frame starts wherever this frame's read left the buffer.
    pos = stream.pos();
  }
  return MP3ERR_None;
}

// Reads the stream's current header into a separate tag, so this tag's frames and flags stay
// untouched. A header with an unreadable version leaves fExists false and counts as no tag, giving
// size 0.
TMP3Error TID3v2Tag::OldTagSize(QIODevice& Stream, qint64& Size) {
  TID3v2Tag old;
  const TMP3Error header = old.ReadHeader(Stream);
  // A stream too short for a header has no tag; one that fails to read cannot be edited safely.
  if (header == MP3ERR_SRead && Stream.size() >= kHeaderSize) return HeaderReadFailure(Stream);
  if (old.fExists && old.fTagSize > Stream.size())
    // Taking the stated size at its word would cut away whatever follows the tag, the audio
    // included; such a tag is left for a person to look at.
    return Fail(ID3ERR_Unclassified,
                UserText(QStringLiteral("Тег ID3v2 %1 заявляет больше байт (%2), чем есть во всём файле (%3); он "
                                        "оставлен как есть."),
                         QStringLiteral("The ID3v2 tag of %1 states %2 bytes, more than the file holds (%3); it is "
                                        "left as it is."))
                    .arg(DeviceName(Stream))
                    .arg(old.fTagSize)
                    .arg(Stream.size()));
  Size = old.fExists ? old.fTagSize : 0;
  return MP3ERR_None;
}

// Falls back to 2048 when clustered padding is off, no file is named, or the file system reports
// no positive size.
int TID3v2Tag::ClusterSize(const QIODevice& Stream) const {
  if (!fUseClusteredPadding) return kDefaultClusterSize;
  // A file edited through a staged view names itself, so its tag pads to its own file system.
  QString file = fFilename;
  // The staged file's name is used only when no filename was recorded.
  if (const auto* staged = dynamic_cast<const TStagedFile*>(&Stream); staged && file.isEmpty()) file = staged->FileName();
  if (file.isEmpty()) return kDefaultClusterSize;
  const int size = TFileUtil::ClusterSize(file);
  // A non-positive size counts as unknown.
  return size > 0 ? size : kDefaultClusterSize;
}

// The old tag's size is read from the stream after the new bytes are built, so it reflects what
// the stream holds now, not what this tag last read.
TMP3Error TID3v2Tag::WriteToStream(QIODevice& Stream) {
  // A tag with no frames gets a one-space title so that it holds a frame.
  if (Frames.empty()) SetTitle(QStringLiteral(" "));

  // The new tag: header (its size filled in below), then the frames. Only the unsynchronisation
  // flag is ever written: no extended header, no footer.
  QByteArray tag("ID3", 3);
  // The flags byte holds the unsynchronisation bit or nothing.
  tag.append(char(fVersion.Major)).append(char(fVersion.Minor)).append(char(fFlgUnsynch ? kFlagUnsynch : 0));
  // Four zero bytes hold the place of the size, filled in once the padding is known.
  tag.append(4, '\0');
  QByteArray frameBytes;
  {
    QBuffer frames(&frameBytes);
    frames.open(QIODevice::WriteOnly);
    // Version 2.4 unsynchronises each frame; earlier versions unsynchronise all frame bytes at
    // once below.
    const bool unsynchEachFrame = fFlgUnsynch && fVersion.Major == 4;
    for (const auto& frame : Frames) {
      if (unsynchEachFrame)
        frame->WriteUnsyncedToStream(frames);
      else
        frame->WriteToStream(frames);
    }
  }
  tag += fFlgUnsynch && fVersion.Major < 4 ? Unsynchronise(frameBytes) : frameBytes;

  qint64 oldSize = 0;
  if (const TMP3Error result = OldTagSize(Stream, oldSize); result != MP3ERR_None) return result;
  const qint64 streamSize = Stream.size();

  const qint64 dataSize = tag.size();
  // In place only when at least 31 bytes of padding would be left: a 2058-byte old tag takes 2000
  // bytes of data with 58 bytes of padding, but 2030 bytes would leave 28, so the file is
  // rewritten.
  const bool inPlace = fUsePadding && oldSize >= dataSize + kMinPaddingInPlace;
  qint64 padding = 0;
  if (inPlace) {
    padding = oldSize - dataSize;
  } else if (fUsePadding) {
    // Everything after the old tag, the audio and any ID3v1 tag included.
    const qint64 audio = streamSize - oldSize;
    // Without an ID3v1 tag, 128 bytes are counted in so that adding one later still ends the file
    // on a cluster boundary.
    const qint64 reserve = EndsWithID3v1(Stream, oldSize) ? 0 : kID3v1Size;
    // Example: 1000 bytes of data, 5000 of audio, 128 reserved and 2048-byte clusters give 6128
    // bytes, padded by 16 to 6144; a total of exactly 6144 would get a whole extra cluster.
    padding = ClusterPadding(dataSize + audio + reserve, ClusterSize(Stream));
  }
  const qint64 tagSize = dataSize + padding;
  // The size field excludes the 10 header bytes and holds at most 0x0FFFFFFF.
  if (tagSize - kHeaderSize > kMaxSynchsafe)
    return Fail(ID3ERR_Unclassified,
                UserText(QStringLiteral("Новый тег ID3v2 %1 был бы больше, чем может быть тег ID3v2 (256 МБ)."),
                         QStringLiteral("The new ID3v2 tag of %1 would be larger than an ID3v2 tag can be (256 MB)."))
                    .arg(DeviceName(Stream)));
  // Overwrites the placeholder at offsets 6 to 9.
  tag.replace(6, 4, EncodeSynchsafe(quint32(tagSize - kHeaderSize)));
  tag.append(padding, '\0');

  // Here data plus padding equals the old tag's size exactly, so the bytes after the tag keep
  // their offsets.
  if (inPlace) {
    // Exactly the old tag's bytes, in one write, so that the audio is never touched.
    if (!Stream.seek(0) || Stream.write(tag) != tag.size())
      return Fail(MP3ERR_SWrite, UserText(QStringLiteral("Не удалось записать тег ID3v2 %1: %2"),
                                          QStringLiteral("Cannot write the ID3v2 tag of %1: %2"))
                                     .arg(DeviceName(Stream), WriteFailureReason(Stream)));
  } else if (!ReplaceDeviceRange(Stream, 0, oldSize, tag)) {
    // Replaces bytes 0 to oldSize with the new tag, which may be longer or shorter than the old
    // one.
    return Fail(ID3ERR_Cache,
                UserText(QStringLiteral("Не удалось освободить место для нового тега ID3v2 %1: %2"),
                         QStringLiteral("Cannot make room for the new ID3v2 tag of %1: %2"))
                    .arg(DeviceName(Stream), WriteFailureReason(Stream)));
  }
  // The sizes are updated only after the bytes are written.
  fDataSize = quint32(dataSize);
  fTagSize = quint32(tagSize);
  fPaddingSize = quint32(padding);
  return MP3ERR_None;
}

// Builds a version 2.3 tag with no flags and no frames that is Size bytes long, padding included;
// a Size below 10 gives a bare 10-byte header. Example: Size 100 gives a 90-byte body of zeros.
QByteArray TID3v2Tag::EmptyTag(qint64 Size) {
  const qint64 body = std::max<qint64>(Size, kHeaderSize) - kHeaderSize;
  QByteArray empty("ID3\x03\x00\x00", 6);
  empty += EncodeSynchsafe(quint32(body));
  empty.append(body, '\0');
  return empty;
}

// Cuts the old tag's bytes from the start of the stream, so the audio moves forward.
TMP3Error TID3v2Tag::RemoveFromStream(QIODevice& Stream) {
  qint64 oldSize = 0;
  if (const TMP3Error result = OldTagSize(Stream, oldSize); result != MP3ERR_None) return result;
  // Reported as no tag also when the header names a version this code cannot read, since
  // OldTagSize counts such a tag as size 0.
  if (oldSize == 0) return ID3ERR_NoTag;
  if (!ReplaceDeviceRange(Stream, 0, oldSize, {}))
    return Fail(ID3ERR_Cache, UserText(QStringLiteral("Не удалось удалить тег ID3v2 %1: %2"),
                                       QStringLiteral("Cannot remove the ID3v2 tag of %1: %2"))
                                  .arg(DeviceName(Stream), WriteFailureReason(Stream)));
  return MP3ERR_None;
}

// ---- Finding frames

TID3v2Frame* TID3v2Tag::FindFrame(TFrameIDs FrameID) const {
  // The first frame in list order with that identifier; a kind with no identifier in this version
  // finds nothing.
  const QByteArray id = FrameIdentifier(FrameID, fVersion.Major);
  if (id.isEmpty()) return nullptr;
  const auto found = std::find_if(Frames.begin(), Frames.end(), [&](const auto& F) { return F->FrameIDString() == id; });
  return found == Frames.end() ? nullptr : found->get();
}

// Frames of the given type in list order, as pointers still owned by Frames.
std::vector<TID3v2Frame*> TID3v2Tag::FramesOfType(TID3v2FrameTypes Type) const {
  std::vector<TID3v2Frame*> list;
  for (const auto& frame : Frames)
    if (frame->FrameType() == Type) list.push_back(frame.get());
  return list;
}

// The first frame, in list order, that matches with the wildcards of CommentLyricsMatch.
TID3v2Frame* TID3v2Tag::FindCommentLyrics(TID3v2FrameTypes Type, const QByteArray& Language,
                                          const QString& Description) const {
  for (TID3v2Frame* frame : FramesOfType(Type))
    if (CommentLyricsMatch(*frame, Language, Description)) return frame;
  return nullptr;
}

// The description must match exactly; "*" has no special meaning here.
TID3v2Frame* TID3v2Tag::FindUserDefinedURL(const QString& Description) const {
  for (TID3v2Frame* frame : FramesOfType(FT_UserDefinedURLFrame)) {
    QString description;
    frame->GetUserdefinedURL(description);
    if (description == Description) return frame;
  }
  return nullptr;
}

// "*" finds the first picture frame; otherwise each picture is read in full to compare its
// description.
TID3v2Frame* TID3v2Tag::FindPicture(const QString& Description) const {
  for (TID3v2Frame* frame : FramesOfType(FT_PictureFrame))
    if (Description == u"*" || ReadPicture(*frame).Description == Description) return frame;
  return nullptr;
}

// "*" finds the first popularimeter; otherwise the owner must match exactly.
TID3v2Frame* TID3v2Tag::FindPopularimeter(const QByteArray& EMail) const {
  for (TID3v2Frame* frame : FramesOfType(FT_PopularimeterFrame))
    if (EMail == "*" || PopularimeterOwner(*frame) == EMail) return frame;
  return nullptr;
}

// Returns null after deleting, so callers skip filling; otherwise the found frame or a new frame
// appended at the end.
TID3v2Frame* TID3v2Tag::FrameToFill(TID3v2Frame* Found, TFrameIDs Kind, bool Delete) {
  if (Delete) {
    if (Found) DeleteFrame(Found);
    return nullptr;
  }
  return Found ? Found : AddFrame(Kind);
}

// ---- Content

QString TID3v2Tag::GetText(TFrameIDs FrameID) const {
  const TID3v2Frame* frame = FindFrame(FrameID);
  return frame ? frame->GetText() : QString();
}

void TID3v2Tag::SetText(TFrameIDs FrameID, const QString& Value) {
  const QByteArray id = FrameIdentifier(FrameID, fVersion.Major);
  // Only identifiers of at least 3 characters that start with 'T' are set; any other kind is
  // ignored without notice.
  if (id.size() < 3 || !id.startsWith('T')) return;
  // An empty value deletes the first frame of the kind, and a missing frame is created only for a
  // non-empty value.
  if (TID3v2Frame* frame = FrameToFill(FindFrame(FrameID), FrameID, Value.isEmpty())) frame->SetText(Value);
}

QByteArray TID3v2Tag::GetURL(TFrameIDs FrameID) const {
  const TID3v2Frame* frame = FindFrame(FrameID);
  return frame ? frame->GetURL() : QByteArray();
}

void TID3v2Tag::SetURL(TFrameIDs FrameID, const QByteArray& Value) {
  // Kinds whose identifier fails IsUrlIdentifier, including kinds absent in this version, are
  // ignored.
  if (!IsUrlIdentifier(FrameIdentifier(FrameID, fVersion.Major))) return;
  if (TID3v2Frame* frame = FrameToFill(FindFrame(FrameID), FrameID, Value.isEmpty())) frame->SetURL(Value);
}

QString TID3v2Tag::GetCommentLyrics(TID3v2FrameTypes Type, const QByteArray& Language,
                                    const QString& Description) const {
  const TID3v2Frame* frame = FindCommentLyrics(Type, Language, Description);
  QByteArray language;
  QString description;
  // The frame's language and description are read and discarded; only the text is returned.
  return frame ? frame->GetCommentsLyrics(language, description) : QString();
}

QString TID3v2Tag::GetExtendedComment(const QByteArray& Language, const QString& Description) const {
  return GetCommentLyrics(FT_CommentFrame, Language, Description);
}

void TID3v2Tag::SetExtendedComment(const QByteArray& Language, const QString& Description, const QString& Value) {
  SetCommentLyrics(FT_CommentFrame, Language, Description, Value);
}

QString TID3v2Tag::GetLyrics(const QByteArray& Language, const QString& Description) const {
  return GetCommentLyrics(FT_LyricFrame, Language, Description);
}

void TID3v2Tag::SetLyrics(const QByteArray& Language, const QString& Description, const QString& Value) {
  SetCommentLyrics(FT_LyricFrame, Language, Description, Value);
}

void TID3v2Tag::SetCommentLyrics(TID3v2FrameTypes Type, const QByteArray& Language, const QString& Description,
                                 const QString& Value) {
  // Anything other than "*" or a 3-byte code becomes "eng": an empty language, which would match
  // any frame, searches and stores as "eng".
  const QByteArray language = Language == "*" || Language.size() == 3 ? Language : QByteArray("eng");
  // The search uses the normalised language, so "en" finds only frames in "eng".
  TID3v2Frame* found = FindCommentLyrics(Type, language, Description);
  // "*" stands for any description when searching; a matched frame keeps its own.
  QString description = Description;
  // With "*" and no matching frame, a new frame gets an empty description.
  if (description == u"*") {
    QByteArray foundLanguage;
    description = found ? CommentLyricsDescription(*found, foundLanguage) : QString();
  }
  // Any type other than comment is stored as lyrics.
  const TFrameIDs kind = Type == FT_CommentFrame ? IDv2_COMMENT : IDv2_LYRICS;
  if (TID3v2Frame* frame = FrameToFill(found, kind, Value.isEmpty())) frame->SetCommentsLyrics(language, description, Value);
}

QByteArray TID3v2Tag::GetUserDefinedURL(const QString& Description) const {
  const TID3v2Frame* frame = FindUserDefinedURL(Description);
  QString description;
  return frame ? frame->GetUserdefinedURL(description) : QByteArray();
}

void TID3v2Tag::SetUserDefinedURL(const QString& Description, const QByteArray& Value) {
  // A new frame takes Description as it stands, and an empty value deletes the matching frame.
  if (TID3v2Frame* frame = FrameToFill(FindUserDefinedURL(Description), IDv2_USERDEFINEDURL, Value.isEmpty()))
    frame->SetUserdefinedURL(Description, Value);
}

// Writes the picture bytes into PictureData and returns the MIME type, or returns empty and writes
// nothing when no picture matches.
QByteArray TID3v2Tag::GetPicture(QIODevice& PictureData, const QString& Description) const {
  const TID3v2Frame* frame = FindPicture(Description);
  if (!frame) return {};
  QByteArray mime;
  quint8 type = 0;
  QString description;
  frame->GetPicture(mime, type, description, PictureData);
  return mime;
}

void TID3v2Tag::SetPicture(const QByteArray& MimeTyp, quint8 PicType, const QString& Description,
                           QIODevice* PictureData) {
  TID3v2Frame* found = FindPicture(Description);
  // A null device deletes the matching picture.
  if (!PictureData) {
    if (found) DeleteFrame(found);
    return;
  }
  const bool noBytes = PictureData->size() == 0;
  if (!found) {
    // An empty device creates nothing.
    if (noBytes) return;
    // "*" as MIME type becomes "image/jpeg" and "*" as description becomes empty for a new frame.
    AddFrame(IDv2_PICTURE)->SetPicture(MimeTyp == "*" ? QByteArray("image/jpeg") : MimeTyp, PicType,
                                       Description == u"*" ? QString() : Description, *PictureData);
    return;
  }
  // The old contents are copied first, because SetPicture replaces them while the old bytes may
  // still be needed.
  TPicture old = ReadPicture(*found);
  QBuffer oldBytes(&old.Data);
  oldBytes.open(QIODevice::ReadOnly);
  // "*" keeps the old MIME type or description, and an empty device keeps the old picture bytes.
  found->SetPicture(MimeTyp == "*" ? old.Mime : MimeTyp, PicType, Description == u"*" ? old.Description : Description,
                    noBytes ? oldBytes : *PictureData);
}

// The owner written is the given address, or for "*" the found frame's owner, or "Tagwright" when
// none is found.
TID3v2Frame* TID3v2Tag::PopularimeterToFill(const QByteArray& EMail, bool Delete, QByteArray& Owner) {
  TID3v2Frame* found = FindPopularimeter(EMail);
  if (EMail != "*")
    Owner = EMail;
  else
    Owner = found ? PopularimeterOwner(*found) : QByteArray(kMakerOwner);
  // IDv2_RATING is the kind created, so ratings and play counters share one popularimeter frame
  // per owner.
  return FrameToFill(found, IDv2_RATING, Delete);
}

quint8 TID3v2Tag::GetRating(const QByteArray& aEMail) const {
  const TID3v2Frame* frame = FindPopularimeter(aEMail);
  QByteArray owner;
  return frame ? frame->GetRating(owner) : 0;
}

void TID3v2Tag::SetRating(const QByteArray& aEMail, quint8 Value) {
  QByteArray owner;
  // A rating of 0 deletes the whole popularimeter frame, its play counter included.
  if (TID3v2Frame* frame = PopularimeterToFill(aEMail, Value == 0, owner)) frame->SetRating(owner, Value);
}

quint32 TID3v2Tag::GetPersonalPlayCounter(const QByteArray& aEMail) const {
  const TID3v2Frame* frame = FindPopularimeter(aEMail);
  QByteArray owner;
  return frame ? frame->GetPersonalPlayCounter(owner) : 0;
}

void TID3v2Tag::SetPersonalPlayCounter(const QByteArray& aEMail, quint32 Value) {
  QByteArray owner;
  // A count of 0 deletes the whole popularimeter frame, its rating included.
  if (TID3v2Frame* frame = PopularimeterToFill(aEMail, Value == 0, owner)) frame->SetPersonalPlayCounter(owner, Value);
}

// "(17)Rock" closes at index 3 and gives the name of genre 17. Text not starting with "(", or with
// no ")", is returned unchanged.
QString TID3v2Tag::Genre() const {
  QString text = GetText(IDv2_GENRE);
  // Only a reference the text starts with names a genre of the list: a number in brackets
  // further on, as in "Soundtrack (2)", is part of the genre's own name.
  const qsizetype close = text.startsWith(u'(') ? text.indexOf(u')', 1) : -1;
  if (close < 0) return text;
  bool ok = false;
  const int number = text.mid(1, close - 1).toInt(&ok);
  // A non-number becomes 255, and every number is taken modulo 256: "(300)" gives index 44.
  const int index = (ok ? number : 255) & 0xFF;
  // An index past the list returns the stored text unchanged.
  return index < kID3GenreCount ? ID3GenreName(index) : text;
}

void TID3v2Tag::SetGenre(const QString& Value) {
  const int index = ID3GenreIndex(Value);
  // A known name is stored behind its number in brackets; an unknown one is stored as it stands.
  SetText(IDv2_GENRE, index < 0 ? Value : u'(' + QString::number(index) + u')' + Value);
}

// The trimmed value goes through YearToStore, so text with no valid year deletes the frame.
void TID3v2Tag::SetYear(const QString& Value) { SetText(IDv2_YEAR, YearToStore(Value.trimmed(), fVersion.Major)); }

// The link is the user-defined URL with the empty description, turned into text by DecodeCodePage.
QString TID3v2Tag::Link() const { return DecodeCodePage(GetUserDefinedURL({})); }

void TID3v2Tag::SetLink(const QString& Value) { SetUserDefinedURL({}, EncodeCodePage(Value)); }

// ---- Frame lists

std::vector<TID3v2Frame*> TID3v2Tag::GetAllFrames() const {
  // Pointers still owned by Frames, in list order.
  std::vector<TID3v2Frame*> list;
  for (const auto& frame : Frames) list.push_back(frame.get());
  return list;
}

// Selected by an identifier starting with 'T', not by frame type.
std::vector<TID3v2Frame*> TID3v2Tag::GetAllTextFrames() const {
  std::vector<TID3v2Frame*> list;
  for (const auto& frame : Frames)
    if (frame->FrameIDString().startsWith('T')) list.push_back(frame.get());
  return list;
}

std::vector<TID3v2Frame*> TID3v2Tag::GetAllCommentFrames() const { return FramesOfType(FT_CommentFrame); }
std::vector<TID3v2Frame*> TID3v2Tag::GetAllLyricFrames() const { return FramesOfType(FT_LyricFrame); }
std::vector<TID3v2Frame*> TID3v2Tag::GetAllUserDefinedURLFrames() const { return FramesOfType(FT_UserDefinedURLFrame); }
std::vector<TID3v2Frame*> TID3v2Tag::GetAllPictureFrames() const { return FramesOfType(FT_PictureFrame); }
std::vector<TID3v2Frame*> TID3v2Tag::GetAllPopularimeterFrames() const { return FramesOfType(FT_PopularimeterFrame); }
std::vector<TID3v2Frame*> TID3v2Tag::GetAllURLFrames() const { return FramesOfType(FT_URLFrame); }

// True when no frame matches, with the same wildcards as the searches: "*" finds any frame.
bool TID3v2Tag::ValidNewCommentFrame(const QByteArray& Language, const QString& Description) const {
  return !FindCommentLyrics(FT_CommentFrame, Language, Description);
}

bool TID3v2Tag::ValidNewLyricFrame(const QByteArray& Language, const QString& Description) const {
  return !FindCommentLyrics(FT_LyricFrame, Language, Description);
}

bool TID3v2Tag::ValidNewPictureFrame(const QString& Description) const { return !FindPicture(Description); }

bool TID3v2Tag::ValidNewUserDefUrlFrame(const QString& Description) const { return !FindUserDefinedURL(Description); }

bool TID3v2Tag::ValidNewPopularimeterFrame(const QByteArray& EMail) const { return !FindPopularimeter(EMail); }

// Walks the enumeration from First to Last inclusive and keeps each kind that has an identifier in
// this version and is not yet in the tag.
std::vector<TFrameIDs> TID3v2Tag::AllowedFrames(TFrameIDs First, TFrameIDs Last) const {
  std::vector<TFrameIDs> kinds;
  for (int kind = First; kind <= Last; ++kind) {
    const auto id = TFrameIDs(kind);
    if (!FrameIdentifier(id, fVersion.Major).isEmpty() && !FindFrame(id)) kinds.push_back(id);
  }
  return kinds;
}

// Covers every kind numbered from IDv2_ARTIST to IDv2_SETSUBTITLE.
std::vector<TFrameIDs> TID3v2Tag::GetAllowedTextFrames() const { return AllowedFrames(IDv2_ARTIST, IDv2_SETSUBTITLE); }

// Covers every kind numbered from IDv2_AUDIOFILEURL to IDv2_PAYMENTURL.
std::vector<TFrameIDs> TID3v2Tag::GetAllowedURLFrames() const { return AllowedFrames(IDv2_AUDIOFILEURL, IDv2_PAYMENTURL); }

// The frame uses this tag's major version and is appended after all existing frames.
TID3v2Frame* TID3v2Tag::AddFrame(TFrameIDs aID) {
  return Adopt(std::make_unique<TID3v2Frame>(FrameIdentifier(aID, fVersion.Major), fVersion.Major));
}

// Every frame, read or added, passes through here to get the tag's settings. The returned pointer
// stays valid as Frames grows, since the vector holds unique_ptrs, until the frame is deleted or
// Clear runs.
TID3v2Frame* TID3v2Tag::Adopt(std::unique_ptr<TID3v2Frame> Frame) {
  Frame->SetAlwaysWriteUnicode(fAlwaysWriteUnicode);
  Frame->SetCharCode(fCharCode);
  Frame->SetAutoCorrectCodepage(fAutoCorrectCodepage);
  Frames.push_back(std::move(Frame));
  return Frames.back().get();
}

// Removes by pointer identity; a null pointer or one this tag does not own removes nothing.
void TID3v2Tag::DeleteFrame(const TID3v2Frame* aFrame) {
  std::erase_if(Frames, [aFrame](const auto& F) { return F.get() == aFrame; });
}

}  // namespace tagwright
