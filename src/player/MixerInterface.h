#pragma once

#include "player/MixerDevices.h"
#include "player/PlayerTypes.h"

#include <QString>

namespace tagwright {

// A backend of the player: opens a media, states its length, closes it. Only the load path is
// built; playback is not part of this program.
class IMixerInterface {
public:
  virtual ~IMixerInterface() = default;
  virtual void CloseMedia() = 0;
  virtual int GetBufferMs() const = 0;
  virtual const TMixerDevices& GetDevices() const = 0;  // the output devices of this kind of backend
  virtual TDurationMs GetDurationMs() const = 0;
  virtual QString GetMediaName() const = 0;
  // Raises an error with a message for a person when the media cannot be opened.
  virtual void LoadMedia(const QString& MediaName) = 0;
  virtual void SetBufferMs(int BufferMs) = 0;
  virtual void SetDevice(const TMixerDevice& Device) = 0;  // the output device wanted
};

}  // namespace tagwright
