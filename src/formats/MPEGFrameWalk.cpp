#include "formats/MPEGFrameWalk.h"

#include <QByteArray>

#include <algorithm>
#include <optional>

#include "formats/ByteReader.h"
#include "formats/MPEGFrame.h"
#include "formats/MPEGaudio.h"
#include "formats/TrailingTags.h"

namespace tagwright {

namespace {

// Large reads keep a walk over a whole library as fast as the disk: a frame is a few hundred bytes.
constexpr qint64 kBlockSize = 256 * 1024;
// The longest frame (MPEG 2 Layer II at 160 kbit/s and 8000 Hz, padded: 2881 bytes) with the next
// header, which confirms that a header found by searching is one.
constexpr qsizetype kConfirmLength = 4096;

constexpr qint64 kID3v1Size = 128;

// The part of a stream [0, End) that the walk is at, read a large block at a time. Views start at
// the position asked for and reach as far as the block holds.
class TBlockWindow {
public:
  TBlockWindow(QIODevice& Device, qint64 End) : FDevice(Device), FEnd(End) {}

  // The bytes from Pos on, at least Length of them where the stream has them.
  TByteView At(qint64 Pos, qsizetype Length) {
    if (FFailed || Pos < 0 || Pos >= FEnd) return TByteView(nullptr, 0);
    const qint64 loadedEnd = FStart + FBuffer.size();
    const bool inside = Pos >= FStart && Pos < loadedEnd && (Pos + Length <= loadedEnd || loadedEnd == FEnd);
    if (!inside) Load(Pos, Length);
    if (FFailed) return TByteView(nullptr, 0);
    return TByteView(FBuffer.constData() + (Pos - FStart), FStart + FBuffer.size() - Pos);
  }

  bool Failed() const { return FFailed; }

private:
  void Load(qint64 Pos, qsizetype Length) {
    const qint64 want = std::min(std::max<qint64>(kBlockSize, Length), FEnd - Pos);
    FBuffer.resize(qsizetype(want));
    const qint64 got = ReadAt(FDevice, Pos, FBuffer.data(), want);
    FFailed = got <= 0;
    FBuffer.resize(FFailed ? 0 : qsizetype(got));
    FStart = Pos;
  }

  QIODevice& FDevice;
  const qint64 FEnd;
  qint64 FStart = 0;
  QByteArray FBuffer;
  bool FFailed = false;
};

// Frames of one stream share version, layer and sample rate; a header that changes them in the
// middle is a chance pattern in damaged data.
bool SameStream(const FrameData& A, const FrameData& B) {
  return A.VersionID == B.VersionID && A.LayerID == B.LayerID && A.SampleRateID == B.SampleRateID;
}

// The frame whose header stands at Pos of View, or nothing.
std::optional<FrameData> FrameAt(const TByteView& View, qsizetype Pos, const FrameData* Like) {
  if (!IsMPEGFrameHeader(View, Pos)) return std::nullopt;
  const FrameData frame = DecodeMPEGFrameHeader(View, Pos);
  if (Like && !SameStream(frame, *Like)) return std::nullopt;
  return frame;
}

// The first position in [From, End) where a frame header (of the stream of Like, when given) is
// followed one frame later by another header of the same stream, or by the end: a lone pattern
// that only looks like a header is passed over. -1 when there is none.
qint64 FindFrame(TBlockWindow& Window, qint64 From, qint64 End, const FrameData* Like) {
  for (qint64 pos = From; pos < End && !Window.Failed(); ++pos) {
    const TByteView view = Window.At(pos, kConfirmLength);
    const auto frame = FrameAt(view, 0, Like);
    if (!frame) continue;
    const int length = MPEGFrameLength(*frame);
    if (pos + length == End || FrameAt(view, length, &*frame)) return pos;
  }
  return -1;
}

// The audio frames that a Xing, Info or VBRI header in the first frame states; 0 without one.
qint64 StatedFrameCount(const TByteView& Frame, const FrameData& Header) {
  const qsizetype xing = MPEGXingOffset(Header);
  if (Frame.Matches(xing, "Xing") || Frame.Matches(xing, "Info")) {
    constexpr quint32 kFramesPresent = 1;  // the flags word's lowest bit
    return Frame.BE32(xing + 4) & kFramesPresent ? Frame.BE32(xing + 8) : 0;
  }
  if (Frame.Matches(kVBRIOffset, "VBRI")) return Frame.BE32(kVBRIOffset + 14);
  return 0;
}

bool IsHeaderFrame(const TByteView& Frame, const FrameData& Header) {
  const qsizetype xing = MPEGXingOffset(Header);
  return Frame.Matches(xing, "Xing") || Frame.Matches(xing, "Info") || Frame.Matches(kVBRIOffset, "VBRI");
}

// Bytes of [Pos, End), where no frame is left, that are not tags: tags are passed over by their
// size, and from the first byte that begins none all the rest counts. A tag whose end cannot be
// told ends the count, as it may well reach to the end.
qint64 UntaggedBytes(QIODevice& Device, qint64 Pos, qint64 End) {
  while (Pos < End) {
    const std::optional<qint64> tag = TagSizeAt(Device, Pos, End);
    if (!tag) return End - Pos;
    if (*tag == 0) return 0;
    Pos += *tag;
  }
  return 0;
}

}  // namespace

bool TMPEGFrameWalk::ReadFromFile(const QString& FileName) { return ReadFromNamedFile(*this, FileName); }

bool TMPEGFrameWalk::ReadFromDevice(QIODevice& Device) {
  ResetData();
  return Walk(Device);
}

bool TMPEGFrameWalk::Walk(QIODevice& Device) {
  const qint64 size = Device.size();
  TID3v1 id3v1;
  // Tags that some programs stacked one after the other are tags still, not junk.
  qint64 start = 0;
  for (TID3v2 id3v2; id3v2.ReadFromDevice(Device, size, start) && id3v2.Size() > 0;) start += id3v2.Size();
  qint64 end = size - (id3v1.ReadFromDevice(Device, size) && id3v1.Exists() ? kID3v1Size : 0);
  if (end <= start) return Device.isReadable();
  end -= TrailingTagSize(Device, start, end);

  TBlockWindow window(Device, end);
  const qint64 first = FindFrame(window, start, end, nullptr);
  if (first < 0) return !window.Failed();
  FFoundAudio = true;
  FJunkBytes = first - start;

  const TByteView firstView = window.At(first, kConfirmLength);
  const FrameData stream = DecodeMPEGFrameHeader(firstView, 0);
  FStatedFrames = StatedFrameCount(firstView, stream);
  qint64 pos = first;
  if (IsHeaderFrame(firstView, stream)) pos += MPEGFrameLength(stream);

  while (pos < end) {
    const TByteView view = window.At(pos, 4);
    if (window.Failed()) return false;
    if (const auto frame = FrameAt(view, 0, &stream)) {
      const qint64 next = pos + MPEGFrameLength(*frame);
      if (next > end) {
        FMissingBytes = next - end;
        break;
      }
      ++FFrames;
      FAudioBytes += next - pos;
      pos = next;
      continue;
    }
    // Fewer than four bytes left that begin as the stream's headers do: a header cut short.
    if (end - pos < 4 && view.U8(0) == 0xFF && (end - pos < 2 || view.U8(1) == stream.Data[1])) {
      FMissingBytes = MPEGFrameLength(stream) - (end - pos);
      break;
    }
    const qint64 found = FindFrame(window, pos + 1, end, &stream);
    if (found < 0) {
      FTrailingBytes = UntaggedBytes(Device, pos, end);
      break;
    }
    ++FSyncLosses;
    FSkippedBytes += found - pos;
    pos = found;
  }
  return !window.Failed();
}

bool TMPEGFrameWalk::Truncated() const {
  if (FMissingBytes > 0) return true;
  if (FStatedFrames <= 0) return false;
  // Bytes passed over in the middle held frames that damage overwrote, about as many as they
  // would fill; the audio goes on behind them. Bytes after the last frame are no such excuse:
  // the audio ends there (a download cut off into zeros, say).
  const qint64 average = FFrames > 0 ? std::max<qint64>(FAudioBytes / FFrames, 1) : 0;
  const qint64 damaged = average > 0 ? (FSkippedBytes + average - 1) / average : 0;
  return FFrames + damaged + 1 < FStatedFrames;
}

int TMPEGFrameWalk::StatedPercent() const {
  if (FStatedFrames <= 0) return 100;
  return int(std::clamp<qint64>(FFrames * 100 / FStatedFrames, 0, 100));
}

}  // namespace tagwright
