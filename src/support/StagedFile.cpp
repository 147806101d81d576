#include "support/StagedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFileDevice>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace tagwright {

namespace {

constexpr qint64 kCopyBlock = 1 << 20;

std::atomic<qint64> WriteBudget{-1};

QString SystemReason(int Error) { return QString::fromLocal8Bit(std::strerror(Error)); }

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
  if (isOpen()) return Fail(QStringLiteral("The file \"%1\" is open already.").arg(FFileName));
  const QByteArray path = QFile::encodeName(FFileName);
  FFd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (FFd < 0) return Fail(QStringLiteral("Cannot open file \"%1\". %2").arg(FFileName, SystemReason(errno)));
  struct stat info {};
  if (::fstat(FFd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close();
    return Fail(QStringLiteral("\"%1\" is not a regular file.").arg(FFileName));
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
  const QByteArray path = QFile::encodeName(FFileName);
  const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return Fail(QStringLiteral("Cannot write to \"%1\". %2").arg(FFileName, SystemReason(errno)));
  ::close(fd);
  // Root may write anything; a file without write permission is still one its owner protected.
  struct stat info {};
  if (::fstat(FFd, &info) == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    return Fail(QStringLiteral("Cannot write to \"%1\". The file is read-only.").arg(FFileName));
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
    } else if (PReadAll(FFd, Data + done, s.Length, s.Source) != s.Length) {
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
    return Fail(QStringLiteral("The file \"%1\" was not opened for writing.").arg(FFileName));
  const bool ok = IsInPlace() ? CommitInPlace(KeepTime) : CommitByRename(KeepTime);
  close();
  return ok;
}

bool TStagedFile::CommitInPlace(std::optional<TFileTime> KeepTime) {
  const QByteArray path = QFile::encodeName(FFileName);
  const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return Fail(QStringLiteral("Cannot write to \"%1\". %2").arg(FFileName, SystemReason(errno)));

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
  if (!ok) return Fail(QStringLiteral("Cannot write to \"%1\". %2").arg(FFileName, SystemReason(error)));
  return true;
}

bool TStagedFile::CommitByRename(std::optional<TFileTime> KeepTime) {
  // QSaveFile writes beside the original (unnamed until the rename where the system allows),
  // gives it the original's permission bits, flushes it to disk and renames it into place; an
  // object destroyed before commit leaves nothing behind.
  QSaveFile out(FFileName);
  if (!out.open(QIODevice::WriteOnly))
    return Fail(QStringLiteral("Cannot create a new file beside \"%1\". %2").arg(FFileName, out.errorString()));

  int error = 0;
  QByteArray block;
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
      if (!SpendBudget(n))
        error = ENOSPC;
      else if (out.write(data, n) != n)
        error = out.error() == QFileDevice::ResourceError ? ENOSPC : EIO;
      done += n;
    }
    if (error) break;
  }
  if (!error && !out.flush()) error = ENOSPC;
  if (error) {
    out.cancelWriting();
    return Fail(QStringLiteral("Cannot write the new content of \"%1\". %2").arg(FFileName, SystemReason(error)));
  }

  struct stat info {};
  if (::fstat(FFd, &info) == 0) {
    // Keep the owner where the system allows it (root, or a group the user is in).
    if (::fchown(out.handle(), info.st_uid, info.st_gid) != 0) {
      // Not ours to change: the file then belongs to whoever rewrote it, as with any editor.
    }
    ::fchmod(out.handle(), info.st_mode & 07777);
  }
  if (KeepTime) SetModifyTime(out.handle(), *KeepTime);
  if (!out.commit())
    return Fail(QStringLiteral("Cannot replace \"%1\" by its new content. %2").arg(FFileName, out.errorString()));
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
