#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QtGlobal>

#include <array>

namespace tagwright {

// Finds the ID3v1 tag that may end an MPEG audio file. The analysis needs only its presence (the
// last 128 bytes are then no audio), so the tag's texts are left to the real tag reader.
class TID3v1 {
public:
  // False when the last 128 bytes cannot be read (a file shorter than that, an I/O error).
  bool ReadFromDevice(QIODevice& Device, qint64 DeviceSize);
  void ResetData() { *this = TID3v1{}; }

  bool Exists() const { return FExists; }
  quint8 VersionID() const { return FVersionID; }  // 1 = ID3v1.0, 2 = ID3v1.1 (with a track number)

private:
  bool FExists = false;
  quint8 FVersionID = 1;
};

// Finds the ID3v2 tag that may start an MPEG audio file and tells where the audio begins.
class TID3v2 {
public:
  // False when the 10-byte header cannot be read (a file shorter than that, an I/O error). Offset
  // is where the tag is looked for: a second tag may follow the first.
  bool ReadFromDevice(QIODevice& Device, qint64 DeviceSize, qint64 Offset = 0);
  void ResetData() { *this = TID3v2{}; }

  bool Exists() const { return FExists; }
  quint8 VersionID() const { return FVersionID; }  // the major version from the tag header
  // The bytes of the tag that a 10-byte header states, with the header and the footer it
  // announces. A footer repeats the header behind "3DI", so it gives the same.
  static qint64 StatedSize(const std::array<char, 10>& Header);
  // Bytes of the tag with its header and footer; 0 without a tag or when the stated size does not
  // fit the file, so that the audio is then searched from the start.
  qint64 Size() const { return FSize; }

private:
  bool FExists = false;
  quint8 FVersionID = 0;
  qint64 FSize = 0;
};

// The Xing or VBRI header that a variable-bitrate encoder puts in the first frame.
struct VBRData {
  bool Found = false;
  std::array<char, 4> ID{};  // "Xing" or "VBRI"
  qint32 Frames = 0;         // frames the header states
  qint32 Bytes = 0;          // audio bytes the header states
  quint8 Scale = 0;          // quality byte
  QByteArray VendorID;       // the 8 bytes where LAME writes its version (Xing only), may hold zeros
};

// The first audio frame, its header fields stored as the bits stand. The defaults are the reset
// state: reserved version and sample rate, no channel mode, and so "MPEG ?", "Unknown", 0 Hz.
struct FrameData {
  bool Found = false;
  qint32 Position = 0;  // offset inside the block in which the frame was found
  quint16 Size = 0;     // frame length in bytes
  bool Xing = false;    // the six bytes after the header are all zero
  std::array<quint8, 4> Data{};
  quint8 VersionID = 1;
  quint8 LayerID = 0;
  bool ProtectionBit = false;  // true when a CRC follows the header
  quint16 BitRateID = 0;
  quint16 SampleRateID = 3;
  bool PaddingBit = false;
  bool PrivateBit = false;
  quint8 ModeID = 4;
  quint8 ModeExtensionID = 4;
  bool CopyrightBit = false;
  bool OriginalBit = false;
  quint8 EmphasisID = 2;
};

// Examines an MPEG audio stream (MPEG 1, 2 and 2.5, Layers I to III) without decoding it: three
// small blocks, at the audio start, the middle and the end, give the first frame, its Xing or
// VBRI header, the encoder and from them bit rate, sample rate, channel mode and duration.
// Never throws; every size and offset taken from the file is checked.
class TMPEGaudio {
public:
  // True when the stream could be read as far as the analysis goes, whether or not a frame was
  // found; ask Valid before trusting any value.
  bool ReadFromFile(const QString& FileName);
  // The same over an open, random-access device (a QFile or a QBuffer).
  bool ReadFromDevice(QIODevice& Device);

  qint64 FileLength() const { return FFileLength; }
  const VBRData& VBR() const { return FVBR; }
  const FrameData& Frame() const { return FFrame; }
  const TID3v1& ID3v1() const { return FID3v1; }
  const TID3v2& ID3v2() const { return FID3v2; }

  QString Version() const;
  QString Layer() const;
  QString ChannelMode() const;
  quint16 BitRate() const;     // kbit/s, the average over the stream when a VBR header states it
  quint16 SampleRate() const;  // Hz
  double Duration() const;     // seconds
  quint8 EncoderID() const;
  QString Encoder() const;     // "LAME 3.99", "FhG", ...
  bool Valid() const;

private:
  void ResetData();
  bool Analyse(QIODevice& Device);
  bool ReadTailVendor(QIODevice& Device);
  qint64 AudioBytes() const;

  qint64 FFileLength = 0;
  QByteArray FVendorID;  // "LAME" or "GOGO" text found near the end of the stream
  VBRData FVBR;
  FrameData FFrame;
  TID3v1 FID3v1;
  TID3v2 FID3v2;
};

}  // namespace tagwright
