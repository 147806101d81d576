#include "support/FileFind.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <exception>
#include <future>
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

class TTreeWalk {
public:
  TTreeWalk(const QString& Filter, TFileFindOptions Options, bool HandleEvents)
      : FMasks(SplitMasks(Filter)), FOptions(Options), FHandleEvents(HandleEvents) {}

  // Folders that cannot be read are passed over: the rest of the tree is still worth listing.
  // Symlinked folders are listed but not entered, so a link back up the tree cannot loop. The
  // folders are read as bytes, so that a name that is not UTF-8 is listed like any other.
  QStringList Run(const QString& Root) {
    QStringList found;
    QList<QByteArray> pending{EncodeFileName(Root)};
    while (!pending.isEmpty()) {
      const QByteArray folder = pending.takeLast();
      DIR* dir = ::opendir(folder.constData());
      if (!dir) continue;
      const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
      while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name, qsizetype(std::strlen(entry->d_name)));
        if (name == "." || name == "..") continue;
        const QByteArray path = prefix + name.toByteArray();
        struct stat info {};
        // A symlink counts as what it points to; one that points nowhere is nothing to list.
        if (::stat(path.constData(), &info) != 0) continue;
        const bool isFolder = S_ISDIR(info.st_mode);
        if (!isFolder && !S_ISREG(info.st_mode)) continue;
        if (FOptions.testFlag(isFolder ? TFileFindOption::ffoFolders : TFileFindOption::ffoFiles) &&
            Matches(DecodeFileName(name)))
          found.append(DecodeFileName(path));
        if (isFolder && FOptions.testFlag(TFileFindOption::ffoRecurse) && !IsSymLink(entry, path))
          pending.append(path);
      }
      ::closedir(dir);
    }
    return found;
  }

private:
  static constexpr int kNamesPerEventRound = 100;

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
QStringList WalkThreaded(const QString& Root, const QString& Filter, TFileFindOptions Options) {
  std::promise<QStringList> promise;
  std::future<QStringList> result = promise.get_future();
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

void SortPaths(QStringList& Paths, bool Reverse) {
  QCollator collator{QLocale::system()};
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Names equal but for case (possible on Linux) still get one fixed order.
  std::sort(Paths.begin(), Paths.end(), [&](const QString& a, const QString& b) {
    int order = collator.compare(a, b);
    if (order == 0) order = a.compare(b);
    return Reverse ? order > 0 : order < 0;
  });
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

void TFileFind::Find(const QString& AFolder, const QString& AFilter, TFileFindOptions AOptions) {
  if (AFolder.trimmed().isEmpty() || AFilter.trimmed().isEmpty() || !TFileUtil::FolderExists(AFolder)) return;
  const bool mainThread = OnMainThread();
  FoundFiles += (mainThread && AOptions.testFlag(TFileFindOption::ffoThreaded))
                    ? WalkThreaded(AFolder, AFilter, AOptions)
                    : TTreeWalk(AFilter, AOptions, mainThread).Run(AFolder);
  if (AOptions.testFlag(TFileFindOption::ffoReverseSort))
    SortReverse();
  else
    Sort();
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
