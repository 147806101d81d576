/*
 * Carries the run's calls to the main window. Each display call wraps its arguments in a lambda
 * handed to the window's thread. Settings, the abort flag and the position stay here, behind a
 * mutex or atomics, for the run's thread to read.
 */
#include "gui/WindowFrontEnd.h"

#include "gui/ConvertorForm.h"
#include "gui/DialogMessage.h"
#include "support/FileName.h"

namespace tagwright {

template <class TCall>
void TWindowFrontEnd::OnWindowThread(TCall&& Call) {
  // Direct on the window's thread, queued from the run's; queued calls keep their order, and are
  // dropped should the window be gone by then.
  QMetaObject::invokeMethod(&FForm, std::forward<TCall>(Call), Qt::AutoConnection);
}

TRunSettings TWindowFrontEnd::Settings() const {
  const std::lock_guard lock(FLock);
  // Returns a copy taken under the lock, so the run never reads settings half written by
  // SetSettings.
  return FSettings;
}

void TWindowFrontEnd::SetSettings(const TRunSettings& Settings) {
  const std::lock_guard lock(FLock);
  FSettings = Settings;
}

void TWindowFrontEnd::SetStatusText(const QString& Text) {
  // The converted text is captured by value, since the queued call may run after the caller's
  // string is gone.
  OnWindowThread([this, Text = DisplayFileName(Text)] { FForm.SetStatusText(Text); });
}

void TWindowFrontEnd::SetProgressMax(int Max) {
  OnWindowThread([this, Max] { FForm.SetProgressMax(Max); });
}

void TWindowFrontEnd::SetProgressPosition(int Position) {
  // Set at once, so ProgressPosition gives the new value before the window has drawn it.
  FPosition = Position;
  OnWindowThread([this, Position] { FForm.SetProgressPosition(Position); });
}

void TWindowFrontEnd::ClearLog() {
  OnWindowThread([this] { FForm.ClearLog(); });
}

void TWindowFrontEnd::AddLog(const QString& Text) {
  OnWindowThread([this, Text = DisplayFileName(Text)] { FForm.AddLog(Text); });
}

void TWindowFrontEnd::SetRunning(bool Running) {
  OnWindowThread([this, Running] { FForm.SetRunning(Running); });
}

void TWindowFrontEnd::SetCancelEnabled(bool Enabled) {
  OnWindowThread([this, Enabled] { FForm.SetCancelEnabled(Enabled); });
}

void TWindowFrontEnd::ShowErrorBox(const QString& Text) {
  OnWindowThread([this, Text = DisplayFileName(Text)] { tagwright::ShowErrorBox(&FForm, Text); });
}

}  // namespace tagwright
