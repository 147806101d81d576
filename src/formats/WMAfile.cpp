#include "formats/WMAfile.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "formats/ByteReader.h"
#include "formats/ChannelMode.h"
#include "formats/TagText.h"

namespace tagwright {

namespace {

// ASF objects, little-endian, each starting with its GUID (16 bytes) and its size (64 bits, these
// 24 bytes included):
//
//   Header                 24 number of objects (32)   28 two reserved bytes   30 the objects
//   File Properties        64 play duration (64, 100 ns units)   80 preroll (64, ms)
//                          88 flags (32; bit 0: a broadcast, whose duration is not known)
//                          100 maximum bit rate (32, bit/s)
//   Stream Properties      78 the audio format: 80 channels (16)   82 samples per second (32)
//                          86 average bytes per second (32)
//   Content Description    24 five text lengths in bytes (16 each): title, author, copyright,
//                          description, rating; the UTF-16 texts follow in that order
//   Extended Content Descr 24 descriptor count (16); each descriptor: name length (16), name,
//                          value type (16), value length (16), value
constexpr qsizetype kGuidSize = 16;
constexpr qsizetype kObjectHeaderSize = 24;
constexpr qsizetype kHeaderObjectStart = 30;

// A GUID in its on-disk order: the first three groups little-endian, the rest as written.
struct TGuid {
  std::array<char, kGuidSize> Bytes{};

  consteval explicit TGuid(std::string_view Text) {
    constexpr std::array<int, kGuidSize> order{3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    std::array<char, kGuidSize> written{};
    int n = 0;
    for (std::size_t i = 0; i + 1 < Text.size(); ++i) {
      if (Text[i] == '-') continue;
      written[n++] = char(Hex(Text[i]) << 4 | Hex(Text[i + 1]));
      ++i;
    }
    for (int i = 0; i < kGuidSize; ++i) Bytes[i] = written[order[i]];
  }
  std::string_view View() const { return {Bytes.data(), Bytes.size()}; }

private:
  static consteval int Hex(char C) { return C <= '9' ? C - '0' : C - 'A' + 10; }
};

constexpr TGuid kHeaderObject("75B22630-668E-11CF-A6D9-00AA0062CE6C");
constexpr TGuid kFilePropertiesObject("8CABDCA1-A947-11CF-8EE4-00C00C205365");
constexpr TGuid kStreamPropertiesObject("B7DC0791-A9B7-11CF-8EE6-00C00C205365");
constexpr TGuid kContentDescriptionObject("75B22633-668E-11CF-A6D9-00AA0062CE6C");
constexpr TGuid kExtendedContentDescriptionObject("D2D0A440-E307-11D2-97F0-00A0C95EA850");

// The objects whose content is read are read whole up to this size; a bigger one (a picture
// far beyond any cover) is passed over.
constexpr quint64 kMostObjectBytes = quint64(16) << 20;
// Texts keep this many UTF-16 code units at most.
constexpr qsizetype kMostTextUnits = 250;

// The ASF value types of extended descriptors that this reader turns into text.
enum TValueType : quint16 { vtString = 0, vtBytes = 1, vtBool = 2, vtDword = 3, vtQword = 4, vtWord = 5 };

// Names of the extended descriptors, compared with the trimmed name in upper case. The slot
// keeps the value of the highest rank seen, and of equal ranks the last one: the older
// WM/Track gives way to WM/TrackNumber wherever the two stand. ffmpeg writes the year as
// "date" and the comment as "Description", so those are read as well.
struct TDescriptorName {
  std::string_view Name;
  TWMAText Slot;
  int Rank;
};
constexpr int kTextRank = 1;
constexpr std::array<TDescriptorName, 10> kDescriptorNames{{
    {"WM/TITLE", wmaTitle, kTextRank},
    {"WM/AUTHOR", wmaArtist, kTextRank},
    {"WM/ALBUMTITLE", wmaAlbum, kTextRank},
    {"WM/TRACKNUMBER", wmaTrack, kTextRank},
    {"WM/TRACK", wmaTrack, kTextRank - 1},
    {"WM/YEAR", wmaYear, kTextRank},
    {"DATE", wmaYear, kTextRank},
    {"WM/GENRE", wmaGenre, kTextRank},
    {"WM/DESCRIPTION", wmaComment, kTextRank},
    {"DESCRIPTION", wmaComment, kTextRank},
}};

// What the header states, collected while it is walked.
struct TFileData {
  qint64 FileSize = 0;
  qint32 MaxBitRate = 0;
  quint16 Channels = 0;
  qint32 SampleRate = 0;
  qint32 ByteRate = 0;
  quint64 PlayDuration = 0;  // 100 ns units, the preroll included
  quint64 Preroll = 0;       // ms
  bool Broadcast = false;
  std::array<QString, kWMATextCount> Texts;
  std::array<int, kWMATextCount> Ranks{};

  void Store(TWMAText Slot, const QString& Text, int Rank) {
    if (Rank < Ranks[Slot]) return;
    Texts[Slot] = Text;
    Ranks[Slot] = Rank;
  }
};

quint64 LE64(const TByteView& Bytes, qsizetype Pos) {
  return quint64(Bytes.LE32(Pos)) | quint64(Bytes.LE32(Pos + 4)) << 32;
}

// Reads the fields of an object one after the other. Once a field lies past the object's bytes
// the cursor is spent: every later read gives nothing, and Ok says false.
class TFieldCursor {
public:
  TFieldCursor(const TByteView& Bytes, qsizetype Pos) : FBytes(Bytes), FPos(Pos) {}

  bool Ok() const { return FOk; }

  quint16 U16() { return Take(2) ? FBytes.LE16(FPos - 2) : 0; }
  quint64 Number(qsizetype Size) {
    if (!Take(Size)) return 0;
    quint64 value = 0;
    for (qsizetype i = Size - 1; i >= 0; --i) value = value << 8 | FBytes.U8(FPos - Size + i);
    return value;
  }
  void Skip(qsizetype Size) { Take(Size); }

  // A UTF-16 text of Size bytes, of which the first 250 code units are kept.
  QString Text(qsizetype Size) {
    if (!Take(Size)) return {};
    const QByteArray bytes = FBytes.Bytes(FPos - Size, std::min(Size / 2, kMostTextUnits) * 2);
    // A character cut in two at the limit is left out.
    QStringDecoder decoder(QStringDecoder::Utf16LE);
    return decoder(bytes);
  }

private:
  bool Take(qsizetype Size) {
    FOk = FOk && FBytes.Has(FPos, Size);
    if (FOk) FPos += Size;
    return FOk;
  }

  TByteView FBytes;
  qsizetype FPos;
  bool FOk = true;
};

QString UpperAscii(const QString& Text) {
  QString upper = Text;
  for (QChar& c : upper)
    if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - (u'a' - u'A'));
  return upper;
}

bool ReadFileProperties(const TByteView& Object, TFileData& Data) {
  constexpr qsizetype kMaxBitRatePos = 100;
  if (!Object.Has(0, kMaxBitRatePos + 4)) return false;
  Data.PlayDuration = LE64(Object, 64);
  Data.Preroll = LE64(Object, 80);
  Data.Broadcast = Object.LE32(88) & 1;
  Data.MaxBitRate = qint32(Object.LE32(kMaxBitRatePos));
  return true;
}

bool ReadStreamProperties(const TByteView& Object, TFileData& Data) {
  constexpr qsizetype kFormatPos = 78;
  if (!Object.Has(kFormatPos, 12)) return false;
  // The last stream's properties count, whatever kind of stream it is.
  Data.Channels = Object.LE16(kFormatPos + 2);
  Data.SampleRate = qint32(Object.LE32(kFormatPos + 4));
  Data.ByteRate = qint32(Object.LE32(kFormatPos + 8));
  return true;
}

bool ReadContentDescription(const TByteView& Object, TFileData& Data) {
  TFieldCursor cursor(Object, kObjectHeaderSize);
  std::array<quint16, 5> lengths{};
  for (quint16& length : lengths) length = cursor.U16();
  // Title, author, copyright, description, rating: the copyright and rating are not kept.
  constexpr std::array<int, 5> kSlots{wmaTitle, wmaArtist, -1, wmaComment, -1};
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    if (lengths[i] == 0) continue;
    const QString text = cursor.Text(lengths[i]);
    if (kSlots[i] >= 0) Data.Store(TWMAText(kSlots[i]), text, kTextRank);
  }
  return cursor.Ok();
}

// The value of a descriptor as text: strings as they are, whole numbers in decimal; nothing for
// other kinds.
std::optional<QString> DescriptorValue(TFieldCursor& Cursor, quint16 Type, quint16 Size) {
  const auto number = [&Cursor, Size](qsizetype Width) -> std::optional<QString> {
    if (Size != Width) {
      Cursor.Skip(Size);
      return std::nullopt;
    }
    return QString::number(Cursor.Number(Width));
  };
  switch (Type) {
    case vtString: return Cursor.Text(Size);
    case vtDword: return number(4);
    case vtQword: return number(8);
    case vtWord: return number(2);
    default: Cursor.Skip(Size); return std::nullopt;
  }
}

bool ReadExtendedContentDescription(const TByteView& Object, TFileData& Data) {
  TFieldCursor cursor(Object, kObjectHeaderSize);
  const quint16 count = cursor.U16();
  for (quint16 i = 0; i < count && cursor.Ok(); ++i) {
    const QString name = UpperAscii(TrimControls(cursor.Text(cursor.U16())));
    const quint16 type = cursor.U16();
    const std::optional<QString> value = DescriptorValue(cursor, type, cursor.U16());
    if (!value || !cursor.Ok()) continue;
    for (const TDescriptorName& known : kDescriptorNames)
      if (name == QLatin1StringView(known.Name.data(), known.Name.size())) Data.Store(known.Slot, *value, known.Rank);
  }
  return cursor.Ok();
}

// Walks the header objects. False when the header runs out of file or is damaged past reading.
bool ReadHeader(QIODevice& Device, TFileData& Data) {
  const QByteArray start = ReadBytesAt(Device, 0, kHeaderObjectStart);
  if (start.size() < kGuidSize) return false;
  const TByteView header(start);
  // Not ASF: nothing more is read, and nothing is wrong with the reading.
  if (!header.Matches(0, kHeaderObject.View())) return true;
  if (start.size() < kHeaderObjectStart) return false;
  const quint32 count = header.LE32(24);
  qint64 pos = kHeaderObjectStart;
  for (quint32 i = 0; i < count; ++i) {
    const QByteArray head = ReadBytesAt(Device, pos, kObjectHeaderSize);
    if (head.size() != kObjectHeaderSize) return false;
    const TByteView view(head);
    const quint64 size = LE64(view, kGuidSize);
    // An object smaller than its own header would have the walk stand still.
    if (size < quint64(kObjectHeaderSize)) return false;
    using TReadObject = bool (*)(const TByteView&, TFileData&);
    TReadObject read = nullptr;
    if (view.Matches(0, kFilePropertiesObject.View())) read = ReadFileProperties;
    else if (view.Matches(0, kStreamPropertiesObject.View())) read = ReadStreamProperties;
    else if (view.Matches(0, kContentDescriptionObject.View())) read = ReadContentDescription;
    else if (view.Matches(0, kExtendedContentDescriptionObject.View())) read = ReadExtendedContentDescription;
    if (read && size <= kMostObjectBytes) {
      const QByteArray object = ReadBytesAt(Device, pos, qint64(size));
      if (!read(TByteView(object), Data)) return false;
    }
    // An object that claims more than the file holds ends the walk; only the last may do so.
    if (size > quint64(Data.FileSize - pos)) return i + 1 == count;
    pos += qint64(size);
  }
  return true;
}

bool IsUsable(const TFileData& Data) {
  return Data.MaxBitRate >= 1 && Data.MaxBitRate <= 319999 && (Data.Channels == 1 || Data.Channels == 2) &&
         Data.SampleRate >= 8000 && Data.SampleRate <= 96000 && Data.ByteRate >= 1 && Data.ByteRate <= 39999;
}

// The play duration the header states, less the preroll it includes; for a broadcast, or a
// header that states none, the file's bytes at the maximum bit rate.
double DurationOf(const TFileData& Data) {
  const double play = double(Data.PlayDuration) / 1e7 - double(Data.Preroll) / 1e3;
  if (!Data.Broadcast && play > 0) return play;
  return double(Data.FileSize) * 8 / Data.MaxBitRate;
}

}  // namespace

bool TWMAfile::ReadFromFile(const QString& FileName) { return ReadFromNamedFile(*this, FileName); }

bool TWMAfile::ReadFromDevice(QIODevice& Device) {
  *this = TWMAfile{};
  TFileData data;
  data.FileSize = Device.size();
  if (!ReadHeader(Device, data)) return false;
  if (!IsUsable(data)) return true;
  FValid = true;
  FFileSize = data.FileSize;
  FChannelModeID = quint8(data.Channels);
  FSampleRate = data.SampleRate;
  FDuration = DurationOf(data);
  FBitRate = data.ByteRate * 8 / 1000;
  for (int slot = 0; slot < kWMATextCount; ++slot) FTexts[slot] = TrimControls(data.Texts[slot]);
  return true;
}

QString TWMAfile::ChannelMode() const { return ChannelModeText(FChannelModeID); }

}  // namespace tagwright
