#include "app/UndoRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include <QCryptographicHash>
#include <QHash>

#include "app/RunJournal.h"
#include "support/FileName.h"
#include "support/FileUtil.h"
#include "support/Language.h"

namespace tagwright {

namespace {

constexpr char kHeader[] = "tagwright undo record 1";
constexpr qint64 kMaxRecordSize = 64 * 1024 * 1024;  // far beyond any real run: a bigger file is not ours

// "INODE SIZE MTIME-S MTIME-NS CTIME-S CTIME-NS"
QByteArray StampText(const TFileStamp& Stamp) {
  QByteArray text = QByteArray::number(Stamp.Inode);
  for (const qint64 field : {Stamp.Size, Stamp.Seconds, Stamp.Nanoseconds, Stamp.ChangeSeconds, Stamp.ChangeNanoseconds})
    text += ' ' + QByteArray::number(field);
  return text;
}

// "INODE SIZE MTIME-S MTIME-NS CTIME-S CTIME-NS NAME", the name escaped.
QByteArray StampedName(const TFileStamp& Stamp, const QString& Path) {
  return StampText(Stamp) + ' ' + EscapeJournalName(EncodeFileName(Path));
}

std::optional<QString> ParseName(QByteArrayView Text) {
  const auto bytes = UnescapeJournalName(Text);
  if (!bytes || bytes->isEmpty()) return std::nullopt;
  return DecodeFileName(*bytes);
}

// Takes a stamp, as StampText writes it, and the blank after it off the front of Text.
bool ParseStamp(QByteArrayView& Text, TFileStamp& Stamp) {
  qint64 fields[6] = {};
  for (qint64& field : fields) {
    const qsizetype blank = Text.indexOf(' ');
    if (blank < 0) return false;
    bool ok = false;
    field = Text.first(blank).toLongLong(&ok);
    if (!ok) return false;
    Text = Text.sliced(blank + 1);
  }
  Stamp = {quint64(fields[0]), fields[1], fields[2], fields[3], fields[4], fields[5]};
  return true;
}

bool ParseStampedName(QByteArrayView Text, TFileStamp& Stamp, QString& Path) {
  if (!ParseStamp(Text, Stamp)) return false;
  const auto path = ParseName(Text);
  if (path) Path = *path;
  return path.has_value();
}

// An entry: "original NAME" ("pending NAME" before its new file took its name), "new STAMPED-NAME",
// "kept none" or "kept backup|trash STAMPED-NAME". "placed KEPT-STAMP STAMPED-NAME", a line of its
// own, says that the new file of the last entry for NAME stands there now, as stamped, and how its
// kept copy is stamped since (the rename took a name from it, which changed its status).
QByteArray EntryLines(const TUndoEntry& Entry) {
  QByteArray lines = (Entry.Placed ? "original " : "pending ") + EscapeJournalName(EncodeFileName(Entry.Original)) +
                     '\n' + "new " + StampedName(Entry.NewStamp, Entry.NewFile) + '\n';
  if (Entry.Kept.isEmpty()) return lines + "kept none\n";
  return lines + "kept " + (Entry.KeptInTrash ? "trash " : "backup ") + StampedName(Entry.KeptStamp, Entry.Kept) + '\n';
}

// Every line of a record. A last line without its newline, or an entry without its last line,
// was cut short by a kill: it is left out, as that replacement was not recorded.
std::optional<QList<TUndoEntry>> ParseRecord(const QByteArray& Bytes, const QString& RealFolder) {
  QList<QByteArray> lines = Bytes.split('\n');
  lines.removeLast();
  if (lines.size() < 2 || lines[0] != kHeader || !lines[1].startsWith("folder ")) return std::nullopt;
  const auto folder = ParseName(QByteArrayView(lines[1]).sliced(7));
  if (!folder || *folder != RealFolder) return std::nullopt;

  QList<TUndoEntry> entries;
  for (qsizetype n = 2; n < lines.size();) {
    if (lines[n].startsWith("placed ")) {
      TFileStamp kept, stamp;
      QString name;
      QByteArrayView rest = QByteArrayView(lines[n]).sliced(7);
      if (!ParseStamp(rest, kept) || !ParseStampedName(rest, stamp, name)) return std::nullopt;
      for (qsizetype e = entries.size() - 1; e >= 0; --e) {
        if (entries[e].NewFile != name) continue;
        entries[e].NewStamp = stamp;
        if (!entries[e].Kept.isEmpty()) entries[e].KeptStamp = kept;
        entries[e].Placed = true;
        break;
      }
      ++n;
      continue;
    }
    if (n + 2 >= lines.size()) break;
    const QByteArray &original = lines[n], &created = lines[n + 1], &kept = lines[n + 2];
    n += 3;
    TUndoEntry entry;
    entry.Placed = original.startsWith("original ");
    const auto name = entry.Placed || original.startsWith("pending ")
                          ? ParseName(QByteArrayView(original).sliced(original.indexOf(' ') + 1))
                          : std::nullopt;
    if (!name || !created.startsWith("new ") ||
        !ParseStampedName(QByteArrayView(created).sliced(4), entry.NewStamp, entry.NewFile))
      return std::nullopt;
    entry.Original = *name;
    if (kept.startsWith("kept backup ") || kept.startsWith("kept trash ")) {
      entry.KeptInTrash = kept.startsWith("kept trash ");
      if (!ParseStampedName(QByteArrayView(kept).sliced(entry.KeptInTrash ? 11 : 12), entry.KeptStamp, entry.Kept))
        return std::nullopt;
    } else if (kept != "kept none") {
      return std::nullopt;
    }
    entries.append(entry);
  }
  return entries;
}

bool WriteAll(int Fd, const QByteArray& Bytes, bool Durable) {
  qsizetype done = 0;
  while (done < Bytes.size()) {
    const ssize_t wrote = ::write(Fd, Bytes.constData() + done, size_t(Bytes.size() - done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += wrote;
  }
  return !Durable || ::fdatasync(Fd) == 0;
}

QString CannotWrite(const QString& Name, int Error) {
  return UserText(QStringLiteral("Не удалось записать сведения для отмены \"%1\": %2"),
                  QStringLiteral("Cannot write the undo record \"%1\": %2"))
      .arg(DisplayLine(Name), SystemReason(Error));
}

// The folder as the system finds it, every symlink, "." and ".." resolved; as given where it
// cannot be resolved (it is gone).
QString RealFolder(const QString& Folder) {
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(EncodeFileName(Folder).constData(), nullptr),
                                                         &std::free);
  return real ? DecodeFileName(real.get()) : Folder;
}

QByteArray RecordHeader(const QString& RealFolder) {
  return QByteArray(kHeader) + "\nfolder " + EscapeJournalName(EncodeFileName(RealFolder)) + '\n';
}

QString WithSlash(const QString& Folder) { return Folder.endsWith(u'/') ? Folder : Folder + u'/'; }

// Path with the folder To in place of the folder From it lies in; a path outside From as it is.
QString Rebased(const QString& Path, const QString& From, const QString& To) {
  if (From == To || !Path.startsWith(WithSlash(From))) return Path;
  return WithSlash(To) + Path.mid(WithSlash(From).size());
}

TUndoEntry Rebased(TUndoEntry Entry, const QString& From, const QString& To) {
  for (QString* name : {&Entry.Original, &Entry.NewFile, &Entry.Kept}) *name = Rebased(*name, From, To);
  return Entry;
}

}  // namespace

TFileStamp TFileStamp::Of(const QString& Path) {
  struct stat info {};
  if (::lstat(EncodeFileName(Path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  return {quint64(info.st_ino),          qint64(info.st_size),          qint64(info.st_mtim.tv_sec),
          qint64(info.st_mtim.tv_nsec), qint64(info.st_ctim.tv_sec), qint64(info.st_ctim.tv_nsec)};
}

TUndoRecord::TUndoRecord(QString StateFolder, QString Folder)
    : FStateFolder(std::move(StateFolder)), FRunFolder(std::move(Folder)), FRealFolder(RealFolder(FRunFolder)) {}

TUndoRecord::~TUndoRecord() {
  if (FFd >= 0) ::close(FFd);
}

QString TUndoRecord::FileName() const {
  const QByteArray hash = QCryptographicHash::hash(EncodeFileName(FRealFolder), QCryptographicHash::Sha1).toHex();
  return TFileUtil::AddSlash(FStateFolder) + QStringLiteral("undo-") + QString::fromLatin1(hash.left(20)) +
         QStringLiteral(".record");
}

bool TUndoRecord::Add(const QString& Source, const TReplaceOutcome& Replaced, const QString& NewContent,
                      QString& Error) {
  const TUndoEntry entry{Source,
                         Replaced.NewName,
                         TFileStamp::Of(NewContent),
                         Replaced.KeptAs,
                         Replaced.KeptInTrash,
                         Replaced.KeptAs.isEmpty() ? TFileStamp{} : TFileStamp::Of(Replaced.KeptAs),
                         NewContent == Replaced.NewName};
  return Append(EntryLines(Rebased(entry, FRunFolder, FRealFolder)), !entry.Kept.isEmpty(), Error);
}

bool TUndoRecord::Placed(const QString& NewName, const QString& Kept, QString& Error) {
  // Not flushed: an entry left pending by a power cut still finds its new file.
  return Append("placed " + StampText(Kept.isEmpty() ? TFileStamp{} : TFileStamp::Of(Kept)) + ' ' +
                    StampedName(TFileStamp::Of(NewName), Rebased(NewName, FRunFolder, FRealFolder)) + '\n',
                false, Error);
}

bool TUndoRecord::Append(QByteArray Bytes, bool Durable, QString& Error) {
  if (FFd < 0) {
    // The run's first replacement: the record of the run before it has had its day.
    TFileUtil::MakePath(FStateFolder);
    FFd = ::open(EncodeFileName(FileName()).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (FFd < 0) {
      Error = CannotWrite(FileName(), errno);
      return false;
    }
    Bytes = RecordHeader(FRealFolder) + Bytes;
  }
  // An entry that keeps a copy is on disk before the run goes on; one without a copy has nothing
  // to restore, and reaches the disk with the next entry that has one, or in its own time.
  if (WriteAll(FFd, Bytes, Durable)) return true;
  Error = CannotWrite(FileName(), errno);
  return false;
}

bool TUndoRecord::Load(QList<TUndoEntry>& Entries, QString& Error) const {
  TFile file;
  if (!file.Open(FileName(), QIODevice::ReadOnly)) {
    const int why = errno;
    Error = why == ENOENT ? UserText(QStringLiteral("Не записано ни одного запуска конвертации, заменившего файлы в \"%1\"."),
                                     QStringLiteral("No converting run that replaced files in \"%1\" is on record."))
                                .arg(DisplayLine(FRunFolder))
                          : UserText(QStringLiteral("Не удалось прочитать сведения для отмены \"%1\": %2"),
                                     QStringLiteral("Cannot read the undo record \"%1\": %2"))
                                .arg(DisplayLine(FileName()), SystemReason(why));
    return false;
  }
  const std::optional<QList<TUndoEntry>> entries =
      file.size() > kMaxRecordSize ? std::nullopt : ParseRecord(file.readAll(), FRealFolder);
  if (!entries) {
    Error = UserText(QStringLiteral("Сведения для отмены \"%1\" повреждены или записаны не этой программой."),
                     QStringLiteral("The undo record \"%1\" is damaged or not one of this program's."))
                .arg(DisplayLine(FileName()));
    return false;
  }
  Entries.clear();
  for (const TUndoEntry& entry : *entries) Entries.append(Rebased(entry, FRealFolder, FRunFolder));
  return true;
}

bool TUndoRecord::Save(const QList<TUndoEntry>& Entries, QString& Error) const {
  const QByteArray name = EncodeFileName(FileName());
  if (Entries.isEmpty()) {
    if (::unlink(name.constData()) == 0 || errno == ENOENT) return true;
    Error = CannotWrite(FileName(), errno);
    return false;
  }
  QByteArray bytes = RecordHeader(FRealFolder);
  for (const TUndoEntry& entry : Entries) bytes += EntryLines(Rebased(entry, FRunFolder, FRealFolder));
  // A whole new record takes the old one's place in one rename: a kill leaves one or the other.
  const QByteArray fresh = name + ".new";
  const int fd = ::open(fresh.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const bool written = fd >= 0 && WriteAll(fd, bytes, true);
  const int why = errno;
  if (fd >= 0) ::close(fd);
  if (written && std::rename(fresh.constData(), name.constData()) == 0) return true;
  Error = CannotWrite(FileName(), written ? errno : why);
  ::unlink(fresh.constData());
  return false;
}

namespace {

// The folder that holds Path, or the nearest one above it that exists: a trash entry comes back
// into a folder made anew.
QByteArray ExistingFolderOf(const QString& Path) {
  return EncodeFileName(TFileUtil::GetExistingFolder(TFileUtil::GetParentFolder(Path)));
}

// What would refuse the real undo of an entry that passed every other check: a folder it has to
// change and may not, or, for a copy from another file system, too little room for that copy.
// The errno value the undo would fail with; 0 when nothing stands in its way.
int RestoreObstacle(const TUndoEntry& Entry) {
  const QByteArray target = ExistingFolderOf(Entry.Original);
  for (const QByteArray& folder : {target, ExistingFolderOf(Entry.Kept)})
    if (::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
  struct stat kept {}, there {};
  if (::stat(EncodeFileName(Entry.Kept).constData(), &kept) != 0 || ::stat(target.constData(), &there) != 0) return errno;
  struct statvfs space {};
  if (kept.st_dev == there.st_dev || ::statvfs(target.constData(), &space) != 0 || space.f_frsize == 0) return 0;
  const quint64 block = space.f_frsize, needed = (quint64(kept.st_size) + block - 1) / block * block;
  return quint64(space.f_bavail) * block < needed ? ENOSPC : 0;
}

// Whether Now is the file that Was stood for, under another name: a rename changes only the
// status change time; a copy (across file systems, or one a run kept of its own) also the inode.
bool SameFile(const TFileStamp& Now, const TFileStamp& Was, bool MayBeCopy) {
  return Now.Exists() && Now.Size == Was.Size && Now.Seconds == Was.Seconds && Now.Nanoseconds == Was.Nanoseconds &&
         (MayBeCopy || Now.Inode == Was.Inode);
}

// Whether Now is the new file, or the kept copy, as the run left it. An entry that a kill left
// pending was written before the rename, which changes the status change time of both.
bool AsTheRunLeftIt(const TFileStamp& Now, const TUndoEntry& Entry) {
  return Entry.Placed ? Now == Entry.NewStamp : SameFile(Now, Entry.NewStamp, false);
}
bool KeptAsTheRunLeftIt(const TFileStamp& Now, const TUndoEntry& Entry) {
  return Entry.Placed ? Now == Entry.KeptStamp : SameFile(Now, Entry.KeptStamp, false);
}

bool SameBytes(const QString& A, const QString& B) {
  TReadOnlyFile a, b;
  if (!a.Open(A) || !b.Open(B) || a.size() != b.size()) return false;
  constexpr qint64 kBlock = 1 << 20;
  while (!a.atEnd()) {
    const QByteArray block = a.read(kBlock);
    if (block.isEmpty() || block != b.read(kBlock)) return false;
  }
  return true;
}

QString CannotRemove(const QString& Name, int Error) {
  return UserText(QStringLiteral("Не удалось удалить \"%1\": %2"), QStringLiteral("Cannot remove \"%1\": %2"))
      .arg(DisplayLine(Name), SystemReason(Error));
}

// Takes the entries back one by one, keeping track of the names whose originals it put back (or,
// in a dry run, would put back): the file under such a name is the kept copy, renamed, which the
// entry of an earlier run that replaced the same name checks its new file against.
class TUndoWalk {
public:
  explicit TUndoWalk(bool DryRun) : FDryRun(DryRun) {}
  TUndoStep Take(const TUndoEntry& Entry);

private:
  bool IsBack(const TUndoEntry& Entry, TUndoStep& Step) const;
  bool NeverReplaced(const TUndoEntry& Entry, TUndoStep& Step) const;

  bool FDryRun;
  QHash<QString, TFileStamp> FPutBack;  // name -> the kept copy that stands under it now
};

// The original stands under its name already, as an undo that was stopped left it: its kept copy
// was renamed there (the same file, its status change time aside), or copied there from a trash
// on another file system (the same size and time, on a new inode), the trash entry going only
// then. What that undo had still to do is done here: the MP3 made from a WAV goes, as does a
// trash entry that was copied back whole.
bool TUndoWalk::IsBack(const TUndoEntry& Entry, TUndoStep& Step) const {
  const TFileStamp now = TFileStamp::Of(Entry.Original);
  if (Entry.Kept.isEmpty() || !now.Exists() || (Entry.NewFile == Entry.Original && AsTheRunLeftIt(now, Entry)))
    return false;
  const TFileStamp kept = TFileStamp::Of(Entry.Kept);
  const bool copiedBack = KeptAsTheRunLeftIt(kept, Entry) && Entry.KeptInTrash && now.Inode != kept.Inode &&
                          SameFile(now, kept, true) && SameBytes(Entry.Original, Entry.Kept);
  if (!copiedBack && (KeptAsTheRunLeftIt(kept, Entry) || !SameFile(now, Entry.KeptStamp, Entry.KeptInTrash)))
    return false;
  if (FDryRun) return true;
  if (copiedBack) TFileUtil::RemoveFromTrash(Entry.Kept);
  if (Entry.NewFile != Entry.Original && AsTheRunLeftIt(TFileStamp::Of(Entry.NewFile), Entry) &&
      ::unlink(EncodeFileName(Entry.NewFile).constData()) != 0)
    Step.Detail = CannotRemove(Entry.NewFile, errno);
  return true;
}

// A replacement that a kill cut off before the new file took the name: the original is still
// under it, the very file the run kept (a second name of it, or a copy of the same bytes), and the
// new file never came. The copy kept for it is one too many, and goes. A replacement whose rename
// failed left no copy: the run removed it again.
bool TUndoWalk::NeverReplaced(const TUndoEntry& Entry, TUndoStep& Step) const {
  if (Entry.Placed || Entry.Kept.isEmpty() || AsTheRunLeftIt(TFileStamp::Of(Entry.NewFile), Entry)) return false;
  const TFileStamp now = TFileStamp::Of(Entry.Original), kept = TFileStamp::Of(Entry.Kept);
  if (!kept.Exists()) return now.Exists();
  if (!KeptAsTheRunLeftIt(kept, Entry) || !SameFile(now, kept, true) ||
      (now.Inode != kept.Inode && !SameBytes(Entry.Original, Entry.Kept)))
    return false;
  if (FDryRun) return true;
  const bool dropped = Entry.KeptInTrash ? TFileUtil::RemoveFromTrash(Entry.Kept)
                                         : ::unlink(EncodeFileName(Entry.Kept).constData()) == 0;
  if (!dropped) Step.Detail = CannotRemove(Entry.Kept, errno);
  return true;
}

TUndoStep TUndoWalk::Take(const TUndoEntry& Entry) {
  TUndoStep step{Entry, TUndoResult::Failed, {}};
  const auto result = [&step](TUndoResult Result, const QString& Detail = {}) {
    step.Result = Result;
    if (!Detail.isEmpty()) step.Detail = Detail;
    return step;
  };
  const auto putBack = [this, &Entry] {
    FPutBack.insert(Entry.Original, Entry.KeptStamp);
    if (Entry.NewFile != Entry.Original) FPutBack.remove(Entry.NewFile);
  };
  if (!FPutBack.contains(Entry.Original) && NeverReplaced(Entry, step)) return result(TUndoResult::NeverReplaced);
  if (!FPutBack.contains(Entry.Original) && IsBack(Entry, step)) {
    putBack();
    return result(TUndoResult::AlreadyBack);
  }
  // A new file deleted since the run loses nothing by the undo; one still there must be as the
  // run left it. Under a name whose later run's original this undo put back, that is the later
  // run's kept copy, which has to be this run's new file.
  if (const auto later = FPutBack.constFind(Entry.NewFile); later != FPutBack.cend()) {
    if (!SameFile(*later, Entry.NewStamp, true)) return result(TUndoResult::Changed);
  } else {
    step.NewFileGone = !TFileUtil::NameTaken(Entry.NewFile);
    if (!step.NewFileGone && !AsTheRunLeftIt(TFileStamp::Of(Entry.NewFile), Entry)) return result(TUndoResult::Changed);
  }
  if (Entry.Kept.isEmpty()) return result(TUndoResult::NoCopy);
  const TFileStamp kept = TFileStamp::Of(Entry.Kept);
  if (!kept.Exists()) return result(TUndoResult::CopyMissing);
  if (!KeptAsTheRunLeftIt(kept, Entry)) return result(TUndoResult::CopyChanged);
  // In place, the one rename replaces the new file; beside it, or where it is gone, the rename
  // never replaces anything.
  const bool replace = Entry.NewFile == Entry.Original && !step.NewFileGone;
  if (!replace && (FPutBack.contains(Entry.Original) || TFileUtil::NameTaken(Entry.Original)))
    return result(TUndoResult::NameTaken);
  if (FDryRun) {
    const int obstacle = RestoreObstacle(Entry);
    if (obstacle != 0) return result(TUndoResult::Failed, SystemReason(obstacle));
    putBack();
    return result(TUndoResult::WouldRestore);
  }

  const QByteArray from = EncodeFileName(Entry.Kept), to = EncodeFileName(Entry.Original);
  bool moved = false;
  if (Entry.KeptInTrash)
    moved = TFileUtil::RestoreFromTrash(Entry.Kept, Entry.Original, replace);
  else
    moved = replace ? std::rename(from.constData(), to.constData()) == 0 : TFileUtil::RenameNoReplace(Entry.Kept, Entry.Original);
  if (!moved) {
    if (errno == EEXIST) return result(TUndoResult::NameTaken);
    return result(TUndoResult::Failed, SystemReason(errno));
  }
  putBack();
  if (Entry.NewFile != Entry.Original && !step.NewFileGone && ::unlink(EncodeFileName(Entry.NewFile).constData()) != 0)
    return result(TUndoResult::Restored, CannotRemove(Entry.NewFile, errno));
  return result(TUndoResult::Restored);
}

// Entries worth keeping for a later undo: what was left alone may be put right by the user.
bool MayBeRestoredLater(TUndoResult Result) {
  return Result == TUndoResult::Changed || Result == TUndoResult::CopyChanged || Result == TUndoResult::NameTaken ||
         Result == TUndoResult::Failed;
}

// The entries as the undo takes them: one chain for each name, starting at the last run's entry
// for it and going on with the entry of the run before whose new file that run replaced (under
// the same name, or the MP3 made from a WAV), down to the oldest, which keeps the original. The
// chains go by their first entry, the last replaced first.
QList<QList<qsizetype>> Chains(const QList<TUndoEntry>& Entries) {
  QList<QList<qsizetype>> chains;
  QHash<QString, qsizetype> waiting;  // a new file's name -> the chain that goes on with its entry
  for (qsizetype n = Entries.size() - 1; n >= 0; --n) {
    const qsizetype chain = waiting.contains(Entries[n].NewFile) ? waiting.take(Entries[n].NewFile) : chains.size();
    if (chain == chains.size()) chains.emplaceBack();
    chains[chain].append(n);
    waiting.insert(Entries[n].Original, chain);
  }
  return chains;
}

}  // namespace

bool UndoLastRun(const QString& StateFolder, const QString& RunFolder, const TUndoOptions& Options,
                 TUndoOutcome& Outcome) {
  Outcome = {};
  const TUndoRecord record(StateFolder, RunFolder);
  QList<TUndoEntry> entries;
  if (!record.Load(entries, Outcome.Error)) return false;
  const QList<QList<qsizetype>> chains = Chains(entries);
  QList<bool> keep(entries.size(), true);
  TUndoWalk walk(Options.DryRun);
  qsizetype taken = 0;
  for (; taken < chains.size() && !(Options.StopRequested && Options.StopRequested()); ++taken) {
    const QList<qsizetype>& chain = chains[taken];
    QList<TUndoStep> steps;
    for (qsizetype k = 0; k < chain.size(); ++k) {
      steps.append(walk.Take(entries[chain[k]]));
      if (Succeeded(steps[k].Result)) {
        keep[chain[k]] = false;
        if (k > 0) steps[k - 1].Superseded = true;
        continue;
      }
      // The earlier runs' entries for the name wait on record behind this one, and with it the
      // later run's entry whose kept copy its new file is checked against, then found back.
      keep[chain[k]] = MayBeRestoredLater(steps[k].Result);
      if (keep[chain[k]] && k > 0) keep[chain[k - 1]] = true;
      break;
    }
    Outcome.Steps += steps;
    if (Options.OnOriginal) Options.OnOriginal(steps);
  }
  Outcome.NotLookedAt = chains.size() - taken;
  if (Options.DryRun) return true;
  QList<TUndoEntry> left;
  for (qsizetype n = 0; n < entries.size(); ++n)
    if (keep[n]) left.append(entries[n]);
  // A record with nothing done to it stays as it is.
  if (!left.isEmpty() && left.size() == entries.size()) return true;
  return record.Save(left, Outcome.Error);
}

}  // namespace tagwright
