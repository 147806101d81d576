// Any bytes read as a WMA header: the reader answers without reading out of bounds or standing
// still, and what it calls valid lies inside the limits it checks.
#include <QBuffer>

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "formats/WMAfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  QByteArray bytes(reinterpret_cast<const char*>(Data), qsizetype(Size));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  tagwright::TWMAfile wma;
  wma.ReadFromDevice(buffer);
  if (!wma.Valid()) {
    for (int slot = 0; slot < tagwright::kWMATextCount; ++slot)
      if (!wma.Text(tagwright::TWMAText(slot)).isEmpty()) __builtin_trap();
    return 0;
  }
  if (wma.ChannelModeID() < 1 || wma.ChannelModeID() > 2 || wma.SampleRate() < 8000 || wma.SampleRate() > 96000 ||
      wma.BitRate() < 0 || wma.BitRate() > 319 || !std::isfinite(wma.Duration()) || wma.Duration() <= 0)
    __builtin_trap();
  for (int slot = 0; slot < tagwright::kWMATextCount; ++slot)
    if (wma.Text(tagwright::TWMAText(slot)).size() > 250) __builtin_trap();
  return 0;
}
