// Any bytes read as an ID3v2 frame must give values that survive writing the frame and reading
// it back. Input: one byte choosing version 2.2, 2.3 or 2.4, the identifier (3 or 4 bytes), then
// the rest of the frame header and its body.
#include <QBuffer>

#include <cstddef>
#include <cstdint>

#include "formats/ID3v2Frame.h"

namespace {

using tagwright::TID3v2Frame;

// Everything the getters return, to compare two frames by.
struct TValues {
  QString Text;
  QByteArray Language;
  QString CommentDescription;
  QString Comment;
  QString LinkDescription;
  QByteArray Link;
  QByteArray URL;
  bool HasPicture = false;
  QByteArray Mime;
  quint8 PictureType = 0;
  QString PictureDescription;
  QByteArray Picture;
  QByteArray Owner;
  quint8 Rating = 0;
  quint32 Counter = 0;
  QByteArray Data;

  bool operator==(const TValues&) const = default;
};

TValues Values(const TID3v2Frame& Frame) {
  TValues values;
  values.Text = Frame.GetText();
  values.Comment = Frame.GetCommentsLyrics(values.Language, values.CommentDescription);
  values.Link = Frame.GetUserdefinedURL(values.LinkDescription);
  values.URL = Frame.GetURL();
  QBuffer picture;
  picture.open(QIODevice::WriteOnly);
  values.HasPicture = Frame.GetPicture(values.Mime, values.PictureType, values.PictureDescription, picture);
  values.Picture = picture.data();
  values.Rating = Frame.GetRating(values.Owner);
  values.Counter = Frame.GetPersonalPlayCounter(values.Owner);
  QBuffer data;
  data.open(QIODevice::WriteOnly);
  Frame.GetData(data);
  values.Data = data.data();
  return values;
}

// The frame in Bytes, read the way the tag reads it: identifier first, then the frame.
TID3v2Frame ReadFrame(const QByteArray& Bytes, quint8 Version) {
  QBuffer buffer;
  buffer.setData(Bytes);
  buffer.open(QIODevice::ReadOnly);
  TID3v2Frame frame(buffer.read(Version == 2 ? 3 : 4), Version);
  frame.ReadFromStream(buffer);
  return frame;
}

QByteArray Written(TID3v2Frame& Frame, bool Unsynced) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  const bool written = Unsynced ? Frame.WriteUnsyncedToStream(buffer) : Frame.WriteToStream(buffer);
  if (!written) __builtin_trap();
  return buffer.data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  const quint8 version = quint8(2 + Data[0] % 3);
  const QByteArray bytes = QByteArray(reinterpret_cast<const char*>(Data + 1), qsizetype(Size - 1));
  TID3v2Frame frame = ReadFrame(bytes, version);

  frame.FrameType();
  frame.FrameTypeDescription();
  frame.FrameID();
  frame.FlagTagAlterPreservation();
  frame.FlagFileAlterPreservation();
  frame.FlagReadOnly();
  frame.FlagCompression();
  frame.FlagEncryption();
  frame.FlagGroupingIndentity();
  frame.FlagUnsynchronisation();
  frame.FlagDataLengthIndicator();
  frame.FlagUnknownStatus();
  frame.FlagUnknownEncoding();
  const TValues values = Values(frame);

  // Written back, plain or unsynchronised, the frame reads as the same values.
  if (!(Values(ReadFrame(Written(frame, false), version)) == values)) __builtin_trap();
  if (!(Values(ReadFrame(Written(frame, true), version)) == values)) __builtin_trap();

  // Text set in UTF-16 reads back as set (the getters have trimmed it already).
  frame.SetAlwaysWriteUnicode(true);
  frame.SetText(values.Text);
  if (frame.GetText() != values.Text) __builtin_trap();
  frame.SetCommentsLyrics(values.Language, values.CommentDescription, values.Comment);
  QByteArray language;
  QString description;
  if (frame.GetCommentsLyrics(language, description) != values.Comment ||
      description != values.CommentDescription)
    __builtin_trap();
  return 0;
}
