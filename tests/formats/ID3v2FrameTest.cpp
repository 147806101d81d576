/*
 * Tests the ID3v2 frame code: the identifier table, unsynchronisation, synchsafe integers, and the
 * frame's text, comment, URL, picture and popularimeter getters and setters, along with its flags,
 * compression, truncation errors and size limits. The helpers build a frame's raw bytes for a
 * chosen version (2.2, 2.3 or 2.4), read them through a QBuffer the way the tag does, and write
 * frames back or dump their content for byte-for-byte comparison. Most tests loop over a table of
 * cases and tag each failure with the case's name and version. Tests on the fixture pin 8-bit text
 * to code page 1252, so results do not depend on the machine's locale.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include <optional>

#include "common/TestSupport.h"
#include "formats/ID3v2Frame.h"

namespace tagwright {
namespace {

using testing::ScopedEnv;

// Bytes written as hex pairs; spaces between them are for the reader.
QByteArray Hex(const char* Pairs) { return QByteArray::fromHex(Pairs); }

// Emits each UTF-16 code unit low byte first, with no byte order mark and no terminator, so "A"
// becomes 41 00 and "ö" becomes F6 00.
QByteArray Utf16LE(const QString& Text) {
  QByteArray bytes;
  for (const QChar c : Text) bytes += char(c.unicode() & 0xFF) + QByteArray(1, char(c.unicode() >> 8));
  return bytes;
}

// Same as Utf16LE with the high byte first, so "ö" becomes 00 F6; tests add marks and terminators
// themselves.
QByteArray Utf16BE(const QString& Text) {
  QByteArray bytes;
  for (const QChar c : Text) bytes += char(c.unicode() >> 8) + QByteArray(1, char(c.unicode() & 0xFF));
  return bytes;
}

// Version 2.2 identifiers have three characters; any other version is taken as 2.3 or 2.4, which
// have four.
qsizetype IdentifierSize(quint8 Version) { return Version == 2 ? 3 : 4; }

// Plain 32-bit big-endian, as in a 2.3 size field, so 258 gives 00 00 01 02; Size is cut to 32
// bits first.
QByteArray BigEndianSize(qsizetype Size) {
  QByteArray bytes;
  for (int shift = 24; shift >= 0; shift -= 8) bytes += char(quint32(Size) >> shift);
  return bytes;
}

// A frame as a tag holds it: identifier, size in the version's layout (the body's length unless
// Stated says otherwise), status and format bytes (not in 2.2), body.
QByteArray FrameBytes(quint8 Version, const QByteArray& ID, const QByteArray& Body, quint8 Status = 0,
                      quint8 Format = 0, std::optional<quint32> Stated = std::nullopt) {
  // Stated lets a truncation test claim a size larger than the body it supplies.
  const quint32 size = Stated.value_or(quint32(Body.size()));
  QByteArray frame = ID;
  if (Version == 2) {
    // Version 2.2 has a 24-bit big-endian size: each char keeps only its low eight bits, so
    // anything above bit 23 is lost and 0xFFFFFF gives FF FF FF.
    frame += char(size >> 16) + QByteArray(1, char(size >> 8)) + char(size);
  } else if (Version == 3) {
    frame += BigEndianSize(size);
  } else {
    // Version 2.4 sizes are synchsafe, encoded by the code under test, which the Synchsafe test
    // checks on its own.
    frame += EncodeSynchsafe(size);
  }
  // Status byte first, then format byte; version 2.2 headers have neither.
  if (Version != 2) frame += char(Status) + QByteArray(1, char(Format));
  return frame + Body;
}

// The frame in Bytes, read the way the tag reads it: identifier first, then the frame itself.
TID3v2Frame ReadFrame(quint8 Version, const QByteArray& Bytes, TMP3Error Expected = MP3ERR_None) {
  // The buffer holds only Bytes, so any read past their end is a truncated frame, as the
  // truncation tests need.
  QBuffer buffer;
  buffer.setData(Bytes);
  buffer.open(QIODevice::ReadOnly);
  // The identifier is taken from the stream before the frame exists, and ReadFromStream continues
  // from the size field.
  TID3v2Frame frame(buffer.read(IdentifierSize(Version)), Version);
  // The result code is checked here, and the frame is returned even on failure so tests can
  // inspect what was read.
  EXPECT_EQ(frame.ReadFromStream(buffer), Expected);
  return frame;
}

// Unsynced selects the write that applies frame-level unsynchronisation; either write must report
// success.
QByteArray Written(TID3v2Frame& Frame, bool Unsynced = false) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(Unsynced ? Frame.WriteUnsyncedToStream(buffer) : Frame.WriteToStream(buffer));
  return buffer.data();
}

// The frame's content as GetData gives it, without the header; tests use it to see exactly what a
// setter stored.
QByteArray Content(const TID3v2Frame& Frame) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  Frame.GetData(buffer);
  return buffer.data();
}

// A frame of the version whose content is Bytes, as a setter would leave it.
TID3v2Frame WithContent(quint8 Version, const QByteArray& ID, const QByteArray& Bytes) {
  // Loads content through a headerless-flag frame and ReadFromStream, so the bytes arrive exactly
  // as given, with no encoding choices from a setter.
  return ReadFrame(Version, FrameBytes(Version, ID, Bytes));
}

// 8-bit text depends on the system's code page: these tests fix it to Western European.
class ID3v2FrameTest : public ::testing::Test {
private:
  // This member lives as long as each test object, so the code page setting covers every line of a
  // test built on the fixture.
  ScopedEnv FCodePage{"TAGWRIGHT_CODEPAGE", QByteArray("1252")};
};

// An empty expected identifier means the kind has none in that version: recording time is absent
// from 2.3, fade from 2.4, file owner from 2.2, and versions 1 and 5 have no table at all.
TEST(ID3v2FrameTable, IdentifiersDependOnTheVersion) {
  const struct {
    TFrameIDs Kind;
    quint8 Version;
    const char* Identifier;
  } cases[] = {
      {IDv2_TITEL, 2, "TT2"},          {IDv2_TITEL, 3, "TIT2"},         {IDv2_YEAR, 2, "TYE"},
      {IDv2_YEAR, 3, "TYER"},          {IDv2_YEAR, 4, "TDRC"},          {IDv2_RECORDINGTIME, 3, ""},
      {IDv2_RECORDINGTIME, 4, "TDRC"}, {IDv2_FILEOWNER, 2, ""},         {IDv2_FADE, 2, "FAD"},
      {IDv2_FADE, 4, ""},              {IDv2_VOLUMEADJUSTMENT, 4, "RVA2"}, {IDv2_PICTURE, 2, "PIC"},
      {IDv2_UNKNOWN, 3, "XXXX"},       {IDv2_TITEL, 5, ""},             {IDv2_TITEL, 1, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FrameIdentifier(c.Kind, c.Version), QByteArray(c.Identifier)) << c.Kind << " in 2." << int(c.Version);
  // A kind one past the last gives an empty identifier instead of a table entry.
  EXPECT_EQ(FrameIdentifier(TFrameIDs(kFrameKindCount), 3), QByteArray());
}

// Lookups are per version: TDRC is unknown in 2.3, TYER unknown in 2.4, and a 2.3 identifier such
// as TIT2 is unknown in 2.2.
TEST(ID3v2FrameTable, IdentifiersFindTheirFirstKind) {
  const struct {
    const char* Identifier;
    quint8 Version;
    TFrameIDs Kind;
  } cases[] = {
      {"TDRC", 4, IDv2_YEAR},   {"TDRC", 3, IDv2_UNKNOWN},  {"TYER", 4, IDv2_UNKNOWN}, {"TT2", 2, IDv2_TITEL},
      {"TIT2", 2, IDv2_UNKNOWN}, {"---", 2, IDv2_UNKNOWN},  {"----", 3, IDv2_UNKNOWN}, {"IPLS", 3, IDv2_INVOLVEDPEOPLE},
      {"TIPL", 4, IDv2_INVOLVEDPEOPLE}, {"CRM", 2, IDv2_ENCRYPTEDMETAFRAME}, {"", 3, IDv2_UNKNOWN},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FrameKindOf(c.Identifier, c.Version), c.Kind) << c.Identifier << " in 2." << int(c.Version);

  // Every identifier of the table is valid in its version and leads back to its kind; TDRC alone
  // has two kinds in 2.4.
  for (int kind = 0; kind < kFrameKindCount; ++kind) {
    // Covers every kind in every supported version, so an identifier added to the table that is
    // invalid or maps to another kind fails here.
    for (const quint8 version : {2, 3, 4}) {
      const QByteArray id = FrameIdentifier(TFrameIDs(kind), version);
      if (id.isEmpty()) continue;
      EXPECT_TRUE(IsValidFrameIdentifier(id, version)) << id.constData();
      // Year and recording time share TDRC in 2.4, and the lookup returns year, the first kind
      // with it.
      const TFrameIDs expected = kind == IDv2_RECORDINGTIME ? IDv2_YEAR : TFrameIDs(kind);
      EXPECT_EQ(FrameKindOf(id, version), expected) << id.constData() << " in 2." << int(version);
    }
  }
}

// Length must match the version exactly, and only capitals and digits count: lowercase, a space
// and a NUL byte each make an identifier invalid.
TEST(ID3v2FrameTable, ValidIdentifiersHaveTheVersionsLengthOfCapitalsAndDigits) {
  const struct {
    QByteArray Identifier;
    quint8 Version;
    bool Valid;
  } cases[] = {
      {"TIT2", 3, true},  {"TT2", 2, true},   {"TIT2", 2, false}, {"TT2", 4, false},
      {"tit2", 3, false}, {"TI 2", 4, false}, {QByteArray("TIT\0", 4), 3, false},
      {"", 3, false},     {"TIT2X", 3, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsValidFrameIdentifier(c.Identifier, c.Version), c.Valid) << c.Identifier.toHex().constData();
}

// A 00 goes in after each FF that is followed by 00 or by a byte of E0 or above, and after an FF
// at the very end; FF DF stays as it is because DF is below E0.
TEST(ID3v2Unsynchronisation, InsertsAfterFalseSyncsAndAFinalFFAndRoundTrips) {
  const struct {
    const char* Plain;
    const char* Unsynced;
    bool Inserted;
  } cases[] = {
      {"", "", false},
      {"41 42", "41 42", false},
      {"FF", "FF 00", true},
      {"FF 00", "FF 00 00", true},
      {"FF E0", "FF 00 E0", true},
      {"FF DF", "FF DF", false},
      {"FF FF", "FF 00 FF 00", true},
      {"41 FF 7F 42 FF", "41 FF 7F 42 FF 00", true},
      {"FF 00 00 FF F1", "FF 00 00 00 FF 00 F1", true},
  };
  for (const auto& c : cases) {
    // Starting from the opposite of the expected value proves the call sets the flag either way
    // instead of leaving it alone.
    bool inserted = !c.Inserted;
    // Resynchronise must exactly undo each case, including FF 00 00 becoming FF 00 again.
    EXPECT_EQ(Unsynchronise(Hex(c.Plain), &inserted), Hex(c.Unsynced)) << c.Plain;
    EXPECT_EQ(inserted, c.Inserted) << c.Plain;
    EXPECT_EQ(Resynchronise(Hex(c.Unsynced)), Hex(c.Plain)) << c.Unsynced;
  }
}

// Seven bits per byte, most significant first: 128 is 1 times 128, giving 00 00 01 00, and 257 is
// 2 times 128 plus 1, giving 00 00 02 01.
TEST(ID3v2Synchsafe, SevenBitsAByteMostSignificantFirst) {
  const struct {
    quint32 Value;
    const char* Bytes;
  } cases[] = {
      {0, "00 00 00 00"}, {127, "00 00 00 7F"}, {128, "00 00 01 00"}, {257, "00 00 02 01"}, {0x0FFFFFFF, "7F 7F 7F 7F"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeSynchsafe(c.Value), Hex(c.Bytes)) << c.Value;
    EXPECT_EQ(DecodeSynchsafe(Hex(c.Bytes)), c.Value) << c.Bytes;
  }
  // What does not fit in 28 bits stays the largest value instead of wrapping into a small one;
  // a set top bit in the file does not spill into the byte above.
  EXPECT_EQ(EncodeSynchsafe(0x10000000), Hex("7F 7F 7F 7F"));
  // 0xFFFFFFFF saturates to the 28-bit maximum, 0x0FFFFFFF.
  EXPECT_EQ(EncodeSynchsafe(0xFFFFFFFF), Hex("7F 7F 7F 7F"));
  // The top bit of each byte is ignored on decoding, so 80 in the last byte reads as 0 and four FF
  // bytes read as 0x0FFFFFFF.
  EXPECT_EQ(DecodeSynchsafe(Hex("00 00 00 80")), 0u);
  EXPECT_EQ(DecodeSynchsafe(Hex("FF FF FF FF")), 0x0FFFFFFFu);
}

// The first content byte selects the encoding: 0 is 8-bit, 1 is UTF-16 with a mark, 2 is UTF-16BE,
// 3 is UTF-8, and any other value reads as 8-bit.
TEST_F(ID3v2FrameTest, TextReadsInEveryEncoding) {
  const QString word = QStringLiteral("Wörd");
  const struct {
    const char* Name;
    QByteArray Content;
    QString Text;
  } cases[] = {
      {"UTF-16 FF FE", "\x01\xFF\xFE" + Utf16LE(word) + Hex("0000"), word},
      {"UTF-16 FE FF", "\x01\xFE\xFF" + Utf16BE(word), word},
      {"UTF-16 without mark reads as little-endian", "\x01" + Utf16LE(word), word},
      {"UTF-16 with an odd byte", "\x01\xFF\xFE" + Utf16LE(word) + "X", word},
      {"UTF-16BE", "\x02" + Utf16BE(word) + Hex("0000"), word},
      {"UTF-8", "\x03" + QStringLiteral("Grüße, Привет").toUtf8() + '\0', QStringLiteral("Grüße, Привет")},
      {"8-bit", Hex("00 57 F6 72 64"), word},
      {"unknown encoding reads as 8-bit", Hex("07 57 F6 72 64"), word},
      {"padding trimmed at both ends", Hex("00 20 09 41 20 42 20 00 00"), QStringLiteral("A B")},
      {"only the encoding", Hex("01"), QString()},
      {"only the mark", Hex("01 FF FE"), QString()},
      {"empty", QByteArray(), QString()},
  };
  for (const auto& c : cases) {
    for (const quint8 version : {2, 3, 4}) {
      // The same content is read in all three versions, so 2.2 and 2.3 frames decode UTF-16BE and
      // UTF-8 too, although those encodings belong to 2.4.
      const TID3v2Frame frame = WithContent(version, version == 2 ? "TT2" : "TIT2", c.Content);
      EXPECT_EQ(frame.GetText(), c.Text) << c.Name << " in 2." << int(version);
    }
  }
}

// Version 2.4 keeps several values in one text frame (two artists, two genres), each ended by a
// terminator; some version 2.3 writers do the same. They read apart, joined with "/".
TEST_F(ID3v2FrameTest, SeveralValuesOfATextFrameReadJoinedWithASlash) {
  // The second value holds ö, which 8-bit stores as F6, so the 8-bit case also checks that code
  // page 1252 is used.
  const QString one = QStringLiteral("Artist One"), two = QStringLiteral("Zwölf");
  const QString joined = one + u'/' + two;
  const struct {
    const char* Name;
    QByteArray Content;
    QString Text;
  } cases[] = {
      {"8-bit", '\0' + one.toLatin1() + '\0' + two.toLatin1(), joined},
      {"UTF-8, last value terminated too", '\3' + one.toUtf8() + '\0' + two.toUtf8() + '\0', joined},
      // Each UTF-16 value brings its own byte order mark, which may differ from the first one's.
      {"UTF-16, a mark for each value", "\x01\xFF\xFE" + Utf16LE(one) + Hex("0000 FEFF") + Utf16BE(two), joined},
      {"UTF-16BE", '\2' + Utf16BE(one) + Hex("0000") + Utf16BE(two) + Hex("0000"), joined},
      // A terminator's zero bytes are found only at the even steps of the characters.
      {"UTF-16 with zero bytes inside characters", "\x01\xFF\xFE" + Utf16LE(QStringLiteral("\u0100A")) + Hex("0000") +
                                                       "\xFF\xFE" + Utf16LE(QStringLiteral("B\u0100")),
       QStringLiteral("\u0100A/B\u0100")},
      {"empty and blank values left out", '\3' + QByteArray("A\0\0 \0B\0\0", 8), QStringLiteral("A/B")},
      {"a value with blanks around it", '\0' + QByteArray(" Rock \0 Pop ", 12), QStringLiteral("Rock/Pop")},
  };
  for (const auto& c : cases) {
    for (const quint8 version : {2, 3, 4}) {
      // TP1 and TPE1 are the lead artist identifiers of 2.2 and of 2.3 and 2.4.
      const TID3v2Frame frame = WithContent(version, version == 2 ? "TP1" : "TPE1", c.Content);
      EXPECT_EQ(frame.GetText(), c.Text) << c.Name << " in 2." << int(version);
    }
  }
}

// The frame's own code page replaces the fixture's 1252 only with auto-correction on and a code
// page the system can convert; 0 and 12345 fall back to 1252.
TEST_F(ID3v2FrameTest, EightBitTextReadsWithTheChosenCodePageOnlyWhenAutoCorrectionIsOn) {
  const struct {
    bool AutoCorrect;
    quint32 CodePage;
    QString Text;
  } cases[] = {
      {false, 1251, QStringLiteral("Ïðèâåò")},
      {true, 1251, QStringLiteral("Привет")},
      {true, 0, QStringLiteral("Ïðèâåò")},
      {true, 12345, QStringLiteral("Ïðèâåò")},  // a code page this system cannot convert
  };
  // One frame serves all cases, so GetText must decode the stored bytes anew with the current
  // settings on each call.
  TID3v2Frame frame = WithContent(3, "TIT2", Hex("00 CF F0 E8 E2 E5 F2"));
  for (const auto& c : cases) {
    frame.SetAutoCorrectCodepage(c.AutoCorrect);
    // Only the numeric code page in the middle field varies between cases.
    frame.SetCharCode(TCodePage{QString(), c.CodePage, 0});
    EXPECT_EQ(frame.GetText(), c.Text) << c.AutoCorrect << " " << c.CodePage;
  }
}

// 8-bit is used only when the text survives a round trip through the code page; otherwise the
// frame writes UTF-16 with an FF FE mark and no terminator, and AlwaysWriteUnicode forces UTF-16
// even for plain ASCII.
TEST_F(ID3v2FrameTest, SetTextWritesEightBitOnlyWhenTheTextReadsBackUnchanged) {
  const struct {
    QString Text;
    bool AlwaysUnicode;
    QByteArray Content;
  } cases[] = {
      {QStringLiteral("Café"), false, Hex("00 43 61 66 E9")},
      {QStringLiteral("Café Ж"), false, "\x01\xFF\xFE" + Utf16LE(QStringLiteral("Café Ж"))},
      {QStringLiteral("Abc"), true, "\x01\xFF\xFE" + Utf16LE(QStringLiteral("Abc"))},
      {QStringLiteral("€"), false, "\x01\xFF\xFE" + Utf16LE(QStringLiteral("€"))},
      // U+0080 is Latin-1 but not in code page 1252 (whose 80 is the euro): 8-bit would write "?".
      {QStringLiteral("a\u0080"), false, "\x01\xFF\xFE" + Utf16LE(QStringLiteral("a\u0080"))},
      {QString(), false, Hex("00")},
  };
  for (const auto& c : cases) {
    TID3v2Frame frame("TIT2", 3);
    frame.SetAlwaysWriteUnicode(c.AlwaysUnicode);
    frame.SetText(c.Text);
    // An empty text is stored as the encoding byte alone.
    EXPECT_EQ(Content(frame), c.Content) << c.Text.toStdString();
    // Writing and reading back must give the original text in every case, whichever encoding was
    // chosen.
    EXPECT_EQ(ReadFrame(3, Written(frame)).GetText(), c.Text) << c.Text.toStdString();
  }
}

TEST_F(ID3v2FrameTest, LatinTextGoesUnicodeWhereTheCodePageLacksIt) {
  // A Russian system cannot write é in 8 bits; a frame reading 8-bit text as 1251 would read it
  // back as another letter.
  {
    // Sets the system code page to 1251 for this block only, so é cannot be written in 8 bits and
    // SetText must pick UTF-16.
    ScopedEnv russian("TAGWRIGHT_CODEPAGE", QByteArray("1251"));
    TID3v2Frame frame("TIT2", 3);
    frame.SetText(QStringLiteral("Café"));
    EXPECT_EQ(Content(frame).left(3), Hex("01 FF FE"));
  }
  TID3v2Frame frame("TIT2", 3);
  // With auto-correction on, the frame's own code page 1251 has the same effect as the system
  // setting in the block above.
  frame.SetAutoCorrectCodepage(true);
  frame.SetCharCode(TCodePage{QString(), 1251, 0});
  frame.SetText(QStringLiteral("Café"));
  EXPECT_EQ(Content(frame).left(3), Hex("01 FF FE"));
  EXPECT_EQ(frame.GetText(), QStringLiteral("Café"));
  // Plain ASCII fits every code page, so the same frame goes back to 8-bit.
  frame.SetText(QStringLiteral("Cafe"));
  EXPECT_EQ(Content(frame), Hex("00 43 61 66 65"));
}

// Version 2.4 status bits: 0x40 tag alter, 0x20 file alter, 0x10 read only, plus 0x01, which is
// undefined; format 0x41 is grouping (0x40) with a data length indicator (0x01).
TEST_F(ID3v2FrameTest, SettersDropTheFlagsOfTheOldContentAndKeepThePreservationAndGroupFlags) {
  // 2.4, status: tag alter, file alter, read only, one unknown bit; format: grouping, data length.
  const QByteArray body = Hex("05 00 00 00 04") + QByteArray("\0Old", 4);
  // The body is group byte 05, then the synchsafe data length 4, then the four content bytes.
  TID3v2Frame frame = ReadFrame(4, FrameBytes(4, "TIT2", body, 0x71, 0x41));
  EXPECT_EQ(frame.GetText(), QStringLiteral("Old"));
  EXPECT_EQ(frame.GroupID(), 5);
  EXPECT_TRUE(frame.FlagReadOnly());
  EXPECT_TRUE(frame.FlagUnknownStatus());
  EXPECT_TRUE(frame.FlagDataLengthIndicator());
  // The preservation getters are false while the alter bits are set, so here they report false; a
  // 2.2 frame with no bits reports true.
  EXPECT_FALSE(frame.FlagTagAlterPreservation());

  frame.SetText(QStringLiteral("New"));
  EXPECT_FALSE(frame.FlagReadOnly());
  EXPECT_FALSE(frame.FlagUnknownStatus());
  EXPECT_FALSE(frame.FlagDataLengthIndicator());
  EXPECT_FALSE(frame.FlagTagAlterPreservation());
  EXPECT_FALSE(frame.FlagFileAlterPreservation());
  EXPECT_TRUE(frame.FlagGroupingIndentity());
  // After SetText, status 0x60 keeps only the two alter bits and format 0x40 keeps only grouping;
  // the body starts with the group byte, and no data length indicator is written.
  EXPECT_EQ(Written(frame), FrameBytes(4, "TIT2", Hex("05") + QByteArray("\0New", 4), 0x60, 0x40));
}

// Each frame has format bits that make its content undecodable: compression that does not inflate,
// encryption, or a bit the code does not know.
TEST_F(ID3v2FrameTest, FramesItCannotReadAreKeptByteForByte) {
  const struct {
    quint8 Version;
    quint8 Format;
    const char* What;
  } cases[] = {
      {3, 0x80, "compressed, not inflating"},
      {3, 0x40, "encrypted"},
      {3, 0x01, "an unknown format bit"},
      {3, 0xA0, "compressed and grouped, not inflating"},
      {4, 0x09, "compressed with a data length indicator, not inflating"},
      {4, 0x04, "encrypted"},
      {4, 0x10, "an unknown format bit"},
  };
  const QByteArray body = Hex("00 00 00 20 78 9C 01 02 03 FF 00 41");
  for (const auto& c : cases) {
    // Status 0x20 is included so the written copy proves the status byte is kept along with the
    // body.
    const QByteArray original = FrameBytes(c.Version, "TIT2", body, 0x20, c.Format);
    TID3v2Frame frame = ReadFrame(c.Version, original);
    EXPECT_EQ(frame.GetText(), QString()) << c.What;
    // Content is the body exactly as stored, not a partial decoding of it.
    EXPECT_EQ(Content(frame), body) << c.What;
    EXPECT_EQ(Written(frame), original) << c.What << " in 2." << int(c.Version);
  }
  // The other getters also give empty results for a frame that cannot be decoded, instead of
  // reading the stored bytes as content.
  TID3v2Frame compressed = ReadFrame(3, FrameBytes(3, "TIT2", body, 0, 0x80));
  EXPECT_TRUE(compressed.FlagCompression());
  QByteArray language;
  QString description;
  EXPECT_EQ(compressed.GetCommentsLyrics(language, description), QString());
  EXPECT_EQ(compressed.GetURL(), QByteArray());
}

// The getters read a compressed frame inflated; untouched, it is written back as stored, and a
// setter makes it a plain frame that keeps its group.
TEST_F(ID3v2FrameTest, CompressedFramesReadInflatedAndAreWrittenBackAsStored) {
  // The content is 17 bytes: the 8-bit encoding byte and a 16-character title.
  const QByteArray content("\0Compressed title", 17);
  // qCompress gives the zlib stream after the inflated size, 32 bits big-endian.
  const QByteArray zlib = qCompress(content).mid(4);
  // In 2.3 the four-byte inflated size precedes the group byte; in 2.4 the group byte precedes the
  // synchsafe data length indicator, and format 0x49 is grouping, compression and indicator
  // together.
  const struct {
    quint8 Version;
    quint8 Format;
    QByteArray Body;
    quint8 Group;
  } cases[] = {
      {3, 0x80, BigEndianSize(content.size()) + zlib, 0},
      {3, 0xA0, BigEndianSize(content.size()) + Hex("07") + zlib, 7},
      {4, 0x09, EncodeSynchsafe(quint32(content.size())) + zlib, 0},
      {4, 0x49, Hex("07") + EncodeSynchsafe(quint32(content.size())) + zlib, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "2." << int(c.Version) << " format " << int(c.Format));
    const QByteArray original = FrameBytes(c.Version, "TIT2", c.Body, 0, c.Format);
    TID3v2Frame frame = ReadFrame(c.Version, original);
    EXPECT_TRUE(frame.FlagCompression());
    EXPECT_EQ(frame.GetText(), QStringLiteral("Compressed title"));
    // Content stays the stored body, with size, group byte and zlib stream, while GetText sees the
    // inflated text.
    EXPECT_EQ(Content(frame), c.Body);
    EXPECT_EQ(Written(frame), original);

    frame.SetText(QStringLiteral("New"));
    EXPECT_FALSE(frame.FlagCompression());
    const QByteArray group = c.Group ? QByteArray(1, char(c.Group)) : QByteArray();
    // 0x60 holds the grouping bit of either version.
    EXPECT_EQ(Written(frame), FrameBytes(c.Version, "TIT2", group + QByteArray("\0New", 4), 0, c.Format & 0x60));
  }
}

// The indicator's four bytes are not counted in DataSize, and the size field written afterwards
// matches the body that follows.
TEST_F(ID3v2FrameTest, DataLengthIndicatorIsDroppedOnWrite) {
  const QByteArray content("\0Hello", 6);
  TID3v2Frame frame = ReadFrame(4, FrameBytes(4, "TIT2", Hex("00 00 00 06") + content, 0, 0x01));
  EXPECT_EQ(frame.GetText(), QStringLiteral("Hello"));
  EXPECT_EQ(frame.DataSize(), content.size());
  const QByteArray written = Written(frame);
  EXPECT_EQ(written, FrameBytes(4, "TIT2", content));
  // The size field is bytes 4 to 7 of the written frame and must equal its length minus the ten
  // header bytes.
  EXPECT_EQ(DecodeSynchsafe(written.mid(4, 4)), quint32(written.size() - 10));
}

// In 2.3 the grouping bit is format 0x20, and the group byte is the first body byte.
TEST_F(ID3v2FrameTest, GroupByteIsReadAndWrittenBack) {
  const QByteArray original = FrameBytes(3, "TIT2", QByteArray("\x07\0Text", 6), 0, 0x20);
  TID3v2Frame frame = ReadFrame(3, original);
  EXPECT_EQ(frame.GroupID(), 7);
  EXPECT_EQ(frame.GetText(), QStringLiteral("Text"));
  EXPECT_EQ(Written(frame), original);

  // Clearing the grouping flag removes the group byte from the written body as well as the bit.
  frame.SetFlagGroupingIndentity(false);
  EXPECT_EQ(Written(frame), FrameBytes(3, "TIT2", QByteArray("\0Text", 5)));
  // Version 2.2 has no flags at all.
  TID3v2Frame old = WithContent(2, "TT2", QByteArray("\0Text", 5));
  // Version 2.2 has no flag bytes, so setting grouping is ignored and the preservation getters
  // report true.
  old.SetFlagGroupingIndentity(true);
  EXPECT_FALSE(old.FlagGroupingIndentity());
  EXPECT_TRUE(old.FlagTagAlterPreservation());
  EXPECT_EQ(Written(old), FrameBytes(2, "TT2", QByteArray("\0Text", 5)));
}

TEST_F(ID3v2FrameTest, FrameUnsynchronisationRoundTrips) {
  // 8-bit "AÿàBÿ": false syncs inside and a final FF.
  const QByteArray content = Hex("00 41 FF E0 42 FF");
  // Format 0x02 marks the 2.4 frame unsynchronised; Content shows that reading undid the inserted
  // zeros.
  TID3v2Frame frame = ReadFrame(4, FrameBytes(4, "TIT2", Unsynchronise(content), 0, 0x02));
  EXPECT_EQ(Content(frame), content);
  EXPECT_EQ(frame.GetText(), QStringLiteral("AÿàBÿ"));

  // The unsynchronised write restores the stored bytes exactly, while a plain write stores the
  // resynchronised content and drops the flag.
  const QByteArray unsynced = Written(frame, true);
  EXPECT_EQ(unsynced, FrameBytes(4, "TIT2", Unsynchronise(content), 0, 0x02));
  EXPECT_EQ(Content(ReadFrame(4, unsynced)), content);
  EXPECT_EQ(Written(frame), FrameBytes(4, "TIT2", content));

  // Nothing to insert: the flag goes and the body is plain.
  TID3v2Frame plain = ReadFrame(4, FrameBytes(4, "TIT2", QByteArray("\0Plain", 6), 0, 0x02));
  // When no byte needs inserting, the unsynchronised write clears the flag as well.
  EXPECT_EQ(Written(plain, true), FrameBytes(4, "TIT2", QByteArray("\0Plain", 6)));
  // 2.3 frames have no such flag: the tag unsynchronises them as a whole.
  TID3v2Frame older = WithContent(3, "TIT2", content);
  // In 2.3 the unsynchronised write gives the same bytes as a plain write.
  EXPECT_EQ(Written(older, true), FrameBytes(3, "TIT2", content));
}

// Layout: encoding byte, three-byte language, description ended by a terminator, then the text; in
// UTF-16 the description and the text each carry their own mark.
TEST_F(ID3v2FrameTest, CommentsSplitLanguageDescriptionAndText) {
  const struct {
    const char* Name;
    QByteArray Content;
    QByteArray Language;
    QString Description;
    QString Text;
  } cases[] = {
      {"UTF-16, empty description", "\x01" "eng" + Hex("FF FE 00 00 FF FE") + Utf16LE(QStringLiteral("Text")), "eng",
       QString(), QStringLiteral("Text")},
      // 41 00 00 00: the zero pair at an odd distance is half of "A" and half of the terminator.
      {"UTF-16, one-letter description", "\x01" "deu" + Hex("FF FE 41 00 00 00 FF FE") + Utf16LE(QStringLiteral("Ü")),
       "deu", QStringLiteral("A"), QStringLiteral("Ü")},
      {"UTF-16BE", "\x02" "fra" + Utf16BE(QStringLiteral("Dé")) + Hex("0000") + Utf16BE(QStringLiteral("Été")), "fra",
       QStringLiteral("Dé"), QStringLiteral("Été")},
      {"8-bit", QByteArray("\0deuDesc\0Text", 13), "deu", QStringLiteral("Desc"), QStringLiteral("Text")},
      {"UTF-8", "\x03rus" + QStringLiteral("Опис").toUtf8() + '\0' + QStringLiteral("Текст").toUtf8(), "rus",
       QStringLiteral("Опис"), QStringLiteral("Текст")},
      {"no terminator", QByteArray("\0engOnly", 8), "eng", QStringLiteral("Only"), QString()},
      {"UTF-16 without terminator", "\x01" "eng" + Hex("FF FE 41 00 42"), "eng", QStringLiteral("A"), QString()},
      {"four bytes", QByteArray("\0eng", 4), "", QString(), QString()},
  };
  for (const auto& c : cases) {
    const TID3v2Frame frame = WithContent(3, "COMM", c.Content);
    // Both outputs start as "old" so the checks prove every call overwrites them, even with empty
    // results.
    QByteArray language = "old";
    QString description = QStringLiteral("old");
    EXPECT_EQ(frame.GetCommentsLyrics(language, description), c.Text) << c.Name;
    EXPECT_EQ(language, c.Language) << c.Name;
    EXPECT_EQ(description, c.Description) << c.Name;
  }
}

// Any language that is not exactly three bytes long, whether shorter, empty or longer, is stored
// as eng.
TEST_F(ID3v2FrameTest, CommentSetterStoresEnglishForAnyLanguageNotThreeLong) {
  const struct {
    const char* Language;
    const char* Stored;
  } cases[] = {{"deu", "deu"}, {"e", "eng"}, {"", "eng"}, {"*", "eng"}, {"engl", "eng"}};
  for (const auto& c : cases) {
    TID3v2Frame frame("COMM", 3);
    frame.SetCommentsLyrics(c.Language, QStringLiteral("Desc"), QStringLiteral("Text"));
    // An 8-bit comment has one NUL between description and text and none after the text.
    EXPECT_EQ(Content(frame), QByteArray(1, '\0') + c.Stored + QByteArray("Desc\0Text", 9)) << c.Language;
  }
  // One character beyond the code page makes description and text UTF-16.
  TID3v2Frame frame("USLT", 4);
  frame.SetCommentsLyrics("rus", QString(), QStringLiteral("Текст"));
  // Even an empty description gets its own FF FE mark and 00 00 terminator in UTF-16.
  EXPECT_EQ(Content(frame), "\x01rus" + Hex("FF FE 00 00 FF FE") + Utf16LE(QStringLiteral("Текст")));
  QByteArray language;
  QString description;
  EXPECT_EQ(ReadFrame(4, Written(frame)).GetCommentsLyrics(language, description), QStringLiteral("Текст"));
  EXPECT_EQ(language, QByteArray("rus"));
  EXPECT_EQ(description, QString());
}

// The description follows the frame's encoding, while the URL after its terminator is 8-bit, with
// spaces and a trailing NUL trimmed.
TEST_F(ID3v2FrameTest, UserDefinedUrlKeepsItsDescriptionAndTrimsTheUrl) {
  const TID3v2Frame read =
      WithContent(3, "WXXX", "\x01" + Hex("FF FE") + Utf16LE(QStringLiteral("Сайт")) + Hex("0000") + " http://a.b/ \0");
  QString description;
  EXPECT_EQ(read.GetUserdefinedURL(description), QByteArray("http://a.b/"));
  EXPECT_EQ(description, QStringLiteral("Сайт"));
  // A frame holding only the encoding byte gives an empty URL.
  EXPECT_EQ(WithContent(3, "WXXX", Hex("00")).GetUserdefinedURL(description), QByteArray());

  const struct {
    QString Description;
    QByteArray Content;
  } cases[] = {
      {QStringLiteral("Home"), QByteArray("\0Home\0http://x", 14)},
      {QStringLiteral("Дом"), "\x01\xFF\xFE" + Utf16LE(QStringLiteral("Дом")) + Hex("0000") + "http://x"},
  };
  for (const auto& c : cases) {
    TID3v2Frame frame("WXXX", 4);
    frame.SetAlwaysWriteUnicode(true);  // not for the description of a link
    frame.SetUserdefinedURL(c.Description, "http://x");
    EXPECT_EQ(Content(frame), c.Content);
    // Reading back checks both the URL and that the description comes out in the encoding it was
    // stored in.
    EXPECT_EQ(ReadFrame(4, Written(frame)).GetUserdefinedURL(description), QByteArray("http://x"));
    EXPECT_EQ(description, c.Description);
  }
}

// The whole content is the URL, with no encoding byte.
TEST_F(ID3v2FrameTest, UrlIsTheWholeContentAndNeverEmpty) {
  TID3v2Frame frame("WOAR", 3);
  frame.SetURL("http://artist.example/");
  EXPECT_EQ(ReadFrame(3, Written(frame)).GetURL(), QByteArray("http://artist.example/"));
  frame.SetURL({});
  // An empty URL is stored as one space, so the frame is never empty.
  EXPECT_EQ(frame.GetURL(), QByteArray(" "));
}

// The image format is derived from the MIME subtype, case-insensitively and in capitals, with jpeg
// shortened to JPG and an empty MIME type taken as JPG; a three-letter format is stored unchanged.
TEST_F(ID3v2FrameTest, PictureFormatOfVersion22HasThreeLetters) {
  const struct {
    const char* Mime;
    const char* Stored;
  } cases[] = {{"image/png", "PNG"}, {"IMAGE/PNG", "PNG"}, {"image/jpeg", "JPG"}, {"", "JPG"}, {"GIF", "GIF"}};
  // The buffer is not rewound between iterations, yet each frame gets the whole picture, because
  // SetPicture reads the entire stream wherever it stands.
  QBuffer picture;
  picture.setData("PICTURE");
  picture.open(QIODevice::ReadOnly);
  for (const auto& c : cases) {
    TID3v2Frame frame("PIC", 2);
    frame.SetPicture(c.Mime, 3, QStringLiteral("Front"), picture);
    // Stored: encoding 0, format, picture type 3, description, NUL, picture bytes.
    EXPECT_EQ(Content(frame), QByteArray(1, '\0') + c.Stored + QByteArray("\x03" "Front\0PICTURE", 14)) << c.Mime;
  }
}

TEST_F(ID3v2FrameTest, PicturesRoundTripInEveryVersion) {
  const QByteArray image = Hex("89 50 4E 47 00 00 FF D8 FF E0");
  for (const quint8 version : {2, 3, 4}) {
    QBuffer source;
    source.setData(image);
    source.open(QIODevice::ReadOnly);
    source.seek(4);  // the picture is the whole stream wherever it stands
    TID3v2Frame frame(version == 2 ? "PIC" : "APIC", version);
    // The Cyrillic description cannot be 8-bit, so the round trip also checks UTF-16 descriptions,
    // and type 25 checks the clamp.
    frame.SetPicture("image/png", 25, QStringLiteral("Обложка"), source);
    const TID3v2Frame read = ReadFrame(version, Written(frame));
    QByteArray mime;
    quint8 type = 99;
    QString description;
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    EXPECT_TRUE(read.GetPicture(mime, type, description, target));
    EXPECT_EQ(mime, QByteArray(version == 2 ? "PNG" : "image/png"));
    EXPECT_EQ(type, 0) << "a type above 20 is stored as 0";
    EXPECT_EQ(description, QStringLiteral("Обложка"));
    EXPECT_EQ(target.data(), image);
  }

  // No picture bytes after the description: false, and the stream is left alone.
  const QByteArray cases[] = {QByteArray("\0image/png\0\x03" "Front\0", 18), QByteArray("\0image/png\0", 11),
                              QByteArray("\0image/png", 10)};
  // None of these contents has any picture bytes: one ends after the description, one after the
  // MIME type and its NUL, and one has no NUL at all.
  for (const QByteArray& content : cases) {
    QByteArray mime;
    quint8 type = 0;
    QString description;
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    EXPECT_FALSE(WithContent(3, "APIC", content).GetPicture(mime, type, description, target));
    EXPECT_TRUE(target.data().isEmpty());
  }
}

// Owner and NUL, then one rating byte, then the counter: fewer than four bytes read as 0, exactly
// four as a big-endian value, such as 00 00 01 00 giving 256, and more than four as 0xFFFFFFFF.
TEST_F(ID3v2FrameTest, PopularimeterCounterHasFourBytesOrNone) {
  const struct {
    QByteArray Content;
    const char* Owner;
    quint8 Rating;
    quint32 Counter;
  } cases[] = {
      {QByteArray("a@b\0\x80", 5), "a@b", 128, 0},
      {QByteArray("a@b\0\x80\0\1\0", 8), "a@b", 128, 0},
      {QByteArray("a@b\0\x80\0\0\1\0", 9), "a@b", 128, 256},
      {QByteArray("a@b\0\x80\0\0\0\1\0", 10), "a@b", 128, 0xFFFFFFFF},
      {QByteArray("owner"), "owner", 0, 0},
      {QByteArray("a@b\0", 4), "a@b", 0, 0},
      {QByteArray(), "", 0, 0},
  };
  for (const auto& c : cases) {
    // Without a NUL the whole content is the owner and the rating is 0; an empty content gives an
    // empty owner.
    const TID3v2Frame frame = WithContent(3, "POPM", c.Content);
    QByteArray owner = "old";
    EXPECT_EQ(frame.GetRating(owner), c.Rating) << c.Owner;
    EXPECT_EQ(owner, QByteArray(c.Owner));
    EXPECT_EQ(frame.GetPersonalPlayCounter(owner), c.Counter) << c.Owner;
  }
}

// Each setter rewrites owner and value but keeps the other value; a counter of 0 is left out, and
// 258 is stored as 00 00 01 02.
TEST_F(ID3v2FrameTest, PopularimeterSettersKeepTheOtherValue) {
  TID3v2Frame frame("POPM", 3);
  QByteArray owner;
  frame.SetRating("me@x", 200);
  EXPECT_EQ(Content(frame), QByteArray("me@x\0\xC8", 6)) << "no counter while it is 0";
  frame.SetPersonalPlayCounter("me@x", 258);
  EXPECT_EQ(Content(frame), QByteArray("me@x\0\xC8\0\0\1\2", 10));
  frame.SetRating("you@y", 1);
  EXPECT_EQ(frame.GetPersonalPlayCounter(owner), 258u);
  EXPECT_EQ(owner, QByteArray("you@y"));
  frame.SetPersonalPlayCounter("you@y", 0);
  EXPECT_EQ(Content(frame), QByteArray("you@y\0\1", 7));

  // A counter beyond 32 bits survives a new rating as it was.
  TID3v2Frame big = WithContent(4, "POPM", QByteArray("a\0\x10\1\0\0\0\0", 8));
  big.SetRating("a", 0x20);
  EXPECT_EQ(Content(big), QByteArray("a\0\x20\1\0\0\0\0", 8));
}

// Data is how many content bytes the frame holds after the failed read: 0 when the header is cut,
// otherwise what arrived after the header minus any group byte.
TEST_F(ID3v2FrameTest, TruncatedFramesReportAReadFailureWithWhatWasThere) {
  const struct {
    const char* Name;
    quint8 Version;
    QByteArray Bytes;
    qsizetype Data;
  } cases[] = {
      {"2.2 header cut", 2, Hex("545432 00 00"), 0},
      {"2.3 header cut", 3, Hex("54495432 00 00 00 05 00"), 0},
      {"2.3 body cut", 3, FrameBytes(3, "TIT2", QByteArray("\0Abc", 4), 0, 0, 10), 4},
      {"2.3 states 4 GB", 3, FrameBytes(3, "TIT2", QByteArray("\0Abc", 4), 0, 0, 0xFFFFFFFF), 4},
      {"2.4 states 256 MB, grouped", 4, FrameBytes(4, "TIT2", QByteArray("\1\0A", 3), 0, 0x40, 0x0FFFFFFF), 2},
      {"2.2 states 16 MB", 2, FrameBytes(2, "TT2", QByteArray("\0A", 2), 0, 0, 0xFFFFFF), 2},
      {"2.4 data length cut", 4, FrameBytes(4, "TIT2", Hex("00 00"), 0, 0x01, 6), 0},
  };
  for (const auto& c : cases) {
    // Cleared first so the check sees only the message of this read.
    Mp3LastError().clear();
    // Each case must fail with a stream read error and leave an error message that names the
    // frame's identifier.
    const TID3v2Frame frame = ReadFrame(c.Version, c.Bytes, MP3ERR_SRead);
    EXPECT_EQ(frame.DataSize(), c.Data) << c.Name;
    EXPECT_TRUE(Mp3LastError().contains(QString::fromLatin1(c.Bytes.left(IdentifierSize(c.Version))))) << c.Name;
  }
  // The message says how much of the body was there, so a person can tell a cut file from a bad size.
  ReadFrame(3, FrameBytes(3, "TIT2", QByteArray("\0Abc", 4), 0, 0, 10), MP3ERR_SRead);
  EXPECT_TRUE(Mp3LastError().contains("states 10 bytes, but the file holds only 4 more")) << Mp3LastError().toStdString();
  // A body that holds less than its group byte and data length indicator is complete but empty.
  const TID3v2Frame tiny = ReadFrame(4, FrameBytes(4, "TIT2", Hex("05 00"), 0, 0x41));
  EXPECT_EQ(tiny.DataSize(), 0);
  EXPECT_EQ(tiny.GetText(), QString());
}

// 0x1000000 bytes is 2 to the power 24, so the picture alone exceeds the 24-bit maximum of
// 0xFFFFFF.
TEST_F(ID3v2FrameTest, WritingRefusesAContentTheSizeFieldCannotHold) {
  // 2.2 sizes have 24 bits: a larger picture would leave the size wrapped and the tag corrupt.
  TID3v2Frame frame("PIC", 2);
  QBuffer picture;
  picture.setData(QByteArray(0x1000000, 'P'));
  picture.open(QIODevice::ReadOnly);
  frame.SetPicture("JPG", 3, QString(), picture);
  QBuffer target;
  target.open(QIODevice::WriteOnly);
  Mp3LastError().clear();
  EXPECT_FALSE(frame.WriteToStream(target));
  // Refusing means not even a partial header reaches the target.
  EXPECT_EQ(target.size(), 0);
  // The error message names the frame's identifier.
  EXPECT_TRUE(Mp3LastError().contains(QStringLiteral("PIC")));
}

// TXXX and TXX are user-defined text frames, so they are not plain text frames; an unknown valid
// identifier appears in its description, while an invalid one is replaced by XXXX.
TEST_F(ID3v2FrameTest, FrameTypesAndDescriptions) {
  const struct {
    const char* ID;
    quint8 Version;
    TID3v2FrameTypes Type;
    const char* Description;
  } cases[] = {
      {"TIT2", 3, FT_TextFrame, "Title/Songname/Content description"},
      {"TDRC", 4, FT_TextFrame, "Year"},
      {"TYER", 4, FT_TextFrame, "Unknown Frame (TYER)"},
      {"TXXX", 3, FT_UNKNOWN, "User defined text information frame"},
      {"TXX", 2, FT_UNKNOWN, "User defined text information frame"},
      {"WXXX", 4, FT_UserDefinedURLFrame, "User defined URL link frame"},
      {"COM", 2, FT_CommentFrame, "Comments"},
      {"USLT", 3, FT_LyricFrame, "Unsychronized lyric/text transcription"},
      {"PIC", 2, FT_PictureFrame, "Attached picture"},
      {"APIC", 4, FT_PictureFrame, "Attached picture"},
      {"POPM", 3, FT_PopularimeterFrame, "Popularimeter"},
      {"WAR", 2, FT_URLFrame, "Official artist/performer webpage"},
      {"WPAY", 3, FT_URLFrame, "Payment"},
      {"PRIV", 3, FT_UNKNOWN, "Private frame"},
      {"ZZZZ", 3, FT_UNKNOWN, "Unknown Frame (ZZZZ)"},
      {"XXXX", 3, FT_UNKNOWN, "Unknown/experimental Frame"},
      {"tit2", 3, FT_UNKNOWN, "Unknown/experimental Frame"},  // invalid: becomes XXXX
  };
  for (const auto& c : cases) {
    const TID3v2Frame frame(c.ID, c.Version);
    EXPECT_EQ(frame.FrameType(), c.Type) << c.ID;
    EXPECT_EQ(frame.FrameTypeDescription(), QString::fromLatin1(c.Description)) << c.ID;
  }
  // TIT2 is not valid in 2.2, so the frame's identifier becomes XXX, the three-letter form.
  EXPECT_EQ(TID3v2Frame("TIT2", 2).FrameIDString(), QByteArray("XXX"));
  EXPECT_EQ(TID3v2Frame("TDRC", 4).FrameID(), IDv2_YEAR);
}

// SetData takes the whole stream despite the seek, as SetPicture does, and leaves the read-only
// status bit 0x20 in place.
TEST_F(ID3v2FrameTest, SetDataReplacesTheContentAndKeepsTheFlags) {
  TID3v2Frame frame = ReadFrame(3, FrameBytes(3, "PRIV", QByteArray("old"), 0x20, 0));
  QBuffer data;
  data.setData(QByteArray("new data"));
  data.open(QIODevice::ReadOnly);
  data.seek(3);
  frame.SetData(data);
  EXPECT_TRUE(frame.FlagReadOnly());
  EXPECT_EQ(Written(frame), FrameBytes(3, "PRIV", QByteArray("new data"), 0x20, 0));
}

}  // namespace
}  // namespace tagwright
