/*
 * Serializes, parses and seals Ogg page headers. ParseOggHeader first checks that the "OggS"
 * capture, the 27 fixed bytes and the segment table all lie whole in the view, then reads the
 * fields little-endian. ReadOggHeader reads up to the largest possible header (27 + 255 bytes) and
 * lets the parser decide whether enough came. SealOggPage serializes the header with ToBytes,
 * appends the body and writes the CRC over both at offset 22.
 */
#include "formats/OggPage.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace tagwright {

namespace {

constexpr qsizetype kChecksumPos = 22;
constexpr qsizetype kSegmentCountPos = 26;

// One entry per byte value: the CRC register after shifting that byte through it from the top.
// Entry 1 is the polynomial itself, 0x04C11DB7.
constexpr std::array<quint32, 256> MakeCrcTable() {
  std::array<quint32, 256> table{};
  for (quint32 byte = 0; byte < 256; ++byte) {
    quint32 r = byte << 24;
    // Shift left; when a set bit falls off the top, XOR in the polynomial.
    for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
    table[byte] = r;
  }
  return table;
}
constexpr std::array<quint32, 256> kCrcTable = MakeCrcTable();
static_assert(kCrcTable[1] == 0x04C11DB7u);

void PutLE32(QByteArray& Bytes, qsizetype Pos, quint32 Value) {
  for (int i = 0; i < 4; ++i) Bytes[Pos + i] = char(Value >> (8 * i));
}

}  // namespace

qint64 TOggHeader::SegmentsSize(qsizetype Count) const {
  // Count is clamped to 0..Segments(), so a negative Count gives 0 and an oversized one sums the
  // whole table; lacing 255,255,10 with Count 2 gives 510.
  const auto end = LacingValues.begin() + std::clamp<qsizetype>(Count, 0, LacingValues.size());
  return std::accumulate(LacingValues.begin(), end, qint64(0), [](qint64 Sum, char Length) { return Sum + quint8(Length); });
}

std::optional<qsizetype> TOggHeader::FirstPacketEnd() const {
  for (qsizetype i = 0; i < LacingValues.size(); ++i)
    if (quint8(LacingValues[i]) < 255) return i;
  return std::nullopt;
}

QByteArray TOggHeader::ToBytes() const {
  QByteArray bytes("OggS", 4);
  bytes.resize(kFixedSize);
  bytes[4] = char(StreamVersion);
  bytes[5] = char(TypeFlag);
  PutLE32(bytes, 6, quint32(AbsolutePosition));
  PutLE32(bytes, 10, quint32(AbsolutePosition >> 32));
  PutLE32(bytes, 14, Serial);
  PutLE32(bytes, 18, PageNumber);
  PutLE32(bytes, kChecksumPos, Checksum);
  // The segment count is a single byte.
  bytes[kSegmentCountPos] = char(LacingValues.size());
  return bytes + LacingValues;
}

std::optional<TOggHeader> ParseOggHeader(const TByteView& Bytes, qsizetype Pos) {
  if (!Bytes.Matches(Pos, "OggS") || !Bytes.Has(Pos, TOggHeader::kFixedSize)) return std::nullopt;
  const quint8 segments = Bytes.U8(Pos + kSegmentCountPos);
  if (!Bytes.Has(Pos + TOggHeader::kFixedSize, segments)) return std::nullopt;
  TOggHeader header;
  header.StreamVersion = Bytes.U8(Pos + 4);
  header.TypeFlag = Bytes.U8(Pos + 5);
  // The granule is stored as a low and a high 32-bit half, low first.
  header.AbsolutePosition = quint64(Bytes.LE32(Pos + 6)) | quint64(Bytes.LE32(Pos + 10)) << 32;
  header.Serial = Bytes.LE32(Pos + 14);
  header.PageNumber = Bytes.LE32(Pos + 18);
  header.Checksum = Bytes.LE32(Pos + kChecksumPos);
  header.LacingValues = Bytes.Bytes(Pos + TOggHeader::kFixedSize, segments);
  return header;
}

std::optional<TOggHeader> ReadOggHeader(QIODevice& Device, qint64 Pos) {
  std::array<char, TOggHeader::kFixedSize + TOggHeader::kMaxSegments> bytes{};
  // Near the end of the file fewer bytes come back; a negative count means the read failed.
  const qint64 got = ReadAt(Device, Pos, bytes.data(), qint64(bytes.size()));
  if (got < 0) return std::nullopt;
  return ParseOggHeader(TByteView(bytes.data(), qsizetype(got)), 0);
}

quint32 OggChecksum(QByteArrayView Bytes) {
  quint32 crc = 0;
  // Indexed by the register's top byte XOR the next input byte.
  for (const char c : Bytes) crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ quint8(c)) & 0xFF];
  return crc;
}

QByteArray SealOggPage(const TOggHeader& Header, QByteArrayView Body) {
  TOggHeader unsealed = Header;
  // The CRC covers the whole page, its own field included, so that field must be zero while it is
  // computed.
  unsealed.Checksum = 0;
  QByteArray page = unsealed.ToBytes() + Body.toByteArray();
  PutLE32(page, kChecksumPos, OggChecksum(page));
  return page;
}

}  // namespace tagwright
