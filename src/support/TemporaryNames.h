#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace tagwright {

// Which file a name stands for: its inode number and, where the file system keeps one, its birth
// time. The number of a deleted file goes to the next new file at once; the birth time tells a
// file made later under the same number from the one recorded.
struct TFileIdentity {
  quint64 Inode = 0;
  qint64 BirthNs = 0;  // 0 where it is not known

  // Of an open file, or of the file under Path (not following a symbolic link); nothing when the
  // system cannot tell.
  static std::optional<TFileIdentity> OfFd(int Fd);
  static std::optional<TFileIdentity> OfPath(const QByteArray& Path);
  // Whether this is the file recorded as Recorded: the same number, and the same birth time
  // wherever both are known.
  bool Is(const TFileIdentity& Recorded) const {
    return Inode == Recorded.Inode && (BirthNs == 0 || Recorded.BirthNs == 0 || BirthNs == Recorded.BirthNs);
  }
  // "INODE" or "INODE/BIRTH-NS", as a journal keeps it; FromText also takes what older versions
  // wrote, the number alone.
  QByteArray Text() const;
  static std::optional<TFileIdentity> FromText(QByteArrayView Text);
};

// Where a process lists the temporary files it gives names to, so that a later process can
// remove what a kill left behind. Paths are the system's bytes.
class ITemporaryNames {
public:
  virtual ~ITemporaryNames() = default;
  // Before Path exists. Answers why it could not be listed, or nothing; a file that could not be
  // listed must not be made.
  virtual QString WillCreate(const QByteArray& Path) = 0;
  // Once the file exists, or just before a file made without a name gets Path, which file it is:
  // a later process removes only that file. Also told, just before a new file is renamed over
  // Path, which that file is; a Path not listed is left out then.
  virtual void Made(const QByteArray& Path, const TFileIdentity& File) = 0;
  // Path was removed, or renamed into place.
  virtual void Gone(const QByteArray& Path) = 0;
};

// The list in use by this process; none by default. A run installs its own for its lifetime.
ITemporaryNames* TemporaryNames();
void SetTemporaryNames(ITemporaryNames* Names);

// Installs Names for the lifetime of the object, then puts back the one before.
class TScopedTemporaryNames {
public:
  explicit TScopedTemporaryNames(ITemporaryNames* Names) : FBefore(TemporaryNames()) { SetTemporaryNames(Names); }
  ~TScopedTemporaryNames() { SetTemporaryNames(FBefore); }
  TScopedTemporaryNames(const TScopedTemporaryNames&) = delete;
  TScopedTemporaryNames& operator=(const TScopedTemporaryNames&) = delete;

private:
  ITemporaryNames* FBefore;
};

}  // namespace tagwright
