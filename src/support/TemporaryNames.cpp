/*
 * Tells files apart by inode and birth time through statx, turns that identity into the text a
 * journal keeps and back again, and holds the process-wide pointer to the list of temporary names.
 * Only the inode is required; a birth time the file system does not report stays 0.
 */
#include "support/TemporaryNames.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>

namespace tagwright {

namespace {
std::atomic<ITemporaryNames*> gNames{nullptr};
}

namespace {

std::optional<TFileIdentity> Identity(int Dir, const char* Path, int Flags) {
  struct statx info {};
  if (::statx(Dir, Path, Flags, STATX_INO | STATX_BTIME, &info) != 0 || !(info.stx_mask & STATX_INO))
    return std::nullopt;
  TFileIdentity identity{info.stx_ino, 0};
  if (info.stx_mask & STATX_BTIME)
    identity.BirthNs = qint64(info.stx_btime.tv_sec) * 1'000'000'000 + info.stx_btime.tv_nsec;
  return identity;
}

}  // namespace

std::optional<TFileIdentity> TFileIdentity::OfFd(int Fd) { return Identity(Fd, "", AT_EMPTY_PATH); }

std::optional<TFileIdentity> TFileIdentity::OfPath(const QByteArray& Path) {
  return Identity(AT_FDCWD, Path.constData(), AT_SYMLINK_NOFOLLOW);
}

QByteArray TFileIdentity::Text() const {
  return BirthNs == 0 ? QByteArray::number(Inode) : QByteArray::number(Inode) + '/' + QByteArray::number(BirthNs);
}

std::optional<TFileIdentity> TFileIdentity::FromText(QByteArrayView Text) {
  const qsizetype slash = Text.indexOf('/');
  bool inodeOk = false, birthOk = true;
  TFileIdentity identity;
  identity.Inode = Text.first(slash < 0 ? Text.size() : slash).toULongLong(&inodeOk);
  if (slash >= 0) identity.BirthNs = Text.sliced(slash + 1).toLongLong(&birthOk);
  // "42" gives inode 42 and birth 0. "42/" and "x/5" give nothing, since an empty or non-numeric
  // part fails its conversion.
  if (!inodeOk || !birthOk) return std::nullopt;
  return identity;
}

ITemporaryNames* TemporaryNames() { return gNames.load(); }

void SetTemporaryNames(ITemporaryNames* Names) { gNames.store(Names); }

}  // namespace tagwright
