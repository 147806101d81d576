#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace tagwright {

// What a path edit holds: a folder, or a kind of file. It picks the browse button's icon and the
// dialog: the folder dialog for beiFolder, the file dialog for every other kind.
enum TSPButtonEditIcon { beiFolder, beiFile, beiAudio, beiVideo, beiImage, beiMedia, beiExe, beiText, beiPlayList };

// An edit box for a path with a browse button at its right. The browse dialogs keep their last
// state in the shared in-memory settings under the section "<parent's name>.<own name>".
class TSPPathEdit final : public QWidget {
  Q_OBJECT
public:
  explicit TSPPathEdit(TSPButtonEditIcon ButtonIcon, QWidget* Parent = nullptr);

  QString Text() const;
  void SetText(const QString& Text);
  // File dialog filter as description|mask pairs ("lame|lame"); empty: all files.
  void SetFilter(const QString& Filter) { FFilter = Filter; }
  void SetDialogTitle(const QString& Title) { FDialogTitle = Title; }
  TSPButtonEditIcon ButtonIcon() const { return FButtonIcon; }
  QLineEdit* Edit() const { return FEdit; }
  QToolButton* Button() const { return FButton; }

  // What the browse button does; the text changes only when the dialog is confirmed.
  void Browse();

signals:
  void textChanged(const QString& Text);

private:
  QString SettingsSection() const;
  void BrowseFolder();
  void BrowseFile();

  QLineEdit* FEdit;
  QToolButton* FButton;
  TSPButtonEditIcon FButtonIcon;
  QString FDialogTitle;
  QString FFilter;
  int FFilterIndex = 0;
};

}  // namespace tagwright
