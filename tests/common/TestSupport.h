#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>
#include <ostream>

// Lets GoogleTest print QString values as text in failure messages.
inline void PrintTo(const QString& Text, std::ostream* Out) { *Out << '"' << Text.toStdString() << '"'; }

namespace tagwright::testing {

// Folder holding the media fixtures that tests/data/make-fixtures.sh made for this test run.
QString FixturePath(const QString& Name);

// Runs a tool (sox, lame, ffmpeg, ...) and fails the current test when it does not exit 0.
// Returns its standard output.
QByteArray RunTool(const QString& Program, const QStringList& Arguments);

// Writes Bytes to Folder/Name and returns the full path.
QString WriteFile(const QString& Folder, const QString& Name, const QByteArray& Bytes);
QByteArray ReadFile(const QString& Path);

// Removes Folder and all it holds, names that are not UTF-8 included (QTemporaryDir leaves those).
void RemoveTree(const QString& Folder);

// The bytes of an MP3 file that are neither its leading ID3v2 tag (as its header sizes it) nor
// a trailing ID3v1 tag: what no tag operation may ever change.
QByteArray AudioBytes(const QByteArray& Mp3);

// The process-wide QCoreApplication that code handling events needs; made on first use and kept
// until the test program ends. Call it from the main thread.
void EnsureCoreApplication();

// Sets (or, with nullopt, removes) an environment variable and puts back its old state when it
// goes out of scope.
class ScopedEnv {
public:
  ScopedEnv(const char* Name, std::optional<QByteArray> Value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  const char* FName;
  std::optional<QByteArray> FOld;
};

// Takes from this thread, for the object's life, root's power to ignore file permissions, so that
// a test of a read-only file or folder means the same under root (as CI runs) as for a user.
class ScopedNoFileOverride {
public:
  ScopedNoFileOverride();
  ~ScopedNoFileOverride();
  ScopedNoFileOverride(const ScopedNoFileOverride&) = delete;
  ScopedNoFileOverride& operator=(const ScopedNoFileOverride&) = delete;

private:
  bool FDropped = false;
  quint32 FOldEffective[2] = {0, 0};
};

// Gives Path to another user (nobody), as only root can. With ScopedNoFileOverride in force the
// system then refuses this process a hard link to it unless the file is writable for others
// (fs.protected_hardlinks). False where that cannot be arranged; skip then.
bool GiveToAnotherUser(const QString& Path);

// A file system of SizeKiB mounted (tmpfs) on a fresh folder for the object's life, to run out of
// space on purpose. Available() is false where mounting is not allowed (not root); skip then.
class ScopedSmallDisk {
public:
  explicit ScopedSmallDisk(int SizeKiB);
  ~ScopedSmallDisk();
  ScopedSmallDisk(const ScopedSmallDisk&) = delete;
  ScopedSmallDisk& operator=(const ScopedSmallDisk&) = delete;

  bool Available() const { return FMounted; }
  QString Path() const { return FDir.path(); }
  // Writes a file into it until no byte of space is left.
  void Fill() const;

private:
  QTemporaryDir FDir;
  bool FMounted = false;
};

}  // namespace tagwright::testing
