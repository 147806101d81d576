#include "player/PlayerLibrary.h"

#include "common/PlayerTestSupport.h"
#include "common/TestSupport.h"
#include "player/UniPlayer.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tagwright {
namespace {

using testing::ScopedEnv;
using testing::WriteFile;

QStringList DeviceIDs(const TMixerDevices& Devices) {
  QStringList ids;
  for (qsizetype i = 0; i < Devices.Count(); ++i) ids << Devices[i].ID;
  return ids;
}

// A program that lives longer than one run (the window) looks for devices at the start of each:
// a sound server started after the first look must count. ALSA reads its configuration again
// when ALSA_CONFIG_PATH names other files, which stands in for the server coming up here.
TEST(PlayerLibrary, TheDevicesAreLookedForAgainAndPlayersTakeTheNewList) {
  testing::RequireSoundOutput();
  QTemporaryDir dir;
  const QString none = WriteFile(dir.path(), "none.conf", "# no sound output at all\n");
  const QString one = WriteFile(dir.path(), "one.conf",
                                "pcm.tagwright_test {\n  type null\n  hint {\n    show on\n"
                                "    description \"Test output\"\n  }\n}\n");
  const QString mp3 = testing::FixturePath("player/cbr128.mp3");
  {
    const ScopedEnv noServer("ALSA_CONFIG_PATH", QFile::encodeName(none));
    EXPECT_FALSE(RefreshOutputDevices());
    EXPECT_FALSE(HasRealOutputDevice());
    EXPECT_EQ(DeviceIDs(BassPlayDevices()), QStringList{QString()}) << "only the Default pseudo-device";

    // A run told to go on without a device: the player copies the list without one.
    TUniPlayer player;
    {
      const testing::ScopedValue<bool> noCheck(SoundDeviceRequired, SetSoundDeviceRequired, false);
      player.LoadMedia(mp3);
      EXPECT_FALSE(player.Devices().HasReal());
    }

    const quint64 before = OutputDevicesGeneration();
    const ScopedEnv server("ALSA_CONFIG_PATH", QFile::encodeName(one));
    EXPECT_TRUE(RefreshOutputDevices());
    EXPECT_NE(OutputDevicesGeneration(), before);
    EXPECT_EQ(DeviceIDs(BassPlayDevices()), QStringList({QString(), "tagwright_test"}));
    EXPECT_EQ(DeviceIDs(DirectShowDevices()), QStringList({QString(), "tagwright_test"}));
    EXPECT_EQ(BassPlayDevices()[1].Name, "Test output");

    // The same player, as the window keeps it from run to run, sees the device at its next load.
    EXPECT_NO_THROW(player.LoadMedia(mp3));
    EXPECT_TRUE(player.Devices().HasReal());
  }
  // The machine's own devices for whatever runs next in this process.
  EXPECT_TRUE(RefreshOutputDevices());
}

}  // namespace
}  // namespace tagwright
