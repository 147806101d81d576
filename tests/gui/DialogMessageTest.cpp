/*
 * Tests the message dialog through its public show functions. Each test sets up a ModalAnswerer
 * whose callback gets the open dialog, records what it shows through Look, and then closes or
 * answers it. The test then checks the result code that the show call returned. The cases cover
 * how an error box and a question may be ended, the layout of short and very long messages, a
 * count down that answers by itself, and the copying back of check boxes.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "gui/DialogMessage.h"
#include "gui/GuiSupport.h"
#include "gui/GuiTestSupport.h"

namespace tagwright {
namespace {

using testing::Child;
using testing::ModalAnswerer;
using testing::WaitFor;

// What a dialog showed, and the captions of its buttons from left to right.
struct Seen {
  QString Title;
  QString Message;
  QStringList Buttons;
  bool Icon = false;
  QRect MessageArea;
  QSize Size;
};

// Buttons are sorted by x, so the caption list follows what the user sees from left to right and
// not the order in which the children were made. MessageArea is the label's rectangle in dialog
// coordinates, so its left edge shows whether an icon sits before it.
Seen Look(TDialogMessage& Dialog) {
  Seen seen{Dialog.windowTitle(), Child<QLabel>(Dialog, "Label_Message")->text(), {},
            Child<QLabel>(Dialog, "MessageImage")->isVisible(), {}, Dialog.size()};
  QList<QPushButton*> buttons = Dialog.findChildren<QPushButton*>();
  std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
  for (const QPushButton* button : buttons) seen.Buttons << button->text();
  const QLabel* label = Child<QLabel>(Dialog, "Label_Message");
  seen.MessageArea = QRect(label->mapTo(&Dialog, QPoint(0, 0)), label->size());
  return seen;
}

// Matches by prefix, so "Yes" still finds the button while a count down adds " - 2" to its
// caption. Returns nullptr when no caption matches.
QPushButton* ButtonNamed(TDialogMessage& Dialog, const QString& Caption) {
  for (QPushButton* button : Dialog.findChildren<QPushButton*>())
    if (button->text().startsWith(Caption)) return button;
  return nullptr;
}

// The close box answers mrCancel, while Enter, Escape and a click on OK answer mrOk.
TEST(DialogMessage, AnErrorBoxClosesEveryWayAndAnswersOk) {
  struct Case {
    const char* How;
    std::function<void(TDialogMessage&)> Close;
    int Result;
  } cases[] = {
      {"Enter", [](TDialogMessage& d) { QTest::keyClick(&d, Qt::Key_Return); }, mrOk},
      {"Escape", [](TDialogMessage& d) { QTest::keyClick(&d, Qt::Key_Escape); }, mrOk},
      {"the close box", [](TDialogMessage& d) { d.close(); }, mrCancel},
      {"a click", [](TDialogMessage& d) { QTest::mouseClick(ButtonNamed(d, "OK"), Qt::LeftButton); }, mrOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.How);
    Seen seen;
    // Declared before ShowErrorBox so that its callback can read and close the dialog that the
    // call opens.
    ModalAnswerer<TDialogMessage> answer([&](TDialogMessage& dialog) {
      seen = Look(dialog);
      c.Close(dialog);
    });
    EXPECT_EQ(ShowErrorBox(nullptr, "File folder doesn't exist!"), c.Result);
    EXPECT_EQ(seen.Title, "Error");
    EXPECT_EQ(seen.Message, "File folder doesn't exist!");
    EXPECT_EQ(seen.Buttons, QStringList{"OK"});
    EXPECT_TRUE(seen.Icon);
  }
}

TEST(DialogMessage, AQuestionIsAnsweredOnlyByItsButtons) {
  TMessageBoxButtons yesNo;
  yesNo.Fill(mbxNo | mbxYes);
  bool stayedOpen = false;
  Seen seen;
  {
    // Right after close(), stayedOpen records whether the Yes/No question is still visible. The
    // Escape key that follows is what ends it with mrNo.
    ModalAnswerer<TDialogMessage> answer([&](TDialogMessage& dialog) {
      seen = Look(dialog);
      dialog.close();
      stayedOpen = dialog.isVisible();
      QTest::keyClick(&dialog, Qt::Key_Escape);  // the last button
    });
    EXPECT_EQ(ShowMessageBox(nullptr, "Replace it?", yesNo, {}, {}, mbiQuestion), mrNo);
  }
  EXPECT_TRUE(stayedOpen) << "the close box cannot answer a question";
  // Yes is placed left of No.
  EXPECT_EQ(seen.Buttons, QStringList({"Yes", "No"}));
  EXPECT_EQ(seen.Title, "Question");

  TMessageBoxButtons okCancel;
  okCancel.Fill(mbxCancel | mbxOK);
  // With Cancel as the default, both the close box and Enter give mrCancel. Only a click on OK
  // gives mrOk, and unlike with Yes/No, the close box is allowed here.
  okCancel.DefaultID = mrCancel;
  struct Case {
    std::function<void(TDialogMessage&)> Act;
    int Result;
  } cases[] = {
      {[](TDialogMessage& d) { d.close(); }, mrCancel},
      {[](TDialogMessage& d) { QTest::keyClick(&d, Qt::Key_Enter); }, mrCancel},  // the default button
      {[](TDialogMessage& d) { QTest::mouseClick(ButtonNamed(d, "OK"), Qt::LeftButton); }, mrOk},
  };
  for (const Case& c : cases) {
    ModalAnswerer<TDialogMessage> answerOkCancel([&](TDialogMessage& dialog) {
      seen = Look(dialog);
      c.Act(dialog);
    });
    EXPECT_EQ(ShowMessageBox(nullptr, "Go on?", okCancel, "Own title", {}, mbiWarning), c.Result);
    EXPECT_EQ(seen.Buttons, QStringList({"OK", "Cancel"}));
    EXPECT_EQ(seen.Title, "Own title");
  }
}

TEST(DialogMessage, TheMessageFitsTheScreenAndStartsLeftWithoutAnIcon) {
  const QString shortText = QStringLiteral("Lame.exe not found!");
  Seen withIcon, without, longOne;
  {
    ModalAnswerer<TDialogMessage> answer([&](TDialogMessage& dialog) {
      withIcon = Look(dialog);
      dialog.close();
    });
    ShowIconBox(nullptr, shortText, mbiInformation);
  }
  {
    ModalAnswerer<TDialogMessage> answer([&](TDialogMessage& dialog) {
      without = Look(dialog);
      dialog.close();
    });
    ShowIconBox(nullptr, shortText, mbiNone);
  }
  EXPECT_TRUE(withIcon.Icon);
  EXPECT_EQ(withIcon.Title, "Information");
  EXPECT_FALSE(without.Icon);
  EXPECT_EQ(without.Title, ApplicationTitle());
  // Without an icon, the message label starts further left.
  EXPECT_LT(without.MessageArea.left(), withIcon.MessageArea.left());

  // The sentence is 33 characters long, so 400 repeats make 13200 characters, far more than fits,
  // which forces both wrapping and scrolling.
  const QString words = QStringLiteral("A long message that has to wrap. ").repeated(400);
  {
    ModalAnswerer<TDialogMessage> answer([&](TDialogMessage& dialog) {
      longOne = Look(dialog);
      dialog.close();
    });
    ShowInfoBox(nullptr, words);
  }
  const QRect workArea = QGuiApplication::primaryScreen()->availableGeometry();
  // The dialog stays at least Scaled(20) shorter than the work area, and the label is at most
  // Scaled(1024) wide. A label taller than the whole dialog means part of it lies in a scrolling
  // area.
  EXPECT_LE(longOne.Size.height(), workArea.height() - Scaled(20));
  EXPECT_LE(longOne.Size.width(), workArea.width());
  EXPECT_LE(longOne.MessageArea.width(), Scaled(1024));
  EXPECT_GT(longOne.MessageArea.height(), longOne.Size.height()) << "the rest scrolls";
}

TEST(DialogMessage, ACountDownAnswersByItself) {
  TMessageBoxButtons buttons;
  buttons.Fill(mbxYes | mbxNo);
  QStringList captions;
  TDialogMessage dialog(nullptr);
  QTimer watch;
  // Every 20 ms, collects each new caption of the Yes button. The prefix match in ButtonNamed
  // keeps finding it while its suffix changes.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (QPushButton* yes = ButtonNamed(dialog, "Yes"); yes && !captions.contains(yes->text())) captions << yes->text();
  });
  watch.start(20);
  // No answerer is active here. With a count of 2 and mrYes as the default, the dialog must return
  // mrYes by itself after showing "Yes - 2" and then possibly "Yes - 1".
  EXPECT_EQ(dialog.ShowMessageTimer("Title", "Closing soon", buttons, mbiQuestion, mrYes, 2), mrYes);
  // The default button counts down from the start.
  ASSERT_FALSE(captions.isEmpty());
  EXPECT_EQ(captions.front(), "Yes - 2");
  for (const QString& caption : captions) EXPECT_TRUE(caption == "Yes - 2" || caption == "Yes - 1") << caption.toStdString();

  // A click comes first.
  TDialogMessage clicked(nullptr);
  // A 60-second count down, which the click on No ends first.
  ModalAnswerer<TDialogMessage> answer([](TDialogMessage& d) { QTest::mouseClick(ButtonNamed(d, "No"), Qt::LeftButton); });
  EXPECT_EQ(clicked.ShowMessageTimer("Title", "Closing soon", buttons, mbiQuestion, mrYes, 60), mrNo);
}

TEST(DialogMessage, CheckBoxesAndCopying) {
  QCheckBox remember(QStringLiteral("Do not ask again"));
  QCheckBox dependent(QStringLiteral("Not even for other folders"));
  dependent.setChecked(true);
  dependent.setProperty("Tag", 1);
  QGuiApplication::clipboard()->clear();
  ModalAnswerer<TDialogMessage> answer([](TDialogMessage& dialog) {
    // Clicking each check box that the dialog shows at (6, 6) toggles it. The results reach the
    // caller's boxes: remember ends up checked and dependent unchecked.
    for (QCheckBox* mirror : dialog.findChildren<QCheckBox*>()) QTest::mouseClick(mirror, Qt::LeftButton, {}, QPoint(6, 6));
    // A Ctrl-click on OK answers mrOk and also puts the message text on the clipboard. The
    // clipboard was cleared beforehand so that older content cannot satisfy the last check.
    QTest::mouseClick(ButtonNamed(dialog, "OK"), Qt::LeftButton, Qt::ControlModifier);
  });
  EXPECT_EQ(ShowErrorBox(nullptr, "Something failed.", {&remember, &dependent}), mrOk);
  EXPECT_TRUE(remember.isChecked());
  EXPECT_FALSE(dependent.isChecked());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Something failed.");
}

}  // namespace
}  // namespace tagwright
