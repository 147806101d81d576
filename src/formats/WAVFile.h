#pragma once

#include <QIODevice>
#include <QString>
#include <QtGlobal>

#include <array>

namespace tagwright {

// The canonical 44-byte header of an uncompressed PCM WAV file, fields as stored.
struct WAVRecord {
  std::array<char, 4> RIFFHeader{};
  qint32 FileSize = 0;  // RIFF chunk size: file size - 8
  std::array<char, 4> WAVEHeader{};
  std::array<char, 4> FormatHeader{};
  qint32 FormatSize = 0;
  quint16 FormatCode = 0;
  quint16 ChannelNumber = 0;
  quint32 SampleRate = 0;
  quint32 BytesPerSecond = 0;
  quint16 BytesPerSample = 0;
  quint16 BitsPerSample = 0;
  std::array<char, 4> DataHeader{};  // "data", or "PAD " before it
  qint32 DataSize = 0;
};

// Reads the header of a WAV file and derives channel mode, sample rate, bit rate and duration.
// Only the canonical layout is accepted (format chunk right after "WAVE", the data chunk right
// after it); anything else, MP3 data in a WAV container included, is left to the MPEG analysis.
// Never throws.
class TWAVFile {
public:
  // True when the first 44 bytes could be read, whether or not they are an acceptable header;
  // Valid tells whether they are.
  bool ReadFromFile(const QString& FileName);
  // The same over an open, random-access device (a QFile or a QBuffer).
  bool ReadFromDevice(QIODevice& Device);

  const WAVRecord& Header() const { return WAVData; }
  bool Valid() const { return FValid; }
  quint8 ChannelModeID() const { return FChannelModeID; }  // number of channels
  QString ChannelMode() const;                             // "Mono", "Stereo" or "Unknown"
  quint32 SampleRate() const { return FSampleRate; }        // Hz
  quint16 BitsPerSample() const { return FBitsPerSample; }
  qint64 FileSize() const { return FFileSize; }
  qint64 DataSize() const { return FDataSize; }
  double Duration() const;  // seconds; 0 when the header states no sample size
  qint32 GetBitRate() const;  // bit/s

private:
  void ResetData();

  WAVRecord WAVData;
  bool FValid = false;
  quint8 FChannelModeID = 0;
  quint32 FSampleRate = 0;
  quint16 FBitsPerSample = 0;
  qint64 FFileSize = 0;
  qint64 FDataSize = 0;
};

}  // namespace tagwright
