// Any bytes read as an ID3v2 tag must give a tag that the tag snapshot can save and restore: the
// values it sets read back after the write, and the bytes after the old tag (the audio) stay.
#include <QBuffer>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "formats/ID3v2Tag.h"

namespace {

using tagwright::TID3v2Tag;

void ReadSnapshotFields(const TID3v2Tag& Tag) {
  Tag.Title();
  Tag.Artist();
  Tag.Album();
  Tag.Year();
  Tag.Track();
  Tag.Genre();
  Tag.Composer();
  Tag.Encoder();
  Tag.Language();
  Tag.Link();
  Tag.Copyright();
  Tag.Comment();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  QByteArray bytes(reinterpret_cast<const char*>(Data), qsizetype(Size));
  TID3v2Tag tag;
  {
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    tag.ReadFromStream(stream);
  }
  ReadSnapshotFields(tag);
  const QByteArray audio = bytes.mid(tag.Exists() ? std::min<qint64>(tag.Size(), bytes.size()) : 0);

  const QString title = QStringLiteral("Fuzzed title");
  const QString artist = QStringLiteral("Fuzzed artist");
  const QString year = QStringLiteral("1999");
  const QString comment = QStringLiteral("Fuzzed comment");
  const QString link = QStringLiteral("http://example.org/");
  tag.SetTitle(title);
  tag.SetArtist(artist);
  tag.SetYear(year);
  tag.SetGenre(QStringLiteral("Rock"));
  tag.SetComment(comment);
  tag.SetLink(link);
  // A tag that states more bytes than there are is refused, the bytes untouched: its stated size
  // would cut away all that follows.
  const bool overlong = tag.Exists() && tag.Size() > quint32(bytes.size());
  const QByteArray before = bytes;
  {
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadWrite);
    const tagwright::TMP3Error result = tag.WriteToStream(stream);
    if (overlong) {
      if (result == tagwright::MP3ERR_None || bytes != before) __builtin_trap();
      return 0;
    }
    if (result != tagwright::MP3ERR_None) __builtin_trap();
  }
  if (bytes.mid(tag.Size()) != audio) __builtin_trap();

  TID3v2Tag written;
  {
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    if (written.ReadFromStream(stream) != tagwright::MP3ERR_None) __builtin_trap();
  }
  if (written.Title() != title || written.Artist() != artist || written.Year() != year ||
      written.Genre() != QStringLiteral("Rock") || written.Comment() != comment || written.Link() != link)
    __builtin_trap();
  ReadSnapshotFields(written);
  return 0;
}
