#pragma once

#include "player/AudioDecoder.h"

#include <QString>

#include <memory>

namespace tagwright {

// The decoder layer (libmpg123 for MPEG audio, libsndfile for the rest) is linked in, so it is
// always there; tests switch it off to see the player work through the FFmpeg layer alone.
bool BassLoaded();
void SetBassLoaded(bool Loaded);

// True when the lower-cased extension of FileName, with "*" in front ("*.mp3"), is one of the
// ";"-separated Masks; "*.*" among them matches every file, an empty list none.
bool FileExtMatches(const QString& FileName, const QString& Masks);

// The decoder layer is loaded and the file's extension is one it is meant for.
bool BassSupportedFile(const QString& FileName);

// The library of the decoder layer that a file goes to: libmpg123 for ".mp3" names and MPEG
// content, libsndfile for the containers it is meant for, none for the rest.
enum class TBassDecoder { None, Mpg123, SndFile };
TBassDecoder BassDecoderFor(const QString& FileName);

// Opens a file in the decoder layer: ".mp3" names and MPEG content through libmpg123, WAV,
// AIFF, FLAC and Ogg containers through libsndfile. Null for other content, or when the library
// cannot read it.
std::unique_ptr<TAudioDecoder> BassStreamCreateFile(const QString& FileName);

}  // namespace tagwright
