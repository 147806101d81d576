#pragma once

#include <QString>

#include <optional>

namespace tagwright {

// The length in seconds of a file whose backend opened it without stating one: from the WAV
// header, else the decoder layer, else the MPEG frames of a ".wav" or ".mp3" file. 0 when none of
// them tells; never raises.
double GetMediaDuration(const QString& FileName);

// Seconds of audio the whole file really holds, whatever its headers state, measured with the
// decoder the content calls for (libsndfile decodes WAV, AIFF, FLAC and Ogg; libmpg123 walks the
// frames of MPEG audio, whatever the file's name) and decoded by FFmpeg when they cannot read it.
// Nothing when none of them gets any audio out of it.
std::optional<double> MeasuredDurationSec(const QString& FileName);

}  // namespace tagwright
