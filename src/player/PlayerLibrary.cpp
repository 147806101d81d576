#include "player/PlayerLibrary.h"

#include "player/StderrSilencer.h"

#include <alsa/asoundlib.h>

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace tagwright {

namespace {

std::atomic<bool> gSoundDeviceRequired{true};
std::once_flag gFilledOnce;
std::mutex gFillLock;
std::atomic<quint64> gDevicesGeneration{0};

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

QString Hint(void* HintEntry, const char* Field) {
  char* value = snd_device_name_get_hint(HintEntry, Field);
  QString text = value ? QString::fromLocal8Bit(value) : QString();
  std::free(value);
  return text;
}

bool OpensForPlayback(const QString& Name) {
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, Name.toLocal8Bit().constData(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
    return false;
  snd_pcm_close(pcm);
  return true;
}

}  // namespace

void FillAlsaDevices(TMixerDevices& Devices) {
  Devices.Clear();
  Devices.AddDefault();
  snd_lib_error_set_handler(IgnoreAlsaError);
  // Trying the JACK device must not start a JACK server.
  setenv("JACK_NO_START_SERVER", "1", 0);
  void** hints = nullptr;
  if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints) return;
  // Some ALSA plug-ins (JACK's among them) write to stderr themselves while they are tried.
  const TStderrSilencer silencer;
  qint32 index = 0;
  for (void** entry = hints; *entry; ++entry) {
    ++index;
    const QString name = Hint(*entry, "NAME");
    const QString direction = Hint(*entry, "IOID");  // none means both directions
    if (name.isEmpty() || name == QLatin1String("null")) continue;
    if (!direction.isEmpty() && direction != QLatin1String("Output")) continue;
    if (!OpensForPlayback(name)) continue;
    const QString description = Hint(*entry, "DESC").simplified();
    Devices.Add({.ID = name,
                 .Name = description.isEmpty() ? name : description,
                 .Tag = index,
                 .SystemDefault = name == QLatin1String("default") || name.startsWith(QLatin1String("sysdefault"))});
  }
  snd_device_name_free_hint(hints);
}

namespace {

void FillPlayerDevices() {
  const std::lock_guard lock(gFillLock);
  FillAlsaDevices(BassPlayDevices());
  // The same devices serve the FFmpeg layer, which has no device numbers.
  TMixerDevices& directShow = DirectShowDevices();
  directShow.Clear();
  for (qsizetype i = 0; i < BassPlayDevices().Count(); ++i) {
    TMixerDevice device = BassPlayDevices()[i];
    device.Tag = 0;
    directShow.Add(device);
  }
  ++gDevicesGeneration;
}

}  // namespace

void InitPlayerLibrary() { std::call_once(gFilledOnce, FillPlayerDevices); }

bool RefreshOutputDevices() {
  // The first look is start-up's own; trying every device twice in a row would only cost time.
  bool filled = false;
  std::call_once(gFilledOnce, [&filled] {
    FillPlayerDevices();
    filled = true;
  });
  if (!filled) FillPlayerDevices();
  return BassPlayDevices().HasReal();
}

quint64 OutputDevicesGeneration() { return gDevicesGeneration; }

bool HasRealOutputDevice() {
  InitPlayerLibrary();
  return BassPlayDevices().HasReal();
}

bool SoundDeviceRequired() { return gSoundDeviceRequired; }

void SetSoundDeviceRequired(bool Required) { gSoundDeviceRequired = Required; }

}  // namespace tagwright
