/*
 * Checks that every failure message meant for a person comes in the locale's language. Each entry
 * in kCases causes one real failure in a fresh temporary folder and returns that failure's text.
 * The test runs every entry once under an English locale and once under a Russian locale. Under
 * Russian the text must hold Cyrillic and must hold neither the English fragment nor the word
 * "cannot". Under English the text must hold the fragment and no Cyrillic. Several entries lock a
 * file or folder and drop root's override, so the refusal happens even when the tests run as root.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

#include "app/FileReplacer.h"
#include "app/ProcessRunner.h"
#include "app/RunJournal.h"
#include "app/UndoRecord.h"
#include "common/TestSupport.h"
#include "formats/ID3v1Tag.h"
#include "formats/MP3Error.h"
#include "formats/OggVorbis.h"
#include "records/TagData.h"
#include "support/ExceptionUtil.h"
#include "support/IniFile.h"
#include "support/StagedFile.h"

namespace tagwright {
namespace {

using testing::ScopedEnv;
using testing::WriteFile;

// A folder the system will not let this thread change (root's power dropped for the call).
QString LockedFolder(const QString& Parent) {
  const QString folder = Parent + QStringLiteral("/locked");
  QDir().mkpath(folder);
  // Read and execute only, so no entry can be added or removed by the owner while root's override
  // is dropped.
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
  return folder;
}

// A song in a folder that takes no new file.
QString SongInLockedFolder(const QString& Parent) {
  const QString locked = LockedFolder(Parent);
  // Writable just long enough to add the song, then locked again.
  QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString path = WriteFile(locked, "song.mp3", QByteArray(1000, 'x'));
  QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
  return path;
}

// The message one failure leaves for a person, made in a fresh folder.
using TProvoke = std::function<QString(const QString& Folder)>;

struct TCase {
  const char* Name;
  const char* English;  // a part of the English message, which scripts and tests match
  TProvoke Provoke;
};

const TCase kCases[] = {
    {"undo without a record", "No converting run that replaced files in",
     [](const QString& Folder) {
       // The state folder holds no record, so the undo has nothing to find.
       TUndoOutcome outcome;
       UndoLastRun(Folder + "/state", Folder, {}, outcome);
       return outcome.Error;
     }},
    {"a tag rewrite of a read-only file", "Cannot write to",
     [](const QString& Folder) {
       const QString path = WriteFile(Folder, "song.mp3", QByteArray(1000, 'x'));
       QFile::setPermissions(path, QFile::ReadOwner);
       // Root's override is dropped, or the read-write open of the read-only file would succeed.
       const testing::ScopedNoFileOverride asUser;
       TStagedFile file(path);
       file.open(QIODevice::ReadWrite);
       return file.ErrorText();
     }},
    {"a rewrite in a folder that takes no new file", "Cannot create a new file beside",
     [](const QString& Folder) {
       const QString path = SongInLockedFolder(Folder);
       const testing::ScopedNoFileOverride asUser;
       TStagedFile file(path);
       file.open(QIODevice::ReadWrite);
       ReplaceDeviceRange(file, 0, 0, "ID3");  // moves the audio: the new content goes beside the file
       // Commit has to create the new content beside the file, and the folder refuses it.
       file.Commit();
       return file.ErrorText();
     }},
    {"a tag that states more than the file holds", "Cannot remove the ID3v2 tag of",
     [](const QString& Folder) {
       const QString path =
           WriteFile(Folder, "song.mp3",
                     testing::ReadFile(QStringLiteral(TAGWRIGHT_TEST_SOURCE "/fuzz/corpus/tagdata/second-v2-tag-past-the-end.mp3")));
       // Any log written during the failure goes to the temporary folder; the log folder is
       // cleared afterwards, so that later cases write none there.
       ExceptionUtil().SetLogFolder(Folder);
       const TShowCapture quiet;
       TTagData tags;
       tags.LoadFromFile(path, true);
       // An empty optional returns empty text, which fails the ASSERT on a non-empty message.
       const std::optional<TTagWriteFailure> failure = tags.RewriteFile(path, true);
       ExceptionUtil().SetLogFolder({});
       return failure ? failure->Message : QString();
     }},
    {"an ID3v1 write to a stream open for reading", "Cannot write the ID3v1 tag of the stream in memory",
     [](const QString&) {
       QByteArray bytes(300, 'x');
       QBuffer buffer(&bytes);
       // A read-only buffer makes the write fail.
       buffer.open(QIODevice::ReadOnly);
       TID3v1Tag().WriteToStream(buffer);
       return Mp3LastError();
     }},
    {"a Vorbis comment written into what is no Ogg file", "Cannot write the Vorbis comment of",
     [](const QString& Folder) {
       const QString path = WriteFile(Folder, "song.ogg", QByteArray(1000, 'x'));
       TOggVorbis().SaveTag(path);
       return OggLastError();
     }},
    {"a run's temporary file in a locked folder", "Cannot create the temporary file",
     [](const QString& Folder) {
       // The journal's own state folder is writable; only the temporary file's path lies in the
       // locked folder.
       TRunJournal journal(Folder + "/state");
       const QString locked = LockedFolder(Folder);
       const testing::ScopedNoFileOverride asUser;
       return journal.Create(locked + "/song.mp3.tmp").ErrorText();
     }},
    {"a backup in a locked folder", "Cannot make a backup of",
     [](const QString& Folder) {
       const QString path = SongInLockedFolder(Folder);
       const testing::ScopedNoFileOverride asUser;
       // Asks for a backup and no trash, in a folder that takes no new file.
       return KeepSourceCopy(path, true, false).Error;
     }},
    {"an encoder that failed", "exited with code 255",
     [](const QString&) { return RunProcessWait("/bin/sh", {"-c", "echo bad input; exit 255"}, {}).ErrorText; }},
    {"an encoder that is not there", "not found beside this program or on PATH",
     [](const QString&) { return RunProcessWait("no-such-encoder", {}, {}).ErrorText; }},
    {"a settings file that cannot be read", "cannot read",
     [](const QString& Folder) {
       const QString path = WriteFile(Folder, "tagwright.ini", "[Converter]\n");
       // Write-only, so reading it fails.
       QFile::setPermissions(path, QFile::WriteOwner);
       const testing::ScopedNoFileOverride asUser;
       return TIniFile32(path).ErrorText();
     }},
    {"a settings file with a damaged line", "line 2 holds a NUL character",
     [](const QString& Folder) {
       // The length 16 keeps the embedded NUL; without it the constructor would stop at the NUL,
       // and the damage would be lost.
       return TIniFile32(WriteFile(Folder, "tagwright.ini", QByteArray("[Converter]\na=\0\n", 16))).ErrorText();
     }},
    {"a settings file that may not be written", "cannot save",
     [](const QString& Folder) {
       const QString path = WriteFile(Folder, "tagwright.ini", "[Converter]\n");
       // Read-only, so SaveToFile fails.
       QFile::setPermissions(path, QFile::ReadOwner);
       const testing::ScopedNoFileOverride asUser;
       TIniFile32 ini(path, false);
       ini.StringWrite("Converter", "a", "1");
       ini.SaveToFile();
       return ini.ErrorText();
     }},
};

// Every message a person reads is in the user's language: Russian for a Russian locale, else
// English; only the system's own words (its reason for a refusal) and names stay as they are.
TEST(MessageLanguage, FailuresAreReportedInTheUsersLanguage) {
  testing::EnsureCoreApplication();
  // Points LOCPATH at the fixture locales, so that both locales can be found where the system
  // lacks them.
  const ScopedEnv locales("LOCPATH", QFile::encodeName(testing::FixturePath("locales")));
  // U+0400 to U+04FF is the Cyrillic block.
  const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.Name);
    for (const char* locale : {"en_US.UTF-8", "ru_RU.UTF-8"}) {
      // LC_ALL overrides every other locale variable for the case.
      const ScopedEnv all("LC_ALL", QByteArray(locale));
      const bool russian = QByteArray(locale).startsWith("ru");
      QTemporaryDir folder;
      // Cleared so that a message left from an earlier case cannot pass for this one.
      Mp3LastError().clear();
      const QString message = c.Provoke(folder.path());
      ASSERT_FALSE(message.isEmpty()) << locale;
      EXPECT_EQ(message.contains(cyrillic), russian) << locale << ": " << message.toStdString();
      EXPECT_EQ(message.contains(QLatin1String(c.English)), !russian) << locale << ": " << message.toStdString();
      if (russian) {
        // No English "cannot" may be left inside a Russian message, in any letter case.
        EXPECT_FALSE(message.contains("cannot", Qt::CaseInsensitive)) << message.toStdString();
      }
      // A folder a case locked must go with its temporary folder.
      QFile::setPermissions(folder.path() + "/locked", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
  }
}

}  // namespace
}  // namespace tagwright
