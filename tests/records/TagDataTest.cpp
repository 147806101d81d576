#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <iterator>

#include "common/OggTestSupport.h"
#include "common/TestSupport.h"
#include "formats/ID3v2Frame.h"
#include "formats/OggVorbis.h"
#include "records/TagData.h"
#include "support/ExceptionUtil.h"
#include "support/FileUtil.h"
#include "support/StagedFile.h"

namespace tagwright {
namespace {

using testing::AudioBytes;
using testing::FixturePath;
using testing::ReadFile;
using testing::RunTool;
using testing::ScopedEnv;
using testing::WriteFile;

const QString kTagTools = QStringLiteral(TAGWRIGHT_TEST_SOURCE "/data/tag-tools.py");

// What mutagen reads from a file (tests/data/tag-tools.py read): the ID3v2 version and texts,
// and the ID3v1 texts under "v1".
QJsonObject MutagenRead(const QString& File) {
  const QByteArray line = RunTool(QStringLiteral("/usr/bin/python3"), {kTagTools, QStringLiteral("read"), File});
  return QJsonDocument::fromJson(line).object();
}

bool HasV2(const QJsonObject& Read) {
  const QString version = Read.value("version").toString();
  return version == "2.2" || version == "2.3" || version == "2.4";
}

struct stat StatOf(const QString& Path) {
  struct stat info {};
  ::stat(QFile::encodeName(Path).constData(), &info);
  return info;
}

QStringList TagFixtures() {
  QStringList names = QDir(FixturePath(QStringLiteral("tags"))).entryList({QStringLiteral("*.mp3")}, QDir::Files, QDir::Name);
  names.removeAll(QStringLiteral("plain.mp3"));
  return names;
}

// Collects what the snapshot reports through the error service instead of a dialog.
class ShownErrors {
public:
  ShownErrors() {
    ExceptionUtil().SetLogFolder(FLogDir.path());
    ExceptionUtil().SetShowHandler([this](const QString& Message) { Messages << Message; });
  }
  ~ShownErrors() {
    ExceptionUtil().SetShowHandler({});
    ExceptionUtil().SetLogFolder({});
  }
  QString Log() const { return QString::fromUtf8(ReadFile(ExceptionUtil().LogFileName())); }
  QStringList Messages;

private:
  QTemporaryDir FLogDir;
};

class TagDataTest : public ::testing::Test {
protected:
  // Texts are cleaned through the system's code page: Western unless a test says otherwise.
  ScopedEnv FCodePage{"TAGWRIGHT_CODEPAGE", QByteArray("1252")};
  QString Copy(const QString& Fixture, const QString& Name = {}) {
    return WriteFile(FDir.path(), Name.isEmpty() ? Fixture : Name, ReadFile(FixturePath(QStringLiteral("tags/") + Fixture)));
  }
  QTemporaryDir FDir;
};

// Every field a snapshot keeps, with the name tag-tools.py gives it.
struct TV2Field {
  const char* Name;
  QString TTagID32::*Field;
};
constexpr TV2Field kV2Fields[] = {
    {"title", &TTagID32::Title},         {"artist", &TTagID32::Artist},
    {"album", &TTagID32::Album},         {"year", &TTagID32::Year},
    {"track", &TTagID32::Track},         {"genre", &TTagID32::Genre},
    {"composer", &TTagID32::Composer},   {"encoder", &TTagID32::Encoder},
    {"language", &TTagID32::Language},   {"link", &TTagID32::Link},
    {"copyright", &TTagID32::Copyright_Intro}, {"comment", &TTagID32::Comment_Fade},
};

TEST_F(TagDataTest, ReadsTheTextsThatMutagenAndEyeD3Wrote) {
  const QStringList fixtures = TagFixtures();
  ASSERT_GE(fixtures.size(), 10);
  for (const char* codePage : {"1251", "1252"}) {
    ScopedEnv cp("TAGWRIGHT_CODEPAGE", QByteArray(codePage));
    for (const QString& name : fixtures) {
      // 8-bit ID3 text is Latin-1 to mutagen and the system's code page to the players this
      // program serves (a Russian system's tags hold 1251 bytes): they agree only under 1252.
      const bool eightBit = name.contains("enc0") || name.contains("latin1") || name.contains("v1.1");
      if (eightBit && QByteArray(codePage) != "1252") continue;
      SCOPED_TRACE(name.toStdString() + " under code page " + codePage);
      const QString path = FixturePath(QStringLiteral("tags/") + name);
      const QJsonObject expected = MutagenRead(path);
      TTagData tags;
      tags.LoadFromFile(path, true);
      ASSERT_TRUE(tags.isLoaded);
      EXPECT_EQ(tags.TagType, tagID3);
      EXPECT_EQ(tags.ID32.Exists, HasV2(expected));
      if (HasV2(expected)) {
        for (const TV2Field& f : kV2Fields)
          EXPECT_EQ(tags.ID32.*f.Field, CleanTagText(expected.value(f.Name).toString())) << f.Name;
      }
      const QJsonObject v1 = expected.value("v1").toObject();
      EXPECT_EQ(tags.ID31.Exists, !v1.isEmpty());
      if (!v1.isEmpty()) {
        EXPECT_EQ(tags.ID31.Title, v1.value("title").toString());
        EXPECT_EQ(tags.ID31.Artist, v1.value("artist").toString());
        EXPECT_EQ(tags.ID31.Album, v1.value("album").toString());
        EXPECT_EQ(tags.ID31.Year, v1.value("year").toString());
        EXPECT_EQ(tags.ID31.Track, v1.value("track").toString());
        EXPECT_EQ(tags.ID31.Genre, TTagID31::GetGenreName(quint8(v1.value("genre").toInt())));
      }
    }
  }
  // Under the Cyrillic code page the Cyrillic texts survive the cleaning whole.
  ScopedEnv cp("TAGWRIGHT_CODEPAGE", QByteArray("1251"));
  TTagData tags;
  tags.LoadFromFile(FixturePath(QStringLiteral("tags/mutagen-v2.4-enc3.mp3")), true);
  EXPECT_EQ(tags.ID32.Title, QStringLiteral("Песня о море"));
}

TEST_F(TagDataTest, RewrittenTagsReadBackTheSameInMutagenAndKeepTheAudioAndTime) {
  ScopedEnv cp("TAGWRIGHT_CODEPAGE", QByteArray("1251"));
  const TFileTime stamp{1500000000, 987654321};
  for (const QString& name : TagFixtures()) {
    SCOPED_TRACE(name.toStdString());
    const QString path = Copy(name);
    const QByteArray before = ReadFile(path);
    TFileUtil::SetFileModifyTime(path, stamp);

    TTagData tags;
    tags.LoadFromFile(path, true);
    tags.RewriteFile(path, true);

    const QByteArray after = ReadFile(path);
    EXPECT_EQ(AudioBytes(after), AudioBytes(before)) << "the audio is never touched";
    EXPECT_EQ(TFileUtil::GetFileCreateTime(path), stamp) << "the time stamp is kept exactly";
    const QJsonObject read = MutagenRead(path);
    EXPECT_EQ(HasV2(read), tags.ID32.Exists);
    if (tags.ID32.Exists) {
      for (const TV2Field& f : kV2Fields) EXPECT_EQ(read.value(f.Name).toString(), tags.ID32.*f.Field) << f.Name;
    }
    TTagData again;
    again.LoadFromFile(path, true);
    for (const TV2Field& f : kV2Fields) EXPECT_EQ(again.ID32.*f.Field, tags.ID32.*f.Field) << f.Name;
    EXPECT_EQ(again.ID31.Exists, tags.ID31.Exists);
    EXPECT_EQ(again.ID31.Title, tags.ID31.Title);
  }
}

// An ID3v2 frame whose size is a plain 32-bit number: every version 2.3 frame, and the version
// 2.4 frames of some writers.
QByteArray PlainSizedFrame(const QByteArray& Id, const QByteArray& Body, quint8 Format = 0) {
  QByteArray frame = Id;
  for (int shift = 24; shift >= 0; shift -= 8) frame += char(quint32(Body.size()) >> shift);
  return frame + '\0' + char(Format) + Body;
}

// A version 2.4 frame, its size synchsafe as the format asks.
QByteArray SynchsafeFrame(const QByteArray& Id, const QByteArray& Body) {
  return Id + EncodeSynchsafe(quint32(Body.size())) + QByteArray(2, '\0') + Body;
}

// An ID3v2 tag of major version Major that holds Frames (and whatever padding they end with).
QByteArray TagOf(quint8 Major, const QByteArray& Frames) {
  return "ID3" + QByteArray(1, char(Major)) + QByteArray(2, '\0') + EncodeSynchsafe(quint32(Frames.size())) + Frames;
}

// An ID3v1 tag with a title and a genre byte.
QByteArray V1Tag(const QByteArray& Title, quint8 Genre) {
  return "TAG" + Title.leftJustified(30, '\0') + QByteArray(94, '\0') + char(Genre);
}

// The run's rewrite keeps only the texts the reader found: those of a version 2.4 tag with plain
// frame sizes and those of compressed frames come through it as mutagen reads them.
TEST_F(TagDataTest, TextsOfPlainSizedAndCompressedFramesSurviveARewrite) {
  const QByteArray audio = ReadFile(FixturePath(QStringLiteral("tags/plain.mp3")));
  const auto tag = TagOf;
  const auto text = [](const char* Value) { return '\0' + QByteArray(Value); };
  const QByteArray comment = QByteArray("\0eng\0", 5) + QByteArray("Ripped from the original vinyl. ").repeated(5).left(134);
  const struct {
    const char* Name;
    QByteArray Tag;
  } files[] = {
      // The comment's size is stored as 00 00 00 8B.
      {"plain-sizes.mp3", tag(4, PlainSizedFrame("TIT2", text("Song")) + PlainSizedFrame("COMM", comment) +
                                     PlainSizedFrame("TPE1", text("The Artist")) +
                                     PlainSizedFrame("TALB", text("The Album")) + QByteArray(50, '\0'))},
      {"compressed.mp3", tag(3, PlainSizedFrame("TIT2", qCompress(text("Song")), 0x80) +
                                    PlainSizedFrame("COMM", qCompress(comment), 0x80) +
                                    PlainSizedFrame("TPE1", text("The Artist")) +
                                    PlainSizedFrame("TALB", qCompress(text("The Album")), 0x80) + QByteArray(50, '\0'))},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.Name);
    const QString path = WriteFile(FDir.path(), QString::fromLatin1(f.Name), f.Tag + audio);
    const QJsonObject before = MutagenRead(path);
    EXPECT_EQ(before.value("title").toString(), "Song");
    EXPECT_EQ(before.value("artist").toString(), "The Artist");
    EXPECT_EQ(before.value("album").toString(), "The Album");
    EXPECT_EQ(before.value("comment").toString(), QString::fromLatin1(comment.mid(5)));

    TTagData tags;
    tags.LoadFromFile(path, true);
    EXPECT_FALSE(tags.RewriteFile(path, true).has_value());
    const QJsonObject after = MutagenRead(path);
    for (const TV2Field& field : kV2Fields) {
      EXPECT_EQ(tags.ID32.*field.Field, before.value(field.Name).toString()) << field.Name;
      EXPECT_EQ(after.value(field.Name).toString(), before.value(field.Name).toString()) << field.Name;
    }
    EXPECT_EQ(AudioBytes(ReadFile(path)), audio);
  }
}

// Texts that a rewrite once lost or changed: a date, a span of years, several values in one frame,
// a genre with a number in brackets. The snapshot reads them as info shows them, the rewrite (a
// version 2.3 tag) keeps them, and mutagen reads what the snapshot held, a year as the year.
TEST_F(TagDataTest, DatesSeveralValuesAndBracketedNumbersSurviveARewrite) {
  const QByteArray audio = ReadFile(FixturePath(QStringLiteral("tags/plain.mp3")));
  const auto utf8 = [](const char* Value) { return '\3' + QByteArray(Value); };
  // UTF-16 values, each with its byte order mark, ended by two zero bytes but the last.
  const auto utf16 = [](const QStringList& Values) {
    QByteArray content(1, '\1');
    for (const QString& value : Values) {
      if (content.size() > 1) content += QByteArray(2, '\0');
      content += QByteArray("\xFF\xFE", 2);
      for (const QChar c : value) content += char(c.unicode() & 0xFF) + QByteArray(1, char(c.unicode() >> 8));
    }
    return content;
  };
  const struct {
    const char* Name;
    QByteArray Tag;
    const char* Field;  // as tag-tools.py names it
    const char* Read;
    const char* Written;
  } cases[] = {
      {"date", TagOf(4, SynchsafeFrame("TDRC", utf8("2001-05-06"))), "year", "2001-05-06", "2001"},
      {"date and time", TagOf(4, SynchsafeFrame("TDRC", utf8("2001-05-06T12:30"))), "year", "2001-05-06T12:30", "2001"},
      {"span of years", TagOf(3, PlainSizedFrame("TYER", QByteArray("\0" "1999-2000", 10))), "year", "1999-2000", "1999"},
      {"two artists", TagOf(4, SynchsafeFrame("TPE1", utf16({"Artist One", "Artist Two"}))), "artist", "Artist One/Artist Two",
       "Artist One/Artist Two"},
      {"two genres", TagOf(4, SynchsafeFrame("TCON", QByteArray("\3Rock\0Pop\0", 10))), "genre", "Rock/Pop", "Rock/Pop"},
      {"number in brackets", TagOf(4, SynchsafeFrame("TCON", utf8("Soundtrack (2)"))), "genre", "Soundtrack (2)",
       "Soundtrack (2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto field = std::find_if(std::begin(kV2Fields), std::end(kV2Fields),
                                    [&](const TV2Field& F) { return QByteArray(F.Name) == c.Field; });
    ASSERT_NE(field, std::end(kV2Fields));
    const QString path = WriteFile(FDir.path(), QStringLiteral("song.mp3"), c.Tag + audio);
    TTagData tags;
    tags.LoadFromFile(path, true);
    EXPECT_EQ(tags.ID32.*field->Field, c.Read);
    EXPECT_FALSE(tags.RewriteFile(path, true).has_value());
    EXPECT_EQ(MutagenRead(path).value(c.Field).toString(), c.Written);
    TTagData again;
    again.LoadFromFile(path, true);
    EXPECT_EQ(again.ID32.*field->Field, c.Written);
    EXPECT_EQ(AudioBytes(ReadFile(path)), audio);
  }
}

// Taggers write the extended genres 126 to 191 into ID3v1 tags: a rewrite keeps the byte.
TEST_F(TagDataTest, ExtendedID3v1GenresSurviveARewrite) {
  const QByteArray audio = ReadFile(FixturePath(QStringLiteral("tags/plain.mp3")));
  const struct {
    quint8 Byte;
    const char* Name;
  } cases[] = {{131, "Indie"}, {137, "Heavy Metal"}, {191, "Psybient"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString path = WriteFile(FDir.path(), QStringLiteral("song.mp3"), audio + V1Tag("Title", c.Byte));
    TTagData tags;
    tags.LoadFromFile(path, true);
    EXPECT_EQ(tags.ID31.Genre, c.Name);
    EXPECT_FALSE(tags.RewriteFile(path, true).has_value());
    EXPECT_EQ(MutagenRead(path).value("v1").toObject().value("genre").toInt(), c.Byte);
  }
}

// An ID3v2 tag must hold a frame, and one given only a blank title makes players show a blank
// in place of the file's name: a tag that the snapshot's texts leave without any frame is removed
// instead, while one that keeps frames of its own is written as usual.
TEST_F(TagDataTest, AnID3v2TagLeftWithoutFramesIsRemoved) {
  const QByteArray audio = ReadFile(FixturePath(QStringLiteral("tags/plain.mp3")));
  const QByteArray priv = SynchsafeFrame("PRIV", QByteArray("owner\0data", 10));
  const QByteArray v1 = V1Tag("Title", 17);
  const QString path = WriteFile(FDir.path(), QStringLiteral("song.mp3"), TagOf(4, priv + QByteArray(40, '\0')) + audio + v1);
  TTagData tags;
  tags.LoadFromFile(path, true);
  ASSERT_TRUE(tags.ID32.Exists);
  EXPECT_FALSE(tags.RewriteFile(path, true).has_value());
  EXPECT_EQ(ReadFile(path), audio + v1);

  // Written into a file whose tag holds a frame the snapshot has no field for, the same texts
  // leave that frame, and no title, in the tag.
  const QString kept = WriteFile(FDir.path(), QStringLiteral("kept.mp3"), TagOf(4, priv) + audio);
  tags.SaveToFile(kept, false);
  EXPECT_EQ(ReadFile(kept), TagOf(4, priv) + audio + v1);
}

TEST_F(TagDataTest, NewTagsAreReadByMutagenAndId3v2) {
  ScopedEnv cp("TAGWRIGHT_CODEPAGE", QByteArray("1251"));
  const QString path = Copy(QStringLiteral("plain.mp3"), QStringLiteral("new.mp3"));
  const QByteArray audio = ReadFile(path);
  TTagData tags;
  tags.LoadFromFile(path, true);
  ASSERT_FALSE(tags.HasTag());
  tags.ID32 = TTagID32{true, QStringLiteral("Кино"), QStringLiteral("Artist Name"), QStringLiteral("Album"),
                       QStringLiteral("999"), QStringLiteral("4/10"), QStringLiteral("Rock"), QStringLiteral("Composer"),
                       QStringLiteral("Encoder"), QStringLiteral("rus"), QStringLiteral("http://example.org"),
                       QStringLiteral("(c) me"), QStringLiteral("Comment")};
  tags.ID31 = TTagID31{true, QStringLiteral("Title One"), QStringLiteral("Artist Name"), QStringLiteral("Album"),
                       QStringLiteral("2001"), QStringLiteral("Rock"), QStringLiteral("4"), QStringLiteral("Comment")};
  tags.SaveToFile(path, true);

  const QByteArray written = ReadFile(path);
  EXPECT_EQ(AudioBytes(written), audio);
  // A new tag is version 2.3, and the file it starts ends, with room for an ID3v1 tag, on a
  // whole cluster of its file system.
  EXPECT_EQ(written.left(5), QByteArray("ID3\x03\x00", 5));
  EXPECT_EQ((written.size() % TFileUtil::ClusterSize(path)), 0);

  const QJsonObject read = MutagenRead(path);
  EXPECT_EQ(read.value("version").toString(), "2.3");
  EXPECT_EQ(read.value("title").toString(), QStringLiteral("Кино"));
  EXPECT_EQ(read.value("year").toString(), "0999") << "a year is written with four digits";
  EXPECT_EQ(read.value("genre").toString(), "Rock");
  EXPECT_EQ(read.value("track").toString(), "4/10");
  EXPECT_EQ(read.value("link").toString(), "http://example.org");
  const QJsonObject v1 = read.value("v1").toObject();
  EXPECT_EQ(v1.value("title").toString(), "Title One");
  EXPECT_EQ(v1.value("track").toString(), "4");
  EXPECT_EQ(v1.value("genre").toInt(), 17);

  const QString listed = QString::fromUtf8(RunTool(QStringLiteral("id3v2"), {QStringLiteral("-l"), path}));
  EXPECT_TRUE(listed.contains(QStringLiteral("TPE1 (Lead performer(s)/Soloist(s)): Artist Name"))) << listed.toStdString();
  EXPECT_TRUE(listed.contains(QStringLiteral("TCON (Content type): Rock (17)"))) << listed.toStdString();
  EXPECT_TRUE(listed.contains(QStringLiteral("Title  : Title One"))) << listed.toStdString();
}

TEST_F(TagDataTest, EditsThatFitThePaddingAreWrittenInPlace) {
  // mutagen leaves padding behind its tags: a slightly longer title fits there.
  const QString path = Copy(QStringLiteral("mutagen-v2.3-enc0.mp3"), QStringLiteral("padded.mp3"));
  const QByteArray before = ReadFile(path);
  const ino_t inode = StatOf(path).st_ino;
  TTagData tags;
  tags.LoadFromFile(path, true);
  tags.ID32.Title += QStringLiteral(" (live)");
  tags.SaveToFile(path, true);
  const QByteArray after = ReadFile(path);
  EXPECT_EQ(StatOf(path).st_ino, inode);
  EXPECT_EQ(after.size(), before.size());
  EXPECT_EQ(AudioBytes(after), AudioBytes(before));
  EXPECT_EQ(MutagenRead(path).value("title").toString(), tags.ID32.Title);

  // The run's strip and rewrite takes the old tag's space too, so the file is not copied.
  tags.RewriteFile(path, true);
  EXPECT_EQ(StatOf(path).st_ino, inode);
  EXPECT_EQ(ReadFile(path).size(), before.size());
  EXPECT_EQ(MutagenRead(path).value("title").toString(), tags.ID32.Title);

  // One that does not fit rewrites the file, with new padding.
  tags.ID32.Comment_Fade = QString(3000, u'x');
  tags.SaveToFile(path, true);
  EXPECT_NE(StatOf(path).st_ino, inode);
  EXPECT_EQ(AudioBytes(ReadFile(path)), AudioBytes(before));
  EXPECT_EQ(MutagenRead(path).value("comment").toString(), tags.ID32.Comment_Fade);
}

TEST_F(TagDataTest, SnapshotKindsAndFlagsDecideWhatIsWritten) {
  const QString both = Copy(QStringLiteral("mutagen-v2.4-enc1.mp3"), QStringLiteral("both.mp3"));
  {
    // Give it an ID3v1 tag too.
    TTagData tags;
    tags.LoadFromFile(both, true);
    tags.ID31 = TTagID31{true, QStringLiteral("One"), {}, {}, {}, {}, {}, {}};
    tags.SaveToFile(both, false);
    TTagData check;
    check.LoadFromFile(both, true);
    ASSERT_TRUE(check.ID31.Exists && check.ID32.Exists);
  }
  {
    // Deleting removes both and keeps the time.
    const QString path = WriteFile(FDir.path(), QStringLiteral("delete.mp3"), ReadFile(both));
    const TFileTime stamp{1400000000, 5};
    TFileUtil::SetFileModifyTime(path, stamp);
    TTagData empty;
    empty.DeleteFromFile(path, true);
    EXPECT_EQ(ReadFile(path), AudioBytes(ReadFile(both)));
    EXPECT_EQ(TFileUtil::GetFileCreateTime(path), stamp);
  }
  {
    // ID3v1 absent and ID3v2 present in the snapshot: the target loses its ID3v1 tag.
    const QString path = WriteFile(FDir.path(), QStringLiteral("v2only.mp3"), ReadFile(both));
    TTagData tags;
    tags.LoadFromFile(path, true);
    tags.ID31.Exists = false;
    tags.SaveToFile(path, false);
    const QJsonObject read = MutagenRead(path);
    EXPECT_TRUE(read.value("v1").isUndefined());
    EXPECT_TRUE(HasV2(read));
  }
  {
    // A snapshot of an .mp3 writes ID3 tags into the encoder's .tmp output; stripping the .tmp
    // file by its own name finds no kind and changes nothing.
    TTagData tags;
    tags.LoadFromFile(both, true);
    const QString tmp = Copy(QStringLiteral("plain.mp3"), QStringLiteral("both.mp3.tmp"));
    const QByteArray plain = ReadFile(tmp);
    TTagData().DeleteFromFile(tmp, true);
    EXPECT_EQ(ReadFile(tmp), plain);
    tags.RewriteFile(tmp, true);
    TTagData check;
    check.LoadFromFile(WriteFile(FDir.path(), QStringLiteral("check.mp3"), ReadFile(tmp)), true);
    EXPECT_EQ(check.ID32.Title, tags.ID32.Title);
    EXPECT_EQ(AudioBytes(ReadFile(tmp)), plain);
  }
  {
    TTagData tags;
    tags.LoadFromFile(FixturePath(QStringLiteral("tags/plain.mp3")), true);
    EXPECT_TRUE(tags.isLoaded);
    tags.LoadFromFile(Copy(QStringLiteral("plain.mp3"), QStringLiteral("song.wav")), true);
    EXPECT_FALSE(tags.isLoaded) << "a WAV file has no snapshot, so it is never stripped";
  }
}

TEST_F(TagDataTest, LoadingAndGettersFollowTheRecordRules) {
  TTagData tags;
  tags.LoadFromFile(FixturePath(QStringLiteral("tags/eyed3-v1.1.mp3")), true);
  ASSERT_TRUE(tags.ID31.Exists);
  EXPECT_FALSE(tags.ID32.Exists);
  EXPECT_EQ(tags.GetTitle(), "Cafe del Mar") << "an empty ID3v2 title falls back to the ID3v1 one";
  EXPECT_EQ(tags.GetArtistTitle(), "Jose Padilla - Cafe del Mar");
  EXPECT_TRUE(tags.HasNonEmptyTag());
  EXPECT_EQ(tags.GetComposer(), "") << "ID3v2-only fields need the ID3v2 tag";

  // Without ForceReload a loaded record stays, whatever the file.
  tags.LoadFromFile(FixturePath(QStringLiteral("tags/mutagen-v2.3-enc0.mp3")), false);
  EXPECT_EQ(tags.GetTitle(), "Cafe del Mar");

  TTagData intro;
  intro.TagType = tagID3;
  intro.HasIntro = true;
  intro.EncodeIntroData();
  EXPECT_EQ(intro.ID32.Copyright_Intro, "");
  EXPECT_TRUE(intro.ID32.Exists) << "with HasIntro even an empty intro makes the tag";
  intro.Intro = 12.5;
  intro.Outro = 230.45;
  intro.EncodeIntroData();
  EXPECT_EQ(intro.ID32.Copyright_Intro, "DATA IT125 OT2304");
}

// Files the fuzzer found, whose tags state sizes that overlap each other or run past the end.
// Taking such a size at its word would cut audio or the other tag away; the file is left as it
// was and the refusal reported.
TEST_F(TagDataTest, TagsThatOverlapOrClaimMoreThanTheFileHoldsAreLeftAlone) {
  const struct {
    const char* Name;
    const char* Reason;
  } cases[] = {
      {"v2-tag-overlapping-v1.mp3", "runs into its ID3v1 tag"},
      {"v1-tag-inside-the-v2-header.mp3", "runs into its ID3v1 tag"},
      {"second-v2-tag-past-the-end.mp3", "more than the file holds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const QByteArray original = ReadFile(QStringLiteral(TAGWRIGHT_TEST_SOURCE "/fuzz/corpus/tagdata/") + c.Name);
    ASSERT_FALSE(original.isEmpty());
    const QString path = WriteFile(FDir.path(), QString::fromLatin1(c.Name), original);
    TTagData tags;
    tags.LoadFromFile(path, true);
    ShownErrors shown;
    tags.RewriteFile(path, true);
    EXPECT_EQ(ReadFile(path), original);
    ASSERT_EQ(shown.Messages.size(), 1);
    EXPECT_TRUE(shown.Messages.front().contains(QLatin1String(c.Reason))) << shown.Messages.front().toStdString();
    EXPECT_TRUE(shown.Messages.front().contains(path)) << shown.Messages.front().toStdString();
  }
}

// A file tagged twice over (a second ID3v2 tag behind the first, a second ID3v1 tag before the
// last) comes out with one tag of each kind and the same audio.
TEST_F(TagDataTest, AFileTaggedTwiceComesOutWithOneTagOfEachKind) {
  const QByteArray tagged = ReadFile(FixturePath(QStringLiteral("tags/mutagen-v2.3-enc0.mp3")));
  const QByteArray audio = AudioBytes(tagged);
  const QByteArray v2 = tagged.left(tagged.size() - audio.size());
  const QByteArray v1 = V1Tag("Older title", 0xFF);
  const QString path = WriteFile(FDir.path(), QStringLiteral("twice.mp3"), v2 + v2 + audio + v1 + v1);
  TTagData tags;
  tags.LoadFromFile(path, true);
  tags.RewriteFile(path, true);
  const QByteArray after = ReadFile(path);
  EXPECT_EQ(AudioBytes(after), audio);
  EXPECT_TRUE(after.right(128).startsWith(v1.left(33))) << "the ID3v1 title is written back";
  EXPECT_EQ(after.count("TAGOlder"), 1);
  EXPECT_EQ(after.count("ID3\x03"), 1);
}

// ---- Ogg Vorbis and WMA snapshots

// The snapshot's Ogg fields with the item names mutagen reads them under.
struct TOggField {
  const char* Name;
  QString TTagOGG::*Field;
};
constexpr TOggField kOggFields[] = {
    {"TITLE", &TTagOGG::Title},           {"ARTIST", &TTagOGG::Artist},   {"ALBUM", &TTagOGG::Album},
    {"DATE", &TTagOGG::Year},             {"TRACKNUMBER", &TTagOGG::Track}, {"GENRE", &TTagOGG::Genre},
    {"PERFORMER", &TTagOGG::Performer},   {"DESCRIPTION", &TTagOGG::Description},
    {"COMMENT", &TTagOGG::Comment},       {"FADE", &TTagOGG::Fade},
};

class OggWmaTagDataTest : public TagDataTest {
protected:
  void TearDown() override { TStagedFile::FailWritesAfterForTesting(-1); }
  QString Put(const QString& Fixture, const QString& Name) {
    return WriteFile(FDir.path(), Name, ReadFile(FixturePath(Fixture)));
  }
};

TEST_F(OggWmaTagDataTest, SnapshotsOfOggAndWmaFilesHoldTheirCleanedTexts) {
  const QString ogg = FixturePath(QStringLiteral("ogg/tagged.ogg"));
  const QJsonObject mutagen =
      QJsonDocument::fromJson(RunTool(QStringLiteral("/usr/bin/python3"), {kTagTools, QStringLiteral("ogg-read"), ogg})).object();
  TTagData tags;
  tags.LoadFromFile(ogg, true);
  ASSERT_TRUE(tags.isLoaded);
  EXPECT_EQ(tags.TagType, tagOgg);
  EXPECT_TRUE(tags.OGG.Exists);
  EXPECT_FALSE(tags.ReadOnlyTag());
  for (const TOggField& f : kOggFields) {
    QString expected;
    for (const QJsonValue& item : mutagen["items"].toArray())
      if (item[0].toString().toUpper() == QLatin1String(f.Name)) expected = item[1].toString();
    EXPECT_EQ(tags.OGG.*f.Field, CleanTagText(expected)) << f.Name;
  }
  EXPECT_EQ(tags.GetTitle(), QStringLiteral("Café del Mar"));
  EXPECT_EQ(tags.GetArtist(), QStringLiteral("?????? ????")) << "Cyrillic is not in the Western code page";
  EXPECT_EQ(tags.GetFadeString(), "2.5");
  EXPECT_EQ(tags.GetIntroString(), "");
  EXPECT_TRUE(tags.HasNonEmptyTag());

  TTagData plain;
  plain.LoadFromFile(FixturePath(QStringLiteral("ogg/plain.ogg")), true);
  EXPECT_TRUE(plain.isLoaded);
  EXPECT_FALSE(plain.OGG.Exists) << "a comment without items is no tag";

  const QString wmaPath = FixturePath(QStringLiteral("wma/tagged.wma"));
  const QJsonObject probe = QJsonDocument::fromJson(RunTool(QStringLiteral("ffprobe"), {"-v", "error", "-show_format", "-of", "json", wmaPath}))
                                .object()["format"]
                                .toObject()["tags"]
                                .toObject();
  TTagData wma;
  wma.LoadFromFile(wmaPath, true);
  ASSERT_TRUE(wma.isLoaded);
  EXPECT_EQ(wma.TagType, tagWMA);
  EXPECT_TRUE(wma.WMA.Exists);
  EXPECT_TRUE(wma.ReadOnlyTag());
  EXPECT_EQ(wma.WMA.Title, CleanTagText(probe["title"].toString()));
  EXPECT_EQ(wma.WMA.Artist, CleanTagText(probe["artist"].toString()));
  EXPECT_EQ(wma.WMA.Album, CleanTagText(probe["album"].toString()));
  EXPECT_EQ(wma.WMA.Year, probe["date"].toString());
  EXPECT_EQ(wma.WMA.Track, probe["track"].toString());
  EXPECT_EQ(wma.WMA.Genre, probe["genre"].toString());
  EXPECT_EQ(wma.WMA.Comment, probe["comment"].toString());
  EXPECT_EQ(wma.GetArtistTitle(), QStringLiteral("?????? ???? - Café del Mar"));

  TTagData notUsable;
  notUsable.LoadFromFile(FixturePath(QStringLiteral("wma/stereo-320k.wma")), true);
  EXPECT_TRUE(notUsable.isLoaded);
  EXPECT_FALSE(notUsable.WMA.Exists);
}

// The snapshot goes back into the file as the rewrite of its second page: vorbiscomment lists what
// the snapshot holds, ogginfo finds the file sound, the later pages and the time stay.
TEST_F(OggWmaTagDataTest, OggSnapshotsAreWrittenStrippedAndRewritten) {
  const TFileTime stamp{1500000000, 123456789};
  const QByteArray original = ReadFile(FixturePath(QStringLiteral("ogg/tagged.ogg")));
  TTagData tags;
  tags.LoadFromFile(FixturePath(QStringLiteral("ogg/tagged.ogg")), true);
  const QString cleanedArtist = QStringLiteral("ARTIST=?????? ????");
  struct Case {
    const char* Name;
    std::function<void(const QString&)> Write;
    QStringList Expected;
  };
  const Case cases[] = {
      {"a changed snapshot saved",
       [&](const QString& Path) {
         TTagData edited = tags;
         edited.OGG.Title = QStringLiteral("New title");
         edited.OGG.Comment.clear();
         edited.SaveToFile(Path, true);
       },
       {QStringLiteral("PERFORMER=José Padilla"), QStringLiteral("DESCRIPTION=Chill"), QStringLiteral("FADE=2.5"),
        QStringLiteral("COMPOSER=Müller"), QStringLiteral("REPLAYGAIN_TRACK_GAIN=-3.20 dB"), QStringLiteral("TITLE=New title"),
        cleanedArtist, QStringLiteral("genre=Rock"), QStringLiteral("date=1999"), QStringLiteral("album=Ibíza Vol. 1"),
        QStringLiteral("tracknumber=3")}},
      {"deleted: every known field goes", [](const QString& Path) { TTagData().DeleteFromFile(Path, true); },
       {QStringLiteral("REPLAYGAIN_TRACK_GAIN=-3.20 dB")}},
      {"the run's strip and rewrite", [&](const QString& Path) { tags.RewriteFile(Path, true); },
       {QStringLiteral("REPLAYGAIN_TRACK_GAIN=-3.20 dB"), QStringLiteral("TITLE=Café del Mar"), cleanedArtist,
        QStringLiteral("PERFORMER=José Padilla"), QStringLiteral("ALBUM=Ibíza Vol. 1"), QStringLiteral("TRACKNUMBER=3"),
        QStringLiteral("DATE=1999"), QStringLiteral("GENRE=Rock"), QStringLiteral("COMMENT=Good one"),
        QStringLiteral("DESCRIPTION=Chill"), QStringLiteral("FADE=2.5")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString path = WriteFile(FDir.path(), QStringLiteral("song.ogg"), original);
    TFileUtil::SetFileModifyTime(path, stamp);
    ShownErrors shown;
    c.Write(path);
    EXPECT_EQ(shown.Messages, QStringList());
    const QByteArray after = ReadFile(path);
    EXPECT_EQ(testing::VorbiscommentList(path), c.Expected);
    testing::ExpectOgginfoClean(FDir.path(), after);
    EXPECT_EQ(testing::OggAfterSecondPage(after), testing::OggAfterSecondPage(original));
    EXPECT_EQ(TFileUtil::GetFileCreateTime(path), stamp);
  }
}

// A comment that cannot be written, and a write that fails on the way, are reported once with
// the reason and leave the file byte for byte.
TEST_F(OggWmaTagDataTest, FailedOggWritesAreReportedAndLeaveTheFile) {
  const QByteArray big = ReadFile(FixturePath(QStringLiteral("ogg/big-comment.ogg")));
  const QByteArray tagged = ReadFile(FixturePath(QStringLiteral("ogg/tagged.ogg")));
  struct Case {
    const char* Name;
    QByteArray Original;
    qint64 WriteBudget;
    const char* Reason;
  };
  const Case cases[] = {
      {"a comment too big for its page", big, -1, "255"},
      {"a full disk", tagged, 1000, "No space left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString path = WriteFile(FDir.path(), QStringLiteral("song.ogg"), c.Original);
    TTagData tags;
    tags.LoadFromFile(path, true);
    tags.OGG.Description = QString(2000, u'd');
    ShownErrors shown;
    TStagedFile::FailWritesAfterForTesting(c.WriteBudget);
    tags.RewriteFile(path, true);
    TStagedFile::FailWritesAfterForTesting(-1);
    EXPECT_EQ(ReadFile(path), c.Original);
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("song.ogg")});
    ASSERT_EQ(shown.Messages.size(), 1);
    EXPECT_TRUE(shown.Messages.front().contains(QLatin1String(c.Reason))) << shown.Messages.front().toStdString();
    EXPECT_TRUE(shown.Messages.front().contains(path)) << shown.Messages.front().toStdString();
  }
}

TEST_F(OggWmaTagDataTest, WmaSnapshotsWriteNothing) {
  const QString path = Put(QStringLiteral("wma/tagged.wma"), QStringLiteral("song.wma"));
  const QByteArray original = ReadFile(path);
  TTagData tags;
  tags.LoadFromFile(path, true);
  ASSERT_TRUE(tags.WMA.Exists);
  ShownErrors shown;
  tags.SaveToFile(path, false);
  tags.RewriteFile(path, false);
  TTagData().DeleteFromFile(path, false);
  EXPECT_EQ(ReadFile(path), original);
  EXPECT_EQ(shown.Messages, QStringList());
}

TEST(CleanTagTextTest, KeepsWhatTheCodePageHoldsAndDropsControls) {
  const QString text = QStringLiteral("Лето\tи\r\nморе é");
  {
    ScopedEnv cp("TAGWRIGHT_CODEPAGE", QByteArray("1251"));
    EXPECT_EQ(CleanTagText(text), QStringLiteral("Летоиморе ?"));
  }
  {
    ScopedEnv cp("TAGWRIGHT_CODEPAGE", QByteArray("1252"));
    EXPECT_EQ(CleanTagText(text), QStringLiteral("????????? é"));
  }
  EXPECT_EQ(CleanTagText(QString::fromUtf16(u"a\0b", 3)), "ab");
}

// Each way a write can fail leaves the file byte for byte as it was, no stray file beside it, and
// one report naming the file.
TEST_F(TagDataTest, AFailedWriteLeavesTheFileAndReportsIt) {
  const QByteArray original = ReadFile(FixturePath(QStringLiteral("tags/mutagen-v2.4-enc1.mp3")));
  const auto attempt = [&](const QString& Folder, const std::function<void()>& Break,
                           const std::function<void()>& Mend) -> QString {
    const QString path = WriteFile(Folder, QStringLiteral("song.mp3"), original);
    TTagData tags;
    tags.LoadFromFile(path, true);
    tags.ID32.Comment_Fade = QString(5000, u'y');  // too big for the padding: a rewrite
    ShownErrors shown;
    Break();
    tags.RewriteFile(path, true);
    Mend();
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_EQ(QDir(Folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("song.mp3")});
    EXPECT_EQ(shown.Messages.size(), 1);
    if (shown.Messages.isEmpty()) return {};
    EXPECT_TRUE(shown.Messages.front().contains(path)) << shown.Messages.front().toStdString();
    EXPECT_TRUE(shown.Log().contains(shown.Messages.front())) << "the error log keeps the report";
    return shown.Messages.front();
  };
  const auto none = [] {};

  for (const qint64 budget : {qint64(0), qint64(100), qint64(4096), qint64(original.size() / 2)}) {
    SCOPED_TRACE("a device that fails after " + std::to_string(budget) + " bytes");
    const QString message = attempt(
        FDir.path(), [budget] { TStagedFile::FailWritesAfterForTesting(budget); },
        [] { TStagedFile::FailWritesAfterForTesting(-1); });
    EXPECT_TRUE(message.contains(QStringLiteral("No space left"))) << message.toStdString();
  }
  {
    SCOPED_TRACE("a read-only file");
    const QString path = FDir.filePath(QStringLiteral("song.mp3"));
    attempt(
        FDir.path(), [&] { ::chmod(QFile::encodeName(path).constData(), 0444); },
        [&] { ::chmod(QFile::encodeName(path).constData(), 0644); });
  }
  {
    SCOPED_TRACE("a folder without write permission");
    const QString folder = FDir.filePath(QStringLiteral("locked"));
    QDir().mkpath(folder);
    std::optional<testing::ScopedNoFileOverride> asUser;
    attempt(
        folder,
        [&] {
          ::chmod(QFile::encodeName(folder).constData(), 0555);
          asUser.emplace();
        },
        [&] {
          asUser.reset();
          ::chmod(QFile::encodeName(folder).constData(), 0755);
        });
  }
  {
    SCOPED_TRACE("a full disk");
    testing::ScopedSmallDisk disk(int(original.size() / 1024) + 8);
    if (disk.Available()) attempt(disk.Path(), none, none);
  }
  {
    SCOPED_TRACE("a file that vanished");
    const QString path = FDir.filePath(QStringLiteral("gone.mp3"));
    TTagData tags;
    tags.LoadFromFile(FixturePath(QStringLiteral("tags/mutagen-v2.3-enc0.mp3")), true);
    ShownErrors shown;
    tags.RewriteFile(path, true);
    ASSERT_EQ(shown.Messages.size(), 1);
    EXPECT_TRUE(shown.Messages.front().contains(path));
    EXPECT_FALSE(QFile::exists(path));
  }
}

}  // namespace
}  // namespace tagwright
