/*
 * Tests TOggVorbis reading and rewriting the Vorbis comment of Ogg files against outside tools:
 * mutagen through a Python helper, and vorbiscomment, ogginfo and decoded audio through the Ogg
 * test support. Every save or clear works on copies in a per-test temporary directory, or on
 * in-memory buffers, so fixtures are only read. Saves go through TStagedFile, whose failing-write
 * seam is reset around every test. Failures are reported through OggLastError, which the tests
 * clear before the call they check.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>

#include "common/OggTestSupport.h"
#include "common/TestSupport.h"
#include "formats/OggVorbis.h"
#include "support/StagedFile.h"

namespace tagwright {
namespace {

using testing::ExpectOgginfoClean;
using testing::FixturePath;
using testing::OggAfterSecondPage;
using testing::OggDecoded;
using testing::OggSecondPage;
using testing::OggStreamStart;
using testing::ReadFile;
using testing::RunTool;
using testing::VorbiscommentList;
using testing::WriteFile;

// Path of the helper script under the source tree, which the build passes in as
// TAGWRIGHT_TEST_SOURCE.
const QString kTagTools = QStringLiteral(TAGWRIGHT_TEST_SOURCE "/data/tag-tools.py");

QString OggFixture(const QString& Name) { return FixturePath(QStringLiteral("ogg/") + Name); }

// What mutagen reads (tests/data/tag-tools.py ogg-read): vendor, items, stream properties.
QJsonObject MutagenRead(const QString& File) {
  // Runs the script's ogg-read command and parses its output. Output that is not a JSON object
  // gives an empty object, so every expected value then reads as empty or zero.
  return QJsonDocument::fromJson(RunTool(QStringLiteral("/usr/bin/python3"), {kTagTools, QStringLiteral("ogg-read"), File}))
      .object();
}

class OggVorbisTest : public ::testing::Test {
protected:
  // The seam is turned off on both sides, with -1 as the failing-write test restores it, so an
  // assertion that leaves a test early cannot make the next test's writes fail.
  void SetUp() override { TStagedFile::FailWritesAfterForTesting(-1); }
  void TearDown() override { TStagedFile::FailWritesAfterForTesting(-1); }
  // Writes the fixture's bytes into the temporary directory under Name, or under the fixture's own
  // name when Name is empty, and returns the new path.
  QString Copy(const QString& Fixture, const QString& Name = {}) {
    return WriteFile(FDir.path(), Name.isEmpty() ? Fixture : Name, ReadFile(OggFixture(Fixture)));
  }
  QTemporaryDir FDir;
};

// The value a field takes from mutagen's items: the last item of its name in any letter case.
QString LastValue(const QJsonArray& Items, const QString& Name) {
  QString value;
  // Only the item's name is upper-cased, so Name must be given in upper case to match. A later
  // item overwrites an earlier one, and no match leaves the empty string.
  for (const QJsonValue& item : Items)
    if (item[0].toString().toUpper() == Name) value = item[1].toString();
  return value;
}

TEST_F(OggVorbisTest, ReadsWhatMutagenReadsFromFilesOfOggenc) {
  for (const char* name : {"tagged.ogg", "two-titles.ogg", "mono-22050.ogg", "plain.ogg", "big-comment.ogg",
                           "comment-over-pages.ogg"}) {
    SCOPED_TRACE(name);
    const QString path = OggFixture(name);
    const QJsonObject expected = MutagenRead(path);
    TOggVorbis ogg;
    ASSERT_TRUE(ogg.LoadOgg(path, true));
    EXPECT_TRUE(ogg.Valid());
    EXPECT_FALSE(ogg.ID3v2());
    EXPECT_EQ(ogg.Vendor(), expected["vendor"].toString());
    // ChannelModeID is the channel count itself.
    EXPECT_EQ(ogg.ChannelModeID(), expected["channels"].toInt());
    EXPECT_EQ(ogg.ChannelMode(), expected["channels"].toInt() == 1 ? "Mono" : "Stereo");
    EXPECT_EQ(ogg.SampleRate(), quint32(expected["samplerate"].toInt()));
    EXPECT_DOUBLE_EQ(ogg.Duration(), expected["length"].toDouble());
    // mutagen gives bits per second; dividing by 1000 and rounding gives kbit/s, e.g. 112000 gives
    // 112.
    EXPECT_EQ(ogg.BitRateNominal(), qRound(expected["bitrate"].toDouble() / 1000));
    // The actual rate is file bytes per second over 125, since 1 kbit/s is 125 bytes/s: 60000
    // bytes over 4 s is 15000 bytes/s, or 120.
    EXPECT_EQ(ogg.BitRate(), qRound(QFile(path).size() / ogg.Duration() / 125));
    const QJsonArray items = expected["items"].toArray();
    // A tag counts as valid exactly when mutagen found at least one item.
    EXPECT_EQ(ogg.IsValidTag(), !items.isEmpty());
    for (int field = 0; field < kVorbisFieldCount; ++field) {
      const QString fieldName = VorbisFieldName(TVorbisField(field));
      EXPECT_EQ(ogg.Field(TVorbisField(field)), LastValue(items, fieldName)) << fieldName.toStdString();
    }
  }
  TOggVorbis tagged;
  ASSERT_TRUE(tagged.LoadOgg(OggFixture("tagged.ogg"), true));
  EXPECT_EQ(tagged.Field(vfArtist), QStringLiteral("Группа Кино"));
  EXPECT_EQ(tagged.Field(vfTrack), "3");
  EXPECT_EQ(tagged.Field(vfComposer), QStringLiteral("Müller"));

  // Without its comment the stream is read all the same.
  TOggVorbis info;
  // The field set before loading must be gone afterwards: loading without comments clears the tag
  // yet still reads the vendor and the stream properties.
  info.SetField(vfTitle, "kept from before");
  ASSERT_TRUE(info.LoadOgg(OggFixture("tagged.ogg"), false));
  EXPECT_EQ(info.Field(vfTitle), "");
  EXPECT_FALSE(info.IsValidTag());
  EXPECT_EQ(info.Vendor(), tagged.Vendor());
  EXPECT_DOUBLE_EQ(info.Duration(), 4.0);
}

TEST_F(OggVorbisTest, ItemsNoTaggerWritesAndAnID3v2TagBeforeTheStream) {
  TOggVorbis odd;
  ASSERT_TRUE(odd.LoadOgg(OggFixture("odd-items.ogg"), true));
  EXPECT_EQ(odd.Vendor(), "Odd vendor");
  EXPECT_EQ(odd.Field(vfTitle), "Song") << "names are matched in any letter case";
  EXPECT_EQ(odd.Field(vfArtist), "Band");
  // The 500 bytes include the 8 of "COMMENT=", leaving 492 characters of value.
  EXPECT_EQ(odd.Field(vfComment), QString(500 - 8, u'c')) << "a 700-byte item gives its first 500 bytes";

  TOggVorbis twice;
  ASSERT_TRUE(twice.LoadOgg(OggFixture("two-titles.ogg"), true));
  EXPECT_EQ(twice.Field(vfTitle), "Second");

  // The ID3v2 tag is stepped over; vorbiscomment reads such a file too (mutagen does not).
  TOggVorbis withId3;
  ASSERT_TRUE(withId3.LoadOgg(OggFixture("id3-before.ogg"), true));
  EXPECT_TRUE(withId3.ID3v2());
  EXPECT_TRUE(VorbiscommentList(OggFixture("id3-before.ogg")).contains(QStringLiteral("title=") + withId3.Field(vfTitle)));
  EXPECT_EQ(withId3.Field(vfTitle), QStringLiteral("Café del Mar"));
  EXPECT_DOUBLE_EQ(withId3.Duration(), 4.0);
  // OggStreamStart gives the offset where the Ogg stream begins, so the rate counts only the
  // stream's bytes and not the ID3v2 tag before it.
  const qint64 id3Size = OggStreamStart(ReadFile(OggFixture("id3-before.ogg")));
  EXPECT_EQ(withId3.BitRate(), qRound((withId3.FileSize() - id3Size) / 4.0 / 125));
}

// Every rewrite is checked with tools we did not write: ogginfo finds the pages and headers
// sound, vorbiscomment lists exactly the items expected, the pages after the second are the
// same bytes and the decoded audio is the same.
TEST_F(OggVorbisTest, SavedCommentsAreWhatTheToolsReadAndTheAudioStays) {
  using TEdit = std::function<bool(const QString&)>;
  // Builds an edit that loads the file with its comments, sets the given fields and saves; a
  // failed load makes the edit return false without saving.
  const auto loadAndSet = [](std::vector<std::pair<TVorbisField, QString>> Fields) -> TEdit {
    return [Fields](const QString& Path) {
      TOggVorbis ogg;
      if (!ogg.LoadOgg(Path, true)) return false;
      for (const auto& [field, value] : Fields) ogg.SetField(field, value);
      return ogg.SaveTag(Path);
    };
  };
  const QString description(300, u'd');  // the comment packet grows by more than 255 bytes
  struct Case {
    const char* Name;
    const char* Fixture;
    TEdit Edit;
    QStringList Expected;
  };
  // Each Expected holds vorbiscomment's list in file order. A set field is written with an
  // upper-case name, untouched items keep their own case, and an emptied field is gone.
  const Case cases[] = {
      {"fields changed, emptied, grown", "tagged.ogg",
       loadAndSet({{vfTitle, QStringLiteral("Новое название")}, {vfComment, {}}, {vfDescription, description},
                   {vfYear, QStringLiteral("2001")}}),
       {QStringLiteral("PERFORMER=José Padilla"), QStringLiteral("DESCRIPTION=") + description,
        QStringLiteral("FADE=2.5"), QStringLiteral("COMPOSER=Müller"), QStringLiteral("REPLAYGAIN_TRACK_GAIN=-3.20 dB"),
        QStringLiteral("TITLE=Новое название"), QStringLiteral("artist=Группа Кино"), QStringLiteral("genre=Rock"),
        QStringLiteral("DATE=2001"), QStringLiteral("album=Ibíza Vol. 1"), QStringLiteral("tracknumber=3")}},
      {"ClearTag after reading keeps the fields past the snapshot's", "tagged.ogg",
       [](const QString& Path) {
         // The two ClearTag cases differ only in reading the file first, and only this one keeps
         // COMPOSER; REPLAYGAIN_TRACK_GAIN survives both.
         TOggVorbis ogg;
         return ogg.LoadOgg(Path, true) && ogg.ClearTag(Path);
       },
       {QStringLiteral("COMPOSER=Müller"), QStringLiteral("REPLAYGAIN_TRACK_GAIN=-3.20 dB")}},
      {"ClearTag of a fresh reader removes all the known fields", "tagged.ogg",
       [](const QString& Path) { return TOggVorbis().ClearTag(Path); },
       {QStringLiteral("REPLAYGAIN_TRACK_GAIN=-3.20 dB")}},
      {"odd items saved unchanged: the one without \"=\" goes, long ones stay whole", "odd-items.ogg", loadAndSet({}),
       {QStringLiteral("title=Song"), QStringLiteral("Artist=Band"), QStringLiteral("COMMENT=") + QString(692, u'c'),
        QStringLiteral("LYRICS=") + QString(695, u'y')}},
      {"two titles become one", "two-titles.ogg", loadAndSet({}), {QStringLiteral("title=Second")}},
      {"an ID3v2 tag before the stream stays", "id3-before.ogg", loadAndSet({{vfArtist, QStringLiteral("Other")}}),
       {QStringLiteral("PERFORMER=José Padilla"), QStringLiteral("COMMENT=Good one"), QStringLiteral("DESCRIPTION=Chill"),
        QStringLiteral("FADE=2.5"), QStringLiteral("COMPOSER=Müller"), QStringLiteral("REPLAYGAIN_TRACK_GAIN=-3.20 dB"),
        QStringLiteral("title=Café del Mar"), QStringLiteral("ARTIST=Other"), QStringLiteral("genre=Rock"),
        QStringLiteral("date=1999"), QStringLiteral("album=Ibíza Vol. 1"), QStringLiteral("tracknumber=3")}},
      {"a page nearly full shrinks", "big-comment.ogg", loadAndSet({{vfTitle, QStringLiteral("Small")}}),
       {QStringLiteral("LYRICS=") + QString(60000, u'l'), QStringLiteral("TITLE=Small")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case works on a fresh copy under one name. The bytes and the decoded audio are taken
    // before the edit, to compare with what follows it.
    const QString path = Copy(QString::fromLatin1(c.Fixture), QStringLiteral("song.ogg"));
    const QByteArray before = ReadFile(path);
    const QByteArray audio = OggDecoded(path);
    // OggLastError is printed when the edit fails, since it carries the reason.
    ASSERT_TRUE(c.Edit(path)) << OggLastError().toStdString();
    const QByteArray after = ReadFile(path);
    EXPECT_EQ(VorbiscommentList(path), c.Expected);
    ExpectOgginfoClean(FDir.path(), after);
    // Only the first two pages may change; everything after the comment page must be the same
    // bytes.
    EXPECT_EQ(OggAfterSecondPage(after), OggAfterSecondPage(before));
    EXPECT_EQ(after.left(OggStreamStart(after)), before.left(OggStreamStart(before))) << "what comes before the stream stays";
    EXPECT_EQ(OggDecoded(path), audio);
    TOggVorbis reread;
    ASSERT_TRUE(reread.LoadOgg(path, true));
    TOggVorbis original;
    // The fixture is read without its comments, only for the vendor and sample count that the
    // rewrite must not alter.
    ASSERT_TRUE(original.LoadOgg(OggFixture(QString::fromLatin1(c.Fixture)), false));
    EXPECT_EQ(reread.Vendor(), original.Vendor());
    EXPECT_EQ(reread.Samples(), original.Samples());
  }
  // The grown comment took more entries of 255 in the second page's segment table.
  const QString grown = Copy(QStringLiteral("tagged.ogg"), QStringLiteral("grown.ogg"));
  ASSERT_TRUE(cases[0].Edit(grown));
  // FirstPacketEnd is the index of the lacing value that ends the comment packet. A comment grown
  // by more than 255 bytes needs more entries of 255, which moves that index later.
  EXPECT_GT(*OggSecondPage(ReadFile(grown)).FirstPacketEnd(), *OggSecondPage(ReadFile(OggFixture("tagged.ogg"))).FirstPacketEnd());
}

// Files the rewrite cannot handle, and files it must not touch, come out byte for byte as they
// were, with a message naming the file and the reason.
TEST_F(OggVorbisTest, RefusedRewritesLeaveTheFileAndSayWhy) {
  const QByteArray tagged = ReadFile(OggFixture("tagged.ogg"));
  const TOggHeader second = OggSecondPage(tagged);
  // Adds to offset 58 the second page's header size and its lacing values up to and including the
  // one that ends the first packet, hence the +1 on the index; the cut below keeps 10 bytes past
  // that sum.
  const qsizetype commentEnd = 58 + second.HeaderSize() + second.SegmentsSize(*second.FirstPacketEnd() + 1);
  struct Case {
    const char* Name;
    QByteArray Bytes;
    QString Description;
    const char* Reason;
  };
  const Case cases[] = {
      {"a comment too big for its page", ReadFile(OggFixture("big-comment.ogg")), QString(1000, u'd'),
       "more than the 255 an Ogg page can hold"},
      {"a comment over several pages", ReadFile(OggFixture("comment-over-pages.ogg")), QString(), "more than one page"},
      {"an MP3 file", ReadFile(FixturePath(QStringLiteral("tags/plain.mp3"))), QString(), "not an Ogg Vorbis file"},
      {"the second page cut short", tagged.left(commentEnd + 10), QString(), "cut short"},
      {"no comment header on the second page", tagged.left(58 + 27), QString(), "does not start with a Vorbis comment"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString path = WriteFile(FDir.path(), QStringLiteral("song.ogg"), c.Bytes);
    TOggVorbis ogg;
    // The load result is not checked, because some of these files do not load; SaveTag must refuse
    // either way.
    ogg.LoadOgg(path, true);
    ogg.SetField(vfDescription, c.Description);
    // Cleared so that the message checked below comes from this save alone.
    OggLastError().clear();
    EXPECT_FALSE(ogg.SaveTag(path));
    EXPECT_EQ(ReadFile(path), c.Bytes);
    EXPECT_TRUE(OggLastError().contains(QLatin1String(c.Reason))) << OggLastError().toStdString();
    EXPECT_TRUE(OggLastError().contains(path)) << OggLastError().toStdString();
    // Hidden files are listed too, so no staged copy may be left behind in the directory.
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("song.ogg")});
  }
  const QString missing = FDir.filePath(QStringLiteral("missing.ogg"));
  // ClearTag on a missing file fails, names the file in the message and does not create it.
  EXPECT_FALSE(TOggVorbis().ClearTag(missing));
  EXPECT_TRUE(OggLastError().contains(missing)) << OggLastError().toStdString();
  EXPECT_FALSE(QFile::exists(missing));
}

// A write that fails on the way (a full disk, stood in for by the staged file's test seam) leaves
// the original byte for byte: the new file replaces it by one rename or not at all.
TEST_F(OggVorbisTest, AFailingWriteLeavesTheOriginal) {
  const QByteArray original = ReadFile(OggFixture("tagged.ogg"));
  // The budgets range from nothing written up to half the file, so the failure comes at different
  // points of the new file.
  for (const qint64 budget : {qint64(0), qint64(100), qint64(4096), qint64(original.size() / 2)}) {
    SCOPED_TRACE(budget);
    const QString path = WriteFile(FDir.path(), QStringLiteral("song.ogg"), original);
    TOggVorbis ogg;
    ASSERT_TRUE(ogg.LoadOgg(path, true));
    ogg.SetField(vfComment, QString(400, u'x'));  // a bigger page: the file is written anew
    // Writes fail once the budget of bytes is used up. The seam is reset before the checks so that
    // the last save can succeed.
    TStagedFile::FailWritesAfterForTesting(budget);
    OggLastError().clear();
    EXPECT_FALSE(ogg.SaveTag(path));
    TStagedFile::FailWritesAfterForTesting(-1);
    EXPECT_EQ(ReadFile(path), original);
    // The failure is reported as a full disk would be.
    EXPECT_TRUE(OggLastError().contains(QLatin1String("No space left"))) << OggLastError().toStdString();
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("song.ogg")});
    // The same object saves afterwards, so a failed save leaves it able to try again.
    EXPECT_TRUE(ogg.SaveTag(path)) << "and succeeds once the disk has room";
  }
}

// The sample count comes from the last page within about 24.6 kB of the end; further away, the
// length is the stream's bytes at its nominal bit rate.
TEST_F(OggVorbisTest, ALastPageFarFromTheEndLeavesTheNominalBitRate) {
  struct Case {
    const char* Fixture;
    qsizetype Junk;
    bool LastPageFound;
  };
  const Case cases[] = {
      {"tagged.ogg", 20000, true},
      {"tagged.ogg", 30000, false},
      {"mono-22050.ogg", 30000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Fixture) + " + " + std::to_string(c.Junk));
    QByteArray bytes = ReadFile(OggFixture(QString::fromLatin1(c.Fixture)));
    TOggVorbis clean;
    // The bytes without padding are read first, to give the reference sample count and duration.
    QBuffer cleanBuffer(&bytes);
    cleanBuffer.open(QIODevice::ReadOnly);
    ASSERT_TRUE(clean.LoadFromDevice(cleanBuffer, false));
    cleanBuffer.close();

    // Zeros are appended after the stream: 20000 keep the last page within reach of the end, while
    // 30000 put it out of reach.
    bytes += QByteArray(c.Junk, '\0');
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TOggVorbis ogg;
    ASSERT_TRUE(ogg.LoadFromDevice(buffer, false));
    if (c.LastPageFound) {
      EXPECT_EQ(ogg.Samples(), clean.Samples());
      EXPECT_DOUBLE_EQ(ogg.Duration(), clean.Duration());
    } else {
      // With no last page the sample count stays 0 and the length comes from the nominal rate,
      // e.g. 96000 bytes at 128 kbit/s give 96000 × 8 / 128000 = 6 s.
      EXPECT_EQ(ogg.Samples(), 0);
      // The nominal bit rate covers every channel, mono or stereo alike.
      EXPECT_DOUBLE_EQ(ogg.Duration(), double(bytes.size()) * 8 / (ogg.BitRateNominal() * 1000));
    }
    EXPECT_TRUE(ogg.Valid());
  }
}

// Whatever the bytes, reading answers and a refused rewrite leaves them as they were, also in a
// writable buffer, which grows when it is sought past its end.
TEST_F(OggVorbisTest, WhatIsNotAWholeOggVorbisStreamIsRefusedQuietly) {
  const QByteArray tagged = ReadFile(OggFixture("tagged.ogg"));
  QByteArray notVorbis = tagged;
  // Changing one byte of that signature must keep the file from loading.
  notVorbis[58 - 30 + 1] = 'V';  // "vorbis" of the identification header
  struct Case {
    const char* Name;
    QByteArray Bytes;
    bool Loads;
    bool HasTag;
    bool Saves;
  };
  const Case cases[] = {
      {"empty", QByteArray(), false, false, false},
      {"a few bytes", "OggS", false, false, false},
      {"the first page cut", tagged.left(40), false, false, false},
      {"not Vorbis", notVorbis, false, false, false},
      {"an ID3v2 tag and nothing after it", QByteArray("ID3\x03\x00\x00\x00\x00\x00\x10", 10) + QByteArray(16, '\0'), false,
       false, false},
      {"the second page cut", tagged.left(200), true, false, false},
      {"a first page that states more than the file holds (found by the fuzzer)",
       ReadFile(QStringLiteral(TAGWRIGHT_TEST_SOURCE "/fuzz/corpus/oggvorbis/first-page-past-the-end.ogg")), true, false, false},
      {"the audio cut", tagged.left(6000), true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    QByteArray bytes = c.Bytes;
    TOggVorbis ogg;
    {
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::ReadOnly);
      EXPECT_EQ(ogg.LoadFromDevice(buffer, true), c.Loads);
    }
    EXPECT_EQ(ogg.IsValidTag(), c.HasTag);
    ogg.SetField(vfTitle, QStringLiteral("New"));
    // A writable buffer lets a save seek past the end and grow the bytes, so a refused save must
    // leave them untouched.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    EXPECT_EQ(ogg.SaveTag(buffer), c.Saves) << OggLastError().toStdString();
    // Only refused saves are compared byte for byte; the cut-audio case is the one expected to
    // save.
    if (!c.Saves) {
      EXPECT_EQ(bytes, c.Bytes);
    }
  }
  TOggVorbis ogg;
  // A missing file neither loads nor leaves the reader valid.
  EXPECT_FALSE(ogg.LoadOgg(FDir.filePath(QStringLiteral("missing.ogg")), true));
  EXPECT_FALSE(ogg.Valid());
}

}  // namespace
}  // namespace tagwright
