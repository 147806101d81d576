/*
 * Chooses a backend for a media name and opens the media in it to learn its length. LoadMedia
 * closes the previous media, and SelectMixer classifies the name by its prefix and picks a mixer
 * version. SetMixerVersion then points IMixer at a backend object that is made once and kept.
 * LoadMediaImpl sets the buffer and device, loads the media, reads its length and enables the
 * timers; CloseMedia undoes a load. A file that the uniBass backend fails to load gets one more
 * try with uniDirectShow.
 */
#include "player/UniPlayer.h"

#include "player/BassLibrary.h"
#include "player/MediaDuration.h"
#include "player/PlayerLibrary.h"
#include "support/ExceptionUtil.h"
#include "support/FileUtil.h"
#include "support/Language.h"

#include <chrono>
#include <cmath>
#include <exception>

namespace tagwright {

namespace {

using namespace std::chrono_literals;

bool StartsWithNoCase(const QString& Text, QLatin1StringView Prefix) {
  return Text.startsWith(Prefix, Qt::CaseInsensitive);
}

}  // namespace

// Both timers call the same DoTimer. The position timer was made with NoDebug, so errors raised by
// its ticks are dropped instead of logged.
TUniPlayer::TUniPlayer() {
  FTimers.NewTimer(QStringLiteral("TUniPlayer.FMixTimer"), 20ms, [this] { DoTimer(); }, false);
  FTimers.NewTimer(QStringLiteral("TUniPlayer.FPositionTimer"), 20ms, [this] { DoTimer(); }, true);
}

// CloseMedia returns at once unless IsLoaded, so a player that never loaded anything does not
// touch a backend here.
TUniPlayer::~TUniPlayer() { CloseMedia(); }

// Mixing and position tracking run here during playback, which needs a playing status; on the
// load path the status stays psStop and the ticks find nothing to do.
void TUniPlayer::DoTimer() {}

// Both names must match, so this is false after CloseMedia clears FMediaName, and also while the
// backend holds some other media.
bool TUniPlayer::IsLoaded() const {
  return !FMediaName.isEmpty() && IMixer && IMixer->GetMediaName() == FMediaName;
}

void TUniPlayer::SetMixerVersion(TUniMixerVersion Version) {
  // uniNone only drops the pointer; the backend objects are kept, so a later version reuses them.
  if (Version == TUniMixerVersion::uniNone) {
    IMixer = nullptr;
    FMixerVersion = Version;
    return;
  }
  // The device lists may have been filled anew since the copy was taken (a sound server started).
  if (Version == FMixerVersion && FDevicesGeneration == OutputDevicesGeneration()) return;
  // IMixer is cleared first, so a version with no case below ends with no backend set.
  IMixer = nullptr;
  switch (Version) {
    case TUniMixerVersion::uniDirectShow:
      if (!FIMixerDirectShow) FIMixerDirectShow = std::make_unique<TDirectShowMixer>();
      IMixer = FIMixerDirectShow.get();
      break;
    case TUniMixerVersion::uniBass:
      IMixer = CreateMixerBass();
      break;
    default:  // relays, system mixers and network streams have no backend in this program
      break;
  }
  // On success the device list is copied and stamped with the current generation, which lets the
  // early return above skip this work until the lists change. On failure the version falls back to
  // uniNone, so LoadMedia returns without loading.
  if (IMixer) {
    FMixerVersion = Version;
    FMixerDevices.AssignCopy(IMixer->GetDevices());
    FDevicesGeneration = OutputDevicesGeneration();
  } else {
    FMixerVersion = TUniMixerVersion::uniNone;
  }
}

// Returns null while BassLoaded is false, and SetMixerVersion then records uniNone.
IMixerInterface* TUniPlayer::CreateMixerBass() {
  if (!BassLoaded()) return nullptr;
  if (!FIMixerBass) FIMixerBass = std::make_unique<TBassMixer>();
  return FIMixerBass.get();
}

// The device is applied at once when a backend is set; otherwise SetupMixer applies it at the next
// load.
void TUniPlayer::SetDevice(const TMixerDevice& Device) {
  FMixerDevice = Device;
  SetRealMixerDevice();
}

void TUniPlayer::SelectMixer() {
  using enum TUniPlayerMediaType;
  // An empty name clears the backend, so LoadMedia returns with nothing loaded.
  if (FMediaName.isEmpty()) {
    FMediaType = dsmFile;
    SetMixerVersion(TUniMixerVersion::uniNone);
    return;
  }
  if (StartsWithNoCase(FMediaName, QLatin1StringView("mixer://")))
    FMediaType = dsmMixer;
  else if (StartsWithNoCase(FMediaName, QLatin1StringView("relay://")))
    FMediaType = dsmRelay;
  else if (StartsWithNoCase(FMediaName, QLatin1StringView("http")))
    FMediaType = dsmURL;
  else
    FMediaType = dsmFile;

  switch (FMediaType) {
    case dsmFile:
      // A file goes to uniDirectShow when its extension matches FDirectShowTypes or when
      // BassSupportedFile rejects it; otherwise it goes to uniBass.
      SetMixerVersion(FileExtMatches(FMediaName, FDirectShowTypes) || !BassSupportedFile(FMediaName)
                          ? TUniMixerVersion::uniDirectShow
                          : TUniMixerVersion::uniBass);
      break;
    case dsmMixer:
      // SetMixerVersion has no case for uniVolumeMixer, uniBassRelay or uniStream, so such names
      // leave IMixer null and load nothing. The one exception is a relay name while Bass is not
      // loaded, which gets uniDirectShow.
      SetMixerVersion(TUniMixerVersion::uniVolumeMixer);
      break;
    case dsmRelay:
      SetMixerVersion(BassLoaded() ? TUniMixerVersion::uniBassRelay : TUniMixerVersion::uniDirectShow);
      break;
    case dsmURL:
      SetMixerVersion(TUniMixerVersion::uniStream);
      break;
  }
}

void TUniPlayer::LoadMedia(const QString& AMediaName) {
  // CloseMedia runs before the name changes, because IsLoaded compares the old name with the
  // backend's name.
  CloseMedia();
  FMediaName = AMediaName;
  // A load that fails or finds nothing to load must not go on showing the previous length.
  FileInfo.DurationMs = 0;
  FAudioFile.Clear();
  SelectMixer();
  if (!IMixer) return;
  // This check comes after SelectMixer because the device list is copied from the backend that
  // SelectMixer chose.
  if (!FMixerDevices.HasReal() && SoundDeviceRequired())
    throw EError(GetVar(QStringLiteral("Error.NoSoundDevices")));
  // A missing file and a zero-size file are each refused with their own message before any backend
  // is asked.
  if (FMediaType == TUniPlayerMediaType::dsmFile) {
    if (!TFileUtil::FileExists(FMediaName))
      throw EError(GetVar(QStringLiteral("Error.FileNotFound")), {FMediaName});
    if (TFileUtil::GetSize(FMediaName) == 0)
      throw EError(GetVar(QStringLiteral("Error.ZeroFileSize")), {FMediaName});
  }
  try {
    LoadMediaImpl();
  } catch (const std::exception&) {
    // Only a file that failed under uniBass is retried, and only once, with uniDirectShow. A
    // failure of the retry, or any other failure, goes on to the caller.
    if (FMediaType != TUniPlayerMediaType::dsmFile || FMixerVersion != TUniMixerVersion::uniBass) throw;
    SetMixerVersion(TUniMixerVersion::uniDirectShow);
    LoadMediaImpl();
  }
}

void TUniPlayer::LoadMediaImpl() {
  // This guards the retry path, where SetMixerVersion may have left no backend.
  if (!IMixer) throw EError(QStringLiteral("Mixer is not set"));
  // The buffer and device are set before LoadMedia so that the backend opens the media with them.
  SetupMixer();
  IMixer->LoadMedia(FMediaName);
  // The backend's own length comes first. When a file gets 0 here, the header value below is taken
  // as seconds and truncated, so 183.4567 becomes 183456 ms.
  FileInfo.DurationMs = IMixer->GetDurationMs();
  // Some streams open without stating a length; the file's own headers may still tell it.
  if (FMediaType == TUniPlayerMediaType::dsmFile && FileInfo.DurationMs == 0)
    FileInfo.DurationMs = ToDurationMs(std::trunc(GetMediaDuration(FMediaName) * 1000.0));
  // A nonzero FFixedDurationMs replaces the found length for the play marks, while FileDurationMs
  // still reports the found length.
  FAudioFile.CreatePlayMarks(FFixedDurationMs != 0 ? FFixedDurationMs : FileInfo.DurationMs);
  // The timers run only after a load has succeeded; CloseMedia switches them off again.
  FTimers.SetEnabled(true);
}

void TUniPlayer::SetupMixer() {
  IMixer->SetBufferMs(FBufferMs);
  SetRealMixerDevice();
}

void TUniPlayer::SetRealMixerDevice() {
  if (!IMixer) return;
  // When FindDevice finds no match in the copied list, the backend keeps its current device.
  if (const TMixerDevice* device = FMixerDevices.FindDevice(&FMixerDevice, true, true)) IMixer->SetDevice(*device);
}

void TUniPlayer::CloseMedia() {
  // A media that the backend does not hold under the same name is not closed, so the backend's
  // CloseMedia is skipped.
  if (!IsLoaded()) return;
  FMediaName.clear();
  FTimers.SetEnabled(false);
  if (IMixer) IMixer->CloseMedia();
}

}  // namespace tagwright
