#pragma once

#include "player/MixerDevices.h"

namespace tagwright {

// Start-up of the playability probe, called once by a front end that needs the device lists
// before anything is probed (later calls do nothing): fills BassPlayDevices and DirectShowDevices
// with the ALSA playback devices that open, and keeps the sound libraries from writing to stderr.
void InitPlayerLibrary();

// Builds a device list the way start-up does: the "Default" pseudo-device, then every ALSA PCM
// playback device except "null" that opens (without blocking) and closes again. Tags count the
// devices ALSA lists, from 1; "default" and "sysdefault..." devices are the system default.
void FillAlsaDevices(TMixerDevices& Devices);

// Whether start-up found a device that can play; the command line refuses to check or convert
// without one unless told otherwise.
bool HasRealOutputDevice();

// The player refuses every file when its backend knows no real output device, since a file that
// opens here might still not play there. A command-line run told to skip that check turns it off.
bool SoundDeviceRequired();
void SetSoundDeviceRequired(bool Required);

}  // namespace tagwright
