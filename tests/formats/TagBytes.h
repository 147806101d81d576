#pragma once

// Tags as taggers write them around MPEG audio, built byte by byte for the stream tests.

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>

namespace tagwright::testing {

// An ID3v2.3 tag of TotalSize bytes, header (and footer, with flag 0x10) included, its body zeros.
inline QByteArray ID3v2Tag(int TotalSize, quint8 Flags = 0) {
  const int body = TotalSize - 10 - ((Flags & 0x10) ? 10 : 0);
  QByteArray tag("ID3\x03\x00", 5);
  tag += char(Flags);
  for (int shift : {21, 14, 7, 0}) tag += char((body >> shift) & 0x7F);
  tag += QByteArray(body, '\0');
  if (Flags & 0x10) tag += "3DI" + tag.mid(3, 7);
  return tag;
}

inline QByteArray ID3v1Tag() { return QByteArray("TAG") + QByteArray(125, ' '); }

// An APEv2 tag with Items bytes of items, and a header before them when WithHeader.
inline QByteArray ApeTag(int Items, bool WithHeader = true) {
  const auto part = [&](bool IsHeader) {
    QByteArray bytes("APETAGEX");
    const quint32 flags = (WithHeader ? 0x80000000u : 0) | (IsHeader ? 0x20000000u : 0);
    const quint32 fields[] = {2000, quint32(Items + 32), 0, flags, 0, 0};
    for (quint32 f : fields)
      for (int i = 0; i < 4; ++i) bytes += char(f >> (8 * i));
    return bytes;
  };
  return (WithHeader ? part(true) : QByteArray()) + QByteArray(Items, 'a') + part(false);
}

// A Lyrics3 v2 tag of about Size bytes: "LYRICSBEGIN", a lyrics field, the size and "LYRICS200".
inline QByteArray Lyrics3Tag(int Size) {
  const int text = std::max(Size - 11 - 8 - 15, 0);
  QByteArray tag = "LYRICSBEGIN" + QByteArray("LYR") + QByteArray::number(text).rightJustified(5, '0') +
                   QByteArray(text, 'l');
  return tag + QByteArray::number(tag.size()).rightJustified(6, '0') + "LYRICS200";
}

}  // namespace tagwright::testing
