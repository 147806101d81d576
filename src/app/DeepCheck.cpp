/*
 * Turns what an MPEG frame walk found in a file's audio into coded, translated findings, always in
 * the same order: truncation, lost frame sync, more frames than the header states, non-audio bytes
 * after the last frame, and junk before the audio. DeepCheckFile reads the file into a walk and
 * passes it to DescribeFrameWalk; a file the walk cannot read gives an empty list.
 */
#include "app/DeepCheck.h"

#include "formats/MPEGFrameWalk.h"

namespace tagwright {

QList<TStreamFinding> DescribeFrameWalk(const TMPEGFrameWalk& Walk, const TLangText& LangText) {
  QList<TStreamFinding> findings;
  if (!Walk.FoundAudio()) return findings;
  const auto add = [&](const char* Code, const QString& Russian, const QString& English) {
    findings.append({QString::fromLatin1(Code), LangText(Russian, English)});
  };
  if (Walk.Truncated()) {
    // The percentage is shown only when more than one stated frame is missing. With 1000 stated
    // frames, 998 found gives 999 < 1000, so the percentage is shown; 999 found gives 1000 < 1000,
    // false, so the missing byte count is shown instead.
    if (Walk.StatedFrames() > 0 && Walk.Frames() + 1 < Walk.StatedFrames()) {
      const QString percent = QString::number(Walk.StatedPercent());
      add("truncated", QStringLiteral("%1% заявленной длины").arg(percent),
          QStringLiteral("%1% of the stated length").arg(percent));
    } else {
      const QString missing = QString::number(Walk.MissingBytes());
      add("truncated", QStringLiteral("последнему кадру не хватает байт: %1").arg(missing),
          QStringLiteral("the last frame lacks %1 bytes").arg(missing));
    }
  }
  if (Walk.SyncLosses() > 0) {
    const int losses = Walk.SyncLosses();
    const QString bytes = QString::number(Walk.SkippedBytes());
    // Only the English text words one loss as "once"; the Russian text puts the count in directly.
    const QString times = losses == 1 ? QStringLiteral("once") : QStringLiteral("%1 times").arg(losses);
    add("damaged", QStringLiteral("синхронизация кадров потеряна (раз: %1), пропущено байт: %2").arg(losses).arg(bytes),
        QStringLiteral("frame sync lost %1, %2 bytes skipped").arg(times, bytes));
  }
  if (Walk.MoreThanStated()) {
    // Three findings share the code "damaged", so only their text tells them apart.
    const QString stated = QString::number(Walk.StatedFrames()), found = QString::number(Walk.Frames());
    add("damaged", QStringLiteral("кадров %1, а в заголовке заявлено %2 (склеенные файлы?)").arg(found, stated),
        QStringLiteral("%1 frames where its header states %2 (files joined together?)").arg(found, stated));
  }
  if (Walk.TrailingBytes() > 0) {
    const QString bytes = QString::number(Walk.TrailingBytes());
    add("damaged", QStringLiteral("после последнего кадра не звук, байт: %1").arg(bytes),
        QStringLiteral("%1 bytes after the last frame are not audio").arg(bytes));
  }
  if (Walk.JunkBytes() > 0) {
    const QString bytes = QString::number(Walk.JunkBytes());
    add("junk-before-audio", QStringLiteral("байт: %1").arg(bytes),
        QStringLiteral("%1 bytes").arg(bytes));
  }
  return findings;
}

QList<TStreamFinding> DeepCheckFile(const QString& FileName, const TLangText& LangText) {
  TMPEGFrameWalk walk;
  if (!walk.ReadFromFile(FileName)) return {};
  return DescribeFrameWalk(walk, LangText);
}

}  // namespace tagwright
