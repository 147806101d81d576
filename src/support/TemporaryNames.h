#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace tagwright {

// Where a process lists the temporary files it gives names to, so that a later process can
// remove what a kill left behind. Paths are the system's bytes.
class ITemporaryNames {
public:
  virtual ~ITemporaryNames() = default;
  // Before Path exists. Answers why it could not be listed, or nothing; a file that could not be
  // listed must not be made.
  virtual QString WillCreate(const QByteArray& Path) = 0;
  // Once the file exists, or just before a file made without a name gets Path, its inode number:
  // a later process removes only the file it finds under that number. Also told, just before a
  // new file is renamed over Path, of that file's number; a Path not listed is left out then.
  virtual void Made(const QByteArray& Path, quint64 Inode) = 0;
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
