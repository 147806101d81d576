#pragma once

#include <QApplication>

namespace tagwright {

// The desktop program's application object: an error that escapes an event handler is reported
// (error log and error window) instead of ending the program.
class TApplication final : public QApplication {
public:
  TApplication(int& Argc, char** Argv);
  bool notify(QObject* Receiver, QEvent* Event) override;
};

}  // namespace tagwright
