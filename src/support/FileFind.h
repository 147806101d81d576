#pragma once

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace tagwright {

enum class TFileFindOption : unsigned {
  ffoFiles = 1,
  ffoFolders = 2,
  ffoRecurse = 4,
  ffoThreaded = 8,  // walk on a worker thread while the calling (GUI) thread keeps handling events
  ffoReverseSort = 16,
};
Q_DECLARE_FLAGS(TFileFindOptions, TFileFindOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFileFindOptions)

// A folder that a search could not list, in full or in part, and the system's errno for it.
struct TUnreadableFolder {
  QString Folder;
  int Errno = 0;
  friend bool operator==(const TUnreadableFolder&, const TUnreadableFolder&) = default;
};

// Lists files (or folders) whose names match one or more masks, sorted by full path.
// Results accumulate over several searches on one object.
class TFileFind {
public:
  QStringList FoundFiles;
  // The folders whose entries are missing from FoundFiles because the system refused to list
  // them (no permission, an I/O error), sorted by path. The rest of the tree is still searched.
  QList<TUnreadableFolder> UnreadableFolders;

  // 0 when Folder can be listed, else the system's errno.
  static int FolderReadError(const QString& Folder);

  static TFileFindOptions ToOptions(bool ARecurse, bool AThreaded);
  void FindFiles(const QString& AFolder, const QString& AFilter, TFileFindOptions AOptions);
  void FindFiles(const QString& AFolder, const QString& AFilter, bool Recursive, bool Threaded);
  void FindFolders(const QString& AFolder, const QString& AFilter, TFileFindOptions AOptions);
  void FindFolders(const QString& AFolder, const QString& AFilter, bool Recursive, bool Threaded);
  void Find(const QString& AFolder, const QString& AFilter, TFileFindOptions AOptions);
  static int CountFiles(const QString& AFolder, const QString& AFilter, TFileFindOptions AOptions);
  bool IsEmpty() const { return FoundFiles.isEmpty(); }
  TFileFind& Sort();
  TFileFind& SortReverse();
};

}  // namespace tagwright
