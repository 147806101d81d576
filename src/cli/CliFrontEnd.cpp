#include "cli/CliFrontEnd.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <utility>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include "player/StderrSilencer.h"
#include "support/ExceptionUtil.h"
#include "support/FileName.h"
#include "support/Language.h"

namespace tagwright {

namespace {

// Text as it is: the callers make it fit to be shown.
void WriteErr(const QString& Text) {
  const QByteArray bytes = Text.toLocal8Bit();
  const TStderrSilencer::TWriteLock lock;
  std::fwrite(bytes.constData(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

TCliFrontEnd::TCliFrontEnd(TRunSettings Settings, TCliOutput Output)
    : FSettings(std::move(Settings)), FOutput(Output), FTerminal(::isatty(STDERR_FILENO) == 1) {
  // Errors the run reports and goes on from (a tag that could not be written) appear between
  // the log lines, not across the progress bar, and once: most are also the reason in the report
  // of the file they came from, which follows.
  ExceptionUtil().SetShowHandler([this](const QString& Message) { FShownErrors << Message; });
}

TCliFrontEnd::~TCliFrontEnd() {
  ExceptionUtil().SetShowHandler({});
  WriteShownErrors(nullptr);
  WritePendingReport(nullptr);
  EraseStatusLine();
}

void TCliFrontEnd::SetStatusText(const QString& Text) {
  FStatus = Text;
  DrawStatusLine();
}

void TCliFrontEnd::SetProgressMax(int Max) { FMax = Max; }

void TCliFrontEnd::SetProgressPosition(int Position) {
  FPosition = Position;
  DrawStatusLine();
}

// A log line is one line: a line break or an escape sequence in a file name in it is shown as
// the bytes it is.
void TCliFrontEnd::AddLog(const QString& Text) {
  if (!FOutput.Quiet)
    WriteLogLine(DisplayLine(Text));
  else if (!Text.isEmpty())
    FHeldBack = Text;
}

// A file's report holds the line breaks of its lines (a reason under its "[Can't fix!]" line), so
// it waits for the file's names, which ReportFile brings right after it: those are then shown as
// one line each wherever they stand, and the report keeps its own lines.
void TCliFrontEnd::AddReportLog(const QString& Text) { FPendingReport << Text; }

void TCliFrontEnd::WritePendingReport(const TFileReport* Report) {
  for (QString text : std::exchange(FPendingReport, {})) {
    if (Report)
      for (const QString& name : {Report->File, Report->Backup, Report->Output})
        if (!name.isEmpty()) text.replace(name, DisplayLine(name));
    WriteLogLine(DisplayFileName(text));
  }
}

void TCliFrontEnd::WriteShownErrors(const TFileReport* Report) {
  const QString said = Report ? ReasonSentence(Report->Reason, FLang) : QString();
  for (const QString& error : std::exchange(FShownErrors, {}))
    if (!said.contains(error)) ShowErrorBox(error);
}

void TCliFrontEnd::WriteLogLine(const QString& Shown) {
  EraseStatusLine();
  if (FOutput.Json) {
    WriteErr(Shown + u'\n');
  } else {
    const QByteArray bytes = Shown.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, bytes.size(), stdout);
    std::fflush(stdout);
  }
  DrawStatusLine();
}

void TCliFrontEnd::ReportFile(const TFileReport& Report) {
  WriteShownErrors(&Report);
  WritePendingReport(&Report);
  ++FReported;
  ++FResultCounts[ResultName(Report.Result)];
  if (!FOutput.Json) return;
  const auto orNull = [](const QString& Text) { return Text.isEmpty() ? QJsonValue() : QJsonValue(Text); };
  const bool wrong = Report.Reason.Code != TReasonCode::Plays && Report.Reason.Code != TReasonCode::None;
  // A name that is not UTF-8 holds its bytes as lone surrogates, which QJsonDocument writes as
  // \udcXX escapes: the name's bytes come back from them exactly (Python: os.fsencode).
  const QJsonObject line{
      {"file", Report.File},
      {"playable", Report.PlayerOpened},
      {"reason", orNull(ReasonName(Report.Reason.Code))},
      {"cause", orNull(CauseName(Report.Reason.Errno))},
      {"action", ActionName(Report.Action)},
      {"result", ResultName(Report.Result)},
      {"backup", orNull(Report.Backup)},
      {"output", orNull(Report.Output)},
      {"error", wrong ? QJsonValue(ReasonSentence(Report.Reason, FLang)) : QJsonValue()},
  };
  EraseStatusLine();
  const QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
  std::fwrite(bytes.constData(), 1, bytes.size(), stdout);
  std::fflush(stdout);
  DrawStatusLine();
}

void TCliFrontEnd::ReportUnreadableFolder(const QString& Folder, int Errno) {
  ++FUnreadableFolders;
  WriteLogLine(DisplayLine(UnreadableFolderText(Folder, Errno, FLang)));
}

void TCliFrontEnd::WriteClosingLines(bool Aborted) {
  WriteShownErrors(nullptr);
  WritePendingReport(nullptr);
  if (Aborted && FOutput.Quiet && !FHeldBack.isEmpty()) WriteLogLine(DisplayLine(FHeldBack));
}

void TCliFrontEnd::WriteSummary(bool Aborted, int ExitStatus) const {
  if (!FOutput.Json) return;
  QJsonObject results;
  for (auto it = FResultCounts.cbegin(); it != FResultCounts.cend(); ++it) results.insert(it.key(), it.value());
  const QJsonObject summary{{"summary", QJsonObject{{"found", FMax},
                                                    {"processed", FReported},
                                                    {"results", results},
                                                    {"unreadable_folders", FUnreadableFolders},
                                                    {"aborted", Aborted},
                                                    {"exit_status", ExitStatus}}}};
  const QByteArray bytes = QJsonDocument(summary).toJson(QJsonDocument::Compact) + '\n';
  std::fwrite(bytes.constData(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

void TCliFrontEnd::ShowErrorBox(const QString& Text) {
  EraseStatusLine();
  WriteErr(DisplayFileName(Text) + '\n');
}

void TCliFrontEnd::ProcessPendingEvents() { QCoreApplication::processEvents(); }

void TCliFrontEnd::DrawStatusLine() {
  if (!FTerminal) return;
  if (FStatus.isEmpty() && FPosition == 0) {
    EraseStatusLine();
    return;
  }
  constexpr int kBarWidth = 24;
  const int filled = FMax > 0 ? qBound(0, FPosition * kBarWidth / FMax, kBarWidth) : 0;
  const QString line = QString(filled, u'#') + QString(kBarWidth - filled, u' ') +
                       QStringLiteral("] %1/%2 ").arg(FPosition).arg(FMax) + FStatus;
  WriteErr(QStringLiteral("\r\x1b[K[") + DisplayLine(line));
  FStatusShown = true;
}

void TCliFrontEnd::EraseStatusLine() {
  if (!FTerminal || !FStatusShown) return;
  WriteErr(QStringLiteral("\r\x1b[K"));
  FStatusShown = false;
}

}  // namespace tagwright
