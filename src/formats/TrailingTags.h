#pragma once

#include <QIODevice>
#include <QtGlobal>

#include <optional>

namespace tagwright {

// Tags that programs put after the audio of an MPEG stream, besides the ID3v1 tag in the file's
// last 128 bytes: APEv2, Lyrics3 v2 and appended ID3v2 tags before it, and stray tags that some
// programs append. The stream info reader and the frame walk both need to know where the
// audio ends. Every size is taken from the file, so each is checked against the stream's end.

// Bytes of the APEv2, Lyrics3 v2 and footed ID3v2 tags that end the stream [Start, End), stacked
// in any order; 0 when none does.
qint64 TrailingTagSize(QIODevice& Device, qint64 Start, qint64 End);

// The bytes of the tag that starts at Pos of the stream ending at End: ID3v1 (and the enhanced
// "TAG+" block that may precede it), ID3v2 (with its footer), APEv2 (from its header) or
// Lyrics3 v2. 0 for a tag whose end cannot be told (a Lyrics3 v1 tag states no size); nothing
// when no tag starts there or when the size it states does not fit before End.
std::optional<qint64> TagSizeAt(QIODevice& Device, qint64 Pos, qint64 End);

}  // namespace tagwright
