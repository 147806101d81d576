/*
 * Serves both "check" and "convert" from one argument parser and one run. Parse turns the
 * arguments into a TParsed and stops at the first error. RunCheckOrConvert then handles help and
 * usage errors, refuses to start without a sound output device unless told not to check, and
 * builds the front end, services, conversion run and stop-signal watcher. It drives ProcessFiles
 * and maps the outcome, the interrupt state and the counts of unfixed files and unreadable folders
 * to an exit status.
 */
#include "cli/RunCommand.h"

#include <cstdio>
#include <optional>

#include <QFileInfo>

#include "app/ConversionRun.h"
#include "app/PlayerProbe.h"
#include "app/ProcessRunner.h"
#include "app/RealServices.h"
#include "cli/CliFrontEnd.h"
#include "cli/Help.h"
#include "player/PlayerLibrary.h"
#include "support/FileUtil.h"
#include "support/Language.h"
#include "support/FileName.h"
#include "support/StopSignals.h"

namespace tagwright {

namespace {

// Encodes in the local 8-bit encoding and appends a newline; the text goes through DisplayFileName
// first.
void PrintErr(const QString& Text) {
  const QByteArray bytes = (DisplayFileName(Text) + '\n').toLocal8Bit();
  std::fwrite(bytes.constData(), 1, bytes.size(), stderr);
}

// Error is non-empty for any usage problem. Help takes precedence and skips the folder checks.
struct TParsed {
  TRunSettings Settings;
  TCliOutput Output;
  bool DeviceCheck = true;
  bool Help = false;
  QString Error;
};

TParsed Parse(bool CheckOnly, const QStringList& Arguments, const TLangText& Lang) {
  TParsed parsed;
  TRunSettings& s = parsed.Settings;
  QStringList positional;
  bool optionsEnded = false;
  for (int i = 0; i < Arguments.size(); ++i) {
    const QString& arg = Arguments[i];
    // Arguments after "--", arguments without a leading '-', and a lone "-" are positional;
    // exactly one is required.
    if (optionsEnded || !arg.startsWith(u'-') || arg == QLatin1String("-")) {
      positional << arg;
      continue;
    }
    // "--name=value" is "--name value", and "-jN" is "-j N" as make takes it.
    QString name = arg;
    std::optional<QString> inlineValue;
    // Only options starting "--" are split at '='. For example, "--mode=2" becomes name "--mode"
    // with the inline value "2", and "-j4" becomes "-j" with "4".
    if (const qsizetype equals = arg.indexOf(u'='); arg.startsWith(QLatin1String("--")) && equals >= 0) {
      name = arg.left(equals);
      inlineValue = arg.mid(equals + 1);
    } else if (arg.startsWith(QLatin1String("-j")) && arg.size() > 2) {
      name = arg.left(2);
      inlineValue = arg.mid(2);
    }
    // An inline value wins; otherwise the next argument is consumed, even one starting with '-'.
    // "--lame --json" therefore sets the encoder path to "--json". A missing value at the end sets
    // Error.
    auto value = [&](QString& Out) {
      if (inlineValue) {
        Out = *inlineValue;
      } else if (i + 1 < Arguments.size()) {
        Out = Arguments[++i];
      } else {
        parsed.Error = Lang(QStringLiteral("%1: нужно значение"), QStringLiteral("%1 needs a value")).arg(name);
        return false;
      }
      return true;
    };
    // Flags refuse an inline value, so "--deep=1" is a usage error.
    auto flag = [&](bool& Out, bool Value) {
      if (inlineValue) {
        parsed.Error = Lang(QStringLiteral("%1 не принимает значения"), QStringLiteral("%1 takes no value")).arg(name);
        return false;
      }
      Out = Value;
      return true;
    };
    // These options are tested after all shared ones, so check rejects them with a message naming
    // convert rather than "unknown option".
    const bool convertOption = name == QLatin1String("--bitrate") || name == QLatin1String("--no-backup") ||
                               name == QLatin1String("--no-trash") || name == QLatin1String("--dry-run");
    QString text;
    bool ok = true;
    if (name == QLatin1String("--")) {
      // flag sets optionsEnded and returns true; with an inline value ("--=x") it returns false,
      // and parsing stops.
      optionsEnded = flag(optionsEnded, true);
      ok = optionsEnded;
    } else if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
      ok = flag(parsed.Help, true);
    } else if (name == QLatin1String("--mode")) {
      if (!value(text)) return parsed;
      // toInt sets ok; text that is not a number, or is outside 0 to kWorkModeCount - 1, gives the
      // error below.
      s.WorkMode = text.toInt(&ok);
      if (!ok || s.WorkMode < 0 || s.WorkMode >= kWorkModeCount) {
        parsed.Error = Lang(QStringLiteral("--mode принимает число от 0 до %1, а не \"%2\""),
                            QStringLiteral("--mode takes a number from 0 to %1, not \"%2\""))
                           .arg(kWorkModeCount - 1)
                           .arg(text);
        return parsed;
      }
    } else if (name == QLatin1String("--jobs") || name == QLatin1String("-j")) {
      if (!value(text)) return parsed;
      s.Jobs = text.toInt(&ok);
      if (!ok || s.Jobs < 1 || s.Jobs > kMaxJobs) {
        parsed.Error = Lang(QStringLiteral("%1 принимает целое число от 1 до %2, а не \"%3\""),
                            QStringLiteral("%1 takes a whole number from 1 to %2, not \"%3\""))
                           .arg(name)
                           .arg(kMaxJobs)
                           .arg(text);
        return parsed;
      }
    } else if (name == QLatin1String("--no-recurse")) {
      ok = flag(s.Recurse, false);
    } else if (name == QLatin1String("--no-device-check")) {
      ok = flag(parsed.DeviceCheck, false);
    } else if (name == QLatin1String("--deep")) {
      ok = flag(s.Deep, true);
    } else if (name == QLatin1String("--json")) {
      ok = flag(parsed.Output.Json, true);
    } else if (name == QLatin1String("-q") || name == QLatin1String("--quiet")) {
      ok = flag(parsed.Output.Quiet, true);
    } else if (name == QLatin1String("--lame")) {
      ok = value(s.EncoderPath);
    } else if (convertOption && CheckOnly) {
      parsed.Error = Lang(QStringLiteral("%1 — параметр convert, а не check"),
                          QStringLiteral("%1 is an option of convert, not of check"))
                         .arg(name);
      return parsed;
    } else if (name == QLatin1String("--bitrate")) {
      if (!value(text)) return parsed;
      // The value must be one of kBitrates, whose list BitrateList prints.
      if (std::find(std::begin(kBitrates), std::end(kBitrates), text.toInt()) == std::end(kBitrates)) {
        parsed.Error = Lang(QStringLiteral("--bitrate принимает одно из значений %1 (кбит/с), а не \"%2\""),
                            QStringLiteral("--bitrate takes one of %1 (kbit/s), not \"%2\""))
                           .arg(BitrateList(), text);
        return parsed;
      }
      // Stored in normalized form, so "0128" becomes "128".
      s.BitrateText = QString::number(text.toInt());
    } else if (name == QLatin1String("--no-backup")) {
      ok = flag(s.Backup, false);
    } else if (name == QLatin1String("--no-trash")) {
      ok = flag(s.UseTrash, false);
    } else if (name == QLatin1String("--dry-run")) {
      ok = flag(s.DryRun, true);
    } else {
      parsed.Error = Lang(QStringLiteral("неизвестный параметр %1"), QStringLiteral("unknown option %1")).arg(name);
      return parsed;
    }
    // A failed flag or value has already written Error.
    if (!ok) return parsed;
  }
  // Help returns before the folder checks, so "--help" alone works.
  if (parsed.Help) return parsed;
  if (positional.size() != 1) {
    parsed.Error = positional.isEmpty()
                       ? Lang(QStringLiteral("укажите каталог с музыкой"), QStringLiteral("name the music folder"))
                       : Lang(QStringLiteral("укажите один каталог с музыкой, а не %1"),
                              QStringLiteral("name one music folder, not %1"))
                             .arg(positional.size());
    return parsed;
  }
  // Found files are passed to the encoder by their paths; absolute ones can never be read as options.
  s.Folder = TFileUtil::AbsolutePath(positional.first());
  // The run's own message for a missing folder stays; a file in the folder's place is a mix-up
  // worth saying so.
  if (TFileUtil::NameTaken(s.Folder) && !TFileUtil::FolderExists(s.Folder))
    parsed.Error = Lang(QStringLiteral("%1 — не каталог. check и convert принимают каталог с музыкой; сведения об "
                                       "одном файле показывает tagwright-cli info FILE"),
                        QStringLiteral("%1 is not a folder. check and convert take the folder that holds the music; "
                                       "tagwright-cli info FILE shows what is known about one file"))
                       .arg(DisplayLine(positional.first()));
  return parsed;
}

}  // namespace

int RunCheckOrConvert(bool CheckOnly, const QStringList& Arguments) {
  const TLangText lang = TLangText::ForUser();
  const TParsed parsed = Parse(CheckOnly, Arguments, lang);
  if (parsed.Help) {
    // The help goes to stdout, in the local 8-bit encoding.
    std::fputs(HelpText(lang).toLocal8Bit().constData(), stdout);
    return kExitClean;
  }
  if (!parsed.Error.isEmpty()) {
    PrintErr(QStringLiteral("tagwright-cli: ") + parsed.Error +
             lang(QStringLiteral(" (см. tagwright-cli --help)"), QStringLiteral(" (see tagwright-cli --help)")));
    return kExitUsage;
  }

  // A missing folder or encoder is the first thing to mend, and the run says so itself; the
  // missing sound output only matters for a run that could start. Only a run that checks for it
  // tries the sound devices: a try can hang for good (a JACK client killed while it held the lock
  // of JACK's database leaves every later one waiting), and the probe needs no device otherwise.
  const bool needsEncoder = NeedsEncoder(CheckOnly, parsed.Settings.WorkMode);
  // DeviceCheck is tested first, so --no-device-check never touches the sound devices.
  // RunCouldStart comes next, so a missing folder or encoder is reported by the run rather than by
  // this message.
  if (parsed.DeviceCheck && RunCouldStart(parsed.Settings, CheckOnly) && !HasRealOutputDevice()) {
    PrintErr(lang(QStringLiteral(
                      "tagwright-cli: на этом компьютере нет устройства вывода звука, поэтому ни один файл нельзя\n"
                      "открыть для воспроизведения, и каждый оказался бы несовместимым. Подключите или включите\n"
                      "вывод звука (или запустите звуковой сервер) либо укажите --no-device-check, чтобы проверять\n"
                      "файлы без него."),
                  QStringLiteral(
                      "tagwright-cli: this machine has no sound output device, so no file could be opened for playing\n"
                      "and every file would be reported as incompatible. Connect or enable a sound output (or start a\n"
                      "sound server), or pass --no-device-check to probe the files without one.")));
    return kExitUsage;
  }
  // Applied only after the device test, carrying the user's choice into the probes the run makes.
  SetSoundDeviceRequired(parsed.DeviceCheck);

  // frontEnd and services are declared before run and so outlive it within this function.
  TCliFrontEnd frontEnd(parsed.Settings, parsed.Output);
  TRealServices services;
  TConversionRun run(frontEnd, services.Services(), lang, TRealServices::Factory());
  // The first handler calls CancelClick and the second calls StopNow. The watcher is declared
  // after run, so it is destroyed before run.
  TStopSignalWatcher interrupt(TStopSignalWatcher::TFirstCtrlC::Interrupts, [&run] { run.CancelClick(); },
                               [&run](int) { run.StopNow(); });

  const TRunOutcome outcome = run.ProcessFiles(CheckOnly);
  // The folder is tested first, then the encoder, and only when this run needs one, so at most one
  // hint is added.
  if (outcome == TRunOutcome::NotStarted) {
    // The run said what stopped it in its own words; the command line adds what to do about it.
    if (!TFileUtil::FolderExists(parsed.Settings.Folder))
      PrintErr(QStringLiteral("tagwright-cli: ") + lang(QStringLiteral("нет такого каталога: %1"),
                                                        QStringLiteral("there is no folder %1"))
                                                       .arg(DisplayLine(parsed.Settings.Folder)));
    else if (needsEncoder && ResolveProgram(parsed.Settings.EncoderPath).isEmpty())
      PrintErr(lang(QStringLiteral("tagwright-cli: укажите путь к кодировщику LAME в --lame PATH или установите lame."),
                    QStringLiteral("tagwright-cli: give the LAME encoder's path with --lame PATH, or install lame.")));
    // Either way a run that never started returns kExitUsage.
    return kExitUsage;
  }
  const bool aborted = outcome == TRunOutcome::Aborted;
  frontEnd.WriteClosingLines(aborted);
  // A status from the interrupt watcher is kept. Only when it is 0 do unfixed files or unreadable
  // folders choose between kExitIncompatible and kExitClean.
  int status = interrupt.ExitStatus();
  // Files that could not even be looked at are no clean result either.
  if (status == 0)
    status = run.NotFixedCount() > 0 || frontEnd.UnreadableFolderCount() > 0 ? kExitIncompatible : kExitClean;
  // The summary is given the final status, so it can report the same result the process exits
  // with.
  frontEnd.WriteSummary(aborted, status);
  return status;
}

}  // namespace tagwright
