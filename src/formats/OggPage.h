#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QtGlobal>

#include <optional>

#include "formats/ByteReader.h"

namespace tagwright {

// The header of an Ogg page, little-endian, 27 bytes and the segment table:
//
//   0 "OggS"   4 stream version   5 type flags   6 granule position (64 bits)
//   14 serial number   18 page sequence number   22 CRC-32 of the whole page
//   26 segment count   27 segment table: one length (0..255) per segment
//
// The body follows: the segments one after the other. A packet is a run of segments closed by
// one shorter than 255 bytes; a page whose table ends on a 255 leaves its last packet to go on
// in the next page, which then carries the "continued" flag.
struct TOggHeader {
  static constexpr qint64 kFixedSize = 27;
  static constexpr qsizetype kMaxSegments = 255;
  static constexpr quint8 kContinued = 0x01;  // TypeFlag: the first packet began on an earlier page
  static constexpr quint64 kNoGranule = ~quint64(0);  // no packet ends on the page

  quint8 StreamVersion = 0;
  quint8 TypeFlag = 0;
  quint64 AbsolutePosition = 0;  // granule position: for audio, samples decoded by the page's end
  quint32 Serial = 0;
  quint32 PageNumber = 0;
  quint32 Checksum = 0;
  QByteArray LacingValues;  // the segment table

  qsizetype Segments() const { return LacingValues.size(); }
  qint64 HeaderSize() const { return kFixedSize + LacingValues.size(); }
  // Bytes of the first Count segments; BodySize for all of them.
  qint64 SegmentsSize(qsizetype Count) const;
  qint64 BodySize() const { return SegmentsSize(Segments()); }
  qint64 PageSize() const { return HeaderSize() + BodySize(); }
  // Index of the segment that closes the page's first packet; nullopt when it goes on.
  std::optional<qsizetype> FirstPacketEnd() const;
  // The header and segment table as stored, the checksum field as it stands.
  QByteArray ToBytes() const;
};

// The page header at Pos; nullopt when no "OggS" header lies there whole.
std::optional<TOggHeader> ParseOggHeader(const TByteView& Bytes, qsizetype Pos);
std::optional<TOggHeader> ReadOggHeader(QIODevice& Device, qint64 Pos);

// The Ogg checksum of Bytes: CRC-32 with the polynomial 0x04C11DB7, most significant bit first,
// initial value 0 and no final inversion.
quint32 OggChecksum(QByteArrayView Bytes);

// A whole page: Header (its checksum ignored) with Body, and the checksum over both written in.
QByteArray SealOggPage(const TOggHeader& Header, QByteArrayView Body);

}  // namespace tagwright
