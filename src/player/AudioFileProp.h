#pragma once

#include "player/PlayerTypes.h"

#include <array>

namespace tagwright {

// The fade points of a media, each a time in milliseconds. The three "End" points are not kept
// but follow from their start and length.
enum TWaveMarkType : quint8 {
  wmNone, wmVolume,
  wmInStart, wmInLength, wmInEnd, wmInVolume, wmInMix,
  wmOutStart, wmOutLength, wmOutEnd, wmOutMix, wmOutVolume,
  wmStopStart, wmStopLength, wmStopEnd, wmStopMix, wmStopVolume,
  wmAutoDelay, wmAutoLength, wmAutoVolume,
  wmCount
};

class TSimpleFade {
public:
  TSimpleFade() { Clear(); }
  void Clear();
  TDurationMs Value(TWaveMarkType Mark) const;
  // Measures the points that count back from the end of the media from a length of Duration.
  TSimpleFade AdaptedTo(TDurationMs Duration) const;

private:
  std::array<TDurationMs, wmCount> FValues{};
};

// The playing state of the current media. Playback is not built, so of its marks only the
// length and the fades fitted to it are kept.
class TAudioFileProp {
public:
  TAudioFileProp() { Clear(); }
  void Clear();
  // Takes ADuration as the media's length (-1 for an unbounded one, other negative values as 0)
  // and fits the fades to it.
  void CreatePlayMarks(TDurationMs ADuration);

  TDurationMs DurationMs = 0;
  TDurationMs MixDurationMs = 0;
  TSimpleFade MixFade;
  TDurationMs PositionMs = 0;
  TSimpleFade SimpleFade;
};

}  // namespace tagwright
