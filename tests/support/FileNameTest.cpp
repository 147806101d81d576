#include "support/FileName.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>

#include <QFile>
#include <QTemporaryDir>

#include "common/TestSupport.h"

namespace tagwright {
namespace {

// Names as a system may hold them, with how a person is shown each.
TEST(FileNameTest, EveryByteStringSurvivesTheTripToTextAndBack) {
  struct Case {
    const char* Name;
    QByteArray Bytes;
    bool Escaped;
    QString Shown;
  };
  const Case cases[] = {
      {"ascii", "song.mp3", false, "song.mp3"},
      {"utf8", "Песня.mp3", false, QStringLiteral("Песня.mp3")},
      {"four-byte utf8", "\xF0\x9F\x8E\xB5.mp3", false, QStringLiteral("\U0001F3B5.mp3")},
      {"latin1", "caf\xE9.mp3", true, "caf\\xE9.mp3"},
      {"cp1251", "\xCF\xE5\xF1\xED\xFF.mp3", true, "\\xCF\\xE5\\xF1\\xED\\xFF.mp3"},
      {"lone 0xFF", "broken\xFF.mp3", true, "broken\\xFF.mp3"},
      {"cut-off sequence", "a\xE2\x82", true, "a\\xE2\\x82"},
      {"overlong slash", "a\xC0\xAF" "b", true, "a\\xC0\\xAFb"},
      // Surrogates are no characters in UTF-8: their bytes must not turn into the escapes themselves.
      {"encoded surrogate", "\xED\xB2\x80", true, "\\xED\\xB2\\x80"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", true, "\\xF4\\x90\\x80\\x80"},
      {"valid then invalid", "\xC3\xA9\xE9", true, QStringLiteral("é\\xE9")},
      // The second half of U+85CAB falls into the escapes' range; the byte after it is one.
      {"astral then invalid", "\xF2\x85\xB2\xAB\xFF", true, QString::fromUcs4(U"\U00085CAB") + "\\xFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString path = DecodeFileName(c.Bytes);
    EXPECT_EQ(EncodeFileName(path), c.Bytes);
    EXPECT_EQ(HasEscapedBytes(path), c.Escaped);
    EXPECT_EQ(DisplayFileName(path), c.Shown);
  }

  std::mt19937 random(7);
  std::uniform_int_distribution<int> length(0, 12), byte(1, 255);
  for (int n = 0; n < 20000; ++n) {
    QByteArray bytes;
    for (int i = length(random); i > 0; --i) bytes += char(byte(random));
    ASSERT_EQ(EncodeFileName(DecodeFileName(bytes)), bytes) << bytes.toHex().toStdString();
  }
}

// A name is shown as text that cannot split a line or drive a terminal: each control character
// becomes the bytes that stand for it, as a byte that is not UTF-8 does. A text of several lines
// keeps its line breaks; a line does not.
TEST(FileNameTest, ControlCharactersAreShownAsTheirBytes) {
  struct Case {
    const char* Name;
    QByteArray Bytes;
    QString Text;  // DisplayFileName
    QString Line;  // DisplayLine
  };
  const Case cases[] = {
      {"escape sequence", "x\x1B[31mred.mp3", "x\\x1B[31mred.mp3", "x\\x1B[31mred.mp3"},
      {"line break", "new\nline.mp3", "new\nline.mp3", "new\\x0Aline.mp3"},
      {"carriage return", "a\rb", "a\\x0Db", "a\\x0Db"},
      {"tab and bell", "a\tb\x07", "a\\x09b\\x07", "a\\x09b\\x07"},
      {"DEL", "a\x7F", "a\\x7F", "a\\x7F"},
      // U+009B stands for ESC [ on a terminal; its two UTF-8 bytes are shown.
      {"C1 control", "a\xC2\x9B" "31m", "a\\xC2\\x9B31m", "a\\xC2\\x9B31m"},
      {"with a byte that is not UTF-8", "caf\xE9\x1B.mp3", "caf\\xE9\\x1B.mp3", "caf\\xE9\\x1B.mp3"},
      {"printable", QByteArray("Песня ~ é.mp3"), QStringLiteral("Песня ~ é.mp3"), QStringLiteral("Песня ~ é.mp3")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString path = DecodeFileName(c.Bytes);
    EXPECT_EQ(EncodeFileName(path), c.Bytes) << "only what is shown changes";
    EXPECT_EQ(DisplayFileName(path), c.Text);
    EXPECT_EQ(DisplayLine(path), c.Line);
  }
  EXPECT_EQ(DisplayLine(QStringLiteral("a\nb\n")), "a\\x0Ab\\x0A");
  EXPECT_EQ(DisplayFileName(QStringLiteral("a\nb\n")), "a\nb\n");
}

TEST(FileNameTest, ArgumentsAndFilesKeepTheirBytes) {
  const char* argv[] = {"tagwright-cli", "check", "/music/caf\xE9"};
  const QStringList arguments = DecodeArguments(3, argv);
  ASSERT_EQ(arguments.size(), 2);
  EXPECT_EQ(EncodeFileName(arguments[1]), QByteArray("/music/caf\xE9"));

  QTemporaryDir dir;
  const QByteArray name = QFile::encodeName(dir.path()) + "/broken\xFF.mp3";
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "ID3", 3), 3);
  ::close(fd);
  TFile file;
  ASSERT_TRUE(file.Open(DecodeFileName(name), QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "ID3");
  EXPECT_EQ(file.fileName(), DecodeFileName(name));
  file.close();
  ::unlink(name.constData());
  TFile missing;
  EXPECT_FALSE(missing.Open(DecodeFileName(name + "x"), QIODevice::ReadOnly));
  EXPECT_EQ(errno, ENOENT);
}

// The names of the program's own files beside a file always fit the system's limit of 255 bytes
// for one name, whatever the file's own name.
TEST(FileNameTest, ANameBesideAFileFitsTheSystemsLimit) {
  const QByteArray longest(251, 'a');  // with ".mp3": the longest name there can be
  struct Case {
    QByteArray Path;
    int Number;
    QByteArray Suffix, Prefix, Expected;
  } cases[] = {
      {"/music/song.mp3", 0, ".tmp", "", "/music/song.mp3.tmp"},
      {"/music/song.mp3", 2, ".bak", "", "/music/song.mp3.2.bak"},
      {"/music/song.mp3", 0, ".tmp", ".", "/music/.song.mp3.tmp"},
      {"song.mp3", 0, ".tmp", "", "song.mp3.tmp"},
      {"/music/" + QByteArray(247, 'a'), 0, ".tmp", ".", "/music/." + QByteArray(247, 'a') + ".tmp"},
      {"/music/" + longest + ".mp3", 0, ".tmp", "", "/music/" + longest + ".tmp"},
      {"/music/" + longest + ".mp3", 12, ".bak", ".", "/music/." + QByteArray(247, 'a') + ".12.bak"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path.toStdString());
    EXPECT_EQ(NameBeside(c.Path, c.Number, c.Suffix, c.Prefix), c.Expected);
  }
  // Cut inside a two-byte letter, the name keeps its bytes on the way through the program's text.
  const QString cyrillic = "/music/" + QString(126, u'ж') + ".mp3";
  const QString beside = NameBeside(cyrillic, 0, ".tmp");
  EXPECT_EQ(EncodeFileName(beside), EncodeFileName(cyrillic).left(7 + 251) + ".tmp");
  EXPECT_TRUE(HasEscapedBytes(beside));
}

}  // namespace
}  // namespace tagwright
