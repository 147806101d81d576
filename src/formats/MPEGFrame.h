#pragma once

#include <QtGlobal>

#include "formats/ByteReader.h"
#include "formats/MPEGaudio.h"

namespace tagwright {

// The frame-header arithmetic of MPEG audio, shared by the stream-info reader (which looks at a
// few frames) and the frame walk (which looks at all of them).

// Whether the four bytes at Pos are a usable frame header: sync, no reserved version, layer,
// sample rate or emphasis, and a bit rate that is neither free nor bad. False outside Block.
bool IsMPEGFrameHeader(const TByteView& Block, qsizetype Pos);
// The fields of the header at Pos; call only where IsMPEGFrameHeader holds.
FrameData DecodeMPEGFrameHeader(const TByteView& Block, qsizetype Pos);
// Bytes in the frame, padding included; 0 for a header that IsMPEGFrameHeader refuses.
int MPEGFrameLength(const FrameData& Frame);
// Where, counted from the frame's first byte, an encoder puts a Xing or Info header.
qsizetype MPEGXingOffset(const FrameData& Frame);
// Where the Fraunhofer encoder puts its VBRI header: 32 bytes after the frame header, whatever
// the version and channel mode.
constexpr qsizetype kVBRIOffset = 36;

}  // namespace tagwright
