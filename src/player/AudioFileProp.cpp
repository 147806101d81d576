/*
 * Keeps a media's fade points and fits them to its length: AdaptedTo turns the points that count
 * back from the end into times from the start, and CreatePlayMarks stores that fitted copy in
 * MixFade and takes the play length from it.
 */
#include "player/AudioFileProp.h"

#include <algorithm>

namespace tagwright {

namespace {

// Adding to the unbounded length must stay unbounded rather than overflow.
TDurationMs SaturatingAdd(TDurationMs A, TDurationMs B) {
  TDurationMs sum = 0;
  if (!__builtin_add_overflow(A, B, &sum)) return sum;
  // The sum overflowed, so B's sign tells the direction: only a positive B can overflow upward,
  // giving the unbounded length, and a negative one gives the type's minimum.
  return B > 0 ? kUnboundedDurationMs : std::numeric_limits<TDurationMs>::min();
}

}  // namespace

void TSimpleFade::Clear() {
  FValues.fill(0);
  FValues[wmVolume] = 100000;
  FValues[wmAutoDelay] = 5000;
  FValues[wmAutoLength] = 10000;
  FValues[wmAutoVolume] = 15000;
}

TDurationMs TSimpleFade::Value(TWaveMarkType Mark) const {
  switch (Mark) {
    case wmInEnd: return SaturatingAdd(FValues[wmInStart], FValues[wmInLength]);
    case wmOutEnd: return SaturatingAdd(FValues[wmOutStart], FValues[wmOutLength]);
    case wmStopEnd: return SaturatingAdd(FValues[wmStopStart], FValues[wmStopLength]);
    default: return FValues[Mark];
  }
}

TSimpleFade TSimpleFade::AdaptedTo(TDurationMs Duration) const {
  TSimpleFade fade = *this;
  auto& v = fade.FValues;
  if (Duration == kUnboundedDurationMs) {
    v[wmOutStart] = v[wmOutMix] = v[wmAutoLength] = v[wmStopStart] = kUnboundedDurationMs;
    return fade;
  }
  for (const TWaveMarkType mark : {wmOutStart, wmOutMix, wmAutoLength})
    if (v[mark] != kUnboundedDurationMs) v[mark] = Duration - v[mark];
  // For example, a length of 200000 ms with wmOutStart at 3000 gives an out start at 197000.
  // wmStopStart is taken from the stop length, not from its own stored value.
  v[wmStopStart] = Duration - v[wmStopLength];
  v[wmStopMix] = Duration - v[wmStopMix];
  return fade;
}

void TAudioFileProp::Clear() {
  SimpleFade.Clear();
  MixFade.Clear();
  PositionMs = DurationMs = MixDurationMs = 0;
}

void TAudioFileProp::CreatePlayMarks(TDurationMs ADuration) {
  if (ADuration == -1) ADuration = kUnboundedDurationMs;
  const TDurationMs duration = std::max<TDurationMs>(ADuration, 0);
  MixFade = SimpleFade.AdaptedTo(duration);
  // The length is at least the out mix point and the out end, so a fade that runs past the media
  // lengthens the play length.
  DurationMs = std::max({duration, MixFade.Value(wmOutMix), MixFade.Value(wmOutEnd)});
  MixDurationMs = DurationMs;
}

}  // namespace tagwright
