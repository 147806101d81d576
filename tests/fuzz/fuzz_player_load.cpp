// The probe hands untrusted files to libmpg123, libsndfile and FFmpeg and reads lengths from
// their headers: load each input under a name that the first byte picks (so that every backend
// and the FFmpeg retry get inputs), ask the length fallback, and decode it to the end.
#include "player/MediaDuration.h"
#include "player/PlayerLibrary.h"
#include "player/UniPlayer.h"

#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>

using namespace tagwright;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static constexpr std::array kNames{"f.mp3", "f.wav", "f.ogg", "f.flac", "f.aac", "f.m4a", "f.mp3.tmp"};
  static QTemporaryDir folder;
  static TUniPlayer player;
  SetSoundDeviceRequired(false);  // a fuzzing machine has no sound output
  if (Size == 0) return 0;

  const QString path = folder.filePath(QString::fromLatin1(kNames[Data[0] % kNames.size()]));
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    file.write(reinterpret_cast<const char*>(Data + 1), qint64(Size - 1));
  }
  try {
    player.LoadMedia(path);
  } catch (const std::exception&) {
    // refusing a file is the expected answer to most inputs
  }
  player.CloseMedia();
  GetMediaDuration(path);
  MeasuredDurationSec(path);
  return 0;
}
