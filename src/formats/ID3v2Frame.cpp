#include "formats/ID3v2Frame.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "formats/ByteReader.h"
#include "formats/Inflate.h"
#include "formats/TagText.h"
#include "support/Language.h"

namespace tagwright {

namespace {

// One kind of frame: its identifier in each version ("---" or "----" where that version has no
// such frame) and the description shown for it.
struct TFrameKind {
  TFrameIDs Kind;
  std::string_view V22, V23, V24;
  std::string_view Description;
};

constexpr std::array<TFrameKind, kFrameKindCount> kFrameKinds{{
    {IDv2_UNKNOWN, "XXX", "XXXX", "XXXX", "Unknown/experimental Frame"},
    {IDv2_MP3FileUtilsExperimental, "XMP", "XMP3", "XMP3", "Mp3FileUtils experimental Frame"},
    {IDv2_ARTIST, "TP1", "TPE1", "TPE1", "Lead artist(s)/Lead performer(s)/Soloist(s)/Performing group"},
    {IDv2_TITEL, "TT2", "TIT2", "TIT2", "Title/Songname/Content description"},
    {IDv2_ALBUM, "TAL", "TALB", "TALB", "Album/Movie/Show title"},
    {IDv2_YEAR, "TYE", "TYER", "TDRC", "Year"},
    {IDv2_GENRE, "TCO", "TCON", "TCON", "Content type"},
    {IDv2_TRACK, "TRK", "TRCK", "TRCK", "Track number/Position in set"},
    {IDv2_COMPOSER, "TCM", "TCOM", "TCOM", "Composer"},
    {IDv2_ORIGINALARTIST, "TOA", "TOPE", "TOPE", "Original artist(s)/performer(s)"},
    {IDv2_COPYRIGHT, "TCR", "TCOP", "TCOP", "Copyright message"},
    {IDv2_ENCODEDBY, "TEN", "TENC", "TENC", "Encoded by"},
    {IDv2_LANGUAGES, "TLA", "TLAN", "TLAN", "Language(s)"},
    {IDv2_SOFTWARESETTINGS, "TSS", "TSSE", "TSSE", "Software/hardware and settings used for encoding"},
    {IDv2_MEDIATYPE, "TMT", "TMED", "TMED", "Media type"},
    {IDv2_LENGTH, "TLE", "TLEN", "TLEN", "Length"},
    {IDv2_PUBLISHER, "TPB", "TPUB", "TPUB", "Publisher"},
    {IDv2_ORIGINALFILENAME, "TOF", "TOFN", "TOFN", "Original filename"},
    {IDv2_ORIGINALLYRICIST, "TOL", "TOLY", "TOLY", "Original Lyricist(s)/text writer(s)"},
    {IDv2_ORIGINALRELEASEYEAR, "TOR", "TORY", "TDOR", "Original release year"},
    {IDv2_ORIGINALALBUMTITEL, "TOT", "TOAL", "TOAL", "Original album/Movie/Show title"},
    {IDv2_BPM, "TBP", "TBPM", "TBPM", "BPM (Beats Per Minute)"},
    {IDv2_PLAYLISTDELAY, "TDY", "TDLY", "TDLY", "Playlist delay"},
    {IDv2_FILETYPE, "TFT", "TFLT", "TFLT", "File type"},
    {IDv2_INITIALKEY, "TKE", "TKEY", "TKEY", "Initial key"},
    {IDv2_BANDACCOMPANIMENT, "TP2", "TPE2", "TPE2", "Band/Orchestra/Accompaniment"},
    {IDv2_CONDUCTORREFINEMENT, "TP3", "TPE3", "TPE3", "Conductor/Performer refinement"},
    {IDv2_INTERPRETEDBY, "TP4", "TPE4", "TPE4", "Interpreted, remixed, or otherwise modified by"},
    {IDv2_PARTOFASET, "TPA", "TPOS", "TPOS", "Part of a set"},
    {IDv2_ISRC, "TRC", "TSRC", "TSRC", "ISRC (International Standard Recording Code)"},
    {IDv2_CONTENTGROUPDESCRIPTION, "TT1", "TIT1", "TIT1", "Content group description"},
    {IDv2_SUBTITLEREFINEMENT, "TT3", "TIT3", "TIT3", "Subtitle/Description refinement"},
    {IDv2_LYRICIST, "TXT", "TEXT", "TEXT", "Lyricist/text writer"},
    {IDv2_FILEOWNER, "---", "TOWN", "TOWN", "File owner/licensee"},
    {IDv2_INTERNETRADIONAME, "---", "TRSN", "TRSN", "Internet radio station name"},
    {IDv2_INTERNETRADIOOWNER, "---", "TRSO", "TRSO", "Internet radio station owner"},
    {IDv2_ENCODINGTIME, "---", "----", "TDEN", "Encoding time"},
    {IDv2_RECORDINGTIME, "---", "----", "TDRC", "Recording time"},
    {IDv2_RELEASETIME, "---", "----", "TDRL", "Release time"},
    {IDv2_TAGGINGTIME, "---", "----", "TDTG", "Tagging time"},
    {IDv2_MUSICIANCREDITLIST, "---", "----", "TMCL", "Musician credits list"},
    {IDv2_MOOD, "---", "----", "TMOO", "Mood"},
    {IDv2_PRODUCEDNOTICE, "---", "----", "TPRO", "Produced notice"},
    {IDv2_ALBUMSORTORDER, "---", "----", "TSOA", "Album sort order"},
    {IDv2_PERFORMERSORTORDER, "---", "----", "TSOP", "Performer sort order"},
    {IDv2_TITLESORTORDER, "---", "----", "TSOT", "Title sort order"},
    {IDv2_SETSUBTITLE, "---", "----", "TSST", "Set subtitle"},
    {IDv2_USERDEFINEDTEXT, "TXX", "TXXX", "TXXX", "User defined text information frame"},
    {IDv2_AUDIOFILEURL, "WAF", "WOAF", "WOAF", "Official audio file webpage"},
    {IDv2_ARTISTURL, "WAR", "WOAR", "WOAR", "Official artist/performer webpage"},
    {IDv2_AUDIOSOURCEURL, "WAS", "WOAS", "WOAS", "Official audio source webpage"},
    {IDv2_COMMERCIALURL, "WCM", "WCOM", "WCOM", "Commercial information"},
    {IDv2_COPYRIGHTURL, "WCP", "WCOP", "WCOP", "Copyright/Legal information"},
    {IDv2_PUBLISHERSURL, "WPB", "WPUB", "WPUB", "Publishers official webpage"},
    {IDv2_RADIOSTATIONURL, "---", "WORS", "WORS", "Official internet radio station homepage"},
    {IDv2_PAYMENTURL, "---", "WPAY", "WPAY", "Payment"},
    {IDv2_PICTURE, "PIC", "APIC", "APIC", "Attached picture"},
    {IDv2_LYRICS, "ULT", "USLT", "USLT", "Unsychronized lyric/text transcription"},
    {IDv2_COMMENT, "COM", "COMM", "COMM", "Comments"},
    {IDv2_RATING, "POP", "POPM", "POPM", "Popularimeter"},
    {IDv2_USERDEFINEDURL, "WXX", "WXXX", "WXXX", "User defined URL link frame"},
    {IDv2_RECOMMENDEDBUFFERSIZE, "BUF", "RBUF", "RBUF", "Recommended buffer size"},
    {IDv2_PLAYCOUNTER, "CNT", "PCNT", "PCNT", "Play counter"},
    {IDv2_AUDIOENCRYPTION, "CRA", "AENC", "AENC", "Audio encryption"},
    {IDv2_EVENTTIMINGCODES, "ETC", "ETCO", "ETCO", "Event timing codes"},
    {IDv2_EQUALIZATION, "EQU", "EQUA", "EQU2", "Equalization"},
    {IDv2_GENERALOBJECT, "GEO", "GEOB", "GEOB", "General encapsulated object"},
    {IDv2_LINKEDINFORMATION, "LNK", "LINK", "LINK", "Linked information"},
    {IDv2_MUSICCDID, "MCI", "MCDI", "MCDI", "Music CD Identifier"},
    {IDv2_MPEGLOOKUPTABLE, "MLL", "MLLT", "MLLT", "MPEG location lookup table"},
    {IDv2_REVERB, "REV", "RVRB", "RVRB", "Reverb"},
    {IDv2_VOLUMEADJUSTMENT, "RVA", "RVAD", "RVA2", "Relative volume adjustment"},
    {IDv2_SYNCHRONIZEDLYRICS, "SLT", "SYLT", "SYLT", "Synchronized lyric/text"},
    {IDv2_SYNCEDTEMPOCODES, "STC", "SYTC", "SYTC", "Synced tempo codes"},
    {IDv2_UNIQUEFILEID, "UFI", "UFID", "UFID", "Unique file identifier"},
    {IDv2_COMMERCIALFRAME, "---", "COMR", "COMR", "Commercial frame"},
    {IDv2_ENCRYPTIONMETHODREGISTRATION, "---", "ENCR", "ENCR", "Encryption method registration"},
    {IDv2_GROUPIDREGISTRATION, "---", "GRID", "GRID", "Group identification registration"},
    {IDv2_OWNERSHIP, "---", "OWNE", "OWNE", "Ownership frame"},
    {IDv2_PRIVATE, "---", "PRIV", "PRIV", "Private frame"},
    {IDv2_POSITIONSYNCHRONISATION, "---", "POSS", "POSS", "Position synchronisation frame"},
    {IDv2_TERMSOFUSE, "---", "USER", "USER", "Terms of use"},
    {IDv2_SEEKPOINTINDEX, "---", "----", "ASPI", "Audio seek point index"},
    {IDv2_SEEKFRAME, "---", "----", "SEEK", "Seek frame"},
    {IDv2_SIGNATURE, "---", "----", "SIGN", "Signature frame"},
    {IDv2_INVOLVEDPEOPLE, "IPL", "IPLS", "TIPL", "Involved people list"},
    {IDv2_ENCRYPTEDMETAFRAME, "CRM", "----", "----", "Encrypted meta frame"},
    {IDv2_RECORDINGDATES, "TRD", "TRDA", "----", "Recording dates"},
    {IDv2_DATE, "TDA", "TDAT", "----", "Date"},
    {IDv2_TIME, "TIM", "TIME", "----", "Time"},
    {IDv2_SIZE, "TSI", "TSIZ", "----", "Size"},
    {IDv2_FADE, "FAD", "FADE", "----", "Fade"},
}};

constexpr bool TableIsWellFormed() {
  for (int i = 0; i < kFrameKindCount; ++i) {
    const TFrameKind& row = kFrameKinds[i];
    if (row.Kind != i || row.V22.size() != 3 || row.V23.size() != 4 || row.V24.size() != 4) return false;
  }
  return true;
}
static_assert(TableIsWellFormed(), "frame kinds must follow TFrameIDs, with 3- and 4-character identifiers");

std::string_view Column(const TFrameKind& Row, quint8 Version) {
  switch (Version) {
    case 2: return Row.V22;
    case 3: return Row.V23;
    case 4: return Row.V24;
    default: return {};
  }
}

bool Missing(std::string_view Identifier) { return Identifier.empty() || Identifier.front() == '-'; }

// Frame header by version; the size counts the bytes after the header:
//
//   2.2  I I I Z Z Z              I identifier, Z size: 24 bits big-endian
//   2.3  I I I I Z Z Z Z S F      Z size: 32 bits big-endian, S status flags, F format flags
//   2.4  I I I I Z Z Z Z S F      Z size: synchsafe, 4 x 7 bits (some writers: 32 bits)
//
// Flag bytes, most significant bit first ("." = a bit this program does not know):
//
//   2.3 status  a b r . . . . .   a tag alter preservation: set = discard the frame when the tag
//   2.3 format  c e g . . . . .     changes; b the same when the file changes; r read only
//   2.4 status  . a b r . . . .   c compression, e encryption, g grouping identity (a group byte
//   2.4 format  . g . . c e u d     before the content), u unsynchronisation, d data length
//                                   indicator (4 bytes before the content)
//
// A compressed frame's body holds, before its zlib stream:
//
//   2.3  N N N N [G]              N size inflated: 32 bits big-endian; G group byte when grouped
//   2.4  [G] D D D D              D data length indicator (size inflated), which compression needs
enum class TSizeField { Bits24, Bits32, Synchsafe };

struct TFrameFormat {
  qsizetype IdentifierSize;
  qsizetype HeaderSize;
  TSizeField SizeField;
  quint32 MaxBodySize;
  quint8 TagAlter = 0, FileAlter = 0, ReadOnly = 0, UnknownStatus = 0;
  quint8 Compression = 0, Encryption = 0, Grouping = 0, Unsynchronisation = 0, DataLength = 0, UnknownFormat = 0;

  // Bits that make the content unreadable here: it is kept and written back as it is.
  constexpr quint8 Opaque() const { return quint8(Compression | Encryption | UnknownFormat); }
};

constexpr quint32 kSynchsafeMax = (1u << 28) - 1;
// A compressed frame is read only when it inflates to no more than this, whatever size it states:
// no cover picture or text comes near it.
constexpr qsizetype kMaxInflatedSize = 16 << 20;

constexpr TFrameFormat kFormat22{.IdentifierSize = 3, .HeaderSize = 6, .SizeField = TSizeField::Bits24,
                                 .MaxBodySize = 0xFFFFFF};
constexpr TFrameFormat kFormat23{.IdentifierSize = 4, .HeaderSize = 10, .SizeField = TSizeField::Bits32,
                                 .MaxBodySize = 0xFFFFFFFF,
                                 .TagAlter = 0x80, .FileAlter = 0x40, .ReadOnly = 0x20, .UnknownStatus = 0x1F,
                                 .Compression = 0x80, .Encryption = 0x40, .Grouping = 0x20, .UnknownFormat = 0x1F};
constexpr TFrameFormat kFormat24{.IdentifierSize = 4, .HeaderSize = 10, .SizeField = TSizeField::Synchsafe,
                                 .MaxBodySize = kSynchsafeMax,
                                 .TagAlter = 0x40, .FileAlter = 0x20, .ReadOnly = 0x10, .UnknownStatus = 0x8F,
                                 .Compression = 0x08, .Encryption = 0x04, .Grouping = 0x40,
                                 .Unsynchronisation = 0x02, .DataLength = 0x01, .UnknownFormat = 0xB0};

// Each bit of a flag byte belongs to exactly one meaning.
constexpr bool PartitionsByte(std::initializer_list<quint8> Masks) {
  unsigned seen = 0;
  for (const quint8 mask : Masks) {
    if (seen & mask) return false;
    seen |= mask;
  }
  return seen == 0xFF;
}
static_assert(PartitionsByte({kFormat23.TagAlter, kFormat23.FileAlter, kFormat23.ReadOnly, kFormat23.UnknownStatus}));
static_assert(PartitionsByte({kFormat24.TagAlter, kFormat24.FileAlter, kFormat24.ReadOnly, kFormat24.UnknownStatus}));
static_assert(PartitionsByte({kFormat23.Compression, kFormat23.Encryption, kFormat23.Grouping, kFormat23.UnknownFormat}));
static_assert(PartitionsByte({kFormat24.Compression, kFormat24.Encryption, kFormat24.Grouping,
                              kFormat24.Unsynchronisation, kFormat24.DataLength, kFormat24.UnknownFormat}));

// The tag reads versions 2.2 to 2.4 only; any other is given the latest layout.
const TFrameFormat& FormatOf(quint8 Version) {
  if (Version == 2) return kFormat22;
  return Version == 3 ? kFormat23 : kFormat24;
}

constexpr qsizetype kStatusByte = 8;
constexpr qsizetype kFormatByte = 9;

quint8 FlagByte(const QByteArray& Header, qsizetype Pos) { return TByteView(Header).U8(Pos); }

using TFlag = quint8 TFrameFormat::*;

bool StatusFlag(const QByteArray& Header, quint8 Version, TFlag Flag) {
  return FlagByte(Header, kStatusByte) & FormatOf(Version).*Flag;
}

bool FormatFlag(const QByteArray& Header, quint8 Version, TFlag Flag) {
  return FlagByte(Header, kFormatByte) & FormatOf(Version).*Flag;
}

void ChangeFlags(QByteArray& Header, qsizetype Pos, quint8 Mask, bool Set) {
  if (Pos < Header.size()) Header[Pos] = char(Set ? quint8(Header[Pos]) | Mask : quint8(Header[Pos]) & ~Mask);
}

quint32 StatedBodySize(QByteArrayView Header, const TFrameFormat& Format, TFrameSizes Sizes) {
  const TByteView view(Header.data(), Header.size());
  switch (Format.SizeField) {
    case TSizeField::Bits24: return quint32(view.U8(3)) << 16 | quint32(view.U8(4)) << 8 | view.U8(5);
    case TSizeField::Bits32: return view.BE32(4);
    case TSizeField::Synchsafe:
      return Sizes == TFrameSizes::Plain ? view.BE32(4) : DecodeSynchsafe(view.Bytes(4, 4));
  }
  return 0;
}

// Whether stepping through version 2.4 frames by their sizes read as Sizes lands on a frame
// header each time, and at last on the end or on padding (zero bytes up to the end). A size byte
// with its top bit set is no synchsafe size.
bool FramesLineUp(QByteArrayView Frames, TFrameSizes Sizes) {
  const TFrameFormat& format = kFormat24;
  qsizetype pos = 0;
  while (pos < Frames.size()) {
    const QByteArrayView rest = Frames.sliced(pos);
    if (rest.size() < format.HeaderSize || !IsValidFrameIdentifier(rest.first(format.IdentifierSize), 4))
      return std::all_of(rest.begin(), rest.end(), [](char C) { return C == 0; });
    const QByteArrayView size = rest.sliced(format.IdentifierSize, 4);
    const bool topBitSet = std::any_of(size.begin(), size.end(), [](char C) { return quint8(C) > 0x7F; });
    if (Sizes == TFrameSizes::Synchsafe && topBitSet) return false;
    pos += format.HeaderSize + qsizetype(StatedBodySize(rest, format, Sizes));
  }
  return pos == Frames.size();
}

QByteArray BigEndian32(quint32 Value) {
  QByteArray bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = char(Value >> (24 - 8 * i));
  return bytes;
}

// A size the field cannot hold is stored as its largest value; writing refuses such a frame.
void StoreBodySize(QByteArray& Header, const TFrameFormat& Format, qsizetype Size) {
  const quint32 size = quint32(std::min<quint64>(quint64(Size), Format.MaxBodySize));
  switch (Format.SizeField) {
    case TSizeField::Bits24: Header.replace(3, 3, BigEndian32(size).sliced(1)); break;
    case TSizeField::Bits32: Header.replace(4, 4, BigEndian32(size)); break;
    case TSizeField::Synchsafe: Header.replace(4, 4, EncodeSynchsafe(size)); break;
  }
}

// Up to Length bytes from the stream's position, fewer when it ends first. Length comes from the
// file, so memory grows with the bytes that are really there, never with what a header claims.
QByteArray ReadUpTo(QIODevice& Stream, quint64 Length) {
  constexpr quint64 kChunk = 1 << 20;
  QByteArray bytes;
  if (!Stream.isSequential()) {
    Length = std::min<quint64>(Length, quint64(std::max<qint64>(0, Stream.size() - Stream.pos())));
    bytes.reserve(qsizetype(Length));
  }
  while (quint64(bytes.size()) < Length) {
    const qsizetype have = bytes.size();
    const qsizetype want = qsizetype(std::min(kChunk, Length - quint64(have)));
    bytes.resize(have + want);
    const qint64 got = Stream.read(bytes.data() + have, want);
    bytes.resize(have + std::max<qint64>(got, 0));
    if (got <= 0) break;
  }
  return bytes;
}

// A stream's whole content, from its start when it can seek.
QByteArray WholeDevice(QIODevice& Device) {
  if (!Device.isSequential()) Device.seek(0);
  return Device.readAll();
}

bool WriteFrame(QIODevice& Stream, QByteArray& Header, quint8 Version, const QByteArray& Body) {
  const TFrameFormat& format = FormatOf(Version);
  const QString name = QString::fromLatin1(Header.left(format.IdentifierSize));
  if (quint64(Body.size()) > format.MaxBodySize) {
    Mp3LastError() = UserText(QStringLiteral("Кадр %2 тега ID3v2.%1 слишком велик (байт: %3, а кадр этой версии вмещает "
                                             "не больше %4): уменьшите его содержимое (картинку поменьше, текст короче)."),
                              QStringLiteral("The ID3v2.%1 frame %2 holds %3 bytes, more than the %4 a frame of this "
                                             "version can hold: give it a smaller content (a smaller picture, a "
                                             "shorter text)."))
                         .arg(Version)
                         .arg(name)
                         .arg(Body.size())
                         .arg(format.MaxBodySize);
    return false;
  }
  StoreBodySize(Header, format, Body.size());
  if (Stream.write(Header) == Header.size() && Stream.write(Body) == Body.size()) return true;
  Mp3LastError() = UserText(QStringLiteral("Не удалось записать кадр %1 тега ID3v2: %2"),
                            QStringLiteral("Writing the ID3v2 frame %1 failed: %2"))
                       .arg(name, Stream.errorString());
  return false;
}

// The bytes From to To (exclusive) of Bytes, both clipped to it.
QByteArrayView Slice(QByteArrayView Bytes, qsizetype From, qsizetype To) {
  From = std::clamp<qsizetype>(From, 0, Bytes.size());
  To = std::clamp<qsizetype>(To, From, Bytes.size());
  return Bytes.sliced(From, To - From);
}

QByteArrayView Tail(QByteArrayView Bytes, qsizetype From) { return Slice(Bytes, From, Bytes.size()); }

// Text encodings: 0 = 8-bit (any unknown value reads as 0), 1 = UTF-16 with byte order mark,
// 2 = UTF-16 big-endian, 3 = UTF-8.
bool IsWide(quint8 Encoding) { return Encoding == 1 || Encoding == 2; }

// A terminated text field that starts at From: where its terminator starts and where the next
// field begins. The terminator is one 0 byte, or two at an even distance from From in UTF-16; a
// field without one runs to the end.
struct TField {
  qsizetype End;
  qsizetype Next;
};

TField TerminatedField(QByteArrayView Content, qsizetype From, quint8 Encoding) {
  const qsizetype size = Content.size();
  if (IsWide(Encoding)) {
    for (qsizetype i = From; i + 1 < size; i += 2)
      if (Content[i] == 0 && Content[i + 1] == 0) return {i, i + 2};
  } else if (From < size) {
    if (const qsizetype zero = Content.indexOf('\0', From); zero >= 0) return {zero, zero + 1};
  }
  return {size, size};
}

QString Utf16(QByteArrayView Bytes, bool BigEndian) {
  QString text(Bytes.size() / 2, Qt::Uninitialized);
  QChar* out = text.data();
  for (qsizetype i = 0; i < text.size(); ++i) {
    const quint8 first = quint8(Bytes[2 * i]), second = quint8(Bytes[2 * i + 1]);
    out[i] = QChar(BigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first));
  }
  return text;
}

// How a frame reads text: 8-bit text with its chosen code page when auto-correction is on and
// this system can convert that code page, else with the system's.
class TTextDecoder {
public:
  explicit TTextDecoder(const TID3v2Frame& Frame)
      : FAutoCorrect(Frame.AutoCorrectCodepage()), FCodePage(Frame.CharCode().CodePage) {}

  QString Decode(QByteArrayView Bytes, quint8 Encoding) const {
    QString text;
    switch (Encoding) {
      case 1:
        // FE FF starts big-endian text, FF FE little-endian text. Some writers leave the mark out:
        // their text is little-endian from its first byte, which a rewrite must not lose.
        if (Bytes.size() >= 2 && quint8(Bytes[0]) == 0xFE && quint8(Bytes[1]) == 0xFF)
          text = Utf16(Bytes.sliced(2), true);
        else if (Bytes.size() >= 2 && quint8(Bytes[0]) == 0xFF && quint8(Bytes[1]) == 0xFE)
          text = Utf16(Bytes.sliced(2), false);
        else
          text = Utf16(Bytes, false);
        break;
      case 2: text = Utf16(Bytes, true); break;
      case 3: text = QString::fromUtf8(Bytes); break;
      default: text = Decode8Bit(Bytes); break;
    }
    return TrimControls(text);
  }

  // Whether Text can be written as 8-bit text (always in the system's code page) and read back
  // unchanged: a text this frame would read otherwise goes as UTF-16 rather than lose characters.
  bool Fits8Bit(const QString& Text) const {
    const bool latin1 = std::all_of(Text.cbegin(), Text.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
    return latin1 && Decode8Bit(EncodeCodePage(Text, 0)) == Text;
  }

private:
  QString Decode8Bit(QByteArrayView Bytes) const {
    if (FAutoCorrect) {
      // Code page 1258 spells tones with combining marks: precomposed, the text compares equal
      // to the same words typed on this system.
      if (const std::optional<QString> text = TryDecodeCodePage(Bytes, FCodePage))
        return text->normalized(QString::NormalizationForm_C);
    }
    return DecodeCodePage(Bytes, 0);
  }

  bool FAutoCorrect;
  quint32 FCodePage;
};

// How a setter writes text: encoding 1 (mark FF FE, then little-endian) or encoding 0 (the
// system's code page).
class TTextEncoder {
public:
  explicit TTextEncoder(bool Unicode) : FUnicode(Unicode) {}

  QByteArray EncodingByte() const { return QByteArray(1, FUnicode ? '\1' : '\0'); }

  QByteArray Text(const QString& Value) const {
    if (!FUnicode) return EncodeCodePage(Value, 0);
    QByteArray bytes("\xFF\xFE", 2);
    bytes.reserve(2 + 2 * Value.size());
    for (const QChar c : Value) {
      bytes.append(char(c.unicode() & 0xFF));
      bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
  }

  QByteArray Terminated(const QString& Value) const { return Text(Value) + QByteArray(FUnicode ? 2 : 1, '\0'); }

private:
  bool FUnicode;
};

// Popularimeter content: owner (0-terminated), rating byte, play counter (optional, 4 bytes
// big-endian; more bytes for a count beyond 32 bits).
struct TPopularimeter {
  QByteArray Owner;
  quint8 Rating = 0;
  QByteArray Counter;

  quint32 CounterValue() const {
    if (Counter.size() < 4) return 0;
    return Counter.size() == 4 ? TByteView(Counter).BE32(0) : 0xFFFFFFFF;
  }
};

TPopularimeter ParsePopularimeter(const QByteArray& Content) {
  TPopularimeter result;
  const qsizetype zero = Content.indexOf('\0');
  if (zero < 0) {
    result.Owner = Content;
    return result;
  }
  result.Owner = Content.left(zero);
  result.Rating = TByteView(Content).U8(zero + 1);
  result.Counter = Content.mid(zero + 2);
  return result;
}

constexpr quint8 kLastPictureType = 20;

}  // namespace

QByteArray FrameIdentifier(TFrameIDs ID, quint8 Version) {
  if (ID < 0 || ID >= kFrameKindCount) return {};
  const std::string_view id = Column(kFrameKinds[ID], Version);
  return Missing(id) ? QByteArray() : QByteArray(id.data(), qsizetype(id.size()));
}

TFrameIDs FrameKindOf(QByteArrayView Identifier, quint8 Version) {
  const std::string_view wanted(Identifier.data(), std::size_t(Identifier.size()));
  for (const TFrameKind& row : kFrameKinds) {
    const std::string_view id = Column(row, Version);
    if (!Missing(id) && id == wanted) return row.Kind;
  }
  return IDv2_UNKNOWN;
}

bool IsValidFrameIdentifier(QByteArrayView Identifier, quint8 Version) {
  return Identifier.size() == FormatOf(Version).IdentifierSize &&
         std::all_of(Identifier.begin(), Identifier.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

QByteArray Unsynchronise(QByteArrayView Bytes, bool* Inserted) {
  QByteArray out;
  out.reserve(Bytes.size());
  bool inserted = false;
  for (qsizetype i = 0; i < Bytes.size(); ++i) {
    out.append(Bytes[i]);
    if (quint8(Bytes[i]) != 0xFF) continue;
    const bool last = i + 1 == Bytes.size();
    if (last || Bytes[i + 1] == 0 || quint8(Bytes[i + 1]) >= 0xE0) {
      out.append('\0');
      inserted = true;
    }
  }
  if (Inserted) *Inserted = inserted;
  return out;
}

QByteArray Resynchronise(QByteArrayView Bytes) {
  QByteArray out;
  out.reserve(Bytes.size());
  for (qsizetype i = 0; i < Bytes.size(); ++i) {
    out.append(Bytes[i]);
    if (quint8(Bytes[i]) == 0xFF && i + 1 < Bytes.size() && Bytes[i + 1] == 0) ++i;
  }
  return out;
}

TFrameSizes FrameSizesOf(QByteArrayView Frames) {
  if (FramesLineUp(Frames, TFrameSizes::Synchsafe) || !FramesLineUp(Frames, TFrameSizes::Plain))
    return TFrameSizes::Synchsafe;
  return TFrameSizes::Plain;
}

quint32 DecodeSynchsafe(QByteArrayView FourBytes) {
  quint32 value = 0;
  for (const char byte : FourBytes.first(std::min<qsizetype>(4, FourBytes.size())))
    value = value << 7 | (quint8(byte) & 0x7F);
  return value;
}

QByteArray EncodeSynchsafe(quint32 Value) {
  Value = std::min(Value, kSynchsafeMax);
  QByteArray bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = char((Value >> (21 - 7 * i)) & 0x7F);
  return bytes;
}

TID3v2Frame::TID3v2Frame(QByteArrayView ID, quint8 Version)
    : fVersion(Version),
      fIDString(IsValidFrameIdentifier(ID, Version) ? ID.toByteArray()
                                                     : QByteArray(FormatOf(Version).IdentifierSize, 'X')),
      fHeader(FormatOf(Version).HeaderSize, '\0') {
  fHeader.replace(0, fIDString.size(), fIDString);
}

TMP3Error TID3v2Frame::ReadFromStream(QIODevice& Stream, TFrameSizes Sizes) {
  const TFrameFormat& format = FormatOf(fVersion);
  fParsable = true;
  fData.clear();
  fInflated.clear();
  fGroupID = 0;
  fDataLength = 0;
  const QString name = QString::fromLatin1(fIDString);

  const QByteArray rest = ReadUpTo(Stream, quint64(format.HeaderSize - format.IdentifierSize));
  fHeader = fIDString + rest;
  fHeader.resize(format.HeaderSize, '\0');
  if (fIDString.size() + rest.size() < format.HeaderSize) {
    Mp3LastError() = UserText(QStringLiteral("Файл кончается внутри заголовка кадра %1 тега ID3v2: тег повреждён или "
                                             "файл обрезан."),
                              QStringLiteral("The file ends inside the header of the ID3v2 frame %1: the tag is "
                                             "damaged or the file was cut short."))
                         .arg(name);
    return MP3ERR_SRead;
  }

  const quint32 stated = StatedBodySize(fHeader, format, Sizes);
  QByteArray body = ReadUpTo(Stream, stated);
  const bool complete = quint64(body.size()) == stated;
  const quint8 flags = FlagByte(fHeader, kFormatByte);
  if (flags & format.Unsynchronisation) body = Resynchronise(body);
  fParsable = (flags & format.Opaque()) == 0;
  if (fParsable) {
    const TByteView view(body);
    qsizetype pos = 0;
    if (flags & format.Grouping) fGroupID = view.U8(pos++);
    if (flags & format.DataLength) {
      fDataLength = qint32(view.BE32(pos));
      pos += 4;
    }
    fData = body.mid(pos);
  } else {
    fData = body;
    UnpackCompressed();
  }
  if (complete) return MP3ERR_None;
  Mp3LastError() = UserText(QStringLiteral("Кадр %1 тега ID3v2 заявляет больше байт (%2), чем осталось в файле (%3): "
                                           "тег повреждён или файл обрезан."),
                            QStringLiteral("The ID3v2 frame %1 states %2 bytes, but the file holds only %3 more: the "
                                           "tag is damaged or the file was cut short."))
                       .arg(name)
                       .arg(stated)
                       .arg(body.size());
  return MP3ERR_SRead;
}

void TID3v2Frame::UnpackCompressed() {
  fInflated.clear();
  const TFrameFormat& format = FormatOf(fVersion);
  const quint8 flags = FlagByte(fHeader, kFormatByte);
  if (!(flags & format.Compression) || (flags & (format.Encryption | format.UnknownFormat))) return;
  const TByteView view(fData);
  const bool grouped = flags & format.Grouping;
  qsizetype pos = 0;
  quint32 stated = 0;
  if (format.DataLength == 0) {
    stated = view.BE32(pos);
    pos += 4;
    if (grouped) fGroupID = view.U8(pos++);
  } else {
    if (!(flags & format.DataLength)) return;
    if (grouped) fGroupID = view.U8(pos++);
    // The indicator is synchsafe, but writers that state plain frame sizes state it plain too.
    // It serves as a bound only, and the plain reading is never below the synchsafe one.
    stated = view.BE32(pos);
    pos += 4;
  }
  if (pos > fData.size()) return;
  const qsizetype limit = qsizetype(std::min<quint64>(stated, kMaxInflatedSize));
  fInflated = InflateZlib(QByteArrayView(fData).sliced(pos), limit).value_or(QByteArray());
}

QByteArray TID3v2Frame::Body() const {
  if (fParsable && FlagGroupingIndentity()) return QByteArray(1, char(fGroupID)) + fData;
  return fData;
}

bool TID3v2Frame::WriteToStream(QIODevice& Stream) {
  const TFrameFormat& format = FormatOf(fVersion);
  // The content is kept plain, and a parsable frame's data length indicator was dropped on read.
  ChangeFlags(fHeader, kFormatByte, format.Unsynchronisation | (fParsable ? format.DataLength : 0), false);
  return WriteFrame(Stream, fHeader, fVersion, Body());
}

bool TID3v2Frame::WriteUnsyncedToStream(QIODevice& Stream) {
  const TFrameFormat& format = FormatOf(fVersion);
  // Versions without a frame flag for it are unsynchronised by the tag as a whole.
  if (format.Unsynchronisation == 0) return WriteToStream(Stream);
  bool inserted = false;
  const QByteArray body = Unsynchronise(Body(), &inserted);
  if (fParsable) ChangeFlags(fHeader, kFormatByte, format.DataLength, false);
  ChangeFlags(fHeader, kFormatByte, format.Unsynchronisation, inserted);
  return WriteFrame(Stream, fHeader, fVersion, body);
}

void TID3v2Frame::StoreContent(QByteArray Content) {
  const TFrameFormat& format = FormatOf(fVersion);
  ChangeFlags(fHeader, kStatusByte, quint8(~(format.TagAlter | format.FileAlter)), false);
  ChangeFlags(fHeader, kFormatByte, quint8(~format.Grouping), false);
  fData = std::move(Content);
  fInflated.clear();
  fParsable = true;
  StoreBodySize(fHeader, format, fData.size());
}

TID3v2FrameTypes TID3v2Frame::FrameType() const {
  if (!IsValidFrameIdentifier(fIDString, fVersion)) return FT_INVALID;
  const TFrameIDs id = FrameID();
  switch (id) {
    case IDv2_COMMENT: return FT_CommentFrame;
    case IDv2_LYRICS: return FT_LyricFrame;
    case IDv2_USERDEFINEDURL: return FT_UserDefinedURLFrame;
    case IDv2_PICTURE: return FT_PictureFrame;
    case IDv2_RATING: return FT_PopularimeterFrame;
    case IDv2_USERDEFINEDTEXT: return FT_UNKNOWN;
    default: break;
  }
  if (id >= IDv2_AUDIOFILEURL && id <= IDv2_PAYMENTURL) return FT_URLFrame;
  return fIDString.startsWith('T') ? FT_TextFrame : FT_UNKNOWN;
}

QString TID3v2Frame::FrameTypeDescription() const {
  const TFrameIDs id = FrameID();
  if (id == IDv2_UNKNOWN && fIDString != FrameIdentifier(IDv2_UNKNOWN, fVersion))
    return QStringLiteral("Unknown Frame (%1)").arg(QString::fromLatin1(fIDString));
  const std::string_view text = kFrameKinds[id].Description;
  return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

TFrameIDs TID3v2Frame::FrameID() const {
  if (!fIDKnown) {
    fID = FrameKindOf(fIDString, fVersion);
    fIDKnown = true;
  }
  return fID;
}

// The preservation flags say "keep the frame" when their bit is clear.
bool TID3v2Frame::FlagTagAlterPreservation() const { return !StatusFlag(fHeader, fVersion, &TFrameFormat::TagAlter); }
bool TID3v2Frame::FlagFileAlterPreservation() const { return !StatusFlag(fHeader, fVersion, &TFrameFormat::FileAlter); }
bool TID3v2Frame::FlagReadOnly() const { return StatusFlag(fHeader, fVersion, &TFrameFormat::ReadOnly); }
bool TID3v2Frame::FlagUnknownStatus() const { return StatusFlag(fHeader, fVersion, &TFrameFormat::UnknownStatus); }
bool TID3v2Frame::FlagCompression() const { return FormatFlag(fHeader, fVersion, &TFrameFormat::Compression); }
bool TID3v2Frame::FlagEncryption() const { return FormatFlag(fHeader, fVersion, &TFrameFormat::Encryption); }
bool TID3v2Frame::FlagGroupingIndentity() const { return FormatFlag(fHeader, fVersion, &TFrameFormat::Grouping); }
bool TID3v2Frame::FlagUnsynchronisation() const {
  return FormatFlag(fHeader, fVersion, &TFrameFormat::Unsynchronisation);
}
bool TID3v2Frame::FlagDataLengthIndicator() const { return FormatFlag(fHeader, fVersion, &TFrameFormat::DataLength); }
bool TID3v2Frame::FlagUnknownEncoding() const { return FormatFlag(fHeader, fVersion, &TFrameFormat::UnknownFormat); }

void TID3v2Frame::SetFlagGroupingIndentity(bool Value) {
  ChangeFlags(fHeader, kFormatByte, FormatOf(fVersion).Grouping, Value);
}

// Text frame: encoding, then one value or several, each but the last terminated (a UTF-16 value
// with its own byte order mark).
QString TID3v2Frame::GetText() const {
  const QByteArray& content = Readable();
  if (content.isEmpty()) return {};
  const quint8 encoding = quint8(content[0]);
  const QByteArrayView text = Tail(content, 1);
  const TTextDecoder decoder(*this);
  QStringList values;
  for (qsizetype pos = 0; pos < text.size();) {
    const TField value = TerminatedField(text, pos, encoding);
    if (QString decoded = decoder.Decode(Slice(text, pos, value.End), encoding); !decoded.isEmpty())
      values.append(std::move(decoded));
    pos = value.Next;
  }
  return values.join(kTextValueSeparator);
}

void TID3v2Frame::SetText(const QString& Value) {
  const TTextEncoder encoder(fAlwaysWriteUnicode || !TTextDecoder(*this).Fits8Bit(Value));
  StoreContent(encoder.EncodingByte() + encoder.Text(Value));
}

// Comment and lyrics: encoding, language (3 bytes), description (terminated), text.
QString TID3v2Frame::GetCommentsLyrics(QByteArray& Language, QString& Description) const {
  Language.clear();
  Description.clear();
  const QByteArray& content = Readable();
  if (content.size() <= 4) return {};
  const quint8 encoding = quint8(content[0]);
  const TTextDecoder decoder(*this);
  Language = content.mid(1, 3);
  const TField description = TerminatedField(content, 4, encoding);
  Description = decoder.Decode(Slice(content, 4, description.End), encoding);
  return decoder.Decode(Tail(content, description.Next), encoding);
}

void TID3v2Frame::SetCommentsLyrics(const QByteArray& Language, const QString& Description, const QString& Value) {
  const TTextDecoder decoder(*this);
  const TTextEncoder encoder(fAlwaysWriteUnicode || !decoder.Fits8Bit(Description) || !decoder.Fits8Bit(Value));
  StoreContent(encoder.EncodingByte() + (Language.size() == 3 ? Language : QByteArray("eng")) +
               encoder.Terminated(Description) + encoder.Text(Value));
}

// User defined URL: encoding, description (terminated), URL (8-bit, to the end).
QByteArray TID3v2Frame::GetUserdefinedURL(QString& Description) const {
  Description.clear();
  const QByteArray& content = Readable();
  if (content.size() <= 1) return {};
  const quint8 encoding = quint8(content[0]);
  const TField description = TerminatedField(content, 1, encoding);
  Description = TTextDecoder(*this).Decode(Slice(content, 1, description.End), encoding);
  return TrimControls(Tail(content, description.Next)).toByteArray();
}

void TID3v2Frame::SetUserdefinedURL(const QString& Description, const QByteArray& URL) {
  const TTextEncoder encoder(!TTextDecoder(*this).Fits8Bit(Description));
  StoreContent(encoder.EncodingByte() + encoder.Terminated(Description) + URL);
}

// URL: the whole content, 8-bit.
QByteArray TID3v2Frame::GetURL() const { return Readable(); }

void TID3v2Frame::SetURL(const QByteArray& Value) { StoreContent(Value.isEmpty() ? QByteArray(" ") : Value); }

// Picture, version 2.2: encoding, image format (3 bytes), picture type, description
// (terminated), picture. Versions 2.3 and 2.4: encoding, MIME type (0-terminated), picture type,
// description (terminated), picture.
bool TID3v2Frame::GetPicture(QByteArray& Mime, quint8& PicType, QString& Description, QIODevice& PictureData) const {
  Mime.clear();
  PicType = 0;
  Description.clear();
  const QByteArray& content = Readable();
  qsizetype typePos = 0;
  if (fVersion == 2) {
    if (content.size() <= 6) return false;
    Mime = content.mid(1, 3);
    typePos = 4;
  } else {
    if (content.size() <= 4) return false;
    const TField mime = TerminatedField(content, 1, 0);
    Mime = content.mid(1, mime.End - 1);
    typePos = mime.Next;
    if (typePos >= content.size()) return false;
  }
  const quint8 encoding = quint8(content[0]);
  PicType = quint8(content[typePos]);
  const TField description = TerminatedField(content, typePos + 1, encoding);
  Description = TTextDecoder(*this).Decode(Slice(content, typePos + 1, description.End), encoding);
  const QByteArrayView picture = Tail(content, description.Next);
  if (picture.isEmpty()) return false;
  return PictureData.write(picture.data(), picture.size()) == picture.size();
}

void TID3v2Frame::SetPicture(const QByteArray& Mime, quint8 PicType, const QString& Description,
                             QIODevice& PictureData) {
  const TTextEncoder encoder(!TTextDecoder(*this).Fits8Bit(Description));
  QByteArray content = encoder.EncodingByte();
  if (fVersion != 2)
    content += Mime + '\0';
  else if (Mime.size() == 3)
    content += Mime;
  else
    content += Mime.compare("image/png", Qt::CaseInsensitive) == 0 ? "PNG" : "JPG";
  content += char(PicType > kLastPictureType ? 0 : PicType);
  content += encoder.Terminated(Description);
  content += WholeDevice(PictureData);
  StoreContent(std::move(content));
}

quint8 TID3v2Frame::GetRating(QByteArray& UserEMail) const {
  const TPopularimeter popularimeter = ParsePopularimeter(Readable());
  UserEMail = popularimeter.Owner;
  return popularimeter.Rating;
}

void TID3v2Frame::SetRating(const QByteArray& UserEMail, quint8 Value) {
  const TPopularimeter old = ParsePopularimeter(Readable());
  QByteArray content = UserEMail + '\0' + char(Value);
  // The old counter goes on as it was, a count beyond 32 bits included.
  if (old.CounterValue() != 0) content += old.Counter;
  StoreContent(std::move(content));
}

quint32 TID3v2Frame::GetPersonalPlayCounter(QByteArray& UserEMail) const {
  const TPopularimeter popularimeter = ParsePopularimeter(Readable());
  UserEMail = popularimeter.Owner;
  return popularimeter.CounterValue();
}

void TID3v2Frame::SetPersonalPlayCounter(const QByteArray& UserEMail, quint32 Value) {
  const TPopularimeter old = ParsePopularimeter(Readable());
  QByteArray content = UserEMail + '\0' + char(old.Rating);
  if (Value != 0) content += BigEndian32(Value);
  StoreContent(std::move(content));
}

void TID3v2Frame::GetData(QIODevice& Data) const { Data.write(fData); }

void TID3v2Frame::SetData(QIODevice& Data) {
  fData = WholeDevice(Data);
  StoreBodySize(fHeader, FormatOf(fVersion), fData.size());
  if (!fParsable) UnpackCompressed();
}

}  // namespace tagwright
