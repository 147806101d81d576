#pragma once

#include "player/AudioDecoder.h"
#include "player/MixerInterface.h"

#include <memory>

namespace tagwright {

// The backend over the decoder layer (libmpg123, libsndfile) for the local files it is meant for.
class TBassMixer final : public IMixerInterface {
public:
  ~TBassMixer() override { CloseMedia(); }

  void CloseMedia() override;
  int GetBufferMs() const override { return FBufferMs; }
  const TMixerDevices& GetDevices() const override { return BassPlayDevices(); }
  TDurationMs GetDurationMs() const override { return FDurationMs; }
  QString GetMediaName() const override { return FMediaName; }
  // Opens the file and takes its length from its headers. The name is kept also when the file
  // cannot be opened, until the next close.
  void LoadMedia(const QString& MediaName) override;
  void SetBufferMs(int BufferMs) override;  // kept within 100 to 10000 ms
  void SetDevice(const TMixerDevice& Device) override { FDevice = Device; }

  const TMixerDevice& Device() const { return FDevice; }

private:
  int FBufferMs = 1000;
  TMixerDevice FDevice;  // empty: the default device
  TDurationMs FDurationMs = 0;
  QString FMediaName;
  std::unique_ptr<TAudioDecoder> FPlayHandle;
};

}  // namespace tagwright
