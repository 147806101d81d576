/*
 * Tests for TIniFile32: how typed reads interpret stored text, where writes place lines, which
 * writes are refused, and when and how a store is saved to its file. A store made with a path
 * loads the file when constructed and writes it when destroyed, unless it was made with false as
 * the second argument or nothing needs writing; SaveToFile saves explicitly and reports failures
 * through ErrorText. Saved files begin with a UTF-8 byte order mark, use CRLF line ends, and are
 * sorted by section and key. Files that could not be read wholly are never overwritten, and form
 * placement is written and read back against a given desktop.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "common/TestSupport.h"
#include "support/IniFile.h"

namespace tagwright {
namespace {

using testing::ReadFile;
using testing::WriteFile;

const QString kSection = QStringLiteral("Converter");

// The inode of a file: a rewrite through a temporary file gives it a new one, so an unchanged
// inode shows the file was not written at all.
ino_t Inode(const QString& Path) {
  struct stat info {};
  return ::stat(QFile::encodeName(Path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Prefixes the little-endian byte order mark and appends the string's 16-bit code units as they
// are stored in memory.
QByteArray Utf16WithBom(const QString& Text) {
  return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
}

class IniFileTest : public ::testing::Test {
protected:
  QString Path(const QString& Name = QStringLiteral("tagwright.ini")) const { return FDir.filePath(Name); }
  QTemporaryDir FDir;
};

TEST(IniValues, TypedReadsFollowTheStoredText) {
  TIniFile32 ini;
  ini.LoadFromString(QStringLiteral(
      "[Converter]\n"
      "UpperTrue=TRUE\nMixedTrue=tRuE\nOne=1\nZero=0\nWord=yes\nEmpty=\n"
      "Hex=0x20\nHexUpper=0X1f\nDollar=$20\nDecimal=-17\nText=abc\nHuge=99999999999\nAllBits=$FFFFFFFF\n"
      "Equals=b=c\nSpaced= padded \n"));
  struct BooleanCase {
    const char* Key;
    bool Default;
    bool Expected;
  } booleans[] = {
      {"UpperTrue", false, true}, {"MixedTrue", false, true}, {"One", true, false},  // "1" is not "True"
      {"Word", true, false},      {"Empty", true, true},      {"Missing", true, true},
  };
  for (const BooleanCase& c : booleans)
    EXPECT_EQ(ini.BooleanRead(kSection, c.Key, c.Default), c.Expected) << c.Key;

  struct IntegerCase {
    const char* Key;
    int Expected;
  } integers[] = {
      {"Hex", 32},  {"HexUpper", 31},  {"Dollar", 32},    {"Decimal", -17}, {"Text", 7},
      {"Huge", 7},  {"AllBits", -1},   {"Empty", 7},      {"Missing", 7},   {"UpperTrue", 7},
  };
  for (const IntegerCase& c : integers) EXPECT_EQ(ini.IntegerRead(kSection, c.Key, 7), c.Expected) << c.Key;

  // BoolRead reads the value as a number, so any nonzero one, hex included, is true.
  EXPECT_TRUE(ini.BoolRead(kSection, "One", false));
  EXPECT_FALSE(ini.BoolRead(kSection, "Zero", true));
  EXPECT_TRUE(ini.BoolRead(kSection, "Hex", false));
  EXPECT_TRUE(ini.BoolRead(kSection, "Missing", true));

  EXPECT_EQ(ini.StringRead(kSection, "Equals"), "b=c");
  EXPECT_EQ(ini.StringRead(kSection, "Spaced"), " padded ") << "values are kept verbatim";
  EXPECT_EQ(ini.StringRead(kSection, "Empty", "default"), "default");
  EXPECT_EQ(ini.StringRead("converter", "Text"), "abc") << "section names ignore letter case";
  EXPECT_EQ(ini.StringRead(kSection, "text", "none"), "none") << "keys do not";
  // Alternatives are separated by "|" and tried from left to right.
  EXPECT_EQ(ini.StringRead(kSection, "Missing|Text|Word"), "abc") << "the first alternative that exists";
  EXPECT_EQ(ini.StringRead(kSection, "Missing|Empty|Text", "default"), "default")
      << "an existing alternative with an empty value gives the default";
}

TEST(IniValues, WritesPlaceLinesWhereAPersonWouldPutThem) {
  TIniFile32 ini;
  ini.LoadFromString(QStringLiteral("[First]\na=1\n\n[Second]\nb=2\n"));
  // A new key goes after the last line of its section, before the blank line that separates it
  // from the next section.
  ini.StringWrite("First", "c", "3");
  ini.StringWrite("Second", "d", "4");
  // A section that does not exist yet is added after all others.
  ini.StringWrite("Third", "e", "5");
  ini.StringWrite("First", "a", "one");
  ini.StringWrite("First", "a", "uno");
  // Writing an existing key replaces its value in place, so a stays before c.
  EXPECT_EQ(ini.ReadSectionValues("First"), (QList<std::pair<QString, QString>>{{"a", "uno"}, {"c", "3"}}));
  EXPECT_EQ(ini.ReadSectionNames("Second"), QStringList({"b", "d"}));
  EXPECT_EQ(ini.ReadSections(), QStringList({"First", "Second", "Third"}));

  // A section with no line before the next header gets its key under its own header.
  TIniFile32 bare;
  bare.LoadFromString(QStringLiteral("[Empty]\n[Next]\nx=1\n"));
  bare.StringWrite("Empty", "k", "v");
  EXPECT_EQ(bare.StringRead("Empty", "k"), "v");
  EXPECT_EQ(bare.StringRead("Next", "k", "none"), "none");
}

TEST(IniValues, ListsAndRefusedWrites) {
  TIniFile32 ini;
  // A list is stored as one value with the lines joined by a literal backslash-n, and an empty
  // item stays as an empty line between two separators.
  ini.StringsWrite(kSection, "List", {"one", "two", "", "four"});
  EXPECT_EQ(ini.StringRead(kSection, "List"), "one\\ntwo\\n\\nfour");
  QStringList list{"untouched"};
  // Reading a missing key leaves the list as it was, instead of clearing it.
  ini.StringsRead(kSection, "Missing", list);
  EXPECT_EQ(list, QStringList{"untouched"});
  ini.StringsRead(kSection, "List", list);
  EXPECT_EQ(list, QStringList({"one", "two", "", "four"}));

  // The flag is cleared first so that the refused writes can be shown not to set it.
  ini.SetChanged(false);
  // An empty key is refused.
  EXPECT_FALSE(ini.StringWrite(kSection, "", "value"));
  // A line break would let a value (a folder's name, say) add lines of its own to the file.
  EXPECT_FALSE(ini.StringWrite(kSection, "Edit_Folder_Text", "/music\nCheck_Backup_Checked=False"));
  EXPECT_FALSE(ini.StringWrite(kSection, "Edit_Folder_Text", "/music\r"));
  EXPECT_FALSE(ini.Changed());
  // The refused value's second line must not have become a key of its own.
  EXPECT_FALSE(ini.HasKey(kSection, "Check_Backup_Checked"));
  ini.StringWrite(kSection, "List", "one\\ntwo");
  EXPECT_TRUE(ini.Changed()) << "any write marks the store changed";
}

TEST_F(IniFileTest, ANewFileIsWrittenOnceWhenTheStoreGoes) {
  {
    TIniFile32 ini(Path());
    ini.IntegerWrite(kSection, "Group_Mode_ItemIndex", 3);
    // The store only writes its file when it is destroyed.
    EXPECT_FALSE(QFile::exists(Path())) << "nothing is written before the store goes";
  }
  // A new file starts with the UTF-8 byte order mark and ends each line with CRLF.
  EXPECT_EQ(ReadFile(Path()), "\xEF\xBB\xBF[Converter]\r\nGroup_Mode_ItemIndex=3\r\n");
  const ino_t written = Inode(Path());
  {
    TIniFile32 ini(Path());
    EXPECT_EQ(ini.IntegerRead(kSection, "Group_Mode_ItemIndex", 0), 3);
  }
  {
    // Writing what is there already changes the store, but not the file.
    TIniFile32 ini(Path());
    ini.IntegerWrite(kSection, "Group_Mode_ItemIndex", 3);
    EXPECT_TRUE(ini.Changed());
  }
  // An unchanged inode shows the file was not rewritten, though the store counted itself changed.
  EXPECT_EQ(Inode(Path()), written);
  {
    // False as the second argument turns off saving on destruction.
    TIniFile32 ini(Path(), false);
    ini.IntegerWrite(kSection, "Group_Mode_ItemIndex", 4);
  }
  EXPECT_EQ(Inode(Path()), written) << "a store made without saving on destruction writes nothing";
}

TEST_F(IniFileTest, AHandEditedFileIsSortedOnlyAfterAWrite) {
  const QByteArray edited = "; my settings\n[zeta]\nb=2\n\n  a=1\n\n[Alpha]\nY=1\nx=2\n";
  WriteFile(FDir.path(), "tagwright.ini", edited);
  {
    TIniFile32 ini(Path());
    EXPECT_EQ(ini.StringRead("zeta", "b"), "2");
  }
  // Reading alone leaves a hand-edited file byte for byte as it was, comment and blank lines
  // included.
  EXPECT_EQ(ReadFile(Path()), edited);
  {
    TIniFile32 ini(Path());
    ini.StringWrite("Alpha", "w", "3");
  }
  // After a write, sections and keys are sorted ignoring letter case (Alpha before zeta, w, x and
  // Y in that order), the comment is dropped, and a blank line separates sections.
  EXPECT_EQ(ReadFile(Path()), "\xEF\xBB\xBF[Alpha]\r\nw=3\r\nx=2\r\nY=1\r\n\r\n[zeta]\r\n  a=1\r\nb=2\r\n");
}

TEST_F(IniFileTest, OnlyTheFirstOfTwoLikeNamedSectionsIsKept) {
  // Lookups stop at the first such section; the file keeps what they read.
  WriteFile(FDir.path(), "tagwright.ini", "[Converter]\na=1\n[CONVERTER]\na=2\nb=3\n");
  {
    TIniFile32 ini(Path());
    EXPECT_EQ(ini.StringRead(kSection, "a"), "1");
    EXPECT_FALSE(ini.HasKey(kSection, "b"));
    ini.StringWrite(kSection, "c", "4");
  }
  // The second section, whose name differs only in letter case, is dropped on save, so b=3 is
  // lost.
  EXPECT_EQ(ReadFile(Path()), "\xEF\xBB\xBF[Converter]\r\na=1\r\nc=4\r\n");
}

TEST_F(IniFileTest, OlderFilesAreReadInTheirEncoding) {
  // The code page is given for files that are neither UTF-8 nor UTF-16.
  const testing::ScopedEnv codePage("TAGWRIGHT_CODEPAGE", QByteArray("1251"));
  struct Case {
    const char* Name;
    QByteArray Bytes;
  } cases[] = {
      {"utf8.ini", "[Converter]\nEdit_Folder_Text=/Музыка\n"},
      {"bom.ini", "\xEF\xBB\xBF[Converter]\r\nEdit_Folder_Text=/Музыка\r\n"},
      {"cp1251.ini", "[Converter]\r\nEdit_Folder_Text=/\xCC\xF3\xE7\xFB\xEA\xE0\r\n"},
      {"utf16.ini", Utf16WithBom(QStringLiteral("[Converter]\nEdit_Folder_Text=/Музыка\n"))},
  };
  for (const Case& c : cases) {
    WriteFile(FDir.path(), c.Name, c.Bytes);
    const TIniFile32 ini(Path(c.Name));
    EXPECT_FALSE(ini.LoadFailed()) << c.Name;
    EXPECT_EQ(ini.StringRead(kSection, "Edit_Folder_Text"), QStringLiteral("/Музыка")) << c.Name;
  }
}

// A file that cannot be read, or has lines that hold no text, may be something a person wants to
// rescue: it is never written over. The lines around damaged ones still hold the settings, and
// the message names the lines left out.
TEST_F(IniFileTest, AFileThatCannotBeReadWhollyIsNeverWrittenOver) {
  QByteArray tenLines = "[Converter]\n";
  for (int i = 1; i <= 9; ++i) tenLines += "Key" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\n";
  struct Case {
    const char* Name;
    QByteArray Bytes;
    bool Unreadable;
    int Key9;             // what Key9 reads as; 0 is the default
    const char* Message;  // a part of ErrorText after loading
  } cases[] = {
      {"ten-good-lines.ini", tenLines + QByteArray("Key10=\0\0\n", 9), false, 9, "line 11 holds a NUL character"},
      {"damaged.ini", tenLines + QByteArray(64, '\0') + "\x89PNG\r\n" + QByteArray("Key0=\0", 6), false, 9, "lines 11, 12 hold NUL"},
      {"binary.ini", QByteArray(200, '\0'), false, 0, "line 1 holds"},
      {"unreadable.ini", tenLines, true, 0, "cannot read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString path = WriteFile(FDir.path(), c.Name, c.Bytes);
    std::optional<testing::ScopedNoFileOverride> asUser;
    if (c.Unreadable) {
      // Write-only permission makes the file unreadable to its owner.
      QFile::setPermissions(path, QFile::WriteOwner);
      // Held only while the store is used; it is released before the bytes are read back below.
      asUser.emplace();
    }
    {
      TIniFile32 ini(path);
      EXPECT_TRUE(ini.LoadFailed());
      EXPECT_TRUE(ini.ErrorText().contains(path)) << ini.ErrorText().toStdString();
      EXPECT_TRUE(ini.ErrorText().contains(c.Message)) << ini.ErrorText().toStdString();
      // The lines before the damage still give their settings, and the damaged line's Key10 never
      // does.
      EXPECT_EQ(ini.IntegerRead(kSection, "Key9", 0), c.Key9);
      EXPECT_EQ(ini.IntegerRead(kSection, "Key10", 0), 0);
      ini.IntegerWrite(kSection, "Key9", 5);
      // Saving is refused even after a write, because the load failed.
      EXPECT_FALSE(ini.SaveToFile());
      EXPECT_TRUE(ini.ErrorText().contains("left as it is")) << ini.ErrorText().toStdString();
    }
    asUser.reset();
    // The file's bytes must be exactly as they were written, for every case.
    EXPECT_EQ(ReadFile(path), c.Bytes);
  }
}

TEST_F(IniFileTest, WriteFailuresAreReported) {
  // A regular file stands where the settings file's folder should be.
  const QString blocker = WriteFile(FDir.path(), "not-a-folder", "x");
  TIniFile32 ini(blocker + "/tagwright.ini");
  ini.StringWrite(kSection, "a", "1");
  EXPECT_FALSE(ini.SaveToFile());
  EXPECT_TRUE(ini.ErrorText().contains("cannot be created")) << ini.ErrorText().toStdString();

  const QString locked = FDir.filePath("locked");
  QDir().mkpath(locked);
  // The folder can be read and entered but not written, so no file can be created in it.
  QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
  const testing::ScopedNoFileOverride asUser;
  TIniFile32 inLocked(locked + "/tagwright.ini");
  inLocked.StringWrite(kSection, "a", "1");
  EXPECT_FALSE(inLocked.SaveToFile());
  EXPECT_TRUE(inLocked.ErrorText().startsWith("cannot save")) << inLocked.ErrorText().toStdString();
  // The failed save must not leave a temporary file in the folder.
  EXPECT_TRUE(QDir(locked).isEmpty());

  // A settings file its owner made read-only is theirs to keep as it is, in a folder we may write.
  const QString readOnly = WriteFile(FDir.path(), "read-only.ini", "[Converter]\na=1\n");
  QFile::setPermissions(readOnly, QFile::ReadOwner);
  TIniFile32 inReadOnly(readOnly);
  inReadOnly.StringWrite(kSection, "a", "2");
  EXPECT_FALSE(inReadOnly.SaveToFile());
  EXPECT_TRUE(inReadOnly.ErrorText().startsWith("cannot save " + readOnly + ": ")) << inReadOnly.ErrorText().toStdString();
  // The read-only file keeps its contents, though its folder is writable.
  EXPECT_EQ(ReadFile(readOnly), "[Converter]\na=1\n");
  EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden).filter("read-only"), QStringList{"read-only.ini"})
      << "no temporary file is left beside it";
}

// A settings file kept as a link (a dotfiles folder) is written where the link points, with the
// permission bits it had; the link stays a link.
TEST_F(IniFileTest, ASaveKeepsTheLinkAndThePermissions) {
  const QString real = WriteFile(FDir.path(), "dotfiles.ini", "[Converter]\na=1\n");
  QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner);
  ASSERT_TRUE(QFile::link(real, Path()));
  {
    TIniFile32 ini(Path());
    ini.StringWrite(kSection, "a", "2");
    EXPECT_TRUE(ini.SaveToFile()) << ini.ErrorText().toStdString();
  }
  // The link still points at the same target after the save.
  EXPECT_EQ(QFileInfo(Path()).symLinkTarget(), real);
  EXPECT_EQ(ReadFile(real), "\xEF\xBB\xBF[Converter]\r\na=2\r\n");
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &info), 0);
  // The target keeps its 0600 permission bits after being rewritten.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(IniFileTest, TheFolderOfANewFileIsMade) {
  {
    // Neither config nor config/tagwright exists yet, so the save must create both folders.
    TIniFile32 ini(FDir.filePath("config/tagwright/tagwright.ini"));
    ini.BooleanWrite(kSection, "Check_Backup_Checked", false);
  }
  EXPECT_EQ(ReadFile(FDir.filePath("config/tagwright/tagwright.ini")),
            "\xEF\xBB\xBF[Converter]\r\nCheck_Backup_Checked=False\r\n");
}

TEST(IniMemoryStore, KeepsValuesWithoutAFile) {
  // The shared store has no file name, so saving has nothing to write and succeeds.
  TIniFile32& shared = SharedIniFile();
  shared.StringWrite("Panel_Right.Edit_Folder", "Folder", "/music");
  EXPECT_TRUE(shared.SaveToFile());
  EXPECT_EQ(SharedIniFile().StringRead("Panel_Right.Edit_Folder", "Folder"), "/music");
  EXPECT_TRUE(shared.FileName().isEmpty());
}

TEST(IniFormState, PlacementRoundTripsAndComesBackOnScreen) {
  // Two monitors side by side, the second starting at x 1920, and a work area of 1920 by 1040 on
  // the first.
  const TDesktop desktop{{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)}, QRect(0, 0, 1920, 1040)};
  TIniFile32 written;
  // A position on the second monitor is written so that reading it back can show it is kept.
  written.StateWrite(kSection, {}, TFormState{QRect(2000, 100, 700, 500), 2}, soAll);
  // Every option writes Left, Top, Height, Width and State; a store that has never been written to
  // lists the keys in that order.
  EXPECT_EQ(written.ReadSectionNames(kSection), QStringList({"Left", "Top", "Height", "Width", "State"}));
  TIniFile32 named;
  named.StateWrite(kSection, "Dialog", TFormState{QRect(1, 2, 3, 4), 0}, soSize);
  // With an ident, each key is prefixed with it and a dot; soSize writes the size and the state
  // but not the position.
  EXPECT_EQ(named.ReadSectionNames(kSection), QStringList({"Dialog.Height", "Dialog.Width", "Dialog.State"}));

  struct Case {
    const char* What;
    QString Text;  // empty: what was written above
    QString Ident;
    TStateOptions Options;
    TFormState Expected;
  } cases[] = {
      {"on the second monitor", {}, {}, soAll, {QRect(2000, 100, 700, 500), 2}},
      {"only the size", {}, {}, soSize, {QRect(10, 20, 700, 500), 2}},
      {"off every monitor", "[Converter]\nLeft=5000\nTop=3000\nWidth=700\nHeight=500\n", {}, soAll,
       {QRect(610, 270, 700, 500), 0}},
      {"barely on a monitor", "[Converter]\nLeft=1880\nTop=1040\nWidth=700\nHeight=500\n", {}, soAll,
       {QRect(610, 270, 700, 500), 0}},
      {"bigger than the work area", "[Converter]\nLeft=-4000\nTop=0\nWidth=3000\nHeight=2000\n", {}, soAll,
       {QRect(10, 10, 1900, 1020), 0}},
      {"either key form", "[Converter]\nMain_Left=30\nMain_Top=40\nMain.Width=600\nMain_Height=400\nMain.State=9\n",
       "Main", soAll, {QRect(30, 40, 600, 400), 0}},
      {"nothing stored", "[Converter]\n", {}, soAll, {QRect(10, 20, 300, 200), 0}},
      {"a size of nothing", "[Converter]\nWidth=0\nHeight=-5\n", {}, soSize, {QRect(10, 20, 300, 200), 0}},
      {"numbers past any desktop",
       "[Converter]\nLeft=2147483000\nTop=-2147483000\nWidth=2147483000\nHeight=2147483647\n", {}, soAll,
       {QRect(10, 10, 1900, 1020), 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TIniFile32 stored;
    stored.LoadFromString(c.Text);
    // Every case starts from the same geometry, which shows which stored values were taken and
    // which were ignored.
    TFormState form{QRect(10, 20, 300, 200), 0};
    (c.Text.isEmpty() ? written : stored).StateRead(kSection, c.Ident, form, c.Options, desktop);
    EXPECT_EQ(form.Geometry, c.Expected.Geometry);
    EXPECT_EQ(form.WindowState, c.Expected.WindowState);
  }
}

}  // namespace
}  // namespace tagwright
