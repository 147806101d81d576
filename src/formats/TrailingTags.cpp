#include "formats/TrailingTags.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <string_view>

#include "formats/ByteReader.h"
#include "formats/MPEGaudio.h"

namespace tagwright {

namespace {

constexpr qint64 kID3v1Size = 128;
// "TAG+", title, artist and album (60 bytes each), speed (1), genre (30), start and end time (6
// each): the enhanced block some players write right before the ID3v1 tag.
constexpr qint64 kEnhancedTagSize = 227;

// APEv2 header and footer, 32 bytes each, alike but for one flag:
//   "APETAGEX", version LE32, size LE32 (items and footer, without the header), items LE32,
//   flags LE32, 8 reserved.
// Flags: bit 31 the tag has a header, bit 29 these 32 bytes are the header.
constexpr qint64 kApeFooterSize = 32;
constexpr qsizetype kApeSizeField = 12;
constexpr qsizetype kApeFlagsField = 20;
constexpr quint32 kApeHasHeader = 1u << 31;
constexpr quint32 kApeIsHeader = 1u << 29;

// Lyrics3 v2: "LYRICSBEGIN", fields, then a trailer of six decimal digits (the bytes from
// "LYRICSBEGIN" up to the digits) and "LYRICS200".
constexpr std::string_view kLyrics3Begin = "LYRICSBEGIN";
constexpr std::string_view kLyrics3End = "LYRICS200";
constexpr qsizetype kLyrics3Digits = 6;
constexpr qint64 kLyrics3Trailer = kLyrics3Digits + 9;
constexpr qint64 kLyrics3MaxSize = 999'999 + kLyrics3Trailer;

// The whole Lyrics3 v2 tag that the trailer at Pos of View states, or nothing when there is no
// trailer or its six bytes of size are not all digits.
std::optional<qint64> Lyrics3StatedSize(const TByteView& View, qsizetype Pos) {
  if (!View.Matches(Pos + kLyrics3Digits, kLyrics3End)) return std::nullopt;
  qint64 size = 0;
  for (qsizetype i = Pos; i < Pos + kLyrics3Digits; ++i) {
    const quint8 digit = View.U8(i);
    if (digit < '0' || digit > '9') return std::nullopt;
    size = size * 10 + (digit - '0');
  }
  return size + kLyrics3Trailer;
}

// ID3v2 footer, 10 bytes: "3DI", then the header's version, flags and size.
constexpr qsizetype kID3v2FooterSize = 10;

// Bytes of the APEv2, Lyrics3 v2 or footed ID3v2 tag that ends the stream [Start, End), 0 when
// there is none.
qint64 TagEndingAt(QIODevice& Device, qint64 Start, qint64 End) {
  const qint64 length = std::min(kApeFooterSize, End - Start);
  std::array<char, kApeFooterSize> bytes{};
  if (length <= 0 || ReadAt(Device, End - length, bytes.data(), length) != length) return 0;
  const TByteView tail(bytes.data(), qsizetype(length));  // its last byte is the stream's last
  qint64 size = 0;
  if (tail.Matches(length - kApeFooterSize, "APETAGEX")) {
    const qint64 body = tail.LE32(length - kApeFooterSize + kApeSizeField);
    const bool header = tail.LE32(length - kApeFooterSize + kApeFlagsField) & kApeHasHeader;
    if (body >= kApeFooterSize) size = body + (header ? kApeFooterSize : 0);
  } else if (const auto lyrics = Lyrics3StatedSize(tail, length - kLyrics3Trailer)) {
    // The stated size is only believed when it leads back to the tag's start.
    std::array<char, kLyrics3Begin.size()> begin{};
    const qint64 at = End - *lyrics;
    if (*lyrics <= End - Start && ReadAt(Device, at, begin.data(), begin.size()) == qint64(begin.size()) &&
        TByteView(begin).Matches(0, kLyrics3Begin))
      size = *lyrics;
  } else if (tail.Matches(length - kID3v2FooterSize, "3DI")) {
    std::array<char, kID3v2FooterSize> footer{};
    std::copy_n(bytes.begin() + (length - kID3v2FooterSize), kID3v2FooterSize, footer.begin());
    // Believed when the header it leads back to states the same.
    const qint64 stated = TID3v2::StatedSize(footer);
    TID3v2 tag;
    if (stated <= End - Start && tag.ReadFromDevice(Device, End, End - stated) && tag.Size() == stated) size = stated;
  }
  return size <= End - Start ? size : 0;
}

// The Lyrics3 v2 tag that starts at Pos: the first "LYRICS200" trailer whose digits state the
// distance from Pos. 0 when there is none (a Lyrics3 v1 tag, or one cut short).
qint64 Lyrics3SizeFrom(QIODevice& Device, qint64 Pos, qint64 End) {
  const QByteArray bytes = ReadBytesAt(Device, Pos, std::min(End - Pos, kLyrics3MaxSize));
  const TByteView view(bytes);
  const QByteArrayView trailer(kLyrics3End.data(), qsizetype(kLyrics3End.size()));
  for (qsizetype at = bytes.indexOf(trailer, kLyrics3Begin.size() + kLyrics3Digits); at >= 0;
       at = bytes.indexOf(trailer, at + 1)) {
    const qsizetype digits = at - kLyrics3Digits;
    if (Lyrics3StatedSize(view, digits) == digits + kLyrics3Trailer) return digits + kLyrics3Trailer;
  }
  return 0;
}

}  // namespace

qint64 TrailingTagSize(QIODevice& Device, qint64 Start, qint64 End) {
  qint64 end = End;
  for (qint64 size; (size = TagEndingAt(Device, Start, end)) > 0;) end -= size;
  return End - end;
}

std::optional<qint64> TagSizeAt(QIODevice& Device, qint64 Pos, qint64 End) {
  if (Pos < 0 || Pos >= End) return std::nullopt;
  // An APEv2 header is the longest start that tells a tag and its size.
  std::array<char, kApeFooterSize> bytes{};
  const qint64 got = ReadAt(Device, Pos, bytes.data(), std::min(kApeFooterSize, End - Pos));
  const TByteView head(bytes.data(), qsizetype(std::max<qint64>(got, 0)));
  const auto fitting = [&](qint64 Size) { return Size <= End - Pos ? std::optional(Size) : std::nullopt; };

  if (head.Matches(0, "TAG+")) return fitting(kEnhancedTagSize);
  if (head.Matches(0, "TAG")) return fitting(kID3v1Size);
  if (head.Matches(0, "ID3")) {
    TID3v2 tag;
    tag.ReadFromDevice(Device, End, Pos);
    return tag.Size() > 0 ? std::optional(tag.Size()) : std::nullopt;
  }
  if (head.Matches(0, "APETAGEX")) {
    // A footer met here belongs to a tag without header and without items.
    if (!(head.LE32(kApeFlagsField) & kApeIsHeader)) return fitting(kApeFooterSize);
    const qint64 body = head.LE32(kApeSizeField);
    return body >= kApeFooterSize ? fitting(kApeFooterSize + body) : std::nullopt;
  }
  if (head.Matches(0, kLyrics3Begin)) return Lyrics3SizeFrom(Device, Pos, End);
  return std::nullopt;
}

}  // namespace tagwright
