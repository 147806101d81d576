#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <vector>

#include "formats/ByteReader.h"

namespace tagwright {

// The Vorbis comment header packet: the vendor text and the items, one entry per distinct field
// name (upper case). Reading takes each item's first 500 bytes as its text; an item whose value
// is never changed is written back with all its bytes as they were, so that long items (cover
// art, lyrics) and the spelling of names this program does not touch survive a rewrite.
class TVorbisTag {
public:
  // The packet starts with 0x03 "vorbis" (the 7-byte identifier); false for any other packet.
  // Items that run past the packet end the reading there; Complete then says false.
  bool Read(const TByteView& Packet);
  bool Complete() const { return FComplete; }
  // Offset in the packet just after the last item: the framing byte and anything after it.
  qsizetype ItemsEnd() const { return FItemsEnd; }

  // The vendor text (the first item) as stored, and for a person.
  const QByteArray& HeaderData() const { return FHeaderData; }
  QString Vendor() const;

  int Count() const { return int(FEntries.size()); }
  // Index of the entry named exactly Name, or -1.
  int GetTagIndex(const QString& Name) const;
  QString GetTag(const QString& Name) const;
  // An existing entry takes a non-empty value in its place, or goes for an empty one; a new
  // name with a non-empty value is appended.
  void SetTag(const QString& Name, const QString& Value);
  // Indexes outside 0..Count-1 are ignored.
  void RemoveTag(int Index);

  // The packet without its framing byte: identifier, vendor, item count and the items.
  QByteArray ToBytes() const;

private:
  struct TEntry {
    QString Name;
    QString Value;
    QByteArray Stored;  // the item's bytes as read; empty once the value changed
  };
  void Store(const QString& Name, const QString& Value, const QByteArray& Stored);

  QByteArray FHeaderData;
  std::vector<TEntry> FEntries;
  qsizetype FItemsEnd = 0;
  bool FComplete = false;
};

}  // namespace tagwright
