#include "formats/WAVFile.h"

#include <QFile>

#include <algorithm>
#include <limits>

#include "formats/ByteReader.h"
#include "formats/ChannelMode.h"

namespace tagwright {

namespace {

// Canonical header, little-endian:
//
//   0 "RIFF"  4 RIFF size   8 "WAVE"  12 "fmt "  16 format size  20 format code  22 channels
//   24 sample rate  28 bytes/s  32 block align  34 bits/sample  36 "data"  40 data size
constexpr qint64 kHeaderSize = 44;
constexpr quint16 kFormatPCM = 1;

std::array<char, 4> Id(const TByteView& Bytes, qsizetype Pos) {
  std::array<char, 4> id{};
  for (int i = 0; i < 4; ++i) id[i] = char(Bytes.U8(Pos + i));
  return id;
}

WAVRecord ParseHeader(const TByteView& Bytes) {
  WAVRecord r;
  r.RIFFHeader = Id(Bytes, 0);
  r.FileSize = qint32(Bytes.LE32(4));
  r.WAVEHeader = Id(Bytes, 8);
  r.FormatHeader = Id(Bytes, 12);
  r.FormatSize = qint32(Bytes.LE32(16));
  r.FormatCode = Bytes.LE16(20);
  r.ChannelNumber = Bytes.LE16(22);
  r.SampleRate = Bytes.LE32(24);
  r.BytesPerSecond = Bytes.LE32(28);
  r.BytesPerSample = Bytes.LE16(32);
  r.BitsPerSample = Bytes.LE16(34);
  r.DataHeader = Id(Bytes, 36);
  r.DataSize = qint32(Bytes.LE32(40));
  return r;
}

bool IsAcceptable(const TByteView& Bytes, const WAVRecord& Header) {
  // With an 18-byte format chunk the data chunk's identifier starts at offset 38.
  const bool dataFollows = Bytes.Matches(36, "data") || Bytes.Matches(36, "PAD ") || Bytes.Matches(38, "da");
  return Bytes.Matches(0, "RIFF") && Bytes.Matches(8, "WAVE") && Bytes.Matches(12, "fmt ") &&
         (Header.FormatSize == 16 || Header.FormatSize == 18) && Header.FormatCode == kFormatPCM &&
         dataFollows && (Header.ChannelNumber == 1 || Header.ChannelNumber == 2);
}

}  // namespace

void TWAVFile::ResetData() { *this = TWAVFile{}; }

bool TWAVFile::ReadFromFile(const QString& FileName) { return ReadFromNamedFile(*this, FileName); }

bool TWAVFile::ReadFromDevice(QIODevice& Device) {
  ResetData();
  std::array<char, kHeaderSize> bytes{};
  if (ReadAt(Device, 0, bytes.data(), kHeaderSize) != kHeaderSize) return false;
  const TByteView view(bytes);
  const WAVRecord header = ParseHeader(view);
  if (!IsAcceptable(view, header)) return true;

  WAVData = header;
  FValid = true;
  FChannelModeID = quint8(header.ChannelNumber);
  FSampleRate = header.SampleRate;
  FBitsPerSample = header.BitsPerSample;
  FFileSize = qint64(header.FileSize) + 8;
  // An 18-byte format chunk moves the data size out of the 44 bytes read, and a "PAD " chunk
  // hides it: the RIFF size stands in for it then.
  const bool dataSizeKnown = header.FormatSize == 16 && !view.Matches(36, "PAD ");
  FDataSize = dataSizeKnown ? header.DataSize : FFileSize;
  return true;
}

QString TWAVFile::ChannelMode() const { return ChannelModeText(FChannelModeID); }

qint32 TWAVFile::GetBitRate() const {
  const qint64 bitRate = qint64(FSampleRate) * FBitsPerSample * FChannelModeID;
  return qint32(std::min<qint64>(bitRate, std::numeric_limits<qint32>::max()));
}

double TWAVFile::Duration() const {
  const double bitsPerSecond = double(FSampleRate) * FBitsPerSample * FChannelModeID;
  if (!FValid || bitsPerSecond == 0) return 0;
  // The 44 header bytes are counted off in every case, also from the data chunk's own size; a
  // data chunk smaller than that lasts no time rather than a negative one.
  return double(std::max<qint64>(FDataSize - kHeaderSize, 0)) * 8 / bitsPerSecond;
}

}  // namespace tagwright
