// Any bytes read as an ID3v1 tag must leave the tag consistent, and writing the tag back and
// removing it must touch nothing before the last 128 bytes.
#include <QBuffer>

#include <cstddef>
#include <cstdint>

#include "formats/ID3v1Tag.h"

namespace {

using namespace tagwright;

constexpr qsizetype kTagSize = 128;

void Check(bool Condition) {
  if (!Condition) __builtin_trap();
}

TMP3Error Run(QByteArray& Bytes, QIODevice::OpenMode Mode, TMP3Error (TID3v1Tag::*Operation)(QIODevice&),
              TID3v1Tag& Tag) {
  QBuffer buffer(&Bytes);
  buffer.open(Mode);
  return (Tag.*Operation)(buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QByteArray input(reinterpret_cast<const char*>(Data), qsizetype(Size));

  TID3v1Tag tag;
  QByteArray bytes = input;
  const TMP3Error read = Run(bytes, QIODevice::ReadOnly, &TID3v1Tag::ReadFromStream, tag);
  Check(read == MP3ERR_None || read == ID3ERR_NoTag);
  Check(tag.Exists() == (read == MP3ERR_None));
  Check(tag.Version() <= 1);
  // Every property the tag snapshot reads.
  const QString title = tag.GetTitle();
  const QString artist = tag.GetArtist();
  const QString album = tag.GetAlbum();
  const QString comment = tag.GetComment();
  const QString genre = tag.GetGenre();
  const QString track = tag.GetTrack();
  const QByteArray year = tag.GetYear();
  Check(year.size() <= 4);

  // Writing the tag back replaces an old tag, or appends one after a stream without a tag.
  const qsizetype kept = tag.Exists() ? input.size() - kTagSize : input.size();
  QByteArray edited = input;
  Check(Run(edited, QIODevice::ReadWrite, &TID3v1Tag::WriteToStream, tag) == MP3ERR_None);
  Check(edited.size() == kept + kTagSize);
  Check(edited.left(kept) == input.left(kept));
  // A tag that was read and not changed is written back byte for byte.
  if (tag.Exists()) Check(edited == input);

  TID3v1Tag reread;
  Check(Run(edited, QIODevice::ReadOnly, &TID3v1Tag::ReadFromStream, reread) == MP3ERR_None);
  Check(reread.Exists());
  Check(reread.GetTitle() == title && reread.GetArtist() == artist && reread.GetAlbum() == album);
  Check(reread.GetComment() == comment && reread.GetGenre() == genre && reread.GetTrack() == track);
  Check(reread.GetYear() == year);

  // Removal cuts exactly the tag just written.
  Check(Run(edited, QIODevice::ReadWrite, &TID3v1Tag::RemoveFromStream, reread) == MP3ERR_None);
  Check(edited == input.left(kept));
  return 0;
}
