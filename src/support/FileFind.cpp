#include "support/FileFind.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QCollator>
#include <QCoreApplication>
#include <QLocale>
#include <QThread>

#include "support/FileName.h"
#include "support/FileUtil.h"

namespace tagwright {

namespace {

using TCodePoints = std::vector<char32_t>;

TCodePoints Folded(const QString& Text) {
  TCodePoints result;
  result.reserve(size_t(Text.size()));
  for (const char32_t c : Text.toUcs4()) result.push_back(QChar::toCaseFolded(c));
  return result;
}

// "*" matches any run of characters, "?" exactly one; both sides come case-folded.
bool WildcardMatch(const TCodePoints& Mask, const TCodePoints& Name) {
  constexpr size_t kNoStar = size_t(-1);
  size_t m = 0, n = 0;
  size_t starMask = kNoStar, starName = 0;
  while (n < Name.size()) {
    if (m < Mask.size() && (Mask[m] == U'?' || Mask[m] == Name[n])) {
      ++m;
      ++n;
    } else if (m < Mask.size() && Mask[m] == U'*') {
      starMask = m++;
      starName = n;
    } else if (starMask != kNoStar) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < Mask.size() && Mask[m] == U'*') ++m;
  return m == Mask.size();
}

// A mask list as a delimited text reads it: items end at ";" or a blank, and an item in
// double quotes is taken whole (a doubled quote inside stands for one).
std::vector<TCodePoints> SplitMasks(const QString& Filter) {
  std::vector<TCodePoints> masks;
  const qsizetype size = Filter.size();
  qsizetype i = 0;
  auto skipBlanks = [&] {
    while (i < size && Filter[i] <= u' ') ++i;
  };
  while (i < size) {
    skipBlanks();
    QString item;
    if (i < size && Filter[i] == u'"') {
      for (++i; i < size; ++i) {
        if (Filter[i] == u'"') {
          if (i + 1 < size && Filter[i + 1] == u'"') ++i;
          else break;
        }
        item += Filter[i];
      }
      ++i;
    } else {
      while (i < size && Filter[i] != u';' && Filter[i] > u' ') item += Filter[i++];
    }
    if (!item.isEmpty()) masks.push_back(Folded(item));
    skipBlanks();
    if (i < size && Filter[i] == u';') ++i;
  }
  return masks;
}

bool IsSymLink(const dirent* Entry, const QByteArray& Path) {
  if (Entry->d_type != DT_UNKNOWN) return Entry->d_type == DT_LNK;
  struct stat info {};
  return ::lstat(Path.constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool OnMainThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// What one walk found: the matching entries, and the folders it could not list.
struct TWalkResult {
  QStringList Found;
  QList<TUnreadableFolder> Unreadable;
};

class TTreeWalk {
public:
  TTreeWalk(const QString& Filter, TFileFindOptions Options, bool HandleEvents)
      : FMasks(SplitMasks(Filter)), FOptions(Options), FHandleEvents(HandleEvents) {}

  // A folder that cannot be read is noted and passed over: the rest of the tree is still worth
  // listing. Symlinked folders are listed but not entered, so a link back up the tree cannot
  // loop. The folders are read as bytes, so that a name that is not UTF-8 is listed like any other.
  TWalkResult Run(const QString& Root) {
    TWalkResult result;
    QList<QByteArray> pending{EncodeFileName(Root)};
    while (!pending.isEmpty()) {
      const QByteArray folder = pending.takeLast();
      if (const int error = ListFolder(folder, pending, result.Found))
        result.Unreadable.append({DecodeFileName(folder), error});
    }
    return result;
  }

private:
  static constexpr int kNamesPerEventRound = 100;

  // Lists the entries of one folder into Found and its subfolders to enter into Pending. Answers 0,
  // or the errno of the first refusal that kept something of it from being listed.
  int ListFolder(const QByteArray& Folder, QList<QByteArray>& Pending, QStringList& Found) {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(Folder.constData()), &::closedir);
    if (!dir) return errno;
    const QByteArray prefix = Folder.endsWith('/') ? Folder : Folder + '/';
    int refused = 0;
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir.get());
      if (!entry) return errno != 0 ? errno : refused;
      const QByteArrayView name(entry->d_name, qsizetype(std::strlen(entry->d_name)));
      if (name == "." || name == "..") continue;
      const QByteArray path = prefix + name.toByteArray();
      struct stat info {};
      // A symlink counts as what it points to; one that points nowhere (or round in a circle) is
      // nothing to list. Any other refusal (a folder that may be read but not entered) hides what
      // may well be a song.
      if (::stat(path.constData(), &info) != 0) {
        if (errno != ENOENT && errno != ELOOP && refused == 0) refused = errno;
        continue;
      }
      const bool isFolder = S_ISDIR(info.st_mode);
      if (!isFolder && !S_ISREG(info.st_mode)) continue;
      if (FOptions.testFlag(isFolder ? TFileFindOption::ffoFolders : TFileFindOption::ffoFiles) &&
          Matches(DecodeFileName(name)))
        Found.append(DecodeFileName(path));
      if (isFolder && FOptions.testFlag(TFileFindOption::ffoRecurse) && !IsSymLink(entry, path))
        Pending.append(path);
    }
  }

  bool Matches(const QString& Name) {
    if (FHandleEvents && ++FTested % kNamesPerEventRound == 0) QCoreApplication::processEvents();
    const TCodePoints name = Folded(Name);
    return std::any_of(FMasks.begin(), FMasks.end(), [&](const TCodePoints& mask) { return WildcardMatch(mask, name); });
  }

  std::vector<TCodePoints> FMasks;
  TFileFindOptions FOptions;
  bool FHandleEvents;
  int FTested = 0;
};

// Walks on a worker thread while the calling main thread keeps its event loop turning.
TWalkResult WalkThreaded(const QString& Root, const QString& Filter, TFileFindOptions Options) {
  std::promise<TWalkResult> promise;
  std::future<TWalkResult> result = promise.get_future();
  std::jthread worker([&] {
    try {
      promise.set_value(TTreeWalk(Filter, Options, false).Run(Root));
    } catch (...) {
      promise.set_exception(std::current_exception());
    }
  });
  using namespace std::chrono_literals;
  while (result.wait_for(20ms) != std::future_status::ready) QCoreApplication::processEvents();
  return result.get();
}

// By full path, with the system's locale-aware, case-insensitive comparison.
template <typename T, typename TPathOf>
void SortByPath(QList<T>& Items, bool Reverse, TPathOf PathOf) {
  QCollator collator{QLocale::system()};
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Names equal but for case (possible on Linux) still get one fixed order.
  std::sort(Items.begin(), Items.end(), [&](const T& a, const T& b) {
    int order = collator.compare(PathOf(a), PathOf(b));
    if (order == 0) order = PathOf(a).compare(PathOf(b));
    return Reverse ? order > 0 : order < 0;
  });
}

void SortPaths(QStringList& Paths, bool Reverse) {
  SortByPath(Paths, Reverse, [](const QString& Path) -> const QString& { return Path; });
}

void SortFolders(QList<TUnreadableFolder>& Folders) {
  SortByPath(Folders, false, [](const TUnreadableFolder& Folder) -> const QString& { return Folder.Folder; });
}

}  // namespace

TFileFindOptions TFileFind::ToOptions(bool ARecurse, bool AThreaded) {
  TFileFindOptions options;
  options.setFlag(TFileFindOption::ffoRecurse, ARecurse);
  options.setFlag(TFileFindOption::ffoThreaded, AThreaded);
  return options;
}

void TFileFind::FindFiles(const QString& AFolder, const QString& AFilter, TFileFindOptions AOptions) {
  Find(AFolder, AFilter, AOptions | TFileFindOption::ffoFiles);
}

void TFileFind::FindFiles(const QString& AFolder, const QString& AFilter, bool Recursive, bool Threaded) {
  FindFiles(AFolder, AFilter, ToOptions(Recursive, Threaded));
}

void TFileFind::FindFolders(const QString& AFolder, const QString& AFilter, TFileFindOptions AOptions) {
  Find(AFolder, AFilter, AOptions | TFileFindOption::ffoFolders);
}

void TFileFind::FindFolders(const QString& AFolder, const QString& AFilter, bool Recursive, bool Threaded) {
  FindFolders(AFolder, AFilter, ToOptions(Recursive, Threaded));
}

int TFileFind::FolderReadError(const QString& Folder) {
  const QByteArray folder = EncodeFileName(Folder);
  DIR* dir = ::opendir(folder.constData());
  if (!dir) return errno;
  ::closedir(dir);
  // A folder that lists its names but may not be entered shows none of its files. The rights
  // that count are those the run will open the files with, the effective ones.
  return ::faccessat(AT_FDCWD, folder.constData(), X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

void TFileFind::Find(const QString& AFolder, const QString& AFilter, TFileFindOptions AOptions) {
  if (AFolder.trimmed().isEmpty() || AFilter.trimmed().isEmpty() || !TFileUtil::FolderExists(AFolder)) return;
  const bool mainThread = OnMainThread();
  TWalkResult walked = (mainThread && AOptions.testFlag(TFileFindOption::ffoThreaded))
                           ? WalkThreaded(AFolder, AFilter, AOptions)
                           : TTreeWalk(AFilter, AOptions, mainThread).Run(AFolder);
  FoundFiles += walked.Found;
  if (AOptions.testFlag(TFileFindOption::ffoReverseSort))
    SortReverse();
  else
    Sort();
  SortFolders(walked.Unreadable);
  UnreadableFolders += walked.Unreadable;
  SortFolders(UnreadableFolders);
}

int TFileFind::CountFiles(const QString& AFolder, const QString& AFilter, TFileFindOptions AOptions) {
  TFileFind find;
  find.FindFiles(AFolder, AFilter, AOptions);
  return int(find.FoundFiles.size());
}

TFileFind& TFileFind::Sort() {
  SortPaths(FoundFiles, false);
  return *this;
}

TFileFind& TFileFind::SortReverse() {
  SortPaths(FoundFiles, true);
  return *this;
}

}  // namespace tagwright
