#pragma once

#include <QString>

namespace tagwright {

// What the user chose for a run. The engine asks for it again each time it uses a value, so a
// change made in the window during a run applies from the next file that uses it.
struct TRunSettings {
  QString Folder;
  bool Recurse = true;
  int WorkMode = 0;
  QString EncoderPath = QStringLiteral("lame");
  QString BitrateText = QStringLiteral("256");
  bool Backup = true;
  bool UseTrash = true;
  // Besides the player's verdict, walk every frame header of each MP3 file: truncated, damaged
  // or junk-led audio makes a file incompatible.
  bool Deep = false;
};

// The only way the run engine reaches a front end (the window or the command line).
class IRunFrontEnd {
public:
  virtual ~IRunFrontEnd() = default;

  virtual TRunSettings Settings() const = 0;

  virtual void SetStatusText(const QString& Text) = 0;
  virtual void SetProgressMax(int Max) = 0;
  virtual void SetProgressPosition(int Position) = 0;
  virtual int ProgressPosition() const = 0;

  virtual void ClearLog() = 0;
  virtual void AddLog(const QString& Text) = 0;  // an empty text is an empty line

  // Check and Convert enabled = !Running, Abort enabled = Running.
  virtual void SetRunning(bool Running) = 0;
  virtual void SetCancelEnabled(bool Enabled) = 0;

  virtual bool IsBreak() const = 0;
  virtual void SetBreak(bool Value) = 0;

  virtual void ShowErrorBox(const QString& Text) = 0;
  // Handles the events that are waiting (clicks, repaints, a Ctrl-C).
  virtual void ProcessPendingEvents() = 0;
};

}  // namespace tagwright
