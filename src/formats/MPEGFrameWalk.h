#pragma once

#include <QIODevice>
#include <QString>
#include <QtGlobal>

namespace tagwright {

// Walks every frame header of an MPEG audio stream, from the end of the leading ID3v2 tags to the
// start of the trailing tags (APEv2, Lyrics3 v2, ID3v1), without decoding any audio, and tells
// what is wrong with the stream as a whole: bytes before the first frame, places where one frame
// does not lead to the next, bytes after the last frame that are no tag, a last frame cut short,
// fewer frames than the Xing, Info or VBRI header states.
// The stream is read in large blocks, each byte once. Never throws; every size and offset taken
// from the file is checked.
class TMPEGFrameWalk {
public:
  // True when the stream could be read to its end, whether or not audio was found.
  bool ReadFromFile(const QString& FileName);
  // The same over an open, random-access device (a QFile or a QBuffer).
  bool ReadFromDevice(QIODevice& Device);

  // A first frame was found (followed by a second one, or alone up to the end).
  bool FoundAudio() const { return FFoundAudio; }
  // Bytes between the leading ID3v2 tags (or the file's start) and the first frame.
  qint64 JunkBytes() const { return FJunkBytes; }
  // Times a frame did not lead to another one and the walk had to search for the next, and the
  // bytes it passed over then.
  int SyncLosses() const { return FSyncLosses; }
  qint64 SkippedBytes() const { return FSkippedBytes; }
  // Bytes after the last frame that are neither a frame nor a tag (tags that stand there, an ID3v1
  // tag copied twice or an ID3v2 tag appended, are passed over by their size): from the first
  // such byte up to the trailing tags.
  qint64 TrailingBytes() const { return FTrailingBytes; }
  // Audio frames walked; a first frame holding a Xing, Info or VBRI header is not one.
  qint64 Frames() const { return FFrames; }
  // Audio frames the Xing, Info or VBRI header states; 0 without such a header.
  qint64 StatedFrames() const { return FStatedFrames; }
  // Bytes the last frame lacks: the file ends inside it.
  qint64 MissingBytes() const { return FMissingBytes; }

  // The stream ends early: its last frame is cut short, or it has fewer frames than stated (one
  // frame less is allowed, as encoders differ on whether the header frame counts) beyond those
  // that damage in the middle took the place of.
  bool Truncated() const;
  // More frames than stated (again one allowed): files joined together, or a header that lies.
  // A player then states and seeks by a length the file does not have.
  bool MoreThanStated() const { return FStatedFrames > 0 && FFrames > FStatedFrames + 1; }
  // Frames walked as a share of those stated, in percent (0 to 100); 100 without a statement.
  int StatedPercent() const;
  // Anything at all found wrong.
  bool HasProblems() const {
    return FJunkBytes > 0 || FSyncLosses > 0 || FTrailingBytes > 0 || Truncated() || MoreThanStated();
  }

private:
  void ResetData() { *this = TMPEGFrameWalk{}; }
  bool Walk(QIODevice& Device);

  bool FFoundAudio = false;
  qint64 FJunkBytes = 0;
  int FSyncLosses = 0;
  qint64 FSkippedBytes = 0;
  qint64 FTrailingBytes = 0;
  qint64 FFrames = 0;
  qint64 FAudioBytes = 0;  // the bytes of the frames counted in FFrames
  qint64 FStatedFrames = 0;
  qint64 FMissingBytes = 0;
};

}  // namespace tagwright
