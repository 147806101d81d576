/*
 * Builds the error window and routes every report to it through Execute, which queues the work
 * onto the application object's thread. There a visible window held in gGathering takes the report
 * through Gather, or else a new window is made and becomes gGathering. LayOut sizes the window to
 * the view Details selects, the word-wrapped message or the fixed-width report, within the owner's
 * work area, and centres it on the owner or the main window. gOpenCount follows each window from
 * its constructor to its destructor, which runs on close because the window deletes itself.
 */
#include "gui/FormSmartException.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>

#include "gui/FormTranslation.h"
#include "gui/GuiSupport.h"
#include "support/ExceptionUtil.h"
#include "support/FileName.h"
#include "support/Language.h"

namespace tagwright {

namespace {

constexpr int kImageWidth = 60;
constexpr int kLabelMargin = 20;
constexpr int kMemoMargin = 10;
constexpr int kActionHeight = 50;
constexpr int kReportPadding = 50;

// Atomic because OpenCount may read it on any thread; the constructor raises it and the destructor
// lowers it.
std::atomic<int> gOpenCount{0};
// The window later errors join while it is shown; used on the user-interface thread only.
QPointer<TFormSmartException> gGathering;

}  // namespace

// The window has no Qt parent, so closing or deleting Owner does not take it along; Owner is kept
// in a QPointer only for the work area and for placement.
TFormSmartException::TFormSmartException(QWidget* Owner, const QString& ExceptionMessage, const QString& DetailsData,
                                         bool ShowDetails)
    : QDialog(nullptr), Details(ShowDetails), FOwner(Owner), FFirstMessage(ExceptionMessage) {
  ++gOpenCount;
  setObjectName(QStringLiteral("FormSmartException"));
  // Closing deletes the window, which runs the destructor that lowers gOpenCount and turns
  // gGathering's pointer to it null.
  setAttribute(Qt::WA_DeleteOnClose);
  // The program ends with its main window, whatever error windows are still open.
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  // The platform shows the application's title after this one.
  setWindowTitle(GetVar(QStringLiteral("Error")));
  setMinimumSize(500, 150);
  const TLangText LangText = TLangText::ForUser();

  Image = new QLabel;
  Image->setObjectName(QStringLiteral("Image"));
  const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  Image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(iconSize, iconSize));
  Image->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Image->setContentsMargins(0, Scaled(kLabelMargin, this), 0, 0);
  Image->setFixedWidth(Scaled(kImageWidth, this));

  Label_Error = new QLabel(ExceptionMessage);
  Label_Error->setObjectName(QStringLiteral("Label_Error"));
  Label_Error->setTextFormat(Qt::PlainText);
  Label_Error->setWordWrap(true);
  Label_Error->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Label_Error->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Label_Error->setContentsMargins(Scaled(kLabelMargin, this), Scaled(kLabelMargin, this), Scaled(kLabelMargin, this),
                                  Scaled(kLabelMargin, this));

  Memo_Details = new QPlainTextEdit(DetailsData);
  Memo_Details->setObjectName(QStringLiteral("Memo_Details"));
  Memo_Details->setReadOnly(true);
  Memo_Details->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo_Details->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  Memo_Details->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo_Details->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  Button_Terminate = new QToolButton;
  Button_Terminate->setObjectName(QStringLiteral("Button_Terminate"));
  Button_Terminate->setIcon(ThemeIcon("application-exit", QStyle::SP_BrowserStop));
  Button_Terminate->setToolTip(
      LangText(QStringLiteral("Завершить работу приложения"), QStringLiteral("End the program at once")));
  Button_Details = new QPushButton(LangText(QStringLiteral("Детали"), QStringLiteral("Details")));
  Button_Details->setObjectName(QStringLiteral("Button_Details"));
  Button_Copy = new QPushButton(LangText(QStringLiteral("Копировать"), QStringLiteral("Copy")));
  Button_Copy->setObjectName(QStringLiteral("Button_Copy"));
  Button_OK = new QPushButton(LangText(QStringLiteral("ОК"), QStringLiteral("OK")));
  Button_OK->setObjectName(QStringLiteral("Button_OK"));
  Button_OK->setDefault(true);

  Panel_Action = new QWidget;
  Panel_Action->setObjectName(QStringLiteral("Panel_Action"));
  Panel_Action->setFixedHeight(Scaled(kActionHeight, this));
  auto* action = new QHBoxLayout(Panel_Action);
  action->setContentsMargins(Scaled(7, this), Scaled(4, this), Scaled(7, this), Scaled(4, this));
  action->addWidget(Button_Terminate);
  action->addStretch();
  for (QPushButton* button : {Button_Details, Button_Copy, Button_OK}) {
    button->setAutoDefault(false);
    action->addWidget(button);
  }

  auto* content = new QVBoxLayout;
  content->setContentsMargins(0, 0, 0, 0);
  content->addWidget(Label_Error, 1);
  content->addWidget(Memo_Details, 1);
  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, Scaled(kMemoMargin, this), 0);
  top->addWidget(Image);
  top->addLayout(content, 1);
  auto* window = new QVBoxLayout(this);
  window->setContentsMargins(0, 0, 0, 0);
  window->setSpacing(0);
  window->addLayout(top, 1);
  window->addWidget(Panel_Action);

  connect(Button_OK, &QPushButton::clicked, this, &QDialog::close);
  // Copies the whole report, every gathered one included, whether or not Details is showing.
  connect(Button_Copy, &QPushButton::clicked, this, [this] {
    QGuiApplication::clipboard()->setText(Memo_Details->toPlainText());
    close();
  });
  connect(Button_Details, &QPushButton::clicked, this, [this] {
    Details = !Details;
    LayOut();
  });
  // std::_Exit ends the process at once with status 1, without running destructors or exit
  // handlers.
  connect(Button_Terminate, &QToolButton::clicked, this, [] { std::_Exit(1); });

  TranslateForm(*this, QStringLiteral("Common.Exception"));
  LayOut();
}

TFormSmartException::~TFormSmartException() { --gOpenCount; }

void TFormSmartException::Gather(const QString& ExceptionMessage, const QString& DetailsData) {
  ++FLaterCount;
  const TLangText LangText = TLangText::ForUser();
  // The label is rebuilt from FFirstMessage each time, so it shows the first message and the
  // current count, never the later messages themselves.
  Label_Error->setText(FFirstMessage + QStringLiteral("\n\n") +
                       LangText(QStringLiteral("После неё ещё ошибок: %1. Все они — в «Деталях» и в журнале ошибок."),
                                QStringLiteral("%1 more errors came after it. Details shows them all, as does the "
                                               "error log."))
                           .arg(FLaterCount));
  // A report begins with its message; one without a report is listed by its message.
  Memo_Details->appendPlainText(QStringLiteral("\n") + QString(80, u'-') + QStringLiteral("\n\n") +
                                (DetailsData.isEmpty() ? ExceptionMessage : DetailsData));
  // Where the person may have moved it, and as large as the longer text needs.
  LayOut(false);
}

int TFormSmartException::OpenCount() { return gOpenCount; }

void TFormSmartException::LayOut(bool Centre) {
  Label_Error->setVisible(!Details);
  Memo_Details->setVisible(Details);
  const QRect workArea = WorkAreaFor(FOwner);
  QSize content;
  // For a 1920 by 1080 work area the report is at most 1280 wide and 540 high; 10 lines at a font
  // height of 16 ask for (16 + 2) × 12 = 216, two rows more than the text has.
  if (Details) {
    const QFontMetrics metrics(Memo_Details->font());
    const QStringList lines = Memo_Details->toPlainText().split(u'\n');
    int widest = 0;
    // The longest line sets the width, since the report does not wrap.
    for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    content = {std::min(workArea.width() * 2 / 3, widest + Scaled(kReportPadding, this)),
               std::min(workArea.height() / 2, (metrics.height() + 2) * int(lines.size() + 2))};
  } else {
    // Wraps the message at two thirds of the work area's width with a height that sets no real
    // limit, so the rectangle gives the height the whole text needs.
    const QRect text = Label_Error->fontMetrics().boundingRect(QRect(0, 0, workArea.width() * 2 / 3, INT_MAX / 2),
                                                               Qt::TextWordWrap, Label_Error->text());
    const QMargins margins = Label_Error->contentsMargins();
    const int width = text.width() + margins.left() + margins.right();
    content = {width, std::max(text.height() + margins.top() + margins.bottom(), Label_Error->heightForWidth(width))};
  }
  // Beside the content: the picture on its left, the margin on its right.
  const int beside = Scaled(kImageWidth, this) + Scaled(kMemoMargin, this);
  // Neither side may exceed the work area; the action panel's fixed height is added below the
  // content.
  const QSize client(std::min(workArea.width(), content.width() + beside),
                     std::min(workArea.height(), content.height() + Panel_Action->minimumHeight()));
  // expandedTo keeps at least the 500 by 150 minimum size, even for a smaller content.
  resize(client.expandedTo(minimumSize()));
  if (!Centre) return;
  // The owner while it still exists, else the visible main window, else the work area itself.
  const QWidget* anchor = FOwner ? FOwner.data() : VisibleMainWindow();
  const QRect around = anchor ? anchor->frameGeometry() : workArea;
  move(around.center() - rect().center());
}

void TFormSmartException::keyPressEvent(QKeyEvent* Event) {
  // Enter, Return and Escape all just close the window.
  if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter || Event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QDialog::keyPressEvent(Event);
}

void TFormSmartException::Execute(QWidget* Owner, const QString& ExceptionMessage, const QString& DetailsData,
                                  bool ShowDetails) {
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application object there is no thread to queue to, and the report is not shown.
  if (!app) return;
  // The queued call runs on the application object's thread once its event loop gets to it; the
  // caller returns at once.
  QMetaObject::invokeMethod(
      app,
      [owner = QPointer<QWidget>(Owner), ExceptionMessage, DetailsData, ShowDetails] {
        // An exception while building or showing the window is caught here and goes no further.
        try {
          // gGathering is a QPointer, null once its window has been deleted on close; a window
          // that is still there but hidden takes no more reports.
          if (gGathering && gGathering->isVisible()) {
            gGathering->Gather(ExceptionMessage, DetailsData);
            return;
          }
          // owner was captured as a QPointer, so an owner deleted before this runs arrives as null
          // and the window centres on the main window.
          auto* window = new TFormSmartException(owner, ExceptionMessage, DetailsData, ShowDetails);
          gGathering = window;
          window->show();
        } catch (...) {
          // A report that cannot be shown is still in the error log.
        }
      },
      Qt::QueuedConnection);
}

void TFormSmartException::InstallAsShowHandler() {
  // Each message from the error service opens without Details; DisplayFileName is applied to both
  // the message and the report being shown.
  ExceptionUtil().SetShowHandler([](const QString& Message) {
    Execute(nullptr, DisplayFileName(Message), DisplayFileName(TExceptionUtil::ReportBeingShown()), false);
  });
}

}  // namespace tagwright
