#include "formats/MPEGaudio.h"

#include <QFile>

#include <algorithm>
#include <cmath>

#include "formats/ByteReader.h"
#include "formats/MPEGFrame.h"
#include "formats/TrailingTags.h"

namespace tagwright {

namespace {

// The analysis reads at most three blocks of this size; a frame must start in the first half
// of a block so that its successor's header is still inside it.
constexpr qsizetype kBlockSize = 3458;
constexpr qsizetype kLastCandidate = kBlockSize / 2;
using TBlock = std::array<char, kBlockSize>;

constexpr qint64 kID3v1Size = 128;
constexpr qint64 kID3v2HeaderSize = 10;

// Frame header, 32 bits, most significant first:
//
//   AAAAAAAA AAABBCCD EEEEFFGH IIJJKLMM
//
//   A sync, all set          E bit-rate index      I channel mode
//   B version (VersionID)    F sample-rate index   J mode extension
//   C layer (LayerID)        G padding             K copyright
//   D protection, 0 = CRC    H private             L original   M emphasis
//
// VersionID: 0 = MPEG 2.5, 1 = reserved, 2 = MPEG 2, 3 = MPEG 1.
// LayerID:   0 = reserved, 1 = Layer III, 2 = Layer II, 3 = Layer I.

using TBitRateRow = std::array<quint16, 16>;  // kbit/s by bit-rate index; 0 = free format, 15 = bad
constexpr TBitRateRow kNoBitRates{};
constexpr TBitRateRow kMpeg1Layer1{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0};
constexpr TBitRateRow kMpeg1Layer2{0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
constexpr TBitRateRow kMpeg1Layer3{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr TBitRateRow kMpeg2Layer1{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0};
constexpr TBitRateRow kMpeg2Layer23{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};

// [VersionID][LayerID]; MPEG 2.5 uses the MPEG 2 rows.
constexpr std::array<std::array<TBitRateRow, 4>, 4> kBitRates{{
    {kNoBitRates, kMpeg2Layer23, kMpeg2Layer23, kMpeg2Layer1},
    {kNoBitRates, kNoBitRates, kNoBitRates, kNoBitRates},
    {kNoBitRates, kMpeg2Layer23, kMpeg2Layer23, kMpeg2Layer1},
    {kNoBitRates, kMpeg1Layer3, kMpeg1Layer2, kMpeg1Layer1},
}};

// Hz, [VersionID][SampleRateID]; index 3 is reserved.
constexpr std::array<std::array<quint16, 4>, 4> kSampleRates{{
    {11025, 12000, 8000, 0},
    {0, 0, 0, 0},
    {22050, 24000, 16000, 0},
    {44100, 48000, 32000, 0},
}};

constexpr std::array<const char*, 4> kVersionTexts{"MPEG 2.5", "MPEG ?", "MPEG 2", "MPEG 1"};
constexpr std::array<const char*, 4> kLayerTexts{"Layer ?", "Layer III", "Layer II", "Layer I"};
constexpr std::array<const char*, 5> kModeTexts{"Stereo", "Joint Stereo", "Dual Channel", "Mono", "Unknown"};

enum : quint8 { encUnknown, encXing, encFhG, encLAME, encBlade, encGoGo, encShine, encQDesign };
constexpr std::array<const char*, 8> kEncoderNames{"Unknown", "Xing", "FhG", "LAME", "Blade", "GoGo", "Shine", "QDesign"};

constexpr quint8 kMPEG1 = 3;
constexpr quint8 kLayerIII = 1;
constexpr quint8 kLayerII = 2;
constexpr quint8 kLayerI = 3;
constexpr quint8 kModeStereo = 0;
constexpr quint8 kModeDualChannel = 2;
constexpr quint8 kModeMono = 3;

quint16 TableBitRate(const FrameData& Frame) {
  return kBitRates[Frame.VersionID & 3][Frame.LayerID & 3][Frame.BitRateID & 15];
}

quint16 TableSampleRate(const FrameData& Frame) {
  return kSampleRates[Frame.VersionID & 3][Frame.SampleRateID & 3];
}

// Bytes per frame for 1 kbit/s at 1 Hz, in thousandths; eight times it is the samples per frame.
int Coefficient(const FrameData& Frame) {
  if (Frame.LayerID == kLayerI) return 48;
  if (Frame.LayerID == kLayerII) return 144;
  if (Frame.LayerID == kLayerIII) return Frame.VersionID == kMPEG1 ? 144 : 72;
  return 0;
}

int Padding(const FrameData& Frame) {
  if (!Frame.PaddingBit) return 0;
  return Frame.LayerID == kLayerI ? 4 : 1;
}

// "Info" (LAME's header of a constant-bitrate file) is deliberately not taken: such a file counts
// as one without a VBR header.
VBRData ReadVBRHeader(const TByteView& Block, qsizetype FramePos, qsizetype XingPos) {
  VBRData vbr;
  // VBRI stands at its own place, which is the Xing place only in MPEG 1 stereo; a VBRI header at
  // the Xing place of another mode is taken as well.
  const qsizetype vbriPos = Block.Matches(FramePos + kVBRIOffset, "VBRI") ? FramePos + kVBRIOffset : XingPos;
  if (Block.Matches(XingPos, "Xing")) {
    vbr.Found = true;
    vbr.ID = {'X', 'i', 'n', 'g'};
    // Flags word, then each field its flag says is there, in this order:
    //   bit 0 frames (4 bytes), bit 1 bytes (4), bit 2 table of contents (100), bit 3 quality (4).
    // LAME writes them all and its own tag right after; an encoder that leaves some out moves the
    // rest up.
    const quint32 flags = Block.BE32(XingPos + 4);
    qsizetype field = XingPos + 8;
    if (flags & 1) {
      vbr.Frames = qint32(Block.BE32(field));
      field += 4;
    }
    if (flags & 2) {
      vbr.Bytes = qint32(Block.BE32(field));
      field += 4;
    }
    if (flags & 4) field += 100;
    if (flags & 8) {
      vbr.Scale = Block.U8(field + 3);
      field += 4;
    }
    vbr.VendorID = Block.Bytes(field, 8);
  } else if (Block.Matches(vbriPos, "VBRI")) {
    vbr.Found = true;
    vbr.ID = {'V', 'B', 'R', 'I'};
    vbr.Scale = Block.U8(vbriPos + 9);
    vbr.Bytes = qint32(Block.BE32(vbriPos + 10));
    vbr.Frames = qint32(Block.BE32(vbriPos + 14));
  }
  return vbr;
}

// The first place in the block's first half where a frame header is followed, one frame length
// later, by another one. A lone header-like pattern in tag or junk bytes is so passed over.
FrameData FindFrame(const TBlock& Bytes, VBRData& VBR) {
  const TByteView block(Bytes);
  for (qsizetype pos = 0; pos <= kLastCandidate; ++pos) {
    if (!IsMPEGFrameHeader(block, pos)) continue;
    FrameData frame = DecodeMPEGFrameHeader(block, pos);
    const int length = MPEGFrameLength(frame);
    if (!IsMPEGFrameHeader(block, pos + length)) continue;
    frame.Found = true;
    frame.Position = qint32(pos);
    frame.Size = quint16(length);
    frame.Xing = std::all_of(Bytes.begin() + pos + 4, Bytes.begin() + pos + 10, [](char c) { return c == 0; });
    VBR = ReadVBRHeader(block, pos, pos + MPEGXingOffset(frame));
    return frame;
  }
  return {};
}

// Looks backwards from the end of the tail block, at most ScanLength bytes far, for the text
// "LAME" (with the four characters after it, its version) or "GOGO" that these encoders leave
// in the last frames.
QByteArray ScanTailVendor(const TBlock& Bytes, qsizetype ScanLength) {
  const TByteView block(Bytes);
  const qsizetype start = kBlockSize - 8;
  ScanLength = std::min(ScanLength, start);
  for (qsizetype i = 0; i <= ScanLength; ++i) {
    const qsizetype pos = start - i;
    if (block.Matches(pos, "LAME")) return block.Bytes(pos, 8);
    if (block.Matches(pos, "GOGO")) return block.Bytes(pos, 4);
  }
  return {};
}

bool HasPrefix(const QByteArray& Text, const char* Prefix) { return Text.startsWith(Prefix); }

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

}  // namespace

int MPEGFrameLength(const FrameData& Frame) {
  const qint64 sampleRate = TableSampleRate(Frame);
  if (sampleRate == 0) return 0;
  // Layer I counts in slots of four bytes: the length is rounded down to whole slots before the
  // padding slot is added. Rounding the byte count instead is off by up to three bytes at 44.1
  // and 22.05 kHz, and no second header is ever found where it should stand.
  if (Frame.LayerID == kLayerI)
    return int(qint64(Coefficient(Frame) / 4) * TableBitRate(Frame) * 1000 / sampleRate) * 4 + Padding(Frame);
  return int(qint64(Coefficient(Frame)) * TableBitRate(Frame) * 1000 / sampleRate) + Padding(Frame);
}

bool IsMPEGFrameHeader(const TByteView& Block, qsizetype Pos) {
  if (!Block.Has(Pos, 4)) return false;
  const quint8 b0 = Block.U8(Pos), b1 = Block.U8(Pos + 1), b2 = Block.U8(Pos + 2), b3 = Block.U8(Pos + 3);
  const int bitRateIndex = b2 >> 4;
  return b0 == 0xFF && (b1 & 0xE0) == 0xE0 && ((b1 >> 3) & 3) != 1 && ((b1 >> 1) & 3) != 0 &&
         bitRateIndex != 15 && bitRateIndex != 0 && ((b2 >> 2) & 3) != 3 && (b3 & 3) != 2;
}

FrameData DecodeMPEGFrameHeader(const TByteView& Block, qsizetype Pos) {
  FrameData frame;
  for (int i = 0; i < 4; ++i) frame.Data[i] = Block.U8(Pos + i);
  const quint8 b1 = frame.Data[1], b2 = frame.Data[2], b3 = frame.Data[3];
  frame.VersionID = (b1 >> 3) & 3;
  frame.LayerID = (b1 >> 1) & 3;
  frame.ProtectionBit = (b1 & 1) == 0;
  frame.BitRateID = b2 >> 4;
  frame.SampleRateID = (b2 >> 2) & 3;
  frame.PaddingBit = (b2 >> 1) & 1;
  frame.PrivateBit = b2 & 1;
  frame.ModeID = b3 >> 6;
  frame.ModeExtensionID = (b3 >> 4) & 3;
  frame.CopyrightBit = (b3 >> 3) & 1;
  frame.OriginalBit = (b3 >> 2) & 1;
  frame.EmphasisID = b3 & 3;
  return frame;
}

// Where an encoder puts a Xing or VBRI header: after the 4-byte header and the side information.
qsizetype MPEGXingOffset(const FrameData& Frame) {
  const bool mono = Frame.ModeID == kModeMono;
  if (Frame.VersionID == kMPEG1) return mono ? 21 : 36;
  return mono ? 13 : 21;
}

bool TID3v1::ReadFromDevice(QIODevice& Device, qint64 DeviceSize) {
  ResetData();
  if (DeviceSize < kID3v1Size) return false;
  std::array<char, kID3v1Size> tag{};
  if (ReadAt(Device, DeviceSize - kID3v1Size, tag.data(), kID3v1Size) != kID3v1Size) return false;
  const TByteView bytes(tag);
  if (bytes.Matches(0, "TAG")) {
    FExists = true;
    // ID3v1.1 keeps a track number in the comment's last byte, behind a zero byte.
    FVersionID = bytes.U8(125) == 0 && bytes.U8(126) != 0 ? 2 : 1;
  }
  return true;
}

bool TID3v2::ReadFromDevice(QIODevice& Device, qint64 DeviceSize, qint64 Offset) {
  ResetData();
  std::array<char, kID3v2HeaderSize> header{};
  if (ReadAt(Device, Offset, header.data(), kID3v2HeaderSize) != kID3v2HeaderSize) return false;
  const TByteView bytes(header);
  if (!bytes.Matches(0, "ID3")) return true;
  FExists = true;
  FVersionID = bytes.U8(3);
  const qint64 size = StatedSize(header);
  FSize = size > DeviceSize - Offset ? 0 : size;
  return true;
}

qint64 TID3v2::StatedSize(const std::array<char, kID3v2HeaderSize>& Header) {
  const TByteView bytes(Header);
  // Seven bits a byte; a byte with its top bit set, which some taggers write, is taken whole.
  qint64 size = (qint64(bytes.U8(6)) << 21) + (qint64(bytes.U8(7)) << 14) + (qint64(bytes.U8(8)) << 7) +
                bytes.U8(9) + kID3v2HeaderSize;
  constexpr quint8 kFooterPresent = 0x10;
  if (bytes.U8(5) & kFooterPresent) size += kID3v2HeaderSize;
  return size;
}

void TMPEGaudio::ResetData() {
  FFileLength = 0;
  FVendorID.clear();
  FVBR = VBRData{};
  FFrame = FrameData{};
  FID3v1.ResetData();
  FID3v2.ResetData();
}

bool TMPEGaudio::ReadFromFile(const QString& FileName) { return ReadFromNamedFile(*this, FileName); }

bool TMPEGaudio::ReadFromDevice(QIODevice& Device) {
  ResetData();
  const bool result = Analyse(Device);
  if (!FFrame.Found) ResetData();
  return result;
}

bool TMPEGaudio::Analyse(QIODevice& Device) {
  const qint64 size = Device.size();
  if (!FID3v2.ReadFromDevice(Device, size) || !FID3v1.ReadFromDevice(Device, size)) return false;
  FFileLength = size;

  // Bytes past the end of the stream read as zeros, which no frame header matches.
  TBlock block{};
  const qint64 got = ReadAt(Device, FID3v2.Size(), block.data(), kBlockSize);
  if (got < 0) return false;
  FFrame = FindFrame(block, FVBR);

  // Junk or a broken tag before the audio: try once more in the middle of the stream.
  if (!FFrame.Found && got == kBlockSize) {
    block.fill(0);
    if (ReadAt(Device, (FFileLength - FID3v2.Size()) / 2, block.data(), kBlockSize) < 0) return false;
    FFrame = FindFrame(block, FVBR);
  }

  if (FFrame.Found && !FVBR.Found) return ReadTailVendor(Device);
  return true;
}

bool TMPEGaudio::ReadTailVendor(QIODevice& Device) {
  // The encoder's text stands in the last frames: the block ends where the audio does, before the
  // APEv2, Lyrics3 v2 and appended ID3v2 tags that taggers put between it and the ID3v1 tag.
  const qint64 tags = FFileLength - (FID3v1.Exists() ? kID3v1Size : 0);
  const qint64 end = tags - TrailingTagSize(Device, FID3v2.Size(), tags);
  // A stream shorter than the block keeps its bytes at the block's end, where the scan starts,
  // and zeros before them.
  const qint64 start = end - kBlockSize;
  const qint64 lead = start < 0 ? -start : 0;
  TBlock block{};
  if (ReadAt(Device, start + lead, block.data() + lead, kBlockSize - lead) < 0) return false;
  FVendorID = ScanTailVendor(block, 5 * qsizetype(FFrame.Size));
  return true;
}

qint64 TMPEGaudio::AudioBytes() const {
  return FFileLength - FID3v2.Size() - (FID3v1.Exists() ? kID3v1Size : 0);
}

QString TMPEGaudio::Version() const { return QString::fromLatin1(kVersionTexts[FFrame.VersionID & 3]); }

QString TMPEGaudio::Layer() const { return QString::fromLatin1(kLayerTexts[FFrame.LayerID & 3]); }

QString TMPEGaudio::ChannelMode() const {
  return QString::fromLatin1(kModeTexts[std::min<quint8>(FFrame.ModeID, kModeTexts.size() - 1)]);
}

quint16 TMPEGaudio::SampleRate() const { return TableSampleRate(FFrame); }

quint16 TMPEGaudio::BitRate() const {
  const int coefficient = Coefficient(FFrame);
  if (!FVBR.Found || FVBR.Frames < 1 || coefficient == 0) return TableBitRate(FFrame);
  // A header without its byte count leaves the audio's own size to average over.
  const double bytes = FVBR.Bytes != 0 ? double(FVBR.Bytes) : double(AudioBytes() - FFrame.Position);
  const double average = (bytes / FVBR.Frames - Padding(FFrame)) * SampleRate() / coefficient / 1000;
  // Absurd header values saturate rather than wrap, so that they stay outside the valid range.
  return quint16(std::clamp(std::nearbyint(average), 0.0, 65535.0));
}

double TMPEGaudio::Duration() const {
  if (!FFrame.Found) return 0;
  const quint16 sampleRate = SampleRate();
  if (FVBR.Found && FVBR.Frames > 0 && sampleRate != 0)
    return double(Coefficient(FFrame)) * FVBR.Frames * 8 / sampleRate;
  const quint16 bitRate = TableBitRate(FFrame);
  if (bitRate == 0) return 0;
  return double(AudioBytes() - FFrame.Position) / bitRate / 1000 * 8;
}

bool TMPEGaudio::Valid() const {
  const quint16 bitRate = BitRate();
  return FFrame.Found && bitRate >= 8 && bitRate <= 448 && Duration() >= 0.1;
}

quint8 TMPEGaudio::EncoderID() const {
  if (!FFrame.Found) return encUnknown;

  if (FVBR.Found) {
    const QByteArray& vendor = FVBR.VendorID;
    const bool lame = HasPrefix(vendor, "LAME");
    const bool gogo = HasPrefix(vendor, "GOGO") || HasPrefix(vendor, "MPGE");
    if (FVBR.ID == std::array<char, 4>{'V', 'B', 'R', 'I'}) return encFhG;
    if (lame) return encLAME;
    if (gogo) return encGoGo;
    return encXing;
  }

  // No VBR header: the header bits that encoders are known to set differently, later rules
  // winning, then the text found at the end of the stream.
  const FrameData& f = FFrame;
  quint8 id = encFhG;
  if (f.OriginalBit && f.ProtectionBit) id = encLAME;
  if (TableBitRate(f) <= 160 && f.ModeID == kModeStereo) id = encBlade;
  if (f.CopyrightBit && f.OriginalBit && !f.ProtectionBit) id = encXing;
  if (f.Xing && f.OriginalBit) id = encXing;
  if (f.LayerID == kLayerII) id = encQDesign;
  if (f.ModeID == kModeDualChannel && f.ProtectionBit) id = encShine;
  if (HasPrefix(FVendorID, "LAME")) id = encLAME;
  if (HasPrefix(FVendorID, "GOGO")) id = encGoGo;
  return id;
}

QString TMPEGaudio::Encoder() const {
  const quint8 id = EncoderID();
  QString name = QString::fromLatin1(kEncoderNames[id]);
  if (id != encLAME) return name;
  // "LAME3.99" becomes "LAME 3.99"; anything not of that form stays the bare name.
  const QByteArray& version = FVendorID.isEmpty() ? FVBR.VendorID : FVendorID;
  if (version.size() >= 8 && IsDigit(version[4]) && version[5] == '.' && IsDigit(version[6]) && IsDigit(version[7]))
    return name + QLatin1Char(' ') + QString::fromLatin1(version.mid(4, 4));
  return name;
}

}  // namespace tagwright
