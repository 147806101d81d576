#pragma once

#include <QString>

namespace tagwright {

// The result of every read, write and remove operation of the ID3 tag classes; they never raise.
enum TMP3Error : int {
  MP3ERR_None = 0,
  MP3ERR_NoFile = 1,         // the file does not exist
  MP3ERR_FOpenCrt = 2,       // a file could not be created
  MP3ERR_FOpenR = 3,         // the file could not be opened for reading
  MP3ERR_FOpenRW = 4,        // the file could not be opened for reading and writing
  MP3ERR_FOpenW = 5,         // the file could not be opened for writing
  MP3ERR_SRead = 6,          // a read returned fewer bytes than asked for
  MP3ERR_SWrite = 7,         // a write stored fewer bytes than asked for
  ID3ERR_Cache = 8,          // the audio data could not be carried over into the new file
  ID3ERR_NoTag = 9,          // no tag of the expected kind was found
  ID3ERR_Invalid_Header = 10,  // the ID3v2 header carries an unsupported version
  ID3ERR_Compression = 11,   // the ID3v2.2 tag is flagged as compressed
  ID3ERR_Unclassified = 12,  // any other failure; its message is in Mp3LastError
  MPEGERR_NoFrame = 13,      // no MPEG frame found
};

// The message of the last failure of the ID3 classes that had one to give, for a person: what
// failed, on which file, and why. Nothing clears it but its user. One per thread, so that runs
// on several threads do not mix their messages.
QString& Mp3LastError();

}  // namespace tagwright
