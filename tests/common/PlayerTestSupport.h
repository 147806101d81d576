#pragma once

#include "player/BassLibrary.h"
#include "player/MixerDevices.h"
#include "player/PlayerLibrary.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>

namespace tagwright::testing {

// The probe needs a real sound output; ctest's "sound" fixture provides one (a PulseAudio null
// sink). Call from SetUp.
inline void RequireSoundOutput() {
  InitPlayerLibrary();
  ASSERT_TRUE(HasRealOutputDevice())
      << "no ALSA playback device opens; run the tests through ctest, whose \"sound\" fixture "
         "starts PulseAudio with a null sink (tests/data/pulse-null-sink.sh)";
}

// Puts the given list in place of both global device lists, and the started-up lists back after.
class ScopedDeviceLists {
public:
  explicit ScopedDeviceLists(const TMixerDevices& Devices)
      : FBass(BassPlayDevices()), FDirectShow(DirectShowDevices()) {
    BassPlayDevices() = Devices;
    DirectShowDevices() = Devices;
  }
  ~ScopedDeviceLists() {
    BassPlayDevices() = FBass;
    DirectShowDevices() = FDirectShow;
  }
  ScopedDeviceLists(const ScopedDeviceLists&) = delete;
  ScopedDeviceLists& operator=(const ScopedDeviceLists&) = delete;

private:
  TMixerDevices FBass;
  TMixerDevices FDirectShow;
};

// Sets a global switch for one test and puts its old value back after:
//   ScopedValue<bool> noDecoderLayer(BassLoaded, SetBassLoaded, false);
template <typename T>
class ScopedValue {
public:
  ScopedValue(T (*Get)(), void (*Set)(T), T Value) : FSet(Set), FOld(Get()) { FSet(Value); }
  ~ScopedValue() { FSet(FOld); }
  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;

private:
  void (*FSet)(T);
  T FOld;
};

// Only the "Default" pseudo-device: a machine without sound output.
inline TMixerDevices NoSoundDevices() {
  TMixerDevices devices;
  devices.AddDefault();
  return devices;
}

// Bytes from From on overwritten by junk in which every seventh byte is 0xFF, so that many places
// look like the start of an MPEG frame header: damage a frame scan must not count as audio.
inline QByteArray JunkFilled(QByteArray Bytes, qsizetype From) {
  for (qsizetype i = std::max<qsizetype>(From, 0); i < Bytes.size(); ++i)
    Bytes[i] = char(i % 7 == 0 ? 0xFF : (i * 151 + 7) & 0xFF);
  return Bytes;
}

}  // namespace tagwright::testing
