#include "gui/ConvertorForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSpacerItem>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTextCursor>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <cerrno>
#include <vector>

#include "app/ProcessRunner.h"
#include "gui/DialogMessage.h"
#include "gui/ElidedLabel.h"
#include "gui/FolderDrop.h"
#include "gui/FormState.h"
#include "gui/GuiSupport.h"
#include "gui/PathEdit.h"
#include "gui/SPComboBox.h"
#include "gui/TaskbarProgress.h"
#include "gui/WindowFrontEnd.h"
#include "player/PlayerLibrary.h"
#include "support/ExceptionUtil.h"
#include "support/FileName.h"
#include "support/FileUtil.h"

namespace tagwright {

namespace {

const QString kSection = QStringLiteral("Converter");
constexpr int kDefaultBitrateIndex = 12;  // 256 kbit/s
constexpr int kRunWithoutDevice = 100;    // the answer of the no-device question's button

// Pixel sizes of the design (see Scaled).
constexpr int kClientWidth = 684;
constexpr int kClientHeight = 461;
constexpr int kProgressPanelHeight = 29;
constexpr int kCancelWidth = 119;
constexpr int kRightPanelWidth = 424;
constexpr int kActionPanelHeight = 71;
constexpr int kCheckButtonHeight = 30;

template <class TWidget>
TWidget* Named(TWidget* Widget, const char* Name) {
  Widget->setObjectName(QString::fromLatin1(Name));
  return Widget;
}

// Why a run cannot work on Folder, for the person; empty when it is a folder. The run has its own
// check, which cannot tell an empty field, a mistyped name and a file apart.
QString FolderProblem(const QString& Folder, const TLangText& LangText) {
  if (TFileUtil::FolderExists(Folder)) return {};
  QString detail;
  if (Folder.isEmpty())
    detail = LangText(QStringLiteral("Каталог не указан."), QStringLiteral("No folder is given."));
  else if (TFileUtil::NameTaken(Folder))
    detail = LangText(QStringLiteral("%1 — файл, а не каталог."), QStringLiteral("%1 is a file, not a folder."))
                 .arg(DisplayFileName(Folder));
  else
    detail = DisplayFileName(Folder);
  return LangText(QStringLiteral("Каталог файлов не существует"), QStringLiteral("File folder doesn't exist!")) +
         u'\n' + detail;
}

// What a work mode does, in one sentence for the option's tool tip.
QString WorkModeHint(int Mode, const TLangText& LangText) {
  switch (Mode) {
    case wmRewriteIncompatible:
      return LangText(QStringLiteral("Файлам, которые не воспроизводятся, перезаписываются теги; остальные файлы не "
                                     "меняются."),
                      QStringLiteral("Files that do not play get their tags rewritten; the others are left as they are."));
    case wmRewriteAll:
      return LangText(QStringLiteral("Всем файлам MP3 перезаписываются теги, воспроизводятся они или нет."),
                      QStringLiteral("Every MP3 file gets its tags rewritten, whether it plays or not."));
    case wmRewriteThenReencode:
      return LangText(QStringLiteral("Файлам, которые не воспроизводятся, перезаписываются теги, а те, что и после "
                                     "этого не воспроизводятся, перекодируются с помощью lame."),
                      QStringLiteral("Files that do not play get their tags rewritten, and those that still do not "
                                     "play are re-encoded with lame."));
    case wmReencodeNonLame:
      return LangText(QStringLiteral("Все файлы MP3, в заголовке которых кодировщиком не указан LAME, "
                                     "перекодируются с помощью lame."),
                      QStringLiteral("Every MP3 file whose header does not name LAME as its encoder is re-encoded "
                                     "with lame."));
    case wmReencodeVBR:
      return LangText(QStringLiteral("Все файлы MP3 с переменным битрейтом перекодируются с постоянным битрейтом, "
                                     "выбранным ниже."),
                      QStringLiteral("Every MP3 file of variable bit rate is re-encoded at the constant bit rate "
                                     "chosen below."));
    case wmReencodeAll:
      return LangText(QStringLiteral("Все файлы MP3 и WAV перекодируются с помощью lame; из файла WAV рядом "
                                     "получается файл MP3, а сам WAV уходит, как любой заменённый файл: в резервную "
                                     "копию, в корзину или совсем."),
                      QStringLiteral("Every MP3 and WAV file is re-encoded with lame; a WAV file becomes an MP3 file "
                                     "beside it, and the WAV then goes as any replaced file does: to its backup, to "
                                     "the trash, or for good."));
    default:
      return {};
  }
}

// What a person is told when the settings file could not be read as the window was made. A
// damaged file's store says what it read and what it left; of a file that cannot be read at all
// it only names the reason, so what follows from it is said here. Either way the store writes
// nothing over the file.
QString SettingsLoadProblem(const TIniFile32& Ini, const TLangText& LangText) {
  if (Ini.LoadErrno() == 0) return Ini.ErrorText();
  const QString reason = SystemReason(Ini.LoadErrno());
  return LangText(QStringLiteral("Не удалось прочитать %1 (%2), поэтому окно открыто с настройками по умолчанию. Файл "
                                 "оставлен как есть и не будет перезаписан, так что выбранное сейчас не сохранится: "
                                 "сделайте файл доступным для чтения или удалите его и запустите программу снова."),
                  QStringLiteral("%1 cannot be read (%2), so the window starts with its default settings. The file is "
                                 "left as it is and will not be written over, so the choices made now are not kept: "
                                 "make the file readable, or delete it, and start the program again."))
      .arg(DisplayFileName(Ini.FileName()), reason);
}

}  // namespace

TConvertorForm::TConvertorForm(TConvertorOptions Options, QWidget* Parent)
    : QMainWindow(Parent),
      FOptions(std::move(Options)),
      IniFile(FOptions.IniFileName),
      LangText(TLangText::ForUser()),
      FFrontEnd(std::make_unique<TWindowFrontEnd>(*this)) {
  setObjectName(QStringLiteral("ConvertorForm"));
  setWindowTitle(QStringLiteral("Tagwright"));
  CreateControls();
  SetTabOrder();
  TakeDroppedFolders();
  FRun = std::make_unique<TConversionRun>(*FFrontEnd, TRunServices{FInfo, FTags, FUniPlayer, FEncoder}, LangText,
                                          TRealServices::Factory());
  if (IsRussianUI()) SetRussianCaptions();
  SetSizes();
  LoadSettings();
  if (IniFile.LoadFailed()) ExceptionUtil().Show(EError(SettingsLoadProblem(IniFile, LangText)));
  setWindowTitle(windowTitle() + QStringLiteral(" v.") + TFileUtil::ExeVersion(true));
  ControlsChanged();
}

TConvertorForm::~TConvertorForm() {
  if (FWorker) {
    // Only when the window is destroyed without being closed: the run ends after its file, and
    // what it still hands over is dropped with the window.
    FFrontEnd->RequestStop();
    FWorker->wait();
    FWorker.reset();
  }
  if (!FSettingsSaved) SaveSettings();
}

// Alt and the letter after "&" in a caption presses that button, or moves to the control that a
// label names; no two controls of the window share a letter, in either language.
void TConvertorForm::CreateControls() {
  auto* central = Named(new QWidget, "Panel_Main");
  setCentralWidget(central);

  StatusText = Named(new TElidedLabel, "StatusText");
  statusBar()->setObjectName(QStringLiteral("StatusBar"));
  statusBar()->addWidget(StatusText, 1);

  auto* panelProgress = Named(new QWidget, "Panel_Progress");
  panelProgress->setFixedHeight(Scaled(kProgressPanelHeight, this));
  ProgressBar = Named(new TTaskbarProgressBar(panelProgress), "ProgressBar");
  ProgressBar->setRange(0, 1);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(false);
  Button_Cancel = Named(new QPushButton(QStringLiteral("&Abort operation")), "Button_Cancel");
  Button_Cancel->setIcon(ThemeIcon("process-stop", QStyle::SP_BrowserStop));
  Button_Cancel->setFixedWidth(Scaled(kCancelWidth, this));
  Button_Cancel->setEnabled(false);
  auto* progressLayout = new QHBoxLayout(panelProgress);
  progressLayout->setContentsMargins(0, 0, 0, 0);
  progressLayout->addWidget(ProgressBar, 1);
  progressLayout->addWidget(Button_Cancel);

  Panel_Right = Named(new QWidget, "Panel_Right");
  Label_Folder = Named(new QLabel(QStringLiteral("Audio file &folder")), "Label_Folder");
  Edit_Folder = Named(new TSPPathEdit(beiFolder, Panel_Right), "Edit_Folder");
  Check_Recurse = Named(new QCheckBox(QStringLiteral("&Search subdirectories")), "Check_Recurse");
  Check_Recurse->setChecked(true);
  Group_Mode = Named(new QGroupBox(QStringLiteral("Work &mode")), "Group_Mode");
  FModeButtons = new QButtonGroup(this);
  auto* modeLayout = new QVBoxLayout(Group_Mode);
  for (int mode = 0; mode < kWorkModeCount; ++mode) {
    auto* option = new QRadioButton(WorkModeCaption(mode, TLangText(false)));
    option->setObjectName(QStringLiteral("Group_Mode_%1").arg(mode));
    option->setToolTip(WorkModeHint(mode, LangText));
    FModeButtons->addButton(option, mode);
    modeLayout->addWidget(option);
  }
  FModeButtons->button(wmRewriteIncompatible)->setChecked(true);
  Label_Lame = Named(new QLabel(QStringLiteral("&Lame.exe path")), "Label_Lame");
  Edit_Lame = Named(new TSPPathEdit(beiExe, Panel_Right), "Edit_Lame");
  // The encoder may be a wrapper script or have another name: any file can be picked as well.
  Edit_Lame->SetFilter(QStringLiteral("lame|lame|") +
                       LangText(QStringLiteral("Все файлы"), QStringLiteral("All files")) + QStringLiteral("|*"));
  Edit_Lame->SetText(QStringLiteral("lame"));
  Label_Bitrate = Named(new QLabel(QStringLiteral("MP3 output &bitrate (kb/sec) [CBR] ")), "Label_Bitrate");
  Combo_Bitrate = Named(new TSPComboBox, "Combo_Bitrate");
  for (const int rate : kBitrates) Combo_Bitrate->addItem(QString::number(rate));
  Combo_Bitrate->SetItemIndexSave(kDefaultBitrateIndex);
  Check_Backup = Named(new QCheckBox(QStringLiteral("Bac&kup original files after re-encode (*.bak)")), "Check_Backup");
  Check_Backup->setChecked(true);
  Check_UseTrash = Named(new QCheckBox(QStringLiteral("Use Windows &Recycle bin")), "Check_UseTrash");
  Check_UseTrash->setChecked(true);
  // What each keeps applies where a file is replaced by its re-encoded version; the trash only
  // where no backup is kept.
  Check_Backup->setToolTip(LangText(
      QStringLiteral("Прежде чем перекодированный файл заменит исходный, исходный сохраняется рядом как ИМЯ.bak (при "
                     "одной лишь перезаписи тегов копия не делается)."),
      QStringLiteral("Before a re-encoded file replaces its original, the original is kept beside it as NAME.bak (a "
                     "tag rewrite alone keeps no copy).")));
  Check_UseTrash->setToolTip(LangText(
      QStringLiteral("Если резервная копия не сохраняется, исходный файл перед заменой перекодированным помещается в "
                     "Корзину."),
      QStringLiteral("When no backup is kept, the original that a re-encoded file replaces is put in the desktop's "
                     "trash first.")));
  Label_Jobs = Named(new QLabel(QStringLiteral("Files worked on at &once")), "Label_Jobs");
  Spin_Jobs = Named(new QSpinBox, "Spin_Jobs");
  Spin_Jobs->setRange(0, kMaxJobs);
  Spin_Jobs->setSpecialValueText(QStringLiteral("Automatic (one per core)"));
  Spin_Jobs->setValue(0);
  Spin_Jobs->setToolTip(QStringLiteral("The log is the same whatever the number; a change applies from the next run."));
  // A label gives the focus only to a control that takes it itself: a path edit's is its field's.
  Label_Folder->setBuddy(Edit_Folder->Edit());
  Label_Lame->setBuddy(Edit_Lame->Edit());
  Label_Bitrate->setBuddy(Combo_Bitrate);
  Label_Jobs->setBuddy(Spin_Jobs);
  auto* rightLayout = new QVBoxLayout(Panel_Right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  for (QWidget* control : std::initializer_list<QWidget*>{Label_Folder, Edit_Folder, Check_Recurse, Group_Mode, Label_Lame,
                                                          Edit_Lame, Label_Bitrate, Combo_Bitrate, Check_Backup,
                                                          Check_UseTrash})
    rightLayout->addWidget(control);
  // One row: the choice is short and the window's height is already spoken for.
  auto* jobsLayout = new QHBoxLayout;
  jobsLayout->addWidget(Label_Jobs);
  jobsLayout->addWidget(Spin_Jobs, 1);
  rightLayout->addLayout(jobsLayout);
  // The panel is never narrower than it was drawn, and wider where its captions need it.
  rightLayout->addItem(new QSpacerItem(Scaled(kRightPanelWidth, this), 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
  // Height the window gains goes to the log, not between the choices.
  rightLayout->addStretch();

  auto* panelLeft = Named(new QWidget, "Panel_Left");
  auto* panelActions = Named(new QWidget, "Panel_ActionButtons");
  panelActions->setFixedHeight(Scaled(kActionPanelHeight, this));
  Button_Check = Named(new QPushButton(QStringLiteral("&Check files (do not change)")), "Button_Check");
  Button_Check->setIcon(ThemeIcon("edit-find", QStyle::SP_FileDialogContentsView));
  Button_Check->setFixedHeight(Scaled(kCheckButtonHeight, this));
  Button_Convert = Named(new QPushButton(QStringLiteral("Con&vert files (apply changes)")), "Button_Convert");
  Button_Convert->setIcon(ThemeIcon("system-run", QStyle::SP_MediaPlay));
  Button_Convert->setFixedHeight(Scaled(kCheckButtonHeight, this));
  QFont bold = Button_Convert->font();
  bold.setBold(true);
  Button_Convert->setFont(bold);
  auto* actionsLayout = new QVBoxLayout(panelActions);
  actionsLayout->setContentsMargins(0, 0, 0, 0);
  actionsLayout->addWidget(Button_Check);
  actionsLayout->addWidget(Button_Convert);
  Memo = Named(new QPlainTextEdit, "Memo");
  Memo->setReadOnly(true);
  // A long entry (a deep path, a summary in Russian) wraps within the log's width, a path where it
  // has no spaces; each entry stays one line of the text.
  Memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  auto* leftLayout = new QVBoxLayout(panelLeft);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->addWidget(panelActions);
  leftLayout->addWidget(Memo, 1);

  auto* top = new QHBoxLayout;
  top->addWidget(panelLeft, 1);
  top->addWidget(Panel_Right);
  auto* mainLayout = new QVBoxLayout(central);
  mainLayout->addLayout(top, 1);
  mainLayout->addWidget(panelProgress);

  for (QPushButton* button : {Button_Check, Button_Convert, Button_Cancel}) ClickOnEnter(*button);
  // Escape stops a run as Abort does, wherever the focus is; with no run it does nothing.
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, Button_Cancel, &QPushButton::click);
  connect(Button_Check, &QPushButton::clicked, this, &TConvertorForm::Button_CheckClick);
  connect(Button_Convert, &QPushButton::clicked, this, &TConvertorForm::Button_ConvertClick);
  connect(Button_Cancel, &QPushButton::clicked, this, &TConvertorForm::Button_CancelClick);
  // The run reads the controls through the front end, which hears of every change.
  connect(Edit_Folder, &TSPPathEdit::textChanged, this, &TConvertorForm::ControlsChanged);
  connect(Edit_Lame, &TSPPathEdit::textChanged, this, &TConvertorForm::ControlsChanged);
  connect(FModeButtons, &QButtonGroup::idToggled, this, &TConvertorForm::ControlsChanged);
  connect(Combo_Bitrate, &QComboBox::currentIndexChanged, this, &TConvertorForm::ControlsChanged);
  for (QCheckBox* box : {Check_Recurse, Check_Backup, Check_UseTrash})
    connect(box, &QCheckBox::toggled, this, &TConvertorForm::ControlsChanged);
  connect(Spin_Jobs, &QSpinBox::valueChanged, this, &TConvertorForm::ControlsChanged);
}

// The order the controls are read in: the left column (the start buttons, the log), the right one
// from the top, then Abort at the bottom.
void TConvertorForm::SetTabOrder() {
  std::vector<QWidget*> order{Button_Check, Button_Convert, Memo, Edit_Folder->Edit(), Edit_Folder->Button(),
                              Check_Recurse};
  for (QAbstractButton* option : FModeButtons->buttons()) order.push_back(option);
  order.insert(order.end(), {Edit_Lame->Edit(), Edit_Lame->Button(), Combo_Bitrate, Check_Backup, Check_UseTrash,
                             Spin_Jobs, Button_Cancel});
  for (size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

// A folder dragged from a file manager onto the window, wherever it is let go (a field included),
// becomes the folder to work on, in place of what the field held; while a run works, the folder
// it works on stays as it is.
void TConvertorForm::TakeDroppedFolders() {
  auto* drop = new TFolderDrop(*this, [this] { return !IsRunning(); },
                               [this](const QString& Folder) { Edit_Folder->SetText(Folder); });
  drop->Watch(*this);
  for (QWidget* widget : findChildren<QWidget*>())
    if (widget->acceptDrops()) drop->Watch(*widget);
}

// The smallest size is what the layout needs in the language shown, and never less than the
// size the window was drawn for; the log gets as much room as the choices where the screen allows.
void TConvertorForm::SetSizes() {
  const QRect workArea = WorkAreaFor(nullptr);
  const QSize drawn(Scaled(kClientWidth, this), Scaled(kClientHeight, this));
  setMinimumSize(minimumSizeHint().expandedTo(drawn).boundedTo(workArea.size()));
  const int rightWidth = Panel_Right->sizeHint().width();
  resize(minimumSize().expandedTo(QSize(2 * rightWidth + Scaled(30, this), sizeHint().height())).boundedTo(workArea.size()));
  move(workArea.center() - rect().center());
}

void TConvertorForm::SetRussianCaptions() {
  Button_Cancel->setText(QStringLiteral("&Отмена"));
  Button_Convert->setText(QStringLiteral("&Запустить конвертацию (с изменением)"));
  Button_Check->setText(QStringLiteral("&Проверить файлы (без изменения)"));
  Check_Recurse->setText(QStringLiteral("&Искать в подкаталогах"));
  Label_Folder->setText(QStringLiteral("Каталог с &аудио файлами"));
  Label_Lame->setText(QStringLiteral("Расположение &файла Lame.exe"));
  Label_Bitrate->setText(QStringLiteral("Степень с&жатия (кб/сек) CBR"));
  Group_Mode->setTitle(QStringLiteral("&Режим работы: "));
  for (int mode = 0; mode < kWorkModeCount; ++mode) FModeButtons->button(mode)->setText(WorkModeCaption(mode, LangText));
  Check_Backup->setText(QStringLiteral("&Сохранить резервную копию файла (*.bak)"));
  Check_UseTrash->setText(QStringLiteral("Использовать &Корзину Windows"));
  Label_Jobs->setText(QStringLiteral("Файлов о&брабатывать одновременно"));
  Spin_Jobs->setSpecialValueText(QStringLiteral("Автоматически (по числу ядер)"));
  Spin_Jobs->setToolTip(QStringLiteral("Журнал не зависит от этого числа; изменение действует со следующего запуска."));
}

// Each default is the control's own state, so a missing key changes nothing. A stored index that
// no choice has (a damaged or hand-edited file) is passed over as well: it must neither pick the
// most drastic work mode nor leave the encoder without a bit rate. A number of jobs out of range
// keeps the automatic choice rather than being cut to the nearest end.
void TConvertorForm::LoadSettings() {
  ReadFormState(IniFile, kSection, {}, *this, soPosition | soSize);
  Check_Recurse->setChecked(IniFile.BooleanRead(kSection, QStringLiteral("Check_Recurse_Checked"), Check_Recurse->isChecked()));
  Edit_Folder->SetText(IniFile.StringRead(kSection, QStringLiteral("Edit_Folder_Text"), Edit_Folder->Text()));
  const int bitrate =
      IniFile.IntegerRead(kSection, QStringLiteral("Combo_Bitrate_ItemIndexSave"), Combo_Bitrate->ItemIndexSave());
  if (bitrate >= 0 && bitrate < Combo_Bitrate->count()) Combo_Bitrate->SetItemIndexSave(bitrate);
  const int mode = IniFile.IntegerRead(kSection, QStringLiteral("Group_Mode_ItemIndex"), FModeButtons->checkedId());
  if (mode >= 0 && mode < kWorkModeCount) FModeButtons->button(mode)->setChecked(true);
  Check_Backup->setChecked(IniFile.BooleanRead(kSection, QStringLiteral("Check_Backup_Checked"), Check_Backup->isChecked()));
  Check_UseTrash->setChecked(
      IniFile.BooleanRead(kSection, QStringLiteral("Check_UseTrash_Checked"), Check_UseTrash->isChecked()));
  const int jobs = IniFile.IntegerRead(kSection, QStringLiteral("Spin_Jobs_Value"), Spin_Jobs->value());
  if (jobs >= Spin_Jobs->minimum() && jobs <= Spin_Jobs->maximum()) Spin_Jobs->setValue(jobs);
}

// The encoder's path is not kept: every start offers the encoder found beside the program or on PATH.
bool TConvertorForm::SaveSettings() {
  FSettingsSaved = true;
  WriteFormState(IniFile, kSection, {}, *this, soPosition | soSize);
  IniFile.BooleanWrite(kSection, QStringLiteral("Check_Recurse_Checked"), Check_Recurse->isChecked());
  IniFile.StringWrite(kSection, QStringLiteral("Edit_Folder_Text"), Edit_Folder->Text());
  IniFile.IntegerWrite(kSection, QStringLiteral("Combo_Bitrate_ItemIndexSave"), Combo_Bitrate->ItemIndexSave());
  IniFile.IntegerWrite(kSection, QStringLiteral("Group_Mode_ItemIndex"), FModeButtons->checkedId());
  IniFile.BooleanWrite(kSection, QStringLiteral("Check_Backup_Checked"), Check_Backup->isChecked());
  IniFile.BooleanWrite(kSection, QStringLiteral("Check_UseTrash_Checked"), Check_UseTrash->isChecked());
  IniFile.IntegerWrite(kSection, QStringLiteral("Spin_Jobs_Value"), Spin_Jobs->value());
  return IniFile.SaveToFile();
}

TRunSettings TConvertorForm::ControlSettings() const {
  TRunSettings settings;
  // The encoder is given the found files by their paths: from an absolute folder, a path can
  // never be taken for an option.
  const QString folder = ExpandHome(Edit_Folder->Text());
  settings.Folder = folder.isEmpty() ? folder : TFileUtil::AbsolutePath(folder);
  settings.Recurse = Check_Recurse->isChecked();
  settings.WorkMode = FModeButtons->checkedId();
  settings.EncoderPath = ExpandHome(Edit_Lame->Text());
  settings.BitrateText = Combo_Bitrate->currentText();
  settings.Backup = Check_Backup->isChecked();
  settings.UseTrash = Check_UseTrash->isChecked();
  settings.Jobs = Spin_Jobs->value();
  return settings;
}

void TConvertorForm::ControlsChanged() { FFrontEnd->SetSettings(ControlSettings()); }

void TConvertorForm::SetStatusText(const QString& Text) { StatusText->SetFullText(Text); }

void TConvertorForm::SetProgressMax(int Max) {
  // A range of nothing would turn the bar into a busy indicator.
  ProgressBar->setRange(0, std::max(Max, 1));
}

void TConvertorForm::SetProgressPosition(int Position) { ProgressBar->setValue(Position); }

void TConvertorForm::ClearLog() {
  Memo->clear();
  FLogLines = 0;
}

void TConvertorForm::AddLog(const QString& Text) {
  QTextCursor cursor(Memo->document());
  cursor.movePosition(QTextCursor::Start);
  cursor.insertText(FLogLines == 0 ? Text : Text + u'\n');
  ++FLogLines;
}

void TConvertorForm::SetRunning(bool Running) {
  Button_Cancel->setEnabled(Running);
  Button_Convert->setEnabled(!Running);
  Button_Check->setEnabled(!Running);
}

void TConvertorForm::SetCancelEnabled(bool Enabled) { Button_Cancel->setEnabled(Enabled); }

void TConvertorForm::Button_CheckClick() { ProcessFiles(true, true); }

void TConvertorForm::Button_ConvertClick() { ProcessFiles(false, true); }

void TConvertorForm::Button_CancelClick() { FRun->CancelClick(); }

void TConvertorForm::ProcessFiles(bool CheckOnly, bool DeviceCheck) {
  if (FWorker || FQuitStatus) return;
  ControlsChanged();
  if (const QString problem = FolderProblem(FFrontEnd->Settings().Folder, LangText); !problem.isEmpty()) {
    ShowErrorBox(this, problem);
    emit RunFinished();
    return;
  }
  // No second run can be started while this one gets going; the run itself says when it works.
  Button_Check->setEnabled(false);
  Button_Convert->setEnabled(false);
  FNoDevice = false;
  FWorker.reset(QThread::create([this, CheckOnly, DeviceCheck] { RunOnWorker(CheckOnly, DeviceCheck); }));
  FWorker->setObjectName(QStringLiteral("Conversion run"));
  connect(FWorker.get(), &QThread::finished, this, [this, CheckOnly] { RunEnded(CheckOnly); });
  FWorker->start();
}

void TConvertorForm::RunOnWorker(bool CheckOnly, bool DeviceCheck) {
  try {
    // Without a sound output every file would count as unplayable (and in mode 2 have its tags
    // rewritten for nothing), so a run that could start asks first. Looking for devices happens
    // here, off the window's thread: trying one can take long.
    if (DeviceCheck && RunCouldStart(FFrontEnd->Settings(), CheckOnly) && !FOptions.HasOutputDevice()) {
      FNoDevice = true;
      return;
    }
    SetSoundDeviceRequired(DeviceCheck);
    FRun->ProcessFiles(CheckOnly);
  } catch (const std::exception& error) {
    ExceptionUtil().Show(error);
  } catch (...) {
    ExceptionUtil().Show(EError(QStringLiteral("An error of an unknown kind ended the run.")));
  }
}

void TConvertorForm::RunEnded(bool CheckOnly) {
  FWorker->wait();
  FWorker.reset();
  SetRunning(false);
  if (FQuitStatus) {
    FinishQuit();
    return;
  }
  if (FNoDevice && !FCloseRequested && AskToRunWithoutDevice()) {
    ProcessFiles(CheckOnly, false);
    return;
  }
  emit RunFinished();
  if (FCloseRequested) close();
}

bool TConvertorForm::AskToRunWithoutDevice() {
  TMessageBoxButtons buttons;
  buttons.AddButton(LangText(QStringLiteral("Продолжить без звукового устройства"),
                             QStringLiteral("Continue without a sound device")),
                    kRunWithoutDevice);
  buttons.AddButton(LangText(QStringLiteral("Отмена"), QStringLiteral("Cancel")), mrCancel);
  buttons.DefaultID = mrCancel;
  const QString text = LangText(
      QStringLiteral("На этом компьютере нет устройства вывода звука, поэтому ни один файл не удастся открыть для "
                     "воспроизведения, и все файлы были бы отмечены как несовместимые.\n\nПодключите или включите "
                     "звуковой выход (или запустите звуковой сервер) и повторите попытку, либо продолжите без него: "
                     "тогда файлы проверяются только декодерами."),
      QStringLiteral("This machine has no sound output device, so no file could be opened for playing and every file "
                     "would be reported as incompatible.\n\nConnect or enable a sound output (or start a sound "
                     "server) and try again, or continue without one: the files are then checked by the decoders "
                     "alone."));
  return ShowMessageBox(this, text, buttons, {}, {}, mbiWarning) == kRunWithoutDevice;
}

void TConvertorForm::StopAndQuit(int ExitStatus) {
  if (FQuitStatus) return;
  FQuitStatus = ExitStatus;
  if (FWorker) {
    // The run's thread ends once its workers are done; RunEnded then finishes the quit.
    FRun->StopNow();
    FFrontEnd->RequestStop();
    return;
  }
  FinishQuit();
}

void TConvertorForm::FinishQuit() {
  // Nobody may be there to read a message now: a failure goes to the error log only.
  if (!FSettingsSaved && !SaveSettings() && !IniFile.LoadFailed())
    ExceptionUtil().Log(EError(QStringLiteral("The settings were not saved: ") + IniFile.ErrorText()));
  emit QuitReady(*FQuitStatus);
}

void TConvertorForm::closeEvent(QCloseEvent* Event) {
  if (FWorker) {
    // The run stops before its next file, the way Abort stops it; the window closes once it has.
    FCloseRequested = true;
    if (!FFrontEnd->IsBreak()) Button_CancelClick();
    FFrontEnd->RequestStop();
    Event->ignore();
    return;
  }
  if (!FSettingsSaved && !SaveSettings() && !IniFile.LoadFailed())
    ShowErrorBox(this, LangText(QStringLiteral("Настройки не сохранены: "), QStringLiteral("The settings were not saved: ")) +
                           IniFile.ErrorText());
  Event->accept();
}

}  // namespace tagwright
