// Any bytes given to the WAV header reader must leave it in a consistent state.
#include <QBuffer>

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "formats/WAVFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(Data), qsizetype(Size));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  tagwright::TWAVFile wav;
  wav.ReadFromDevice(buffer);
  if (!std::isfinite(wav.Duration())) __builtin_trap();
  if (!wav.Valid() && (wav.Duration() != 0 || wav.GetBitRate() != 0)) __builtin_trap();
  wav.ChannelMode();
  wav.SampleRate();
  return 0;
}
