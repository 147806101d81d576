#include <gtest/gtest.h>

#include <QtEndian>

#include <vector>

#include "common/TestSupport.h"
#include "formats/VorbisTag.h"

namespace tagwright {
namespace {

QByteArray LE32(quint32 Value) {
  QByteArray bytes(4, '\0');
  qToLittleEndian(Value, bytes.data());
  return bytes;
}

// A comment packet as an encoder writes it: identifier, vendor, count, items, framing byte.
// Count stands in for the number of items when it is not given.
QByteArray Packet(const QByteArray& Vendor, const std::vector<QByteArray>& Items, qint64 Count = -1) {
  QByteArray bytes = QByteArray("\x03vorbis", 7) + LE32(Vendor.size()) + Vendor;
  bytes += LE32(quint32(Count < 0 ? qint64(Items.size()) : Count));
  for (const QByteArray& item : Items) bytes += LE32(item.size()) + item;
  return bytes + '\x01';
}

TVorbisTag Read(const QByteArray& Bytes) {
  TVorbisTag tag;
  EXPECT_TRUE(tag.Read(TByteView(Bytes)));
  return tag;
}

struct TEntries {
  QStringList Names, Values;
};

TEntries Entries(const TVorbisTag& Tag, const QStringList& Names) {
  TEntries entries;
  for (const QString& name : Names) {
    if (Tag.GetTagIndex(name) < 0) continue;
    entries.Names << name;
    entries.Values << Tag.GetTag(name);
  }
  return entries;
}

TEST(VorbisTag, ItemsBecomeOneEntryPerUpperCaseName) {
  const QByteArray long700 = "COMMENT=" + QByteArray(692, 'c');
  // U+1F3B5 takes four bytes in UTF-8; "Я" two; "€" three, cut in two by the 500-byte limit.
  const QByteArray cutEuro = "LYRICS=" + QByteArray(492, 'x') + "\xE2\x82\xAC";
  const TVorbisTag tag = Read(Packet("Encoder=1.0", {"title=First", "NO EQUALS", "Artist=Band \xF0\x9F\x8E\xB5",
                                                     "TITLE=Second", long700, "GENRE=", QByteArray("ALBUM=  Padded\0\0", 16),
                                                     cutEuro, "COMPOSER=Я"}));
  EXPECT_TRUE(tag.Complete());
  EXPECT_EQ(tag.HeaderData(), "Encoder=1.0") << "the first item is the vendor, even with a \"=\" in it";
  EXPECT_EQ(tag.Vendor(), "Encoder=1.0");
  ASSERT_EQ(tag.Count(), 6);
  // Entries in the order their names first came; the later TITLE replaced the first in place.
  EXPECT_EQ(tag.GetTagIndex("TITLE"), 0);
  EXPECT_EQ(tag.GetTag("TITLE"), "Second");
  EXPECT_EQ(tag.GetTagIndex("ARTIST"), 1);
  EXPECT_EQ(tag.GetTag("ARTIST"), QStringLiteral("Band \U0001F3B5"));
  EXPECT_EQ(tag.GetTag("COMMENT"), QString(492, u'c')) << "only the first 500 bytes of an item are read";
  EXPECT_EQ(tag.GetTag("ALBUM"), "  Padded") << "the item is trimmed at its ends, not after its \"=\"";
  EXPECT_EQ(tag.GetTag("LYRICS"), QString(492, u'x')) << "a character cut by the limit is left out";
  EXPECT_EQ(tag.GetTag("COMPOSER"), QStringLiteral("Я"));
  EXPECT_EQ(tag.GetTagIndex("GENRE"), -1) << "an empty value makes no entry";
  EXPECT_EQ(tag.GetTagIndex("title"), -1) << "names are compared as stored, in upper case";
  EXPECT_EQ(tag.GetTag("MISSING"), "");
}

TEST(VorbisTag, DamagedPacketsKeepWhatCameBeforeTheDamage) {
  struct Case {
    const char* Name;
    QByteArray Bytes;
    bool Complete;
    QStringList Names;
  };
  const QByteArray good = Packet("v", {"TITLE=a", "ARTIST=b"});
  QByteArray itemPastEnd = Packet("v", {"TITLE=a", "ARTIST=b"});
  itemPastEnd.chop(3);  // the framing byte and the end of the last item
  const Case cases[] = {
      {"a count far above the items", Packet("v", {"TITLE=a"}, 0xFFFFFFFF), false, {"TITLE"}},
      {"the last item runs past the end", itemPastEnd, false, {"TITLE"}},
      {"no room for the count", QByteArray("\x03vorbis", 7) + LE32(1) + "v", false, {}},
      {"a vendor longer than the packet", QByteArray("\x03vorbis", 7) + LE32(0x7FFFFFFF) + "v", false, {}},
      {"only the identifier", QByteArray("\x03vorbis", 7), false, {}},
      {"a whole packet", good, true, {"TITLE", "ARTIST"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TVorbisTag tag = Read(c.Bytes);
    EXPECT_EQ(tag.Complete(), c.Complete);
    EXPECT_EQ(Entries(tag, {"TITLE", "ARTIST"}).Names, c.Names);
  }
  TVorbisTag other;
  EXPECT_FALSE(other.Read(TByteView(QByteArray("\x01vorbis", 7)))) << "an identification header is no comment";
  EXPECT_FALSE(other.Read(TByteView(QByteArray())));
}

TEST(VorbisTag, SetTagAddsReplacesAndRemoves) {
  TVorbisTag tag = Read(Packet("v", {"TITLE=a", "ARTIST=b", "ALBUM=c"}));
  tag.SetTag("ARTIST", "B");  // in place
  tag.SetTag("ALBUM", "");    // removed
  tag.SetTag("GENRE", "");    // not there: nothing
  tag.SetTag("DATE", "1999");  // appended
  tag.RemoveTag(-1);
  tag.RemoveTag(tag.Count());
  const TEntries entries = Entries(tag, {"TITLE", "ARTIST", "ALBUM", "GENRE", "DATE"});
  EXPECT_EQ(entries.Names, QStringList({"TITLE", "ARTIST", "DATE"}));
  EXPECT_EQ(entries.Values, QStringList({"a", "B", "1999"}));
  EXPECT_EQ(tag.GetTagIndex("DATE"), 2);
  tag.RemoveTag(0);
  EXPECT_EQ(tag.GetTagIndex("ARTIST"), 0);
}

// Items the program does not change go back with every byte they had; changed ones are written
// anew. Items without "=" and entries that were merged or emptied are gone.
TEST(VorbisTag, WritingKeepsUnchangedItemsByteForByte) {
  const QByteArray lyrics = "lyrics=" + QByteArray(5000, 'y');
  const QByteArray comment = "Comment=" + QByteArray(692, 'c');
  const QByteArray vendor = "  Vendor with blanks  ";
  TVorbisTag tag = Read(Packet(vendor, {"title=Song", "NO EQUALS", lyrics, comment, "Artist=Old", "title=Again"}));
  tag.SetTag("COMMENT", tag.GetTag("COMMENT"));  // the same (cut) value: the item stays whole
  tag.SetTag("ARTIST", QStringLiteral("Новый \U0001F3B5"));
  QByteArray expected = Packet(vendor, {"title=Again", lyrics, comment, QStringLiteral("ARTIST=Новый \U0001F3B5").toUtf8()});
  expected.chop(1);  // the framing byte is the caller's
  EXPECT_EQ(tag.ToBytes(), expected);

  const TVorbisTag again = Read(tag.ToBytes() + '\x01');
  EXPECT_TRUE(again.Complete());
  EXPECT_EQ(again.HeaderData(), vendor);
  EXPECT_EQ(again.Vendor(), "Vendor with blanks");
  EXPECT_EQ(again.GetTag("ARTIST"), QStringLiteral("Новый \U0001F3B5"));
  EXPECT_EQ(again.ItemsEnd(), tag.ToBytes().size());
}

}  // namespace
}  // namespace tagwright
