/*
 * Loads a file into the decoder layer and keeps its stated length in whole milliseconds. While the
 * layer is switched off, loads and buffer changes do nothing.
 */
#include "player/BassMixer.h"

#include "player/BassLibrary.h"
#include "support/ExceptionUtil.h"
#include "support/Language.h"

#include <algorithm>
#include <cmath>

namespace tagwright {

void TBassMixer::SetBufferMs(int BufferMs) {
  if (BassLoaded()) FBufferMs = std::clamp(BufferMs, 100, 10000);
}

void TBassMixer::LoadMedia(const QString& MediaName) {
  if (!BassLoaded()) return;
  // Closing first means a failed load leaves no earlier stream or length behind.
  CloseMedia();
  FMediaName = MediaName;
  if (MediaName.isEmpty()) return;
  FPlayHandle = BassStreamCreateFile(MediaName);
  if (!FPlayHandle)
    throw EError(GetVar(QStringLiteral("Error.FileIsNotSupported")), {MediaName});
  // Milliseconds rounded to the nearest, halves to even.
  FDurationMs = ToDurationMs(std::nearbyint(FPlayHandle->LengthSec() * 1000.0));
}

void TBassMixer::CloseMedia() {
  FMediaName.clear();
  FDurationMs = 0;
  FPlayHandle.reset();
}

}  // namespace tagwright

