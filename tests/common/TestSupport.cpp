/*
 * Shared test helpers: they find fixture files, run outside tools and fail the test on a bad exit,
 * write and read files through the program's name encoding, delete folder trees, and cut the tags
 * off MP3 bytes so that only the audio is compared. The scoped classes record the state they
 * change in their constructor and put it back in their destructor. Their copy operations are
 * deleted, so each saved state is put back exactly once.
 */
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <ftw.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "support/FileName.h"
#include "support/FileUtil.h"

namespace tagwright::testing {

// Only joins Name onto the compiled-in data folder; whether the file exists is not checked.
QString FixturePath(const QString& Name) {
  return QDir(QStringLiteral(TAGWRIGHT_TEST_DATA)).filePath(Name);
}

// Returns standard output even after a bad exit, so a caller can still inspect partial output. The
// failure is added with ADD_FAILURE, which does not stop the test.
QByteArray RunTool(const QString& Program, const QStringList& Arguments) {
  QProcess process;
  process.start(Program, Arguments);
  // Waits up to 120000 ms, two minutes. A program that cannot start also lands here, since there
  // is then nothing to wait for, and errorString says why.
  if (!process.waitForFinished(120000)) {
    ADD_FAILURE() << Program.toStdString() << " did not finish: " << process.errorString().toStdString();
    return {};
  }
  // A crash and a non-zero exit code both count as failure.
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    ADD_FAILURE() << Program.toStdString() << ' ' << Arguments.join(' ').toStdString()
                  << " failed: " << process.readAllStandardError().toStdString();
  }
  return process.readAllStandardOutput();
}

// Both go through the program's own name encoding, so that a test can name a file with any bytes.
QString WriteFile(const QString& Folder, const QString& Name, const QByteArray& Bytes) {
  const QString path = QDir(Folder).filePath(Name);
  TFileUtil::MakePath(TFileUtil::GetFolder(path));
  // O_TRUNC replaces an existing file's content; 0644 is the mode before the umask applies.
  const int fd = ::open(EncodeFileName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // A single write call: a short write counts as a failure, just as a failed open does.
  const bool written = fd >= 0 && ::write(fd, Bytes.constData(), size_t(Bytes.size())) == Bytes.size();
  if (fd >= 0) ::close(fd);
  if (!written) ADD_FAILURE() << "cannot write " << DisplayFileName(path).toStdString();
  // The path is returned even after a failure, which is already recorded, so the test can go on.
  return path;
}

QByteArray ReadFile(const QString& Path) {
  TFile file;
  // A file that cannot be opened reads as an empty array, the same as an empty file.
  if (!file.Open(Path, QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// FTW_DEPTH visits a folder's contents before the folder, so remove() meets only empty folders.
// FTW_PHYS removes a symbolic link itself, not its target, and 16 caps the open descriptors.
// Returning 0 keeps the walk going past entries that cannot be removed.
void RemoveTree(const QString& Folder) {
  ::nftw(
      EncodeFileName(Folder).constData(),
      [](const char* Path, const struct stat*, int, struct FTW*) {
        ::remove(Path);
        return 0;
      }, 16,
      FTW_DEPTH | FTW_PHYS);
}

QByteArray AudioBytes(const QByteArray& Mp3) {
  qsizetype start = 0;
  if (Mp3.startsWith("ID3") && Mp3.size() >= 10) {
    const auto b = [&Mp3](int i) { return qsizetype(uchar(Mp3[i]) & 0x7f); };
    const bool footer = (uchar(Mp3[5]) & 0x10) && Mp3[3] == 4;
    // The ID3v2 size is synchsafe, 7 bits per byte: bytes 6 to 9 of 00 00 02 01 give 2<<7|1 = 257,
    // so the audio starts at 267. A version-4 footer adds 10 more, and the result is clamped to
    // the file size.
    start = qMin(Mp3.size(), 10 + (b(6) << 21 | b(7) << 14 | b(8) << 7 | b(9)) + (footer ? 10 : 0));
  }
  qsizetype end = Mp3.size();
  // The ID3v1 tag is cut only when 128 bytes lie past the ID3v2 tag, so the two tags never
  // overlap.
  if (end - start >= 128 && Mp3.mid(end - 128, 3) == "TAG") end -= 128;
  return Mp3.mid(start, end - start);
}

void EnsureCoreApplication() {
  if (QCoreApplication::instance()) return;
  // Static, because QCoreApplication keeps argc and argv for its whole life.
  static int argc = 1;
  static char name[] = "tagwright-tests";
  static char* argv[] = {name, nullptr};
  // Never destroyed: Qt's own globals may be gone by the time static objects are torn down.
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

// Only a variable that is set gets remembered, so one that was unset is unset again rather than
// set to empty. FName is the caller's pointer, not a copy, so the string must outlive the object.
ScopedEnv::ScopedEnv(const char* Name, std::optional<QByteArray> Value) : FName(Name) {
  if (qEnvironmentVariableIsSet(Name)) FOld = qgetenv(Name);
  if (Value)
    qputenv(Name, *Value);
  else
    qunsetenv(Name);
}

ScopedEnv::~ScopedEnv() {
  if (FOld)
    qputenv(FName, *FOld);
  else
    qunsetenv(FName);
}

namespace {

// All three capabilities are numbered below 32, so only the first 32-bit word of the capability
// sets holds them.
constexpr quint32 kFileOverrideCaps =
    1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH | 1u << CAP_FOWNER;

bool GetCaps(__user_cap_data_struct (&Data)[2]) {
  // Version 3 uses two 32-bit data words; pid 0 means the calling thread.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return syscall(SYS_capget, &header, Data) == 0;
}

bool SetCaps(__user_cap_data_struct (&Data)[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return syscall(SYS_capset, &header, Data) == 0;
}

}  // namespace

ScopedNoFileOverride::ScopedNoFileOverride() {
  __user_cap_data_struct data[2]{};
  // Without any of the three (an ordinary user) nothing changes, and FDropped stays false.
  if (!GetCaps(data) || (data[0].effective & kFileOverrideCaps) == 0) return;
  FOldEffective[0] = data[0].effective;
  FOldEffective[1] = data[1].effective;
  // Only the effective set is lowered. The permitted set keeps them, which is what lets the
  // destructor raise them again.
  data[0].effective &= ~kFileOverrideCaps;
  FDropped = SetCaps(data);
  if (!FDropped) ADD_FAILURE() << "cannot drop the file permission override";
}

ScopedNoFileOverride::~ScopedNoFileOverride() {
  if (!FDropped) return;
  __user_cap_data_struct data[2]{};
  if (!GetCaps(data)) return;
  data[0].effective = FOldEffective[0];
  data[1].effective = FOldEffective[1];
  // A failure here is ignored; a destructor has no way to report it.
  SetCaps(data);
}

bool GiveToAnotherUser(const QString& Path) {
  constexpr uid_t kNobody = 65534;
  QFile protection(QStringLiteral("/proc/sys/fs/protected_hardlinks"));
  // Only root can give a file away, and without protected_hardlinks set to 1 the hard-link refusal
  // the test wants would not follow.
  if (::geteuid() != 0 || !protection.open(QIODevice::ReadOnly) || protection.readAll().trimmed() != "1")
    return false;
  return ::chown(QFile::encodeName(Path).constData(), kNobody, kNobody) == 0;
}

ScopedSmallDisk::ScopedSmallDisk(int SizeKiB) {
  // For example, SizeKiB 64 gives "size=64k".
  const QByteArray options = "size=" + QByteArray::number(SizeKiB) + "k";
  // Fails, leaving FMounted false, when the temporary folder could not be made or mounting is not
  // permitted.
  FMounted = FDir.isValid() &&
             ::mount("tagwright-test", QFile::encodeName(FDir.path()).constData(), "tmpfs", 0,
                     options.constData()) == 0;
}

void ScopedSmallDisk::Fill() const {
  const int fd = ::open(QFile::encodeName(FDir.filePath(QStringLiteral("filler"))).constData(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    ADD_FAILURE() << "cannot fill " << FDir.path().toStdString();
    return;
  }
  const QByteArray block(64 * 1024, 'f');
  // Stops at the first write that writes nothing or fails, which on a full tmpfs is the
  // out-of-space error.
  while (::write(fd, block.constData(), size_t(block.size())) > 0) {
  }
  ::close(fd);
}

ScopedSmallDisk::~ScopedSmallDisk() {
  // The destructor body runs before the members' destructors, so the folder is unmounted before
  // QTemporaryDir deletes it. MNT_DETACH also detaches a mount that is still busy.
  if (FMounted) ::umount2(QFile::encodeName(FDir.path()).constData(), MNT_DETACH);
}

}  // namespace tagwright::testing
