#pragma once

#include <QtGlobal>

#include <cmath>
#include <limits>

namespace tagwright {

// Milliseconds. The largest value stands for an unbounded length (a live stream).
using TDurationMs = qint64;
inline constexpr TDurationMs kUnboundedDurationMs = std::numeric_limits<TDurationMs>::max();

// Whole milliseconds from a count that a file's headers gave (so of any size, or not a number),
// kept within the type: a NaN is 0, anything beyond the range its end.
inline TDurationMs ToDurationMs(double WholeMs) {
  if (std::isnan(WholeMs)) return 0;
  if (WholeMs >= 9.2e18) return kUnboundedDurationMs;
  if (WholeMs <= -9.2e18) return -kUnboundedDurationMs;
  return TDurationMs(WholeMs);
}

enum class TPlayStatus : quint8 { psStop, psPlay, psPause };

// The backend the player works through.
enum class TUniMixerVersion : quint8 {
  uniNone,         // no media
  uniDirectShow,   // the FFmpeg layer
  uniBass,         // the decoder layer (libmpg123, libsndfile)
  uniBassRelay,    // "relay://" names; no backend in this build
  uniVolumeMixer,  // "mixer://" names; no backend in this build
  uniStream,       // "http..." names; no backend in this build
};

// The kind of a media name, decided from its prefix.
enum class TUniPlayerMediaType : quint8 { dsmFile, dsmMixer, dsmRelay, dsmURL };

}  // namespace tagwright
