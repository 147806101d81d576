// Any bytes given to the MPEG audio analysis must leave it in a consistent state.
#include <QBuffer>

#include <cstddef>
#include <cstdint>

#include "formats/MPEGaudio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(Data), qsizetype(Size));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  tagwright::TMPEGaudio mpeg;
  mpeg.ReadFromDevice(buffer);
  // Every value the stream-info record and the duration fallback read.
  const bool valid = mpeg.Valid();
  const double duration = mpeg.Duration();
  if (valid && !(duration >= 0.1)) __builtin_trap();
  mpeg.ChannelMode();
  mpeg.SampleRate();
  mpeg.BitRate();
  mpeg.Version();
  mpeg.Layer();
  mpeg.Encoder();
  return 0;
}
