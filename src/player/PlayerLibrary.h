#pragma once

#include "player/MixerDevices.h"

namespace tagwright {

// Start-up of the playability probe, called once by a front end that needs the device lists
// before anything is probed (later calls do nothing): fills BassPlayDevices and DirectShowDevices
// with the ALSA playback devices that open, and keeps the sound libraries from writing to stderr.
void InitPlayerLibrary();

// Looks for the output devices again and fills both lists anew, for a front end that outlives a
// run: a sound server started or a device plugged in since counts from the next run. Must not
// run while anything probes. Answers HasRealOutputDevice.
bool RefreshOutputDevices();
// Changes each time the lists are filled, so that a player knows its copy of them is old.
quint64 OutputDevicesGeneration();

// Builds a device list the way start-up does: the "Default" pseudo-device, then every ALSA PCM
// playback device except "null" that opens (without blocking) and closes again. Tags count the
// devices ALSA lists, from 1; "default" and "sysdefault..." devices are the system default.
void FillAlsaDevices(TMixerDevices& Devices);

// Whether the last look for devices found one that can play; the command line refuses to check or convert
// without one unless told otherwise.
bool HasRealOutputDevice();

// The player refuses every file when its backend knows no real output device, since a file that
// opens here might still not play there. A command-line run told to skip that check turns it off.
bool SoundDeviceRequired();
void SetSoundDeviceRequired(bool Required);

}  // namespace tagwright
