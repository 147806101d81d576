#include "support/FileUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include "Version.h"
#include "support/FileName.h"
#include "support/TemporaryNames.h"

namespace tagwright {

namespace {

constexpr QChar kSlash = u'/';
constexpr QChar kQuote = u'"';
constexpr int kUnknownClusterSize = 2048;

QByteArray Native(const QString& Path) { return EncodeFileName(Path); }

bool StatPath(const QString& Path, struct stat& Info) {
  return !Path.isEmpty() && ::stat(Native(Path).constData(), &Info) == 0;
}

// Two spellings of one path ("a/./x", hard links): replacing the target would delete the source.
bool SameFile(const QString& A, const QString& B) {
  struct stat a {}, b {};
  return StatPath(A, a) && StatPath(B, b) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Keeps errno across clean-up calls, so that a failure reports its own cause.
class TKeepErrno {
public:
  TKeepErrno() = default;
  TKeepErrno(const TKeepErrno&) = delete;
  TKeepErrno& operator=(const TKeepErrno&) = delete;
  ~TKeepErrno() { errno = FSaved; }

private:
  int FSaved = errno;
};

// A file descriptor closed with its owner.
class TFd {
public:
  explicit TFd(int Fd) : FFd(Fd) {}
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  ~TFd() {
    if (FFd >= 0) ::close(FFd);
  }
  int Get() const { return FFd; }
  bool Valid() const { return FFd >= 0; }

private:
  int FFd;
};

bool WriteAll(int Fd, const char* Data, qint64 Size) {
  while (Size > 0) {
    const ssize_t done = ::write(Fd, Data, size_t(Size));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      if (done == 0) errno = ENOSPC;
      return false;
    }
    Data += done;
    Size -= done;
  }
  return true;
}

bool CopyBytes(int From, int To) {
  constexpr qint64 kChunk = 1 << 20;
  QByteArray chunk(kChunk, Qt::Uninitialized);
  for (;;) {
    const ssize_t got = ::read(From, chunk.data(), size_t(kChunk));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!WriteAll(To, chunk.constData(), got)) return false;
  }
}

// Gives an open file of ours the permission bits, times (on request) and owner (where allowed)
// of Like. The owner comes last: a file given away may no longer be ours to change.
bool TakeAttributes(int Fd, const struct stat& Like, bool Times) {
  const mode_t mode = Like.st_mode & 07777;
  if (::fchmod(Fd, mode) != 0) return false;
  if (Times) {
    const struct timespec times[2] = {Like.st_atim, Like.st_mtim};
    ::futimens(Fd, times);
  }
  // Only root may give a file away; otherwise it belongs to us, as any copy does.
  if (::fchown(Fd, Like.st_uid, Like.st_gid) == 0 && (mode & (S_ISUID | S_ISGID)) != 0)
    ::fchmod(Fd, mode);  // a change of owner cleared the set-id bits
  return true;
}

// The copy's file is removed, and its listing dropped (see CopyBeside).
void DropCopy(const QByteArray& Copy) {
  const TKeepErrno keep;
  ::unlink(Copy.constData());
  if (ITemporaryNames* names = TemporaryNames()) names->Gone(Copy);
}

// Copies Src into a new hidden file beside Dest, .NAME.tmp (or .NAME.1.tmp ...), flushed to disk,
// with Src's owner (where allowed), permission bits and times. Returns that file's name; empty
// on failure, which leaves nothing behind. In a run the name is listed in its journal before the
// file exists, so that a copy a kill cut short is removed by the next run.
QByteArray CopyBeside(const QByteArray& Src, const QByteArray& Dest) {
  const TFd in(::open(Src.constData(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (!in.Valid() || ::fstat(in.Get(), &info) != 0) return {};
  ITemporaryNames* names = TemporaryNames();
  for (int n = 0; n < 1000; ++n) {
    QByteArray temp = NameBeside(Dest, n, ".tmp", ".");
    if (names && !names->WillCreate(temp).isEmpty()) {
      errno = EIO;
      return {};
    }
    const TFd out(::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out.Valid()) {
      const int why = errno;
      if (names) names->Gone(temp);
      errno = why;
      if (why == EEXIST) continue;
      return {};
    }
    if (const auto made = TFileIdentity::OfFd(out.Get()); names && made) names->Made(temp, *made);
    if (CopyBytes(in.Get(), out.Get()) && TakeAttributes(out.Get(), info, true) && ::fsync(out.Get()) == 0) return temp;
    DropCopy(temp);
    return {};
  }
  errno = EEXIST;
  return {};
}

bool RenameNoReplaceNative(const QByteArray& From, const QByteArray& To) {
  if (::renameat2(AT_FDCWD, From.constData(), AT_FDCWD, To.constData(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  // A file system whose rename cannot refuse to replace (some network ones): a link never replaces.
  if (::link(From.constData(), To.constData()) != 0) return false;
  ::unlink(From.constData());
  return true;
}

// Puts a copy of Src under Dest in one rename, so that Dest is never half there and a failure
// half-way leaves Dest as it was: over what stands there with Replace, else only where Dest is
// free (false with errno EEXIST otherwise).
bool CopyInto(const QByteArray& Src, const QByteArray& Dest, bool Replace) {
  const QByteArray copy = CopyBeside(Src, Dest);
  if (copy.isEmpty()) return false;
  if (Replace ? ::rename(copy.constData(), Dest.constData()) == 0 : RenameNoReplaceNative(copy, Dest)) {
    if (ITemporaryNames* names = TemporaryNames()) names->Gone(copy);
    return true;
  }
  DropCopy(copy);
  return false;
}

// A folder of the trash, made private as the trash's folders are meant to be.
bool TrashFolder(const QString& Path) {
  return ::mkdir(Native(Path).constData(), 0700) == 0 || (errno == EEXIST && TFileUtil::FolderExists(Path));
}

// The .trashinfo of a file trashed from Path now: its absolute path, percent-encoded byte by byte
// (slashes kept; the bytes, so that a name that is not UTF-8 keeps them), and the local time.
QByteArray TrashInfo(const QString& Path) {
  return "[Trash Info]\nPath=" + Native(TFileUtil::AbsolutePath(Path)).toPercentEncoding("/") +
         "\nDeletionDate=" + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toLatin1() +
         '\n';
}

// The name of a file's entry in the trash at the Try-th try (from 0): the file's own name, then,
// as desktop trash windows number theirs, a number before its ending ("song.2.mp3"). The first
// numbers are tried one after the other; past them, where a trash that was never emptied holds
// thousands of one name (every album's "01 Track.mp3"), each would cost a try, so the number is
// drawn at random. A name that leaves no room for ".trashinfo" and a number is shortened before
// its ending, which loses nothing: the .trashinfo keeps the whole original name.
QByteArray TrashEntryName(const QByteArray& Name, int Try) {
  constexpr int kCountedTries = 9;
  constexpr int kLargestNumber = 999999;
  constexpr qsizetype kLongestEnding = 16;
  constexpr qsizetype kRoom = NAME_MAX - qsizetype(sizeof ".trashinfo" - 1) - qsizetype(sizeof ".999999" - 1);
  const qsizetype dot = Name.lastIndexOf('.');
  // An ending as file types have one: not a whole hidden name, not most of a long one.
  const qsizetype endingAt = dot > 0 && Name.size() - dot <= kLongestEnding ? dot : Name.size();
  const QByteArray ending = Name.mid(endingAt);
  const QByteArray stem = Name.left(std::min(endingAt, kRoom - ending.size()));
  if (Try == 0) return stem + ending;
  const int number = Try <= kCountedTries ? Try + 1
                                          : int(QRandomGenerator::global()->bounded(kCountedTries + 2, kLargestNumber + 1));
  return stem + '.' + QByteArray::number(number) + ending;
}

// Writes a new .trashinfo file and flushes it to disk; false with errno EEXIST when the name is
// taken. A failure leaves nothing behind, so that no entry is ever left without its origin.
bool WriteTrashInfo(const QString& InfoPath, const QByteArray& Content) {
  const QByteArray path = Native(InfoPath);
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, Content.constData(), Content.size()) && ::fsync(fd) == 0;
  // close() reports a write that a network file system could not complete.
  if (::close(fd) == 0 && written) return true;
  const TKeepErrno keep;
  ::unlink(path.constData());
  return false;
}

// A trashed file's entry in the trash's info/ folder; empty when the path is not inside a files/ folder.
QString TrashInfoPath(const QString& PathInTrash) {
  const QString path = TFileUtil::AbsolutePath(PathInTrash);
  const qsizetype slash = path.lastIndexOf(kSlash);
  const QString files = path.left(slash);
  if (slash < 0 || !files.endsWith(QLatin1String("/files"))) return {};
  return files.chopped(5) + QStringLiteral("info/") + path.mid(slash + 1) + QStringLiteral(".trashinfo");
}

}  // namespace

bool TFileUtil::MakePath(const QString& Folder) {
  const QByteArray path = Native(Folder);
  if (path.isEmpty()) return false;
  // Each missing folder from the top down; one another process makes meanwhile is as good.
  for (qsizetype slash = path.indexOf('/', 1);; slash = path.indexOf('/', slash + 1)) {
    const QByteArray part = slash < 0 ? path : path.left(slash);
    if (::mkdir(part.constData(), 0777) != 0 && errno != EEXIST) return false;
    if (slash < 0) break;
  }
  return FolderExists(Folder);
}

QString TFileUtil::AbsolutePath(const QString& Path) {
  if (Path.isEmpty() || Path.startsWith(kSlash)) return QDir::cleanPath(Path);
  // The working folder as its bytes: Qt's own answer would lose those that are not UTF-8.
  QByteArray cwd(PATH_MAX, Qt::Uninitialized);
  if (!::getcwd(cwd.data(), size_t(cwd.size()))) return QDir::cleanPath(Path);
  cwd.truncate(qsizetype(std::strlen(cwd.constData())));
  return QDir::cleanPath(DecodeFileName(cwd) + kSlash + Path);
}

bool TFileUtil::FileExists(const QString& AFile) {
  struct stat info {};
  return StatPath(AFile, info) && S_ISREG(info.st_mode);
}

bool TFileUtil::FolderExists(const QString& Folder) {
  struct stat info {};
  return StatPath(Folder, info) && S_ISDIR(info.st_mode);
}

bool TFileUtil::NameTaken(const QString& Path) {
  struct stat info {};
  return !Path.isEmpty() && ::lstat(Native(Path).constData(), &info) == 0;
}

bool TFileUtil::HasSlash(const QString& Path) { return Path.endsWith(kSlash); }

bool TFileUtil::IsSymLink(const QString& Path) {
  struct stat info {};
  return !Path.isEmpty() && ::lstat(Native(Path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

QString TFileUtil::SymLinkTarget(const QString& Path) {
  std::array<char, PATH_MAX> target{};
  const ssize_t size = Path.isEmpty() ? -1 : ::readlink(Native(Path).constData(), target.data(), target.size());
  return size <= 0 ? QString() : DecodeFileName(QByteArray(target.data(), qsizetype(size)));
}

bool TFileUtil::IsFolder(const QString& Name) { return HasSlash(Name) || FolderExists(Name); }

QString TFileUtil::DeleteQuotes(const QString& S) {
  QString result = S;
  if (result.startsWith(kQuote)) result.remove(0, 1);
  if (result.endsWith(kQuote)) result.chop(1);
  return result;
}

QString TFileUtil::AddQuotes(const QString& S, bool IfHasSpace) {
  if (IfHasSpace && !S.contains(u' ')) return S;
  return kQuote + DeleteQuotes(S.trimmed()) + kQuote;
}

QString TFileUtil::GetFolder(const QString& Path) {
  if (IsFolder(Path)) return Path;
  const QString bare = DeleteQuotes(Path);
  const qsizetype slash = bare.lastIndexOf(kSlash);
  return slash < 0 ? QString() : bare.left(slash + 1);
}

QString TFileUtil::AddSlash(const QString& Path) {
  if (Path.trimmed().isEmpty()) return {};
  return HasSlash(Path) ? Path : Path + kSlash;
}

QString TFileUtil::ExeFolder() {
  if (QCoreApplication::instance()) return AddSlash(QCoreApplication::applicationDirPath());
  return GetFolder(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
}

QString TFileUtil::StateFolder() {
  QString state = qEnvironmentVariable("XDG_STATE_HOME");
  // The XDG base directory rules say to ignore a relative path there.
  if (!QDir::isAbsolutePath(state)) state = QDir::homePath() + QStringLiteral("/.local/state");
  return state + QStringLiteral("/tagwright");
}

QString TFileUtil::GetParentFolder(const QString& Folder) {
  QString path = Folder;
  if (HasSlash(path)) path.chop(1);
  const qsizetype slash = path.lastIndexOf(kSlash);
  return slash < 0 ? QString() : path.left(slash + 1);
}

QString TFileUtil::GetExistingFolder(const QString& Folder) {
  QString path = Folder;
  while (!path.isEmpty() && path != kSlash && !FolderExists(path)) path = GetParentFolder(path);
  return path;
}

void TFileUtil::CreateFolder(const QString& Path) {
  if (!Path.contains(kSlash)) return;
  const QString folder = GetFolder(Path);
  if (!FolderExists(folder)) MakePath(folder);
}

qint64 TFileUtil::GetSize(const QString& FileName) {
  struct stat info {};
  if (!StatPath(FileName, info)) return (FileName.isEmpty() || errno == ENOENT || errno == ENOTDIR) ? 0 : -1;
  return S_ISREG(info.st_mode) ? qint64(info.st_size) : -1;
}

TFileTime TFileUtil::GetFileCreateTime(const QString& AFileName) {
  struct stat info {};
  if (!StatPath(AFileName, info)) return {};
  return {qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec)};
}

void TFileUtil::SetFileModifyTime(const QString& FileName, const TFileTime& ADate) {
  // A null time means "could not be read"; stamping 1970 onto the file would be worse than leaving it.
  if (ADate.IsNull() || FileName.isEmpty()) return;
  struct timespec times[2] = {};
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = time_t(ADate.Seconds);
  times[1].tv_nsec = long(ADate.Nanoseconds);
  ::utimensat(AT_FDCWD, Native(FileName).constData(), times, 0);
}

bool TFileUtil::DeleteFile(const QString& AFileName, bool RecycleBin) {
  if (!FileExists(AFileName)) return false;
  if (RecycleBin) return MoveToTrash(AFileName);
  return ::unlink(Native(AFileName).constData()) == 0;
}

bool TFileUtil::MoveFile(const QString& SrcFileName, const QString& DestFileName, bool RecycleBin) {
  if (SrcFileName.compare(DestFileName, Qt::CaseInsensitive) == 0) return false;
  if (!FileExists(SrcFileName) || SameFile(SrcFileName, DestFileName)) return false;
  // The rename below replaces the target in one step, so no moment exists in which neither the
  // old nor the new file is there; with the trash, the old target is in the trash before that
  // step. A target the trash refuses is kept.
  QString trashed;
  if (RecycleBin && FileExists(DestFileName) && !CopyToTrash(DestFileName, &trashed)) return false;
  CreateFolder(DestFileName);
  const QByteArray src = Native(SrcFileName);
  if (::rename(src.constData(), Native(DestFileName).constData()) == 0) return true;
  if (errno == EXDEV && CopyInto(src, Native(DestFileName), true)) return ::unlink(src.constData()) == 0;
  if (!trashed.isEmpty()) {
    const TKeepErrno keep;
    RemoveFromTrash(trashed);
  }
  return false;
}

bool TFileUtil::MoveToTrash(const QString& FileName, QString* PathInTrash) {
  QString trashed;
  if (!CopyToTrash(FileName, &trashed)) return false;
  if (::unlink(Native(FileName).constData()) != 0) {
    const TKeepErrno keep;
    RemoveFromTrash(trashed);
    return false;
  }
  if (PathInTrash) *PathInTrash = trashed;
  return true;
}

bool TFileUtil::CopyToTrash(const QString& FileName, QString* PathInTrash, TSecondName How) {
  struct stat info {};
  if (FileName.isEmpty() || ::lstat(Native(FileName).constData(), &info) != 0) return false;
  if (S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    return false;
  }
  const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (dataHome.isEmpty() || !MakePath(dataHome)) return false;
  const QString trash = dataHome + QStringLiteral("/Trash");
  if (!TrashFolder(trash) || !TrashFolder(trash + QStringLiteral("/files")) ||
      !TrashFolder(trash + QStringLiteral("/info")))
    return false;

  const QByteArray content = TrashInfo(FileName);
  const QByteArray name = Native(FileName.mid(FileName.lastIndexOf(kSlash) + 1));
  for (int n = 0;; ++n) {
    const QString entry = DecodeFileName(TrashEntryName(name, n));
    const QString infoPath = trash + QStringLiteral("/info/") + entry + QStringLiteral(".trashinfo");
    if (!WriteTrashInfo(infoPath, content)) {
      if (errno == EEXIST) continue;
      return false;
    }
    const QString inTrash = trash + QStringLiteral("/files/") + entry;
    if (LinkOrCopy(FileName, inTrash, How)) {
      if (PathInTrash) *PathInTrash = inTrash;
      return true;
    }
    {
      const TKeepErrno keep;
      ::unlink(Native(infoPath).constData());
    }
    if (errno != EEXIST) return false;
    // A file without its entry holds that name: the next number.
  }
}

bool TFileUtil::RemoveFromTrash(const QString& PathInTrash) {
  const QString info = TrashInfoPath(PathInTrash);
  if (info.isEmpty()) return false;
  // The file first: an entry whose file is gone is only a line too many, a file without its entry
  // is space that no trash window shows.
  const bool file = ::unlink(Native(PathInTrash).constData()) == 0;
  return ::unlink(Native(info).constData()) == 0 && file;
}

bool TFileUtil::RestoreFromTrash(const QString& PathInTrash, const QString& OriginalName, bool ReplaceFile) {
  const QByteArray trashed = Native(PathInTrash), original = Native(OriginalName);
  if (!NameTaken(PathInTrash)) {
    errno = ENOENT;
    return false;
  }
  // Whatever took the original's place meanwhile is not overwritten.
  if (!ReplaceFile && NameTaken(OriginalName)) {
    errno = EEXIST;
    return false;
  }
  CreateFolder(OriginalName);
  const bool moved = ReplaceFile ? ::rename(trashed.constData(), original.constData()) == 0
                                 : RenameNoReplaceNative(trashed, original);
  if (!moved) {
    // The trash on another file system: a copy takes the name in one rename, and the trash entry
    // goes only once the original is whole in its place.
    if (errno != EXDEV || !CopyInto(trashed, original, ReplaceFile)) return false;
    // An entry whose file cannot go keeps its .trashinfo, so that the trash still shows it.
    if (::unlink(trashed.constData()) != 0) return true;
  }
  const QString info = TrashInfoPath(PathInTrash);
  if (!info.isEmpty()) ::unlink(Native(info).constData());
  return true;
}

bool TFileUtil::LinkOrCopy(const QString& Src, const QString& Dest, TSecondName How) {
  const QByteArray src = Native(Src), dest = Native(Dest);
  if (src.isEmpty() || dest.isEmpty()) {
    errno = ENOENT;
    return false;
  }
  if (How == TSecondName::Copy) {
    // The copy would only be renamed onto a name that is free; a taken one fails here, before
    // anything is copied.
    if (NameTaken(Dest)) {
      errno = EEXIST;
      return false;
    }
  } else {
    // A taken name fails the link with EEXIST before any other reason is looked at.
    if (::linkat(AT_FDCWD, src.constData(), AT_FDCWD, dest.constData(), 0) == 0) return true;
    if (errno == EEXIST) return false;
  }
  return CopyInto(src, dest, false);
}

bool TFileUtil::RenameNoReplace(const QString& From, const QString& To) {
  return RenameNoReplaceNative(Native(From), Native(To));
}

bool TFileUtil::PrepareReplacement(const QString& File, const QString& Model) {
  struct stat model {};
  if (!StatPath(Model, model)) return false;
  const TFd fd(::open(Native(File).constData(), O_RDONLY | O_CLOEXEC));
  return fd.Valid() && TakeAttributes(fd.Get(), model, false) && ::fsync(fd.Get()) == 0;
}

QString TFileUtil::ExeVersion(bool AddBuild, const QString& BuildText) {
  using namespace version;
  QString release = QString::number(kMajor) + u'.' + QString::number(kMinor) + u'.' + QString::number(kRelease);
  if (!AddBuild) return release;
  if (BuildText.isEmpty()) return release + u'.' + QString::number(kBuild);
  return release + QStringLiteral(" (") + BuildText + u' ' + QString::number(kBuild) + u')';
}

int TFileUtil::ClusterSize(const QString& FileName) {
  QString folder = GetFolder(FileName);
  if (folder.isEmpty()) folder = QStringLiteral(".");
  struct statvfs info {};
  if (::statvfs(Native(folder).constData(), &info) != 0 || info.f_bsize == 0) return kUnknownClusterSize;
  return info.f_bsize > static_cast<unsigned long>(INT_MAX) ? INT_MAX : int(info.f_bsize);
}

}  // namespace tagwright
