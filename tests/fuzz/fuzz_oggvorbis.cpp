// Any bytes read as an Ogg Vorbis file, then given a new comment. The read answers whatever the
// bytes; a rewrite either leaves the bytes as they were or changes the second page alone: what
// lies before it and every page after it stay byte for byte, the new page carries its checksum,
// and the comment reads back with the fields it was given.
#include <QBuffer>

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "formats/MPEGaudio.h"
#include "formats/OggVorbis.h"

namespace {

using namespace tagwright;

bool Load(TOggVorbis& Ogg, QByteArray& Bytes) {
  QBuffer buffer(&Bytes);
  buffer.open(QIODevice::ReadOnly);
  return Ogg.LoadFromDevice(buffer, true);
}

// Where the second page starts and how long it is; nullopt without one.
std::optional<std::pair<qint64, qint64>> SecondPage(QByteArray& Bytes) {
  QBuffer buffer(&Bytes);
  buffer.open(QIODevice::ReadOnly);
  TID3v2 id3;
  if (!id3.ReadFromDevice(buffer, Bytes.size())) return std::nullopt;
  const auto first = ParseOggHeader(TByteView(Bytes), id3.Size());
  if (!first) return std::nullopt;
  const qint64 pos = id3.Size() + first->PageSize();
  const auto second = ParseOggHeader(TByteView(Bytes), pos);
  if (!second) return std::nullopt;
  return std::pair(pos, second->PageSize());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QByteArray original(reinterpret_cast<const char*>(Data), qsizetype(Size));
  QByteArray bytes = original;
  TOggVorbis ogg;
  const bool loaded = Load(ogg, bytes);
  if (ogg.Valid() && !(std::isfinite(ogg.Duration()) && ogg.Duration() > 0.1 && ogg.BitRate() > 0)) __builtin_trap();
  ogg.Vendor();
  ogg.ChannelMode();

  const QString title = QStringLiteral("Fuzzed title");
  const QString comment(300, u'c');  // the packet grows by more than one segment
  ogg.SetField(vfTitle, title);
  ogg.SetField(vfComment, comment);
  ogg.SetField(vfArtist, {});
  bool saved;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    saved = ogg.SaveTag(buffer);
  }
  if (!saved) {
    if (bytes != original) __builtin_trap();
    return 0;
  }
  if (!loaded) __builtin_trap();  // only what reads as Ogg Vorbis is rewritten

  QByteArray before = original;
  const auto oldPage = SecondPage(before);
  const auto newPage = SecondPage(bytes);
  if (!oldPage || !newPage || oldPage->first != newPage->first) __builtin_trap();
  if (bytes.left(newPage->first) != original.left(oldPage->first)) __builtin_trap();
  if (bytes.mid(newPage->first + newPage->second) != original.mid(oldPage->first + oldPage->second)) __builtin_trap();
  QByteArray page = bytes.mid(newPage->first, newPage->second);
  const quint32 checksum = TByteView(page).LE32(22);
  page.replace(22, 4, QByteArray(4, '\0'));
  if (OggChecksum(page) != checksum) __builtin_trap();

  TOggVorbis again;
  if (!Load(again, bytes)) __builtin_trap();
  if (again.Field(vfTitle) != title || again.Field(vfComment) != comment || !again.Field(vfArtist).isEmpty())
    __builtin_trap();
  return 0;
}
