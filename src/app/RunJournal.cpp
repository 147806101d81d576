#include "app/RunJournal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cctype>
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <QDir>
#include <QFile>

#include "support/FileName.h"
#include "support/Language.h"

namespace tagwright {

namespace {

constexpr char kHeader[] = "tagwright run journal 1";
constexpr qint64 kMaxJournalSize = 16 * 1024 * 1024;  // far beyond any real run: a bigger file is not ours
// A journal held open for a long run starts afresh once it has grown this big and nothing is
// pending, so that it stays far below kMaxJournalSize.
constexpr qint64 kRestartSize = 1024 * 1024;

// Whether a line has to be on disk before the step it announces is taken, as a power cut right
// after that step would otherwise leave a file no later run knows of: the header, "made" and
// "replaces" lines. A "create" line counts only with the "made" line after it, and flushing that
// one takes it to disk as well; a lost "done" only makes a later run look for a file that is gone
// or stands under another inode number now, which it leaves alone.
bool MustReachDiskFirst(QByteArrayView Kind) { return Kind != "create" && Kind != "done"; }


QByteArray ReadSmallFile(const QByteArray& Name) {
  QFile file(DecodeFileName(Name));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.read(4096);
}

// Escapes the two bytes a line cannot hold as they are: "\" becomes "\\", a newline "\n".
QByteArray Escape(const QByteArray& Bytes) {
  QByteArray out;
  out.reserve(Bytes.size());
  for (const char c : Bytes) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

std::optional<QByteArray> Unescape(QByteArrayView Text) {
  QByteArray out;
  out.reserve(Text.size());
  for (qsizetype i = 0; i < Text.size(); ++i) {
    if (Text[i] != '\\') {
      out += Text[i];
      continue;
    }
    if (++i == Text.size()) return std::nullopt;
    if (Text[i] == '\\')
      out += '\\';
    else if (Text[i] == 'n')
      out += '\n';
    else
      return std::nullopt;
  }
  return out;
}

struct TProcStat {
  char State = '?';
  quint64 StartTicks = 0;
};

QByteArray ProcFolder(qint64 Pid) { return "/proc/" + QByteArray::number(Pid); }

// The state and start time of a process, from /proc/PID/stat.
std::optional<TProcStat> ReadProcStat(qint64 Pid) {
  const QByteArray text = ReadSmallFile(ProcFolder(Pid) + "/stat");
  // "PID (COMMAND) STATE PPID ..." where the command may hold blanks and parentheses; the start
  // time is the 22nd field, the 20th after the command.
  const qsizetype close = text.lastIndexOf(')');
  if (close < 0) return std::nullopt;
  const QList<QByteArray> fields = text.mid(close + 2).split(' ');
  if (fields.size() < 20 || fields[0].size() != 1) return std::nullopt;
  bool ok = false;
  const TProcStat stat{fields[0][0], fields[19].toULongLong(&ok)};
  if (!ok) return std::nullopt;
  return stat;
}

QByteArray HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return QByteArray(name);
}

// An original that was to go once the new file NewFile stood beside it.
struct TReplacement {
  QByteArray Path;
  TFileIdentity File;
  TFileIdentity NewFile;
};

// What a journal holds: its owner, the files still pending with every identity recorded for each,
// and the originals that were to go.
struct TJournalContents {
  TProcessIdentity Owner;
  std::map<QByteArray, QList<TFileIdentity>> Pending;
  std::vector<TReplacement> Replacements;
};

std::optional<TJournalContents> ParseJournal(const QByteArray& Bytes) {
  QList<QByteArray> lines = Bytes.split('\n');
  lines.removeLast();  // a last line without its newline was cut short by a kill: it never took effect
  if (lines.isEmpty() || lines.first() != kHeader) return std::nullopt;

  TJournalContents contents;
  bool hasHost = false, hasBoot = false, hasProcess = false;
  for (qsizetype n = 1; n < lines.size(); ++n) {
    const QByteArray& line = lines[n];
    const qsizetype blank = line.indexOf(' ');
    if (blank < 0) return std::nullopt;
    const QByteArrayView kind = QByteArrayView(line).first(blank);
    const QByteArrayView rest = QByteArrayView(line).sliced(blank + 1);
    bool ok = true;
    if (kind == "host" || kind == "boot") {
      const auto value = Unescape(rest);
      if (!value) return std::nullopt;
      (kind == "host" ? contents.Owner.Host : contents.Owner.BootId) = *value;
      (kind == "host" ? hasHost : hasBoot) = true;
    } else if (kind == "process") {
      const QList<QByteArray> numbers = rest.toByteArray().split(' ');
      if (numbers.size() != 2) return std::nullopt;
      bool pidOk = false;
      contents.Owner.Pid = numbers[0].toLongLong(&pidOk);
      contents.Owner.StartTicks = numbers[1].toULongLong(&ok);
      ok = ok && pidOk && contents.Owner.Pid > 0;
      hasProcess = true;
    } else if (kind == "create" || kind == "done") {
      const auto path = Unescape(rest);
      if (!path) return std::nullopt;
      if (kind == "create")
        contents.Pending[*path].clear();
      else
        contents.Pending.erase(*path);
    } else if (kind == "made") {
      // "made FILE PATH", FILE as TFileIdentity::Text writes it
      const qsizetype next = rest.indexOf(' ');
      const auto path = next < 0 ? std::nullopt : Unescape(rest.sliced(next + 1));
      const auto file = next < 0 ? std::nullopt : TFileIdentity::FromText(rest.first(next));
      if (!path || !file) return std::nullopt;
      contents.Pending[*path].append(*file);
    } else if (kind == "replaces") {
      // "replaces NEW-FILE FILE PATH"
      const qsizetype first = rest.indexOf(' ');
      const qsizetype second = first < 0 ? -1 : rest.indexOf(' ', first + 1);
      const auto path = second < 0 ? std::nullopt : Unescape(rest.sliced(second + 1));
      const auto newFile = second < 0 ? std::nullopt : TFileIdentity::FromText(rest.first(first));
      const auto file = second < 0 ? std::nullopt : TFileIdentity::FromText(rest.sliced(first + 1, second - first - 1));
      if (!path || !file || !newFile) return std::nullopt;
      contents.Replacements.push_back({*path, *file, *newFile});
    } else {
      return std::nullopt;
    }
    if (!ok) return std::nullopt;
  }
  if (!hasHost || !hasBoot || !hasProcess) return std::nullopt;
  return contents;
}

bool IsFolder(const QByteArray& Path) {
  struct stat info {};
  return ::stat(Path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

QByteArray ParentOf(const QByteArray& Path) {
  const qsizetype slash = Path.lastIndexOf('/');
  if (slash < 0) return ".";
  return slash == 0 ? QByteArray("/") : Path.left(slash);
}

std::function<void()> gOnNaming;

// A new file without a name in Folder, or -1 where the file system cannot make one.
int OpenUnnamed(const QByteArray& Folder, int Flags, mode_t Mode) {
  return ::open(Folder.constData(), O_WRONLY | O_TMPFILE | O_CLOEXEC | Flags, Mode);
}

// Gives the unnamed file Fd the name Path. A name that is taken, a dangling symlink included, is
// never replaced: false with errno EEXIST.
bool NameUnnamed(int Fd, const QByteArray& Path) {
  const QByteArray self = "/proc/self/fd/" + QByteArray::number(Fd);
  return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, Path.constData(), AT_SYMLINK_FOLLOW) == 0;
}

void AfterNaming() {
  if (gOnNaming) gOnNaming();
}

enum class TLeftover { Resolved, Kept };

// Removes Path, added to Removed, when it still is one of the files a dead run recorded for it
// and Wanted (given that file's folder) agrees. Resolved when nothing is left to do about it.
TLeftover RemoveIfStillThere(const QByteArray& Path, const QList<TFileIdentity>& Files,
                             const std::function<bool(const QByteArray& Folder)>& Wanted, QStringList& Removed,
                             QStringList& Problems) {
  struct stat info {};
  if (::lstat(Path.constData(), &info) != 0) {
    if (errno == ENOTDIR) return TLeftover::Resolved;
    // Gone, unless its whole folder is missing: that may be a drive that is not mounted now.
    if (errno == ENOENT) return IsFolder(ParentOf(Path)) ? TLeftover::Resolved : TLeftover::Kept;
    return TLeftover::Kept;
  }
  const auto file = TFileIdentity::OfPath(Path);
  const bool recorded =
      file && std::any_of(Files.cbegin(), Files.cend(), [&](const TFileIdentity& Recorded) { return file->Is(Recorded); });
  if (!S_ISREG(info.st_mode) || !recorded) return TLeftover::Resolved;
  if (!Wanted(ParentOf(Path))) return TLeftover::Resolved;
  if (::unlink(Path.constData()) != 0 && errno != ENOENT) {
    Problems << UserText(QStringLiteral("Не удалось удалить \"%1\", оставшийся от прерванного запуска: %2"),
                         QStringLiteral("Cannot remove \"%1\", left by an interrupted run: %2"))
                    .arg(DecodeFileName(Path), SystemReason(errno));
    return TLeftover::Kept;
  }
  Removed << DecodeFileName(Path);
  return TLeftover::Resolved;
}

// Whether Folder holds the file File under a name that is not in Except.
bool HoldsFile(const QByteArray& Folder, const TFileIdentity& File,
               const std::map<QByteArray, QList<TFileIdentity>>& Except) {
  DIR* dir = ::opendir(Folder.constData());
  if (!dir) return false;
  bool found = false;
  for (const dirent* entry = nullptr; !found && (entry = ::readdir(dir)) != nullptr;) {
    const QByteArray path = Folder + '/' + entry->d_name;
    struct stat info {};
    if (Except.contains(path) || ::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    const auto file = TFileIdentity::OfPath(path);
    found = file && file->Is(File);
  }
  ::closedir(dir);
  return found;
}

// The first letters and digits of a boot id, enough to tell boots apart in a file name.
QString BootTag(const QByteArray& BootId) {
  QString tag;
  for (const char c : BootId)
    if (tag.size() < 8 && std::isalnum(static_cast<unsigned char>(c))) tag += QLatin1Char(c);
  return tag;
}

std::atomic<int> gJournalCount{0};

}  // namespace

// --- TProcessIdentity ----------------------------------------------------------------------------

TProcessIdentity TProcessIdentity::Current() {
  TProcessIdentity self;
  self.Host = HostName();
  self.BootId = ReadSmallFile("/proc/sys/kernel/random/boot_id").trimmed();
  self.Pid = ::getpid();
  if (const auto stat = ReadProcStat(self.Pid)) self.StartTicks = stat->StartTicks;
  return self;
}

bool TProcessIdentity::MightBeRunning() const {
  const TProcessIdentity self = Current();
  if (Host != self.Host) return true;
  if (BootId != self.BootId) return false;  // the machine was restarted since
  if (self.StartTicks == 0) return true;    // no /proc here: nothing can be told
  const auto stat = ReadProcStat(Pid);
  if (!stat) return ::access(ProcFolder(Pid).constData(), F_OK) == 0 || errno != ENOENT;
  return stat->StartTicks == StartTicks && stat->State != 'Z' && stat->State != 'X';
}

// --- TTemporaryFile ------------------------------------------------------------------------------

TTemporaryFile::TTemporaryFile(TRunJournal* Journal, QByteArray NativePath, int Error, QString ErrorText)
    : FJournal(Journal), FNativePath(std::move(NativePath)), FError(Error), FErrorText(std::move(ErrorText)) {}

TTemporaryFile::TTemporaryFile(TTemporaryFile&& Other) noexcept
    : FJournal(std::exchange(Other.FJournal, nullptr)),
      FNativePath(std::move(Other.FNativePath)),
      FError(Other.FError),
      FErrorText(std::move(Other.FErrorText)) {}

TTemporaryFile::~TTemporaryFile() {
  if (!FJournal) return;
  // Still under its name means not renamed into place: not wanted any more. A file that cannot be
  // removed stays pending, for a later run to try again.
  if (::unlink(FNativePath.constData()) != 0 && errno != ENOENT) return;
  FJournal->Done(FNativePath);
}

QString TTemporaryFile::Path() const { return DecodeFileName(FNativePath); }

void OnNamingForTesting(std::function<void()> AtThatMoment) { gOnNaming = std::move(AtThatMoment); }

void TTemporaryFile::WillReplace(const QString& Original) {
  const QByteArray original = EncodeFileName(Original);
  const auto mine = TFileIdentity::OfPath(FNativePath), theirs = TFileIdentity::OfPath(original);
  if (FJournal && mine && theirs) FJournal->Record("replaces", original, mine->Text() + ' ' + theirs->Text());
}


// --- TRunJournal ---------------------------------------------------------------------------------

TRunJournal::TRunJournal(QString Folder, TProcessIdentity Owner)
    : FFolder(std::move(Folder)), FOwner(std::move(Owner)), FSerial(gJournalCount++) {}

TRunJournal::~TRunJournal() {
  if (FFd >= 0) ::close(FFd);
  if (FPending.isEmpty()) ::unlink(EncodeFileName(FileName()).constData());
}

QString TRunJournal::FileName() const {
  // The boot id keeps a journal of an earlier boot from being taken for ours; the serial number
  // gives two journals of one process files of their own.
  return QDir(FFolder).filePath(QStringLiteral("run-%1-%2-%3-%4.journal")
                                    .arg(BootTag(FOwner.BootId))
                                    .arg(FOwner.Pid)
                                    .arg(FOwner.StartTicks)
                                    .arg(FSerial));
}

bool TRunJournal::Open(QString& Error) {
  TFileUtil::MakePath(FFolder);
  const QByteArray name = EncodeFileName(FileName());
  const auto fail = [&](int Why) {
    Error = UserText(QStringLiteral("Не удалось создать журнал запуска \"%1\": %2"),
                     QStringLiteral("Cannot create the run journal \"%1\": %2"))
                .arg(FileName(), SystemReason(Why));
    return false;
  };
  // The journal gets its name only with its header in it, where the file system can make a file
  // without one: a kill in between leaves nothing, rather than a journal no run can read.
  FFd = OpenUnnamed(EncodeFileName(FFolder), O_APPEND, 0600);
  const bool unnamed = FFd >= 0;
  if (!unnamed)
    FFd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (FFd < 0) return fail(errno);
  if (!unnamed) AfterNaming();
  const QByteArray header = QByteArray(kHeader) + "\nhost " + Escape(FOwner.Host) + "\nboot " + Escape(FOwner.BootId) +
                            "\nprocess " + QByteArray::number(FOwner.Pid) + ' ' + QByteArray::number(FOwner.StartTicks);
  FSize = 0;
  bool ok = Append(header, TFlush::ToDisk, Error);
  // The name holds this process's identity: a journal under it is one this process could not remove.
  if (ok && unnamed && !NameUnnamed(FFd, name) &&
      (errno != EEXIST || ::unlink(name.constData()) != 0 || !NameUnnamed(FFd, name)))
    ok = fail(errno);
  if (!ok) {
    ::close(FFd);
    FFd = -1;
    if (!unnamed) ::unlink(name.constData());
    return false;
  }
  if (unnamed) AfterNaming();
  // The journal's name in its folder has to survive a power cut as well as its lines.
  const int folder = ::open(EncodeFileName(FFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

bool TRunJournal::Append(const QByteArray& Line, TFlush Flush, QString& Error) {
  if (FFd < 0 && !Open(Error)) return false;
  const QByteArray bytes = Line + '\n';
  int error = 0;
  for (qsizetype done = 0; done < bytes.size() && error == 0;) {
    const ssize_t n = ::write(FFd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n > 0) {
      done += n;
      FSize += n;
    } else if (n == 0 || errno != EINTR) {
      error = n == 0 ? ENOSPC : errno;
    }
  }
  if (error == 0 && Flush == TFlush::ToDisk && ::fdatasync(FFd) != 0) error = errno;
  if (error != 0)
    Error = UserText(QStringLiteral("Не удалось записать журнал запуска \"%1\": %2"),
                     QStringLiteral("Cannot write the run journal \"%1\": %2"))
                .arg(FileName(), SystemReason(error));
  return error == 0;
}

QString TRunJournal::Record(const QByteArray& Kind, const QByteArray& NativePath, const QByteArray& Detail) {
  const std::lock_guard lock(FLock);
  QString error;
  Append(Kind + ' ' + (Detail.isEmpty() ? QByteArray() : Detail + ' ') + Escape(NativePath),
         MustReachDiskFirst(Kind) ? TFlush::ToDisk : TFlush::Later, error);
  return error;
}

void TRunJournal::Done(const QByteArray& NativePath) {
  const std::lock_guard lock(FLock);
  Record("done", NativePath);
  FPending.remove(NativePath);
  CloseIfIdle();
}

void TRunJournal::CloseIfIdle() {
  if (!FPending.isEmpty() || FFd < 0 || (FKeptOpen > 0 && FSize < kRestartSize)) return;
  ::close(FFd);
  FFd = -1;
  ::unlink(EncodeFileName(FileName()).constData());
}

TRunJournal::TKeepOpen::TKeepOpen(TRunJournal& Journal) : FJournal(Journal) {
  const std::lock_guard lock(FJournal.FLock);
  ++FJournal.FKeptOpen;
}

TRunJournal::TKeepOpen::~TKeepOpen() {
  const std::lock_guard lock(FJournal.FLock);
  --FJournal.FKeptOpen;
  FJournal.CloseIfIdle();
}

QString TRunJournal::WillCreate(const QByteArray& NativePath) {
  const std::lock_guard lock(FLock);
  QString error = Record("create", NativePath);
  if (error.isEmpty())
    FPending.insert(NativePath);
  else
    CloseIfIdle();
  return error;
}

void TRunJournal::Made(const QByteArray& NativePath, const TFileIdentity& File) {
  const std::lock_guard lock(FLock);
  // Only a name of ours: any other name is a user's file, which no later run may remove.
  if (FPending.contains(NativePath)) Record("made", NativePath, File.Text());
}

void TRunJournal::Gone(const QByteArray& NativePath) { Done(NativePath); }

TTemporaryFile TRunJournal::Create(const QString& Path) { return Create(EncodeFileName(Path)); }

TTemporaryFile TRunJournal::Create(const QByteArray& NativePath) {
  const QString name = DecodeFileName(NativePath);
  const auto notRecorded = [&](const QString& Why) {
    return TTemporaryFile(nullptr, NativePath, EIO,
                          UserText(QStringLiteral("Не удалось внести временный файл \"%1\" в журнал запуска. %2"),
                                   QStringLiteral("Cannot record the temporary file \"%1\". %2"))
                              .arg(name, Why));
  };
  if (const QString error = WillCreate(NativePath); !error.isEmpty()) return notRecorded(error);
  const auto notCreated = [&](int Why) {
    Done(NativePath);
    return TTemporaryFile(nullptr, NativePath, Why,
                          UserText(QStringLiteral("Не удалось создать временный файл \"%1\": %2"),
                                   QStringLiteral("Cannot create the temporary file \"%1\": %2"))
                              .arg(name, SystemReason(Why)));
  };

  // The file is made without a name where the file system can, and gets its name only once its
  // inode number is recorded: a kill at any moment then leaves no file that a later run cannot
  // tell for its own. Elsewhere a kill between the two steps leaves an empty file behind.
  int fd = OpenUnnamed(ParentOf(NativePath), 0, 0666);
  const bool unnamed = fd >= 0;
  if (!unnamed) fd = ::open(NativePath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return notCreated(errno);
  if (!unnamed) AfterNaming();
  const auto file = TFileIdentity::OfFd(fd);
  const QString error = file ? Record("made", NativePath, file->Text()) : SystemReason(errno);
  int linkError = 0;
  if (error.isEmpty() && unnamed) {
    if (NameUnnamed(fd, NativePath))
      AfterNaming();
    else
      linkError = errno;
  }
  ::close(fd);
  if (!error.isEmpty()) {
    if (!unnamed) ::unlink(NativePath.constData());
    Done(NativePath);
    return notRecorded(error);
  }
  if (linkError != 0) return notCreated(linkError);
  return TTemporaryFile(this, NativePath, 0, {});
}

QStringList TRunJournal::TCleanReport::Lines(const TLangText& LangText) const {
  QStringList lines;
  for (const QString& file : Removed)
    lines << LangText(QStringLiteral("Удалён временный файл прерванного запуска: "),
                      QStringLiteral("Removed a temporary file of an interrupted run: ")) + file;
  for (const QString& file : Replaced)
    lines << LangText(QStringLiteral("Удалён оригинал, уже заменённый прерванным запуском: "),
                      QStringLiteral("Removed an original that an interrupted run had already replaced: ")) + file;
  return lines;
}

TRunJournal::TCleanReport TRunJournal::RemoveLeftovers(const QString& Folder) {
  TCleanReport report;
  const QDir folder(Folder);
  struct TDeadRun {
    QString FileName;
    TJournalContents Contents;
  };
  std::vector<TDeadRun> dead;
  QSet<QByteArray> inUse;  // the pending files of runs that may still be going on
  for (const QString& name : folder.entryList({QStringLiteral("run-*.journal")}, QDir::Files | QDir::Hidden)) {
    QFile file(folder.filePath(name));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxJournalSize) continue;
    auto contents = ParseJournal(file.readAll());
    if (!contents) continue;  // not a journal this program can read: left alone
    if (contents->Owner.MightBeRunning()) {
      for (const auto& [path, files] : contents->Pending) inUse.insert(path);
    } else {
      dead.push_back({file.fileName(), std::move(*contents)});
    }
  }

  const auto always = [](const QByteArray&) { return true; };
  for (const TDeadRun& run : dead) {
    bool resolved = true;
    const auto& pending = run.Contents.Pending;
    // An original goes only once its new file stands beside it under a name of its own: still
    // under its temporary name, the new file never took its place.
    for (const TReplacement& r : run.Contents.Replacements) {
      const auto newFileStands = [&](const QByteArray& Folder) { return HoldsFile(Folder, r.NewFile, pending); };
      if (RemoveIfStillThere(r.Path, {r.File}, newFileStands, report.Replaced, report.Problems) == TLeftover::Kept)
        resolved = false;
    }
    for (const auto& [path, files] : pending) {
      // Without a recorded file the file may never have been made, or the name may be somebody
      // else's.
      if (files.isEmpty()) continue;
      if (inUse.contains(path) ||
          RemoveIfStillThere(path, files, always, report.Removed, report.Problems) == TLeftover::Kept)
        resolved = false;
    }
    if (resolved && ::unlink(EncodeFileName(run.FileName).constData()) != 0 && errno != ENOENT)
      report.Problems << UserText(QStringLiteral("Не удалось удалить журнал прерванного запуска \"%1\": %2"),
                                  QStringLiteral("Cannot remove the journal \"%1\" of an interrupted run: %2"))
                             .arg(run.FileName, SystemReason(errno));
  }
  return report;
}

QByteArray EscapeJournalName(const QByteArray& Bytes) { return Escape(Bytes); }

std::optional<QByteArray> UnescapeJournalName(QByteArrayView Text) { return Unescape(Text); }

}  // namespace tagwright
