#include "cli/RunCommand.h"

#include <cstdio>

#include <QFileInfo>

#include "app/ConversionRun.h"
#include "app/PlayerProbe.h"
#include "app/ProcessRunner.h"
#include "app/RealServices.h"
#include "cli/CliFrontEnd.h"
#include "player/PlayerLibrary.h"
#include "support/FileUtil.h"
#include "support/Language.h"
#include "support/FileName.h"

namespace tagwright {

namespace {

constexpr int kBitrates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

void PrintErr(const QString& Text) {
  const QByteArray bytes = DisplayFileName(Text + '\n').toLocal8Bit();
  std::fwrite(bytes.constData(), 1, bytes.size(), stderr);
}

struct TParsed {
  TRunSettings Settings;
  bool DeviceCheck = true;
  bool Help = false;
  QString Error;
};

TParsed Parse(bool CheckOnly, const QStringList& Arguments) {
  TParsed parsed;
  TRunSettings& s = parsed.Settings;
  QStringList positional;
  for (int i = 0; i < Arguments.size(); ++i) {
    const QString& arg = Arguments[i];
    auto value = [&](QString& Out) {
      if (i + 1 >= Arguments.size()) {
        parsed.Error = arg + QStringLiteral(" needs a value");
        return false;
      }
      Out = Arguments[++i];
      return true;
    };
    QString text;
    if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
      parsed.Help = true;
    } else if (arg == QLatin1String("--mode")) {
      if (!value(text)) return parsed;
      bool ok = false;
      s.WorkMode = text.toInt(&ok);
      if (!ok || s.WorkMode < 0 || s.WorkMode >= kWorkModeCount) {
        parsed.Error = QStringLiteral("--mode takes a number from 0 to %1, not \"%2\"").arg(kWorkModeCount - 1).arg(text);
        return parsed;
      }
    } else if (arg == QLatin1String("--no-recurse")) {
      s.Recurse = false;
    } else if (arg == QLatin1String("--no-device-check")) {
      parsed.DeviceCheck = false;
    } else if (arg == QLatin1String("--deep")) {
      s.Deep = true;
    } else if (arg == QLatin1String("--lame")) {  // a check run needs the encoder too
      if (!value(s.EncoderPath)) return parsed;
    } else if (!CheckOnly && arg == QLatin1String("--bitrate")) {
      if (!value(text)) return parsed;
      if (std::find(std::begin(kBitrates), std::end(kBitrates), text.toInt()) == std::end(kBitrates)) {
        QStringList allowed;
        for (int rate : kBitrates) allowed << QString::number(rate);
        parsed.Error = QStringLiteral("--bitrate takes one of %1 (kbit/s), not \"%2\"").arg(allowed.join(", "), text);
        return parsed;
      }
      s.BitrateText = QString::number(text.toInt());
    } else if (!CheckOnly && arg == QLatin1String("--no-backup")) {
      s.Backup = false;
    } else if (!CheckOnly && arg == QLatin1String("--no-trash")) {
      s.UseTrash = false;
    } else if (arg.startsWith(u'-') && arg != QLatin1String("-")) {
      parsed.Error = QStringLiteral("unknown option %1").arg(arg);
      return parsed;
    } else {
      positional << arg;
    }
  }
  if (parsed.Help) return parsed;
  if (positional.size() != 1) {
    parsed.Error = positional.isEmpty() ? QStringLiteral("name the music folder") : QStringLiteral("name one music folder");
    return parsed;
  }
  // Found files are passed to the encoder by their paths; absolute ones can never be read as options.
  s.Folder = TFileUtil::AbsolutePath(positional.first());
  return parsed;
}

}  // namespace

QString MainUsage() {
  const TLangText lang = TLangText::ForUser();
  QString modes;
  for (int mode = 0; mode < kWorkModeCount; ++mode)
    modes += QStringLiteral("  %1  %2\n").arg(mode).arg(WorkModeCaption(mode, lang));
  return QStringLiteral(
             "Usage:\n"
             "  tagwright-cli check [--mode N] [--deep] [--lame PATH] [--no-recurse] [--no-device-check] FOLDER\n"
             "  tagwright-cli convert [--mode N] [--deep] [--lame PATH] [--bitrate KBPS] [--no-backup] [--no-trash]\n"
             "                        [--no-recurse] [--no-device-check] FOLDER\n"
             "  tagwright-cli info [--json] [--no-device-check] [--no-probe] FILE...\n"
             "  tagwright-cli undo [--dry-run] FOLDER\n"
             "\n"
             "check lists the MP3 files of FOLDER (and its subfolders) that a player cannot open;\n"
             "convert repairs them as the work mode says; undo puts back the originals that the last\n"
             "convert in FOLDER replaced.\n"
             "\n"
             "Work modes (--mode, default 0):\n") +
         modes +
         QStringLiteral(
             "\n"
             "Options:\n"
             "  --no-recurse       only FOLDER itself, not its subfolders\n"
             "  --deep             also walk every frame of each MP3 file: truncated or damaged audio, or junk\n"
             "                     before it, makes a file incompatible (modes 0 to 2 then repair it as such)\n"
             "  --lame PATH        the LAME encoder (default: lame, found beside this program or on PATH)\n"
             "  --bitrate KBPS     constant bit rate of re-encoded files: 32 to 320 (default 256)\n"
             "  --no-backup        do not keep the original as NAME.bak after a re-encode\n"
             "  --no-trash         without a backup, delete the original instead of moving it to the trash\n"
             "  --no-device-check  run even without a sound output device (normally every file would then\n"
             "                     count as unplayable, so the run refuses to start)\n"
             "\n"
             "Exit status: 0 no incompatible file found or left, 1 incompatible files found or left,\n"
             "2 bad usage or the run could not start, 130 interrupted by Ctrl-C, 143 and 129 stopped by\n"
             "SIGTERM and SIGHUP.\n");
}

int RunCheckOrConvert(bool CheckOnly, const QStringList& Arguments) {
  const TParsed parsed = Parse(CheckOnly, Arguments);
  if (parsed.Help) {
    std::fputs(MainUsage().toLocal8Bit().constData(), stdout);
    return kExitClean;
  }
  if (!parsed.Error.isEmpty()) {
    PrintErr(QStringLiteral("tagwright-cli: ") + parsed.Error + QStringLiteral(" (see tagwright-cli --help)"));
    return kExitUsage;
  }

  // A missing folder or encoder is the first thing to mend, and the run says so itself; the
  // missing sound output only matters for a run that could start. Only a run that checks for it
  // tries the sound devices: a try can hang for good (a JACK client killed while it held the lock
  // of JACK's database leaves every later one waiting), and the probe needs no device otherwise.
  const bool couldStart = TFileUtil::FolderExists(parsed.Settings.Folder) &&
                          !ResolveProgram(parsed.Settings.EncoderPath).isEmpty();
  if (parsed.DeviceCheck && couldStart && !HasRealOutputDevice()) {
    PrintErr(QStringLiteral(
        "tagwright-cli: this machine has no sound output device, so no file could be opened for playing\n"
        "and every file would be reported as incompatible. Connect or enable a sound output (or start a\n"
        "sound server), or pass --no-device-check to probe the files without one."));
    return kExitUsage;
  }
  SetSoundDeviceRequired(parsed.DeviceCheck);

  TCliFrontEnd frontEnd(parsed.Settings);
  TStreamInfoSource info;
  TTagRewriter tags;
  TPlayerProbe probe;
  TLameEncoder encoder;
  TConversionRun run(frontEnd, TRunServices{info, tags, probe, encoder}, TLangText::ForUser());
  TInterruptWatcher interrupt([&run] { run.CancelClick(); }, [&run] { run.StopNow(); });

  const TRunOutcome outcome = run.ProcessFiles(CheckOnly);
  if (outcome == TRunOutcome::NotStarted) return kExitUsage;
  if (const int status = interrupt.ExitStatus()) return status;
  return run.NotFixedCount() > 0 ? kExitIncompatible : kExitClean;
}

}  // namespace tagwright
