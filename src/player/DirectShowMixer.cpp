/*
 * Keeps an FFmpeg reader for the loaded file and an output device from the FFmpeg layer's list,
 * the first of that list by default. The length is read from the reader on each call.
 */
#include "player/DirectShowMixer.h"

#include "player/PlayerLibrary.h"
#include "support/FileUtil.h"

#include <algorithm>

namespace tagwright {

TDirectShowMixer::TDirectShowMixer() {
  if (DirectShowDevices().Count() > 0) FDevice = DirectShowDevices()[0];
}

void TDirectShowMixer::SetBufferMs(int BufferMs) { FBufferMs = std::clamp(BufferMs, 100, 100000); }

void TDirectShowMixer::SetDevice(const TMixerDevice& Device) {
  const TMixerDevice* found = DirectShowDevices().FindDevice(&Device, true, false);
  if (found)
    FDevice = *found;
  else
    FDevice.reset();
}

void TDirectShowMixer::LoadMedia(const QString& MediaName) {
  CloseMedia();
  if (MediaName.isEmpty() || !TFileUtil::FileExists(MediaName)) return;
  // The reader is made before the name is kept, so a reader that raises leaves the name empty
  // after the close above.
  AudioReader = std::make_unique<TFFmpegFileReader>(MediaName);
  FMediaName = MediaName;
  if (!FDevice && SoundDeviceRequired())
    throw EError(QStringLiteral("Audio_DirectShowMixer. Output device is not selected"), {MediaName});
}

TDurationMs TDirectShowMixer::GetDurationMs() const {
  if (!AudioReader) throw EAudioReadError(QStringLiteral("No media is open."));
  return AudioReader->DurationMs();
}

void TDirectShowMixer::CloseMedia() {
  FMediaName.clear();
  AudioReader.reset();
}

}  // namespace tagwright
