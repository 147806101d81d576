/*
 * Keeps two runs from working on the same folder, or on one folder and a folder inside it, at the
 * same time. Take resolves the folder's real path and names a lock file in the state folder after
 * a hash of it. It takes an exclusive non-blocking flock on that file and writes the real path
 * into it. It then checks every other lock file that some process still holds, and refuses if the
 * folder named there overlaps this one. The returned TFolderLock keeps the descriptor open, so the
 * lock lasts until it is destroyed.
 */
#include "app/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include <QCryptographicHash>
#include <QDir>

#include "support/FileName.h"
#include "support/FileUtil.h"
#include "support/Language.h"

namespace tagwright {

namespace {

// The most bytes HeldFolder reads from another lock file as the folder path it names.
constexpr qint64 kMaxLockFileSize = 64 * 1024;

// The folder as the system finds it, every symlink, "." and ".." resolved: any name of a folder
// locks the same folder.
QByteArray RealFolder(const QString& Folder) {
  // realpath fails for a folder that does not exist yet; that case falls back to the plain
  // absolute path.
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(EncodeFileName(Folder).constData(), nullptr),
                                                         &std::free);
  return real ? QByteArray(real.get()) : EncodeFileName(TFileUtil::AbsolutePath(Folder));
}

// Whether a run in one of the two folders may reach files of the other.
bool Overlap(const QByteArray& A, const QByteArray& B) {
  const auto within = [](const QByteArray& Inner, const QByteArray& Outer) {
    // Comparing against Outer plus '/' stops "/music" from covering "/musical" while it still
    // covers "/music/rock"; a root of "/" already ends in '/' and is not doubled.
    return Inner == Outer || Inner.startsWith(Outer.endsWith('/') ? Outer : Outer + '/');
  };
  return within(A, B) || within(B, A);
}

// Owns one descriptor and closes it on scope exit, so each early return in Take also drops the
// flock taken on it.
class TFd {
public:
  explicit TFd(int Fd) : FFd(Fd) {}
  ~TFd() {
    if (FFd >= 0) ::close(FFd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }
  int Release() { return std::exchange(FFd, -1); }

private:
  int FFd;
};

// The folder another run holds locked through the lock file Path; empty when no run holds it.
QByteArray HeldFolder(const QByteArray& Path) {
  const TFd fd(::open(Path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  // A shared lock that succeeds means no process holds the file exclusively, so nobody holds the
  // folder; that shared lock goes away when fd closes.
  if (fd.Get() < 0 || ::flock(fd.Get(), LOCK_SH | LOCK_NB) == 0) return {};
  QByteArray folder(kMaxLockFileSize, '\0');
  const ssize_t got = ::pread(fd.Get(), folder.data(), size_t(folder.size()), 0);
  folder.resize(got > 0 ? qsizetype(got) : 0);
  return folder;
}

QString BusyText(const QByteArray& Folder) {
  return UserText(QStringLiteral("Другой запуск программы (конвертация или отмена) уже работает с каталогом \"%1\". "
                                 "Повторите, когда он закончится."),
                  QStringLiteral("Another run of this program (a conversion or an undo) is working on the folder "
                                 "\"%1\". Try again once it has finished."))
      .arg(DisplayLine(DecodeFileName(Folder)));
}

}  // namespace

std::unique_ptr<TFolderLock> TFolderLock::Take(const QString& StateFolder, const QString& Folder, QString& Error) {
  const QByteArray real = RealFolder(Folder);
  // Every name of one folder resolves to the same bytes, so it maps to the same 20-character file
  // name.
  const QByteArray hash = QCryptographicHash::hash(real, QCryptographicHash::Sha1).toHex().left(20);
  const QByteArray state = EncodeFileName(TFileUtil::AddSlash(StateFolder));
  const QByteArray path = state + "folder-" + hash + ".lock";
  const auto cannot = [&](int Why) {
    Error = UserText(QStringLiteral("Не удалось заблокировать каталог для этого запуска: \"%1\": %2"),
                     QStringLiteral("Cannot lock the folder for this run: \"%1\": %2"))
                .arg(DisplayLine(DecodeFileName(path)), SystemReason(Why));
    return nullptr;
  };
  if (!TFileUtil::MakePath(StateFolder)) return cannot(errno);
  TFd fd(::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.Get() < 0) return cannot(errno);
  // Only EWOULDBLOCK means another run holds this folder; any other error is a failure to lock.
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return cannot(errno);
    Error = BusyText(real);
    return nullptr;
  }
  // Truncating first clears a longer path left by an earlier run before this one is written.
  if (::ftruncate(fd.Get(), 0) != 0 || ::pwrite(fd.Get(), real.constData(), size_t(real.size()), 0) != real.size())
    return cannot(errno);
  // A run on a folder above or below this one holds another lock file.
  const QStringList others =
      QDir(DecodeFileName(state)).entryList({QStringLiteral("folder-*.lock")}, QDir::Files | QDir::Hidden);
  for (const QString& name : others) {
    const QByteArray other = state + EncodeFileName(name);
    // Opening our own lock file again would fail the shared lock against our exclusive one and
    // report this run as busy.
    if (other == path) continue;
    const QByteArray held = HeldFolder(other);
    if (!held.isEmpty() && Overlap(held, real)) {
      Error = BusyText(held);
      return nullptr;
    }
  }
  // Release hands the descriptor to the lock object, so TFd no longer closes it and the flock
  // stays held.
  return std::unique_ptr<TFolderLock>(new TFolderLock(fd.Release()));
}

TFolderLock::~TFolderLock() { ::close(FFd); }

}  // namespace tagwright
