#pragma once

#include <QString>
#include <QtGlobal>

namespace tagwright {

// A file's modification time, kept to the nanosecond so that a tag rewrite can put it back exactly.
struct TFileTime {
  qint64 Seconds = 0;      // since the Unix epoch
  qint64 Nanoseconds = 0;  // 0..999'999'999
  bool IsNull() const { return Seconds == 0 && Nanoseconds == 0; }
  friend bool operator==(const TFileTime&, const TFileTime&) = default;
};

// Stateless file and path operations. None of them raises: a failure is a false, 0, -1 or empty
// answer, because callers decide per call whether a failure matters.
class TFileUtil {
public:
  static bool FileExists(const QString& AFile);
  static bool FolderExists(const QString& Folder);
  static bool HasSlash(const QString& Path);
  static bool IsFolder(const QString& Name);
  static QString DeleteQuotes(const QString& S);
  static QString AddQuotes(const QString& S, bool IfHasSpace);
  static QString GetFolder(const QString& Path);
  static QString AddSlash(const QString& Path);
  static QString ExeFolder();
  // Where the program keeps its state: $XDG_STATE_HOME/tagwright, ~/.local/state/tagwright by default.
  static QString StateFolder();
  static QString GetParentFolder(const QString& Folder);
  static QString GetExistingFolder(const QString& Folder);
  static void CreateFolder(const QString& Path);
  static qint64 GetSize(const QString& FileName);
  static TFileTime GetFileCreateTime(const QString& AFileName);  // the modification time, as the name's users expect
  static void SetFileModifyTime(const QString& FileName, const TFileTime& ADate);
  static bool DeleteFile(const QString& AFileName, bool RecycleBin);
  static bool MoveFile(const QString& SrcFileName, const QString& DestFileName, bool RecycleBin);
  // Moves a file into the freedesktop.org trash; on success PathInTrash names it there.
  static bool MoveToTrash(const QString& FileName, QString* PathInTrash = nullptr);
  // Brings a trashed file back to OriginalName and drops its .trashinfo entry.
  static bool RestoreFromTrash(const QString& PathInTrash, const QString& OriginalName);
  static QString ExeVersion(bool AddBuild, const QString& BuildText = {});
  static int ClusterSize(const QString& FileName);  // of the file's file system; 2048 when unknown
};

}  // namespace tagwright
