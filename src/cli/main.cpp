#include <cstdio>

#include <QCoreApplication>

#include "cli/InfoCommand.h"
#include "cli/RunCommand.h"
#include "cli/UndoCommand.h"
#include "support/FileUtil.h"
#include "support/FileName.h"

using namespace tagwright;

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("tagwright"));

  QStringList arguments = DecodeArguments(argc, argv);
  const QString command = arguments.isEmpty() ? QString() : arguments.takeFirst();
  if (command == QLatin1String("check")) return RunCheckOrConvert(true, arguments);
  if (command == QLatin1String("convert")) return RunCheckOrConvert(false, arguments);
  if (command == QLatin1String("info")) return RunInfoCommand(arguments);
  if (command == QLatin1String("undo")) return RunUndoCommand(arguments);
  if (command == QLatin1String("--version")) {
    std::printf("tagwright-cli %s\n", qPrintable(TFileUtil::ExeVersion(true)));
    return kExitClean;
  }
  if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
    std::fputs(MainUsage().toLocal8Bit().constData(), stdout);
    return kExitClean;
  }
  std::fputs(MainUsage().toLocal8Bit().constData(), stderr);
  return kExitUsage;
}
