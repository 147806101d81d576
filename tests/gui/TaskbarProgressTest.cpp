/*
 * Checks that TTaskbarProgressBar sends com.canonical.Unity.LauncherEntry Update signals as its
 * value moves, and that without a bus it still works as a plain bar. PrivateBus starts a
 * dbus-daemon of the test's own and hands out named connections to it. On the listener connection,
 * UpdateRecorder turns each signal into a line of the form "URI progress shown/hidden", and the
 * test compares these lines.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QProcess>
#include <QVariantMap>

#include "gui/GuiTestSupport.h"
#include "gui/TaskbarProgress.h"

namespace tagwright {
namespace {

using testing::WaitFor;

// Keeps the LauncherEntry updates a bus carries.
class UpdateRecorder : public QObject {
  Q_OBJECT
public:
  QStringList Seen;

public slots:
  void Update(const QString& AppUri, const QVariantMap& Properties) {
    Seen << QStringLiteral("%1 %2 %3")
                .arg(AppUri)
                .arg(Properties.value("progress").toDouble())
                .arg(Properties.value("progress-visible").toBool() ? "shown" : "hidden");
  }
};

// A session bus of the test's own.
class PrivateBus {
public:
  PrivateBus() {
    // --print-address=1 writes the bus address on stdout, where readLine picks it up.
    FDaemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    // If the daemon does not start or print its address within 30 seconds, FAddress stays empty
    // and Running reports false.
    if (FDaemon.waitForStarted() && FDaemon.waitForReadyRead(30000))
      FAddress = QString::fromUtf8(FDaemon.readLine()).trimmed();
  }
  ~PrivateBus() {
    QDBusConnection::disconnectFromBus("sender");
    QDBusConnection::disconnectFromBus("listener");
    FDaemon.kill();
    FDaemon.waitForFinished();
  }
  QDBusConnection Connect(const QString& Name) const { return QDBusConnection::connectToBus(FAddress, Name); }
  bool Running() const { return !FAddress.isEmpty(); }

private:
  QProcess FDaemon;
  QString FAddress;
};

TEST(TaskbarProgress, TheDockFollowsTheBar) {
  PrivateBus bus;
  ASSERT_TRUE(bus.Running());
  QDBusConnection listener = bus.Connect("listener");
  ASSERT_TRUE(listener.isConnected());
  UpdateRecorder recorder;
  ASSERT_TRUE(listener.connect({}, {}, "com.canonical.Unity.LauncherEntry", "Update", &recorder,
                               SLOT(Update(QString, QVariantMap))));

  TTaskbarProgressBar bar(nullptr, "tagwright", bus.Connect("sender"));
  bar.setRange(0, 4);
  // With the range 0..4, the values give four updates: 1 is 0.25, 2 is 0.5, 4 is 1, and the final
  // 0 is 0 hidden. The first 0 and the repeated 1 send nothing.
  for (const int position : {0, 1, 1, 2, 4, 0}) bar.setValue(position);
  const QStringList expected = {"application://tagwright.desktop 0.25 shown", "application://tagwright.desktop 0.5 shown",
                                "application://tagwright.desktop 1 shown", "application://tagwright.desktop 0 hidden"};
  EXPECT_TRUE(WaitFor([&] { return recorder.Seen.size() >= expected.size(); }));
  EXPECT_EQ(recorder.Seen, expected);
}

TEST(TaskbarProgress, WithoutABusNothingHappens) {
  // A connection under a name that was never opened is not connected, yet the bar still takes its
  // value.
  TTaskbarProgressBar bar(nullptr, "tagwright", QDBusConnection("no such connection"));
  bar.setRange(0, 2);
  bar.setValue(1);
  EXPECT_EQ(bar.value(), 1);
}

}  // namespace
}  // namespace tagwright

#include "TaskbarProgressTest.moc"
