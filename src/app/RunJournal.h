#pragma once

#include <functional>
#include <mutex>
#include <optional>

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include "support/FileUtil.h"
#include "support/Language.h"
#include "support/TemporaryNames.h"

namespace tagwright {

// Which process wrote a journal. A process id alone does not tell: ids are reused. The start time
// (clock ticks after boot, from /proc/PID/stat) tells two processes of one id apart, the boot id
// two boots, and the host name two machines that share a home folder.
struct TProcessIdentity {
  QByteArray Host;
  QByteArray BootId;
  qint64 Pid = 0;
  quint64 StartTicks = 0;

  static TProcessIdentity Current();
  // False only when the process is known to be gone (a zombie is gone). A process of another
  // machine, or any process where /proc cannot be read, may still be running.
  bool MightBeRunning() const;
  friend bool operator==(const TProcessIdentity&, const TProcessIdentity&) = default;
};

class TRunJournal;

// One temporary file of a run, made new and empty under a name its journal holds. When the object
// goes, the file is removed unless it was renamed away meanwhile, and the journal is told. It must
// not outlive its journal.
class TTemporaryFile {
public:
  TTemporaryFile(TTemporaryFile&& Other) noexcept;
  TTemporaryFile& operator=(TTemporaryFile&&) = delete;
  TTemporaryFile(const TTemporaryFile&) = delete;
  ~TTemporaryFile();

  bool IsCreated() const { return FJournal != nullptr; }
  QString Path() const;
  // Why it could not be made: errno (EEXIST when the name is taken) and a text for a person.
  int Error() const { return FError; }
  const QString& ErrorText() const { return FErrorText; }

  // Records, just before this file is renamed to stand beside Original (an MP3 made from a WAV),
  // that Original is to go then: should the run be killed between that rename and Original's
  // removal, a later run removes it. Without the line, Original would stay beside its new file.
  void WillReplace(const QString& Original);

private:
  friend class TRunJournal;
  TTemporaryFile(TRunJournal* Journal, QByteArray NativePath, int Error, QString ErrorText);

  TRunJournal* FJournal;
  QByteArray FNativePath;
  int FError;
  QString FErrorText;
};

// The temporary files of this process, listed in a small file of the user's state folder so that
// a run that was killed before it could remove them has them removed by a later one. A name is
// written before its file is created, then the file's inode number (flushed to disk with the name
// before the file gets its name, where the file system can make a file without one), and the name
// is marked done once the file is removed or renamed into place; an original that a new file is
// to replace from beside it is listed, with its inode number, on disk before that rename. The journal file
// exists only while one of its files is pending, or while a run holds it open (TKeepOpen). Names
// are kept as the bytes the system uses, one per line, with "\\" and newlines escaped. The workers
// of a parallel run share one journal: every method may be called from any thread.
class TRunJournal final : public ITemporaryNames {
public:
  explicit TRunJournal(QString Folder = TFileUtil::StateFolder(), TProcessIdentity Owner = TProcessIdentity::Current());
  ~TRunJournal() override;
  TRunJournal(const TRunJournal&) = delete;
  TRunJournal& operator=(const TRunJournal&) = delete;

  const QString& Folder() const { return FFolder; }
  QString FileName() const;

  // Records Path, then creates it as a new empty file; an existing name (or link) is never
  // opened. A name that could not be recorded is not created.
  TTemporaryFile Create(const QString& Path);
  TTemporaryFile Create(const QByteArray& NativePath);

  struct TCleanReport {
    QStringList Removed;   // leftovers removed
    QStringList Replaced;  // originals removed, as the run meant to, because their new file stands
    QStringList Problems;  // what could not be cleaned, for a person to read

    // A line for a person for each file removed; the problems are not among them.
    QStringList Lines(const TLangText& LangText) const;
  };
  // For every journal in Folder whose process is gone, removes each pending file that still is
  // the one that process made (same name, a regular file, a recorded inode number), and each
  // original it meant to replace that is still there beside its new file, then the journal. A
  // file that a live run lists is never removed; a journal that cannot be read, or that belongs
  // to a process that may still run, is left as it is. An entry whose folder is
  // missing (a drive not mounted now) keeps its journal for a later try.
  static TCleanReport RemoveLeftovers(const QString& Folder);

  // Keeps the journal file, once its first line is written, open until the object goes, rather
  // than made, named, flushed and removed again for each file. A run holds one while it runs; the
  // journal goes with the last holder when nothing is pending then.
  class TKeepOpen {
  public:
    explicit TKeepOpen(TRunJournal& Journal);
    ~TKeepOpen();
    TKeepOpen(const TKeepOpen&) = delete;
    TKeepOpen& operator=(const TKeepOpen&) = delete;

  private:
    TRunJournal& FJournal;
  };

  // For temporary files made by others (a rewrite's new content): the same lines Create writes.
  QString WillCreate(const QByteArray& NativePath) override;
  void Made(const QByteArray& NativePath, const TFileIdentity& File) override;
  void Gone(const QByteArray& NativePath) override;

private:
  friend class TTemporaryFile;
  bool Open(QString& Error);
  enum class TFlush { ToDisk, Later };
  bool Append(const QByteArray& Line, TFlush Flush, QString& Error);
  // Appends a line; answers why it could not, or nothing.
  QString Record(const QByteArray& Kind, const QByteArray& NativePath, const QByteArray& Detail = {});
  void Done(const QByteArray& NativePath);
  void CloseIfIdle();

  // Held around each change of the journal; recursive, since a change may open the journal first.
  mutable std::recursive_mutex FLock;
  QString FFolder;
  TProcessIdentity FOwner;
  int FSerial;
  int FFd = -1;
  qint64 FSize = 0;    // bytes written to the open journal file
  int FKeptOpen = 0;   // TKeepOpen objects alive
  QSet<QByteArray> FPending;
};

// A name as one line of a journal: "\" becomes "\\", a newline "\n"; and back, nothing for a
// text that no escaping made.
QByteArray EscapeJournalName(const QByteArray& Bytes);
std::optional<QByteArray> UnescapeJournalName(QByteArrayView Text);

// Test seam: AtThatMoment runs each time a file of a journal (the journal itself, or a temporary
// file) has just got its name, as a kill could come then; an empty one turns this off.
void OnNamingForTesting(std::function<void()> AtThatMoment);

}  // namespace tagwright
