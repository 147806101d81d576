#pragma once

#include "player/FFmpegReader.h"
#include "player/MixerInterface.h"

#include <memory>
#include <optional>

namespace tagwright {

// The backend over FFmpeg, for local files the decoder layer does not take and for a second try
// at a file it refused. Only the reader is opened: the output is never prepared, as nothing is
// played, but a load still needs an output device to be selected.
class TDirectShowMixer final : public IMixerInterface {
public:
  TDirectShowMixer();

  void CloseMedia() override;
  int GetBufferMs() const override { return FBufferMs; }
  const TMixerDevices& GetDevices() const override { return DirectShowDevices(); }
  // Raises EAudioReadError when no file is open.
  TDurationMs GetDurationMs() const override;
  QString GetMediaName() const override { return FMediaName; }
  // A name that is no existing file opens nothing; a file FFmpeg refuses raises EAudioReadError
  // and leaves the backend closed.
  void LoadMedia(const QString& MediaName) override;
  void SetBufferMs(int BufferMs) override;  // kept within 100 to 100000 ms
  // Takes the real device of the FFmpeg layer's list that matches Device, or its real system
  // default; none when there is neither.
  void SetDevice(const TMixerDevice& Device) override;

  const std::optional<TMixerDevice>& Device() const { return FDevice; }

private:
  int FBufferMs = 1000;
  std::optional<TMixerDevice> FDevice;
  QString FMediaName;
  std::unique_ptr<TFFmpegFileReader> AudioReader;
};

}  // namespace tagwright
