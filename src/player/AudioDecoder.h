#pragma once

#include <QString>

#include <memory>

namespace tagwright {

// An audio stream opened through one of the decoder libraries. Opening reads the headers and the
// first frame only, so the length comes from what the stream states about itself; DecodeToEnd is
// the costly way to learn how much audio is really there.
class TAudioDecoder {
public:
  virtual ~TAudioDecoder() = default;
  // Seconds, as the stream's headers (or its size) state them; 0 when they do not tell.
  virtual double LengthSec() const = 0;
  // Decodes the rest of the stream and returns the seconds of audio that came out.
  virtual double DecodeToEnd() = 0;
};

// The file begins the way MPEG audio does: an ID3v2 tag, a frame sync, or a WAV header whose
// format is MPEG. libsndfile hands such content to a libmpg123 of its own that writes notes on
// stderr for every damaged frame, so it goes to OpenMpegAudio, whose libmpg123 keeps quiet.
bool StartsLikeMpegAudio(const QString& FileName);

// MPEG audio through libmpg123; null when no MPEG frame is found where the library looks.
std::unique_ptr<TAudioDecoder> OpenMpegAudio(const QString& FileName);
// WAV, AIFF, FLAC, Ogg Vorbis and the rest of libsndfile's formats; null when it refuses.
std::unique_ptr<TAudioDecoder> OpenSoundFile(const QString& FileName);

}  // namespace tagwright
