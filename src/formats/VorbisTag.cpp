#include "formats/VorbisTag.h"

#include <QStringDecoder>

#include "formats/TagText.h"

namespace tagwright {

namespace {

// Comment packet, little-endian:
//
//   0 0x03 "vorbis"   7 vendor length (32)   11 vendor bytes
//   then the item count (32) and each item as its length (32) and "NAME=value" in UTF-8;
//   the framing byte ends the packet.
constexpr char kIdentifier[] = "\x03vorbis";
constexpr qsizetype kIdentifierSize = 7;
// The part of an item that is read as its text.
constexpr qsizetype kItemTextLimit = 500;

// UTF-8 to text. A sequence that the item limit cut in two is left out rather than shown as a
// broken character; a malformed one becomes U+FFFD.
QString DecodeUtf8(QByteArrayView Bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  return decoder(Bytes);
}

QString UpperAscii(QByteArrayView Name) {
  QString text = QString::fromLatin1(Name);
  for (QChar& c : text)
    if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - (u'a' - u'A'));
  return text;
}

void AppendLE32(QByteArray& Bytes, quint32 Value) {
  for (int i = 0; i < 4; ++i) Bytes += char(Value >> (8 * i));
}

}  // namespace

bool TVorbisTag::Read(const TByteView& Packet) {
  *this = TVorbisTag{};
  if (!Packet.Matches(0, std::string_view(kIdentifier, kIdentifierSize))) return false;
  qsizetype pos = kIdentifierSize;
  const auto item = [&Packet, &pos](QByteArray& Bytes) {
    const quint32 length = Packet.LE32(pos);
    if (!Packet.Has(pos + 4, length)) return false;
    Bytes = Packet.Bytes(pos + 4, length);
    pos += 4 + qsizetype(length);
    return true;
  };
  // The first item is the vendor text, whatever it holds.
  if (!item(FHeaderData)) return true;
  const quint32 count = Packet.LE32(pos);
  if (!Packet.Has(pos, 4)) return true;
  pos += 4;
  FItemsEnd = pos;
  // Every item takes 4 bytes at least, so a count the packet cannot hold ends at its end.
  for (quint32 i = 0; i < count; ++i) {
    QByteArray stored;
    if (!item(stored)) return true;
    FItemsEnd = pos;
    const QByteArrayView text = TrimControls(QByteArrayView(stored).first(std::min(stored.size(), kItemTextLimit)));
    // An item without "=" names no field: it is dropped.
    const qsizetype equals = text.indexOf('=');
    if (equals >= 0) Store(UpperAscii(text.first(equals)), DecodeUtf8(text.sliced(equals + 1)), stored);
  }
  FComplete = true;
  return true;
}

QString TVorbisTag::Vendor() const { return TrimControls(DecodeUtf8(FHeaderData)); }

int TVorbisTag::GetTagIndex(const QString& Name) const {
  for (int i = 0; i < Count(); ++i)
    if (FEntries[i].Name == Name) return i;
  return -1;
}

QString TVorbisTag::GetTag(const QString& Name) const {
  const int index = GetTagIndex(Name);
  return index < 0 ? QString() : FEntries[index].Value;
}

void TVorbisTag::SetTag(const QString& Name, const QString& Value) { Store(Name, Value, {}); }

void TVorbisTag::Store(const QString& Name, const QString& Value, const QByteArray& Stored) {
  const int index = GetTagIndex(Name);
  if (index < 0) {
    if (!Value.isEmpty()) FEntries.push_back({Name, Value, Stored});
  } else if (Value.isEmpty()) {
    RemoveTag(index);
  } else if (!Stored.isEmpty() || FEntries[index].Value != Value) {
    FEntries[index].Value = Value;
    FEntries[index].Stored = Stored;
  }
}

void TVorbisTag::RemoveTag(int Index) {
  if (Index >= 0 && Index < Count()) FEntries.erase(FEntries.begin() + Index);
}

QByteArray TVorbisTag::ToBytes() const {
  QByteArray bytes(kIdentifier, kIdentifierSize);
  AppendLE32(bytes, quint32(FHeaderData.size()));
  bytes += FHeaderData;
  AppendLE32(bytes, quint32(FEntries.size()));
  for (const TEntry& entry : FEntries) {
    const QByteArray item = entry.Stored.isEmpty() ? entry.Name.toLatin1() + '=' + entry.Value.toUtf8() : entry.Stored;
    AppendLE32(bytes, quint32(item.size()));
    bytes += item;
  }
  return bytes;
}

}  // namespace tagwright
