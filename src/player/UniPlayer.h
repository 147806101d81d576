#pragma once

#include "player/AudioFileProp.h"
#include "player/BassMixer.h"
#include "player/DirectShowMixer.h"
#include "player/MixerDevices.h"
#include "player/MixerInterface.h"
#include "player/PlayerTypes.h"
#include "player/ThreadTimers.h"

#include <QString>

#include <memory>

namespace tagwright {

// The length the current media was found to have.
struct TFileInfo {
  TDurationMs DurationMs = 0;
};

// A media player that hides its backends behind one interface. This program uses its load path
// as the playability probe: LoadMedia (which raises an error for anything that will not open),
// DurationSec, then always CloseMedia. A file goes to the decoder layer when that is meant for its
// extension, else to the FFmpeg layer, which also gets a second try at a file the decoder layer
// refused. One backend of each kind is made on first use and kept for the player's lifetime.
class TUniPlayer {
public:
  TUniPlayer();
  ~TUniPlayer();
  TUniPlayer(const TUniPlayer&) = delete;
  TUniPlayer& operator=(const TUniPlayer&) = delete;

  // Closes the current media, picks a backend for the name and opens the media in it. Raises an
  // error (EError or a backend's) when there is no output device, the file is missing or empty,
  // or no backend can open it. A name no backend is meant for loads nothing, without an error.
  void LoadMedia(const QString& AMediaName);
  void CloseMedia();
  // A media name is set and the backend holds the same one.
  bool IsLoaded() const;
  bool IsValidMixer() const { return IMixer != nullptr; }

  // The length of the last media loaded; 0 after a load that failed or loaded nothing.
  TDurationMs DurationMs() const { return FAudioFile.DurationMs; }
  double DurationSec() const { return double(DurationMs()) / 1000.0; }
  double Duration() const { return double(DurationMs()) / 86400000.0; }  // days
  TDurationMs FileDurationMs() const { return FileInfo.DurationMs; }

  TUniMixerVersion MixerVersion() const { return FMixerVersion; }
  void SetMixerVersion(TUniMixerVersion Version);
  // The decoder-layer backend, made on first call; null when that layer is switched off.
  IMixerInterface* CreateMixerBass();
  IMixerInterface* Mixer() const { return IMixer; }

  int BufferMs() const { return FBufferMs; }
  void SetBufferMs(int BufferMs) { FBufferMs = BufferMs; }
  // ";"-separated extension masks ("*.ogg;*.flac") of files that always go to the FFmpeg layer.
  const QString& DirectShowTypes() const { return FDirectShowTypes; }
  void SetDirectShowTypes(const QString& Masks) { FDirectShowTypes = Masks; }
  // When not 0, stands for the length of every media in its fades.
  TDurationMs FixedDurationMs() const { return FFixedDurationMs; }
  void SetFixedDurationMs(TDurationMs Duration) { FFixedDurationMs = Duration; }
  // The output device wanted; an empty one (the default) means the system's default device.
  const TMixerDevice& Device() const { return FMixerDevice; }
  void SetDevice(const TMixerDevice& Device);
  // A copy of the current backend's device list.
  const TMixerDevices& Devices() const { return FMixerDevices; }

  const QString& MediaName() const { return FMediaName; }
  TUniPlayerMediaType MediaType() const { return FMediaType; }
  TPlayStatus Status() const { return FStatus; }

private:
  void SelectMixer();
  void LoadMediaImpl();
  void SetupMixer();
  void SetRealMixerDevice();
  void DoTimer();

  TAudioFileProp FAudioFile;
  int FBufferMs = 1000;
  QString FDirectShowTypes;
  TDurationMs FFixedDurationMs = 0;
  TFileInfo FileInfo;
  std::unique_ptr<TBassMixer> FIMixerBass;
  std::unique_ptr<TDirectShowMixer> FIMixerDirectShow;
  QString FMediaName;
  TUniPlayerMediaType FMediaType = TUniPlayerMediaType::dsmFile;
  TMixerDevice FMixerDevice;
  TMixerDevices FMixerDevices;
  quint64 FDevicesGeneration = 0;  // of the lists FMixerDevices was copied from
  TUniMixerVersion FMixerVersion = TUniMixerVersion::uniNone;
  TPlayStatus FStatus = TPlayStatus::psStop;
  IMixerInterface* IMixer = nullptr;  // one of the backends above, or none
  // Playback's timers: on between a successful load and its close. Last, so that their threads
  // end before anything else of the player goes.
  TThreadTimers FTimers;
};

}  // namespace tagwright
