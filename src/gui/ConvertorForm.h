#pragma once

#include <QMainWindow>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "app/ConversionRun.h"
#include "app/PlayerProbe.h"
#include "app/RealServices.h"
#include "support/IniFile.h"
#include "support/Language.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QThread;

namespace tagwright {

class TElidedLabel;
class TSPComboBox;
class TSPPathEdit;
class TTaskbarProgressBar;
class TWindowFrontEnd;

struct TConvertorOptions {
  QString IniFileName;  // the settings file
  // Whether a sound output device can play; asked before each run that checks for one, so that
  // one plugged in or started meanwhile counts.
  std::function<bool()> HasOutputDevice;
};

// The main window: the run's choices on the right, the two start buttons and the log on the left,
// the progress with the abort button and the status line at the bottom. It keeps its choices
// (all but the encoder's path) and its placement in the settings file, section "Converter", read
// when it is made and written when it closes. A run works on a thread of its own, so the window
// answers throughout and Abort is heard even while the encoder works; the run stops before its
// next file. Tab goes through the controls as they are read: the start buttons, the log, the
// choices from the top, Abort.
class TConvertorForm final : public QMainWindow {
  Q_OBJECT
public:
  explicit TConvertorForm(TConvertorOptions Options, QWidget* Parent = nullptr);
  ~TConvertorForm() override;

  bool IsRussianUI() const { return LangText.IsRussianUI(); }
  bool IsRunning() const { return FWorker != nullptr; }

  // What the run shows, on the window's thread.
  void SetStatusText(const QString& Text);
  void SetProgressMax(int Max);
  void SetProgressPosition(int Position);
  void ClearLog();
  void AddLog(const QString& Text);  // a new first line: the log reads newest first
  void SetRunning(bool Running);
  void SetCancelEnabled(bool Enabled);

  // The program is asked to end (SIGTERM, SIGHUP): a run stops at once the safe way (its
  // encoders stopped, their temporary files removed, no file replaced after it), the settings
  // are saved, and then QuitReady asks for the program to end with ExitStatus.
  void StopAndQuit(int ExitStatus);

signals:
  // A run that was started has ended (or did not start, after saying why).
  void RunFinished();
  void QuitReady(int ExitStatus);

protected:
  void closeEvent(QCloseEvent* Event) override;

private:
  void CreateControls();
  void SetTabOrder();
  void TakeDroppedFolders();
  void SetRussianCaptions();
  void SetSizes();
  void LoadSettings();
  bool SaveSettings();
  TRunSettings ControlSettings() const;
  void ControlsChanged();

  void Button_CheckClick();
  void Button_ConvertClick();
  void Button_CancelClick();
  void ProcessFiles(bool CheckOnly, bool DeviceCheck);
  void RunOnWorker(bool CheckOnly, bool DeviceCheck);
  void RunEnded(bool CheckOnly);
  bool AskToRunWithoutDevice();
  void FinishQuit();

  // The controls, named as the settings keys name them.
  TElidedLabel* StatusText;  // a long file name is cut in its middle
  QPushButton* Button_Cancel;
  TTaskbarProgressBar* ProgressBar;
  QWidget* Panel_Right;
  QLabel* Label_Folder;
  TSPPathEdit* Edit_Folder;
  QCheckBox* Check_Recurse;
  QGroupBox* Group_Mode;
  QButtonGroup* FModeButtons;
  QLabel* Label_Lame;
  TSPPathEdit* Edit_Lame;
  QLabel* Label_Bitrate;
  TSPComboBox* Combo_Bitrate;
  QCheckBox* Check_Backup;
  QCheckBox* Check_UseTrash;
  QLabel* Label_Jobs;
  QSpinBox* Spin_Jobs;  // 0: one file per processor core
  QPushButton* Button_Check;
  QPushButton* Button_Convert;
  QPlainTextEdit* Memo;
  int FLogLines = 0;

  TConvertorOptions FOptions;
  TIniFile32 IniFile;
  TLangText LangText;
  bool FSettingsSaved = false;
  bool FCloseRequested = false;
  std::optional<int> FQuitStatus;  // set once the program is asked to end

  // The run and what it works with, used by the run's thread while it works.
  std::unique_ptr<TWindowFrontEnd> FFrontEnd;
  TStreamInfoSource FInfo;
  TTagRewriter FTags;
  TPlayerProbe FUniPlayer;
  TLameEncoder FEncoder;
  std::unique_ptr<TConversionRun> FRun;
  std::unique_ptr<QThread> FWorker;
  std::atomic<bool> FNoDevice{false};
};

}  // namespace tagwright
