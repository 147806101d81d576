#pragma once

#include <QFlags>
#include <QString>
#include <QStringList>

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

// Lists files (or folders) whose names match one or more masks, sorted by full path.
// Results accumulate over several searches on one object.
class TFileFind {
public:
  QStringList FoundFiles;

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
