#include "support/StagedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFileDevice>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "support/FileName.h"
#include "support/Language.h"
#include "support/TemporaryNames.h"

namespace tagwright {

namespace {

constexpr qint64 kCopyBlock = 1 << 20;

std::atomic<qint64> WriteBudget{-1};

// Takes Size bytes from the test budget; false when the budget runs out first.
bool SpendBudget(qint64 Size) {
  qint64 left = WriteBudget.load();
  while (left >= 0) {
    const qint64 after = left >= Size ? left - Size : 0;
    if (WriteBudget.compare_exchange_weak(left, after)) return left >= Size;
  }
  return true;
}

// Budgeted writes count against the test seam; an undo does not.
bool PWriteAll(int Fd, const char* Data, qint64 Size, qint64 Offset, int& Error, bool Budgeted = true) {
  if (Budgeted && !SpendBudget(Size)) {
    Error = ENOSPC;
    return false;
  }
  // One call for the whole block, so that a kill cannot leave half a tag behind; the loop only
  // finishes what a signal interrupted.
  while (Size > 0) {
    const ssize_t done = ::pwrite(Fd, Data, size_t(Size), Offset);
    if (done < 0) {
      if (errno == EINTR) continue;
      Error = errno;
      return false;
    }
    if (done == 0) {
      Error = ENOSPC;
      return false;
    }
    Data += done;
    Size -= done;
    Offset += done;
  }
  return true;
}

qint64 PReadAll(int Fd, char* Data, qint64 Size, qint64 Offset) {
  qint64 total = 0;
  while (total < Size) {
    const ssize_t got = ::pread(Fd, Data + total, size_t(Size - total), Offset + total);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    total += got;
  }
  return total;
}

void SetModifyTime(int Fd, const TFileTime& Time) {
  const timespec times[2] = {{0, UTIME_OMIT}, {time_t(Time.Seconds), long(Time.Nanoseconds)}};
  ::futimens(Fd, times);
}

QByteArray FolderOf(const QByteArray& Path) {
  const qsizetype slash = Path.lastIndexOf('/');
  if (slash < 0) return ".";
  return slash == 0 ? QByteArray("/") : Path.left(slash);
}

// The new content of a file, made in the file's own folder so that one rename can put it in
// place. Where the file system allows, it has no name until an instant before that rename, and
// the name it then holds is listed (see TemporaryNames) first: a kill at any moment leaves either
// nothing or a file a later run knows to remove. Destroyed without Replace, it leaves nothing.
class TNewFileBeside {
public:
  explicit TNewFileBeside(QByteArray Target) : FTarget(std::move(Target)) {}
  TNewFileBeside(const TNewFileBeside&) = delete;
  TNewFileBeside& operator=(const TNewFileBeside&) = delete;
  ~TNewFileBeside() {
    if (FFd >= 0) ::close(FFd);
    if (!FName.isEmpty()) Forget();
  }

  int Fd() const { return FFd; }
  // Why Open or Replace failed, for a person.
  QString ErrorText() const { return FListError.isEmpty() ? SystemReason(errno) : FListError; }

  bool Open() {
    FFd = ::open(FolderOf(FTarget).constData(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    if (FFd >= 0) return true;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    // A file system that cannot make a file without a name: named from the start.
    return Name([this](const QByteArray& Path) {
      FFd = ::open(Path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
      return FFd >= 0;
    });
  }

  // Renames the file over the target, naming it first where it has no name yet.
  bool Replace() {
    if (FName.isEmpty()) {
      const QByteArray self = "/proc/self/fd/" + QByteArray::number(FFd);
      if (!Name([&](const QByteArray& Path) {
            return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, Path.constData(), AT_SYMLINK_FOLLOW) == 0;
          }))
        return false;
    }
    ITemporaryNames* names = TemporaryNames();
    // A target that is itself a listed temporary file stays known as one under its new content.
    if (names) RecordInode(*names, FTarget);
    if (::rename(FName.constData(), FTarget.constData()) != 0) return false;
    if (names) names->Gone(FName);
    FName.clear();
    // The new name has to survive a power cut as well as the content.
    const int folder = ::open(FolderOf(FTarget).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      ::fsync(folder);
      ::close(folder);
    }
    return true;
  }

private:
  // Gives the file the first free name of TARGET.tmp, TARGET.1.tmp, ..., listed before it exists.
  template <class TMake>
  bool Name(TMake&& Make) {
    ITemporaryNames* names = TemporaryNames();
    for (int n = 0; n < 1000; ++n) {
      const QByteArray path = NameBeside(FTarget, n, ".tmp");
      if (names) {
        FListError = names->WillCreate(path);
        if (!FListError.isEmpty()) return false;
      }
      const bool unnamed = FFd >= 0;
      if (names && unnamed) RecordInode(*names, path);
      if (Make(path)) {
        FName = path;
        if (names && !unnamed) RecordInode(*names, path);
        return true;
      }
      const int why = errno;
      if (names) names->Gone(path);
      errno = why;
      if (why != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
  }

  void RecordInode(ITemporaryNames& Names, const QByteArray& Path) const {
    if (const auto file = TFileIdentity::OfFd(FFd)) Names.Made(Path, *file);
  }

  void Forget() {
    ::unlink(FName.constData());
    if (ITemporaryNames* names = TemporaryNames()) names->Gone(FName);
  }

  QByteArray FTarget;
  QByteArray FName;
  int FFd = -1;
  QString FListError;
};

// The message of a write to FileName that the system refused, or that failed for Reason.
QString CannotWriteText(const QString& FileName, const QString& Reason) {
  return UserText(QStringLiteral("Не удалось записать в \"%1\". %2"), QStringLiteral("Cannot write to \"%1\". %2"))
      .arg(FileName, Reason);
}

}  // namespace

TStagedFile::TStagedFile(const QString& FileName) : FFileName(FileName) {}

TStagedFile::~TStagedFile() { close(); }

void TStagedFile::FailWritesAfterForTesting(qint64 Bytes) { WriteBudget.store(Bytes); }

bool TStagedFile::Fail(const QString& Text) {
  FErrorText = Text;
  setErrorString(Text);
  return false;
}

bool TStagedFile::open(OpenMode Mode) {
  if (isOpen())
    return Fail(UserText(QStringLiteral("Файл \"%1\" уже открыт."), QStringLiteral("The file \"%1\" is open already."))
                    .arg(FFileName));
  const QByteArray path = EncodeFileName(FFileName);
  FFd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (FFd < 0)
    return Fail(UserText(QStringLiteral("Не удалось открыть файл \"%1\". %2"), QStringLiteral("Cannot open file \"%1\". %2"))
                    .arg(FFileName, SystemReason(errno)));
  struct stat info {};
  if (::fstat(FFd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close();
    return Fail(UserText(QStringLiteral("\"%1\" — не обычный файл."), QStringLiteral("\"%1\" is not a regular file."))
                    .arg(FFileName));
  }
  FOriginalSize = info.st_size;
  FSegments.clear();
  if (FOriginalSize > 0) FSegments.push_back({0, FOriginalSize, {}});
  if ((Mode & WriteOnly) && !CheckWritable()) {
    close();
    return false;
  }
  // Unbuffered: reads and edits share one position and no stale read-ahead.
  return QIODevice::open(Mode | Unbuffered);
}

bool TStagedFile::CheckWritable() {
  const QByteArray path = EncodeFileName(FFileName);
  const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return Fail(CannotWriteText(FFileName, SystemReason(errno)));
  ::close(fd);
  // Root may write anything; a file without write permission is still one its owner protected.
  struct stat info {};
  if (::fstat(FFd, &info) == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    return Fail(CannotWriteText(FFileName, UserText(QStringLiteral("Файл только для чтения."),
                                                    QStringLiteral("The file is read-only."))));
  return true;
}

void TStagedFile::close() {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
  FSegments.clear();
  FOriginalSize = 0;
  if (isOpen()) QIODevice::close();
}

qint64 TStagedFile::size() const {
  qint64 total = 0;
  for (const TSegment& s : FSegments) total += s.Length;
  return total;
}

bool TStagedFile::seek(qint64 Pos) {
  if (Pos < 0) return false;
  return QIODevice::seek(Pos);
}

std::vector<TStagedFile::TSegment> TStagedFile::Slice(qint64 From, qint64 To) const {
  std::vector<TSegment> out;
  qint64 at = 0;
  for (const TSegment& s : FSegments) {
    const qint64 begin = std::max(From, at), end = std::min(To, at + s.Length);
    if (begin < end) {
      const qint64 skip = begin - at, length = end - begin;
      if (s.Source >= 0)
        out.push_back({s.Source + skip, length, {}});
      else
        out.push_back({-1, length, s.Bytes.mid(skip, length)});
    }
    at += s.Length;
  }
  return out;
}

bool TStagedFile::ReplaceRange(qint64 Pos, qint64 Length, QByteArrayView Bytes) {
  const qint64 total = size();
  if (!isOpen() || Pos < 0 || Length < 0 || Pos > total || Length > total - Pos) return false;
  std::vector<TSegment> next = Slice(0, Pos);
  if (!Bytes.isEmpty()) next.push_back({-1, Bytes.size(), Bytes.toByteArray()});
  for (TSegment& s : Slice(Pos + Length, total)) next.push_back(std::move(s));
  // Join neighbours, so that a block written in pieces is written back in one call.
  FSegments.clear();
  for (TSegment& s : next) {
    if (!FSegments.empty()) {
      TSegment& last = FSegments.back();
      if (last.Source < 0 && s.Source < 0) {
        last.Bytes += s.Bytes;
        last.Length += s.Length;
        continue;
      }
      if (last.Source >= 0 && s.Source == last.Source + last.Length) {
        last.Length += s.Length;
        continue;
      }
    }
    FSegments.push_back(std::move(s));
  }
  return true;
}

bool TStagedFile::Resize(qint64 NewSize) {
  const qint64 total = size();
  if (NewSize < 0) return false;
  if (NewSize <= total) return ReplaceRange(NewSize, total - NewSize, {});
  return ReplaceRange(total, 0, QByteArray(NewSize - total, '\0'));
}

bool TStagedFile::IsChanged() const {
  if (FOriginalSize == 0) return !FSegments.empty();
  return !(FSegments.size() == 1 && FSegments.front().Source == 0 && FSegments.front().Length == FOriginalSize);
}

qint64 TStagedFile::readData(char* Data, qint64 MaxSize) {
  const qint64 from = pos();
  const qint64 to = std::min(size(), from + MaxSize);
  qint64 done = 0;
  for (const TSegment& s : Slice(from, to)) {
    if (s.Source < 0) {
      std::memcpy(Data + done, s.Bytes.constData(), size_t(s.Length));
    } else if (const qint64 got = PReadAll(FFd, Data + done, s.Length, s.Source); got != s.Length) {
      // A message reading the device's errorString then says why, in the user's language.
      if (got < 0) setErrorString(SystemReason(errno));
      return done > 0 ? done : -1;
    }
    done += s.Length;
  }
  return done;
}

qint64 TStagedFile::writeData(const char* Data, qint64 Size) {
  const qint64 from = pos();
  const qint64 over = std::max<qint64>(0, std::min(Size, size() - from));
  return ReplaceRange(from, over, QByteArrayView(Data, Size)) ? Size : -1;
}

bool TStagedFile::IsInPlace() const {
  qint64 at = 0;
  for (const TSegment& s : FSegments) {
    if (s.Source >= 0 && s.Source != at) return false;
    at += s.Length;
  }
  return true;
}

bool TStagedFile::Commit(std::optional<TFileTime> KeepTime) {
  if (!isOpen() || !(openMode() & WriteOnly))
    return Fail(UserText(QStringLiteral("Файл \"%1\" не открыт для записи."),
                         QStringLiteral("The file \"%1\" was not opened for writing."))
                    .arg(FFileName));
  const bool ok = IsInPlace() ? CommitInPlace(KeepTime) : CommitByRename(KeepTime);
  close();
  return ok;
}

bool TStagedFile::CommitInPlace(std::optional<TFileTime> KeepTime) {
  const QByteArray path = EncodeFileName(FFileName);
  const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return Fail(CannotWriteText(FFileName, SystemReason(errno)));

  // What each write will cover, kept so that a failure half-way can be undone.
  struct TUndo {
    qint64 Offset;
    QByteArray Old;
  };
  std::vector<TUndo> undo;
  int error = 0;
  bool ok = true;
  qint64 at = 0;
  for (const TSegment& s : FSegments) {
    if (s.Source < 0) {
      const qint64 keep = std::clamp<qint64>(FOriginalSize - at, 0, s.Length);
      QByteArray old(keep, Qt::Uninitialized);
      if (PReadAll(FFd, old.data(), keep, at) != keep) {
        ok = false;
        error = errno ? errno : EIO;
        break;
      }
      undo.push_back({at, old});
      if (!PWriteAll(fd, s.Bytes.constData(), s.Length, at, error)) {
        ok = false;
        break;
      }
    }
    at += s.Length;
  }
  const qint64 newSize = at;
  if (ok && newSize != FOriginalSize && ::ftruncate(fd, newSize) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    // Put back what was overwritten and cut off what was appended: the original as it was.
    for (const TUndo& u : undo) {
      int ignored = 0;
      PWriteAll(fd, u.Old.constData(), u.Old.size(), u.Offset, ignored, false);
    }
    if (::ftruncate(fd, FOriginalSize) != 0) {
      // Nothing more can be done; the message below names the first failure.
    }
  } else if (KeepTime) {
    SetModifyTime(fd, *KeepTime);
  }
  ::close(fd);
  if (!ok) return Fail(CannotWriteText(FFileName, SystemReason(error)));
  return true;
}

bool TStagedFile::CommitByRename(std::optional<TFileTime> KeepTime) {
  const QByteArray target = EncodeFileName(FFileName);
  TNewFileBeside out(target);
  if (!out.Open())
    return Fail(UserText(QStringLiteral("Не удалось создать новый файл рядом с \"%1\". %2"),
                         QStringLiteral("Cannot create a new file beside \"%1\". %2"))
                    .arg(FFileName, out.ErrorText()));

  int error = 0;
  QByteArray block;
  qint64 at = 0;
  for (const TSegment& s : FSegments) {
    for (qint64 done = 0; done < s.Length && error == 0;) {
      const qint64 n = std::min(kCopyBlock, s.Length - done);
      const char* data = nullptr;
      if (s.Source < 0) {
        data = s.Bytes.constData() + done;
      } else {
        block.resize(n);
        if (PReadAll(FFd, block.data(), n, s.Source + done) != n) {
          error = errno ? errno : EIO;
          break;
        }
        data = block.constData();
      }
      if (PWriteAll(out.Fd(), data, n, at, error)) at += n;
      done += n;
    }
    if (error) break;
  }
  if (!error && ::fsync(out.Fd()) != 0) error = errno;
  if (error)
    return Fail(UserText(QStringLiteral("Не удалось записать новое содержимое \"%1\". %2"),
                         QStringLiteral("Cannot write the new content of \"%1\". %2"))
                    .arg(FFileName, SystemReason(error)));

  struct stat info {};
  if (::fstat(FFd, &info) == 0) {
    // Keep the owner where the system allows it (root, or a group the user is in).
    if (::fchown(out.Fd(), info.st_uid, info.st_gid) != 0) {
      // Not ours to change: the file then belongs to whoever rewrote it, as with any editor.
    }
    ::fchmod(out.Fd(), info.st_mode & 07777);
  }
  if (KeepTime) SetModifyTime(out.Fd(), *KeepTime);
  if (!out.Replace())
    return Fail(UserText(QStringLiteral("Не удалось заменить \"%1\" его новым содержимым. %2"),
                         QStringLiteral("Cannot replace \"%1\" by its new content. %2"))
                    .arg(FFileName, out.ErrorText()));
  return true;
}

bool ResizeDevice(QIODevice& Device, qint64 NewSize) {
  if (NewSize < 0) return false;
  if (auto* staged = dynamic_cast<TStagedFile*>(&Device)) return staged->Resize(NewSize);
  if (auto* buffer = dynamic_cast<QBuffer*>(&Device)) {
    if (!(buffer->openMode() & QIODevice::WriteOnly)) return false;
    buffer->buffer().resize(NewSize);
    if (buffer->pos() > NewSize) buffer->seek(NewSize);
    return true;
  }
  if (auto* file = dynamic_cast<QFileDevice*>(&Device)) return file->resize(NewSize);
  return false;
}

bool ReplaceDeviceRange(QIODevice& Device, qint64 Pos, qint64 Length, QByteArrayView Bytes) {
  const qint64 total = Device.size();
  if (Pos < 0 || Length < 0 || Pos > total || Length > total - Pos || !(Device.openMode() & QIODevice::WriteOnly))
    return false;
  if (auto* staged = dynamic_cast<TStagedFile*>(&Device)) return staged->ReplaceRange(Pos, Length, Bytes);
  if (auto* buffer = dynamic_cast<QBuffer*>(&Device)) {
    buffer->buffer().replace(Pos, Length, Bytes);
    return true;
  }
  // Any other device: move the tail in memory. Only tests and tools hand such devices in; the
  // program edits files through TStagedFile.
  if (!Device.seek(Pos + Length)) return false;
  const QByteArray tail = Device.readAll();
  if (tail.size() != total - Pos - Length || !Device.seek(Pos)) return false;
  if (Device.write(Bytes.data(), Bytes.size()) != Bytes.size()) return false;
  if (Device.write(tail) != tail.size()) return false;
  return ResizeDevice(Device, Pos + Bytes.size() + tail.size());
}

}  // namespace tagwright
