#pragma once

#include <QString>

#include <optional>

namespace tagwright {

// The length in seconds of a file whose backend opened it without stating one: from the WAV
// header, else the decoder layer, else the MPEG frames of a ".wav" or ".mp3" file. 0 when none of
// them tells; never raises.
double GetMediaDuration(const QString& FileName);

// Seconds of audio that decoding the whole file gives, with the decoder the content calls for
// (libsndfile for WAV, AIFF, FLAC and Ogg, libmpg123 for MPEG audio, whatever the file's name)
// and FFmpeg for anything they cannot read. Nothing when no decoder gets any audio out of it.
std::optional<double> DecodedDurationSec(const QString& FileName);

}  // namespace tagwright
