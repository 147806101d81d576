#pragma once

#include <QString>

#include <memory>

namespace tagwright {

// An audio stream opened through one of the decoder libraries. Opening reads the headers and the
// first frame only, so the length comes from what the stream states about itself; MeasureToEnd
// reads the whole stream to learn how much audio is really there.
class TAudioDecoder {
public:
  virtual ~TAudioDecoder() = default;
  // Seconds, as the stream's headers (or its size) state them; 0 when they do not tell.
  virtual double LengthSec() const = 0;
  // Seconds of audio the rest of the stream really holds, as a player would play them. MPEG audio
  // is measured by a walk over its frames, as each frame holds a fixed number of samples; the
  // other formats are decoded.
  virtual double MeasureToEnd() = 0;
};

// What a file's first bytes say it holds.
enum class TAudioContent {
  Mpeg,       // an ID3v2 tag, an MPEG audio frame, or a WAV whose format is MPEG
  SoundFile,  // a WAV, AIFF, FLAC or Ogg container that libsndfile reads
  Unknown,
};
// libsndfile reads MPEG data too, through a libmpg123 handle of its own that writes a note on
// stderr for every damaged frame. So it is given only the containers it is meant for, and MPEG
// content goes to OpenMpegAudio, whose libmpg123 keeps quiet.
TAudioContent SniffAudioContent(const QString& FileName);

// MPEG audio through libmpg123; null when no MPEG frame is found where the library looks.
std::unique_ptr<TAudioDecoder> OpenMpegAudio(const QString& FileName);
// WAV, AIFF, FLAC, Ogg Vorbis and the rest of libsndfile's formats, but not its MPEG; null when
// it refuses.
std::unique_ptr<TAudioDecoder> OpenSoundFile(const QString& FileName);

}  // namespace tagwright
