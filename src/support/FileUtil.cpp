#include "support/FileUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include "Version.h"

namespace tagwright {

namespace {

constexpr QChar kSlash = u'/';
constexpr QChar kQuote = u'"';
constexpr int kUnknownClusterSize = 2048;

QByteArray Native(const QString& Path) { return QFile::encodeName(Path); }

bool StatPath(const QString& Path, struct stat& Info) {
  return !Path.isEmpty() && ::stat(Native(Path).constData(), &Info) == 0;
}

// The entry itself, a dangling symlink included: "has the file left its place?" asks about the name.
bool NameTaken(const QString& Path) {
  struct stat info {};
  return !Path.isEmpty() && ::lstat(Native(Path).constData(), &info) == 0;
}

// Two spellings of one path ("a/./x", hard links): replacing the target would delete the source.
bool SameFile(const QString& A, const QString& B) {
  struct stat a {}, b {};
  return StatPath(A, a) && StatPath(B, b) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Copies Src beside Dest under a temporary name and renames it over Dest, so that a failure
// half-way leaves Dest as it was. Permission bits, times and (where allowed) the owner go along.
bool CopyOver(const QString& Src, const QString& Dest) {
  QFile in(Src);
  struct stat info {};
  if (!in.open(QIODevice::ReadOnly) || ::fstat(in.handle(), &info) != 0) return false;

  const QFileInfo dest(Dest);
  QTemporaryFile out(dest.absolutePath() + QStringLiteral("/.") + dest.fileName() + QStringLiteral(".XXXXXX"));
  if (!out.open()) return false;
  constexpr qint64 kChunk = 1 << 20;
  while (!in.atEnd()) {
    const QByteArray chunk = in.read(kChunk);
    if (chunk.isEmpty() || out.write(chunk) != chunk.size()) return false;
  }
  if (!out.flush() || ::fsync(out.handle()) != 0) return false;
  if (::fchown(out.handle(), info.st_uid, info.st_gid) != 0) {
    // Only root may give a file away; the copy then belongs to us, as with any copy.
  }
  // After the owner: a change of owner clears the set-id bits.
  if (::fchmod(out.handle(), info.st_mode & 07777) != 0) return false;
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  ::futimens(out.handle(), times);
  if (::rename(Native(out.fileName()).constData(), Native(Dest).constData()) != 0) return false;
  out.setAutoRemove(false);
  return true;
}

// A trashed file's entry in the trash's info/ folder; empty when the path is not inside a files/ folder.
QString TrashInfoPath(const QString& PathInTrash) {
  const QFileInfo trashed(PathInTrash);
  const QDir filesDir = trashed.absoluteDir();
  if (filesDir.dirName() != QLatin1String("files")) return {};
  return QDir::cleanPath(filesDir.absolutePath() + QStringLiteral("/../info/") + trashed.fileName() +
                         QStringLiteral(".trashinfo"));
}

// A file reported as trashed must really sit in a trash's files/ folder with its .trashinfo
// beside it; Qt has been seen to "succeed" into a files/ folder below the current one.
bool LooksTrashed(const QString& PathInTrash) {
  const QString info = TrashInfoPath(PathInTrash);
  return QFileInfo(PathInTrash).isAbsolute() && !info.isEmpty() && NameTaken(PathInTrash) &&
         QFileInfo(info).isFile();
}

}  // namespace

bool TFileUtil::FileExists(const QString& AFile) {
  struct stat info {};
  return StatPath(AFile, info) && S_ISREG(info.st_mode);
}

bool TFileUtil::FolderExists(const QString& Folder) {
  struct stat info {};
  return StatPath(Folder, info) && S_ISDIR(info.st_mode);
}

bool TFileUtil::HasSlash(const QString& Path) { return Path.endsWith(kSlash); }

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
  // The base directory specification says to ignore a relative path there.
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
  if (!FolderExists(folder)) QDir().mkpath(folder);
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
  // Without the trash the rename below replaces the target in one step, so no moment exists in
  // which neither the old nor the new file is there. A target the trash refuses is kept.
  if (RecycleBin && FileExists(DestFileName) && !DeleteFile(DestFileName, true)) return false;
  CreateFolder(DestFileName);
  const QByteArray src = Native(SrcFileName);
  if (::rename(src.constData(), Native(DestFileName).constData()) == 0) return true;
  if (errno != EXDEV) return false;
  return CopyOver(SrcFileName, DestFileName) && ::unlink(src.constData()) == 0;
}

bool TFileUtil::MoveToTrash(const QString& FileName, QString* PathInTrash) {
  if (!NameTaken(FileName)) return false;
  const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (dataHome.isEmpty() || !QDir().mkpath(dataHome)) return false;

  QFile file(FileName);
  if (!file.moveToTrash()) return false;
  const QString trashed = file.fileName();
  if (NameTaken(FileName) || !LooksTrashed(trashed)) {
    // Whatever went to a wrong place comes back, so that "false" means the file is where it was.
    if (!NameTaken(FileName) && NameTaken(trashed))
      ::rename(Native(trashed).constData(), Native(FileName).constData());
    return false;
  }
  if (PathInTrash) *PathInTrash = trashed;
  return true;
}

bool TFileUtil::RestoreFromTrash(const QString& PathInTrash, const QString& OriginalName) {
  // Whatever took the original's place meanwhile is not overwritten.
  if (!NameTaken(PathInTrash) || NameTaken(OriginalName)) return false;
  CreateFolder(OriginalName);
  if (!QFile::rename(PathInTrash, OriginalName)) return false;
  const QString info = TrashInfoPath(PathInTrash);
  if (!info.isEmpty()) QFile::remove(info);
  return true;
}

QString TFileUtil::ExeVersion(bool AddBuild, const QString& BuildText) {
  using namespace version;
  const QString release = QString::number(kMajor) + u'.' + QString::number(kMinor) + u'.' + QString::number(kRelease);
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
