// Any bytes given to the frame walk must give a consistent account of them.
#include <QBuffer>

#include <cstddef>
#include <cstdint>

#include "formats/MPEGFrameWalk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(Data), qsizetype(Size));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  tagwright::TMPEGFrameWalk walk;
  if (!walk.ReadFromDevice(buffer)) __builtin_trap();  // a buffer always reads
  const qint64 size = qint64(Size);
  // The bytes it accounts for are bytes of the input, frames at least 4 bytes each.
  if (walk.JunkBytes() < 0 || walk.SkippedBytes() < 0 || walk.TrailingBytes() < 0 || walk.MissingBytes() < 0 ||
      walk.Frames() < 0 || walk.SyncLosses() < 0)
    __builtin_trap();
  if (walk.JunkBytes() + walk.SkippedBytes() + walk.TrailingBytes() + 4 * walk.Frames() > size) __builtin_trap();
  if (walk.SkippedBytes() < walk.SyncLosses()) __builtin_trap();
  if (walk.StatedPercent() < 0 || walk.StatedPercent() > 100) __builtin_trap();
  if (!walk.FoundAudio() && walk.HasProblems()) __builtin_trap();
  // A second walk over the same bytes starts afresh.
  tagwright::TMPEGFrameWalk again;
  buffer.seek(0);
  again.ReadFromDevice(buffer);
  walk.ReadFromDevice(buffer);
  if (walk.Frames() != again.Frames() || walk.JunkBytes() != again.JunkBytes() ||
      walk.SkippedBytes() != again.SkippedBytes() || walk.Truncated() != again.Truncated())
    __builtin_trap();
  return 0;
}
