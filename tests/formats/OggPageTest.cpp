/*
 * Checks the Ogg page helpers against encoder output and a hand-made header. ParseOggHeader reads
 * a page header at an offset, PageSize moves the walk on to the next page, and SealOggPage
 * rebuilds a page from a header and its body. The second test checks the lacing arithmetic and
 * that a header cut short is not parsed.
 */
#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "formats/OggPage.h"

namespace tagwright {
namespace {

using testing::FixturePath;
using testing::ReadFile;

// Every page oggenc wrote, taken apart and sealed again, comes out byte for byte: the header
// fields, the segment table and the checksum are read and made as libogg makes them.
TEST(OggPage, ResealedPagesOfAnEncoderMatchItsOwn) {
  for (const char* name : {"tagged.ogg", "comment-over-pages.ogg", "mono-22050.ogg"}) {
    SCOPED_TRACE(name);
    const QByteArray file = ReadFile(FixturePath(QStringLiteral("ogg/") + name));
    const TByteView bytes(file);
    qsizetype pos = 0;
    int pages = 0;
    bool continued = false, lastPage = false;
    while (pos < file.size()) {
      const auto header = ParseOggHeader(bytes, pos);
      ASSERT_TRUE(header) << "page " << pages << " at " << pos;
      const qsizetype size = header->PageSize();
      const QByteArray page = file.mid(pos, size);
      EXPECT_EQ(SealOggPage(*header, QByteArrayView(page).sliced(header->HeaderSize())), page) << "page " << pages;
      continued = continued || (header->TypeFlag & TOggHeader::kContinued);
      // Bit 0x04 is Ogg's end-of-stream flag; only the page read last decides the result.
      lastPage = header->TypeFlag & 0x04;
      pos += size;
      ++pages;
    }
    EXPECT_EQ(pos, file.size());
    EXPECT_GE(pages, 3);
    EXPECT_TRUE(lastPage) << "the walk ended on the stream's last page";
    EXPECT_EQ(continued, QByteArray(name) == "comment-over-pages.ogg");
  }
}

TEST(OggPage, HeadersThatAreNotThereWholeAreNone) {
  TOggHeader header;
  // Segments 255, 255 and 16 make the first packet, which ends at index 2. A zero-length segment
  // and one of 5 follow, so the body is 531 bytes and the header 27 + 5 = 32.
  header.LacingValues = QByteArray("\xff\xff\x10\x00\x05", 5);
  const QByteArray page = SealOggPage(header, QByteArray(255 + 255 + 16 + 5, 'x'));
  EXPECT_EQ(header.FirstPacketEnd(), 2);
  EXPECT_EQ(header.SegmentsSize(3), 255 + 255 + 16);
  EXPECT_EQ(header.BodySize(), 255 + 255 + 16 + 5);
  // Below 27 bytes the fixed header is incomplete; from 27 to 31 bytes the segment table is.
  for (const qsizetype length : {qsizetype(0), qsizetype(4), qsizetype(26), qsizetype(27), qsizetype(31)}) {
    SCOPED_TRACE(length);
    EXPECT_FALSE(ParseOggHeader(TByteView(page.left(length)), 0));
  }
  const auto whole = ParseOggHeader(TByteView(page.left(32)), 0);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->LacingValues, header.LacingValues);
  EXPECT_FALSE(ParseOggHeader(TByteView(page), 1));
  EXPECT_FALSE(ParseOggHeader(TByteView(page), -1));

  TOggHeader open;
  open.LacingValues = QByteArray(3, '\xff');
  EXPECT_FALSE(open.FirstPacketEnd()) << "a packet that goes on into the next page";
}

}  // namespace
}  // namespace tagwright
