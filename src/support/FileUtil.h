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
  // How a second name for a file's content is made: a hard link where the system allows one, or
  // always a copy of its own, for a file that is about to be changed in place (a link would follow
  // the change).
  enum class TSecondName { LinkOrCopy, Copy };

  static bool FileExists(const QString& AFile);
  static bool FolderExists(const QString& Folder);
  // Any entry under the name, a dangling symlink included: "is the name free?" asks about the name.
  static bool NameTaken(const QString& Path);
  static bool HasSlash(const QString& Path);
  // The name is a symbolic link (whether or not what it points to exists).
  static bool IsSymLink(const QString& Path);
  // What the symbolic link Path points to, as it is written in the link; empty for anything else.
  static QString SymLinkTarget(const QString& Path);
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
  // Makes Folder and the folders above it that are missing; true when it exists afterwards.
  static bool MakePath(const QString& Folder);
  // Path made absolute against the working folder, with "." and ".." resolved as text.
  static QString AbsolutePath(const QString& Path);
  static qint64 GetSize(const QString& FileName);
  static TFileTime GetFileCreateTime(const QString& AFileName);  // the modification time, as the name's users expect
  static void SetFileModifyTime(const QString& FileName, const TFileTime& ADate);
  static bool DeleteFile(const QString& AFileName, bool RecycleBin);
  static bool MoveFile(const QString& SrcFileName, const QString& DestFileName, bool RecycleBin);
  // Moves a file into the freedesktop.org trash; on success PathInTrash names it there. The file
  // is whole in the trash (see CopyToTrash) before its own name is removed.
  static bool MoveToTrash(const QString& FileName, QString* PathInTrash = nullptr);
  // Makes a trash entry holding a file that stays where it is: first its .trashinfo, written and
  // flushed to disk, then the file, linked into the trash (copied across file systems) under the
  // same name, the first free of NAME.EXT, NAME.2.EXT, NAME.3.EXT... No entry is ever replaced, and a
  // failure leaves no part of one behind; errno then tells why.
  static bool CopyToTrash(const QString& FileName, QString* PathInTrash = nullptr, TSecondName How = TSecondName::LinkOrCopy);
  // Drops a trash entry: the file and its .trashinfo.
  static bool RemoveFromTrash(const QString& PathInTrash);
  // Brings a trashed file back to OriginalName and drops its .trashinfo entry. A file that took
  // the name meanwhile stays (false with errno EEXIST), unless ReplaceFile is given as that name:
  // that file is then replaced by the same single rename. From a trash on another file system the
  // file is copied beside OriginalName, flushed, given its permission bits and times, and renamed
  // into place; only then does the trash entry go. A failure leaves the name as it was.
  static bool RestoreFromTrash(const QString& PathInTrash, const QString& OriginalName, bool ReplaceFile = false);
  // Gives Src the second name Dest: a hard link (unless How asks for a copy), or where the system
  // refuses one (another file system, one without links, a file of another user), a copy flushed
  // to disk with Src's owner (where allowed), permission bits and times. Never replaces anything: false with errno EEXIST
  // when Dest is taken. A failure leaves nothing at Dest or beside it; errno tells why.
  static bool LinkOrCopy(const QString& Src, const QString& Dest, TSecondName How = TSecondName::LinkOrCopy);
  // Renames From to To unless To is taken (a dangling symlink included): false with errno EEXIST then.
  static bool RenameNoReplace(const QString& From, const QString& To);
  // Flushes File to disk and gives it the owner (where allowed) and permission bits of Model, so
  // that it can take Model's place.
  static bool PrepareReplacement(const QString& File, const QString& Model);
  static QString ExeVersion(bool AddBuild, const QString& BuildText = {});
  static int ClusterSize(const QString& FileName);  // of the file's file system; 2048 when unknown
};

}  // namespace tagwright
