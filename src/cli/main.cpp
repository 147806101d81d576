/*
 * Entry point of tagwright-cli: the first decoded argument picks the command, and the remaining
 * words go to that command's function, whose return value becomes the exit status. --version and
 * help print to stdout and return 0. --man writes the manual page into the named file. An empty or
 * unknown command prints the problem and then the help to stderr, and returns kExitUsage.
 */
#include <cstdio>

#include <QCoreApplication>
#include <QFile>

#include "cli/Help.h"
#include "cli/InfoCommand.h"
#include "cli/RunCommand.h"
#include "cli/UndoCommand.h"
#include "support/ExceptionUtil.h"
#include "support/FileUtil.h"
#include "support/FileName.h"
#include "support/Language.h"

using namespace tagwright;

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("tagwright"));
  InstallTerminateHandler();

  QStringList arguments = DecodeArguments(argc, argv);
  // takeFirst leaves only the words after the command, which is what each command function
  // expects.
  const QString command = arguments.isEmpty() ? QString() : arguments.takeFirst();
  if (command == QLatin1String("check")) return RunCheckOrConvert(true, arguments);
  if (command == QLatin1String("convert")) return RunCheckOrConvert(false, arguments);
  if (command == QLatin1String("info")) return RunInfoCommand(arguments);
  if (command == QLatin1String("undo")) return RunUndoCommand(arguments);
  if (command == QLatin1String("--version")) {
    std::printf("tagwright-cli %s\n", qPrintable(TFileUtil::ExeVersion(true)));
    return kExitClean;
  }
  const TLangText lang = TLangText::ForUser();
  if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
    std::fputs(HelpText(lang).toLocal8Bit().constData(), stdout);
    return kExitClean;
  }
  // The manual page is made from the help at build time: tagwright-cli --man FILE.
  if (command == QLatin1String("--man")) {
    QFile page(arguments.value(0));
    // --man needs exactly one file name; a failure to open or to write returns kExitUsage without
    // printing anything.
    if (arguments.size() != 1 || !page.open(QIODevice::WriteOnly | QIODevice::Truncate)) return kExitUsage;
    return page.write(ManPage().toUtf8()) < 0 ? kExitUsage : kExitClean;
  }
  const QString problem =
      command.isEmpty()
          ? lang(QStringLiteral("укажите команду: check, convert, info или undo"),
                 QStringLiteral("name a command: check, convert, info or undo"))
          : lang(QStringLiteral("неизвестная команда \"%1\"; команды: check, convert, info и undo"),
                 QStringLiteral("unknown command \"%1\"; the commands are check, convert, info and undo"))
                .arg(DisplayFileName(command));
  // The help is encoded in the local 8-bit encoding here, unlike the undo command's UTF-8 output.
  const QByteArray text = (QStringLiteral("tagwright-cli: ") + problem + QStringLiteral("\n\n") + HelpText(lang)).toLocal8Bit();
  std::fwrite(text.constData(), 1, text.size(), stderr);
  return kExitUsage;
}
