#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "support/FileName.h"

namespace tagwright {

// A read-only window on bytes that came from a file. Every offset is untrusted, so each read is
// bounds-checked: a field that lies (partly) outside the bytes reads as 0 and a text as no match.
// Parsers can then test fields without proving every offset first.
class TByteView {
public:
  TByteView(const char* Data, qsizetype Size) : FData(Data), FSize(Data ? Size : 0) {}
  explicit TByteView(const QByteArray& Bytes) : TByteView(Bytes.constData(), Bytes.size()) {}
  template <std::size_t N>
  explicit TByteView(const std::array<char, N>& Bytes) : TByteView(Bytes.data(), qsizetype(N)) {}

  qsizetype Size() const { return FSize; }

  bool Has(qsizetype Pos, qsizetype Length) const {
    return Pos >= 0 && Length >= 0 && Pos <= FSize && Length <= FSize - Pos;
  }

  quint8 U8(qsizetype Pos) const { return Has(Pos, 1) ? Byte(Pos) : 0; }

  quint16 LE16(qsizetype Pos) const {
    return Has(Pos, 2) ? quint16(Byte(Pos) | Byte(Pos + 1) << 8) : 0;
  }

  quint32 LE32(qsizetype Pos) const {
    if (!Has(Pos, 4)) return 0;
    return quint32(Byte(Pos)) | quint32(Byte(Pos + 1)) << 8 | quint32(Byte(Pos + 2)) << 16 |
           quint32(Byte(Pos + 3)) << 24;
  }

  quint32 BE32(qsizetype Pos) const {
    if (!Has(Pos, 4)) return 0;
    return quint32(Byte(Pos)) << 24 | quint32(Byte(Pos + 1)) << 16 | quint32(Byte(Pos + 2)) << 8 |
           quint32(Byte(Pos + 3));
  }

  // True when the bytes at Pos are exactly Text (case-sensitive, as file identifiers are).
  bool Matches(qsizetype Pos, std::string_view Text) const {
    return Has(Pos, qsizetype(Text.size())) &&
           std::string_view(FData + Pos, Text.size()) == Text;
  }

  // A copy of Length bytes at Pos; empty when they are not all there.
  QByteArray Bytes(qsizetype Pos, qsizetype Length) const {
    return Has(Pos, Length) ? QByteArray(FData + Pos, Length) : QByteArray();
  }

private:
  quint8 Byte(qsizetype Pos) const { return static_cast<quint8>(FData[Pos]); }

  const char* FData;
  qsizetype FSize;
};

// Reads up to Length bytes at Offset of a random-access device into Buffer. Returns how many
// bytes were read (fewer at the end of the data, none past it), or -1 when the device is not open
// for reading, is sequential, the offset is negative or the device reports an error. An offset
// past the end is never sought: a writable QBuffer would grow to reach it.
inline qint64 ReadAt(QIODevice& Device, qint64 Offset, char* Buffer, qint64 Length) {
  if (!Device.isReadable() || Device.isSequential() || Offset < 0 || Length < 0) return -1;
  if (Offset > Device.size()) return 0;
  if (!Device.seek(Offset)) return -1;
  qint64 total = 0;
  while (total < Length) {
    const qint64 got = Device.read(Buffer + total, Length - total);
    if (got < 0) return -1;
    if (got == 0) break;
    total += got;
  }
  return total;
}

// Up to Length bytes at Offset as far as the device holds them (never more than its size, so an
// untrusted length costs no more memory than the file has); empty when nothing could be read.
inline QByteArray ReadBytesAt(QIODevice& Device, qint64 Offset, qint64 Length) {
  const qint64 available = Device.size() - Offset;
  if (Offset < 0 || Length <= 0 || available <= 0) return {};
  QByteArray bytes(qsizetype(std::min(Length, available)), Qt::Uninitialized);
  const qint64 got = ReadAt(Device, Offset, bytes.data(), bytes.size());
  bytes.truncate(qsizetype(std::max<qint64>(got, 0)));
  return bytes;
}

// A reader's ReadFromFile: the named file through the reader's ReadFromDevice, unbuffered since
// the readers fetch a few whole blocks. A file that does not open reads like an empty one, so
// the reader resets and refuses it the same way.
template <class TReader>
bool ReadFromNamedFile(TReader& Reader, const QString& FileName) {
  TReadOnlyFile file;
  if (file.Open(FileName)) return Reader.ReadFromDevice(file);
  QBuffer empty;
  empty.open(QIODevice::ReadOnly);
  return Reader.ReadFromDevice(empty);
}

}  // namespace tagwright
