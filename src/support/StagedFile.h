#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

#include "support/FileUtil.h"

namespace tagwright {

// A user's file opened for editing without touching it until the edits are complete. Reads and
// writes go to a view made of ranges of the original file and bytes held in memory, so cutting a
// tag out or splicing a bigger one in costs no copy of the audio. Commit then puts the result in
// place the safe way:
//   - when every byte of the original that survives stays at its offset (a tag rewritten inside
//     its old space, an ID3v1 tag replaced, removed or appended), each changed block is written
//     in place with one write call, and a cut is made with one truncate;
//   - otherwise the whole new content goes to a temporary file in the same folder, which is
//     flushed to disk, given the original's permission bits, owner and (on request) modification
//     time, and renamed over the original in one step.
// A failure at any step leaves the original as it was (an in-place write that fails half-way is
// undone from the bytes read before it) and no temporary file behind. Destroying an uncommitted
// object drops the edits.
class TStagedFile final : public QIODevice {
public:
  explicit TStagedFile(const QString& FileName);
  ~TStagedFile() override;

  // Opens the original for reading; the view starts as its content. ReadWrite (or ReadOnly, for
  // a view that is only read). False, with ErrorText set, when the file cannot be opened.
  bool open(OpenMode Mode) override;
  void close() override;
  bool isSequential() const override { return false; }
  qint64 size() const override;
  bool seek(qint64 Pos) override;

  const QString& FileName() const { return FFileName; }

  // Edits of the view. Both answer false only for a position outside the view.
  bool ReplaceRange(qint64 Pos, qint64 Length, QByteArrayView Bytes);
  bool Resize(qint64 NewSize);
  // True when the view differs from the original.
  bool IsChanged() const;

  // Puts the edited view in place of the original (see above), then closes. KeepTime, when
  // given, becomes the file's modification time. Without changes only the time is set. False,
  // with ErrorText set, when the original could not be changed; it is then as it was.
  bool Commit(std::optional<TFileTime> KeepTime = std::nullopt);

  // What went wrong, for a person: the step, the file and the system's reason.
  const QString& ErrorText() const { return FErrorText; }

  // Test seam: the next commits fail with "No space left on device" once Bytes more bytes were
  // written to the disk by any TStagedFile; a negative value turns this off.
  static void FailWritesAfterForTesting(qint64 Bytes);

protected:
  qint64 readData(char* Data, qint64 MaxSize) override;
  qint64 writeData(const char* Data, qint64 Size) override;

private:
  // A piece of the view: either Length bytes of the original from Source, or bytes in memory.
  struct TSegment {
    qint64 Source = -1;  // offset in the original, or -1 for Bytes
    qint64 Length = 0;
    QByteArray Bytes;
  };

  bool Fail(const QString& Text);
  std::vector<TSegment> Slice(qint64 From, qint64 To) const;
  bool CommitInPlace(std::optional<TFileTime> KeepTime);
  bool CommitByRename(std::optional<TFileTime> KeepTime);
  bool CheckWritable();
  bool IsInPlace() const;

  QString FFileName;
  int FFd = -1;  // the original, open for reading
  qint64 FOriginalSize = 0;
  std::vector<TSegment> FSegments;
  QString FErrorText;
};

// Edits of any random-access device the tag classes work on: a TStagedFile, a QBuffer, or a
// QFile (the last two by moving bytes in memory). Both answer false when the device refuses.
bool ResizeDevice(QIODevice& Device, qint64 NewSize);
bool ReplaceDeviceRange(QIODevice& Device, qint64 Pos, qint64 Length, QByteArrayView Bytes);

}  // namespace tagwright
