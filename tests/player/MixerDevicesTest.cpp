/*
 * Checks how TMixerDevices finds a device, working on small lists built by factory functions. A
 * table of cases runs through both FindDevice overloads, one taking a full ID, an ID and a name
 * and one taking a saved full ID, and compares where the returned pointer sits in the list.
 * Further tests cover how FullID escapes slashes, lookups by entry pointer, copying and clearing a
 * list, and the rule that the "Default" pseudo-device only goes into an empty list.
 */
#include "player/MixerDevices.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

namespace tagwright {
namespace {

// 0 "Default" pseudo-device, 1 hw:0 "Speakers", 2 the system default, 3 a device with "/" in
// both parts, 4 a second "Speakers".
TMixerDevices SampleDevices() {
  TMixerDevices devices;
  devices.AddDefault();
  devices.Add({.ID = "hw:0", .Name = "Speakers", .Tag = 1, .SystemDefault = false});
  devices.Add({.ID = "default", .Name = "PulseAudio", .Tag = 2, .SystemDefault = true});
  devices.Add({.ID = "a/b", .Name = "Odd/Name", .Tag = 3, .SystemDefault = false});
  devices.Add({.ID = "HW:1", .Name = "Speakers", .Tag = 4, .SystemDefault = false});
  return devices;
}

// A pseudo-device and one real device, neither of them the real system default.
TMixerDevices NoRealDefault() {
  TMixerDevices devices;
  devices.AddDefault();
  devices.Add({.ID = "hw:0", .Name = "Speakers", .Tag = 1, .SystemDefault = false});
  return devices;
}

// No entry here is marked SystemDefault, so a miss has no default to fall back on and only the
// NonEmpty flag decides between the first entry and null.
TMixerDevices NoDefaultAtAll() {
  TMixerDevices devices;
  devices.Add({.ID = "hw:0", .Name = "Speakers", .Tag = 1, .SystemDefault = false});
  devices.Add({.ID = "hw:1", .Name = "Headphones", .Tag = 2, .SystemDefault = false});
  return devices;
}

// Compares addresses, not values, so an equal entry in some other list counts as wrong. Null gives
// -1 and a pointer from outside this list gives -2, so neither can match a real index.
int IndexOf(const TMixerDevices& Devices, const TMixerDevice* Found) {
  for (qsizetype i = 0; i < Devices.Count(); ++i)
    if (&Devices[i] == Found) return int(i);
  return Found ? -2 : -1;  // -2: an entry that is not in this list
}

// List is a factory, so each case looks things up in a freshly built list.
struct TLookupCase {
  const char* What;
  TMixerDevices (*List)();
  const char* FullID;
  const char* ID;
  const char* Name;
  const char* SaveID;  // when set, the saved-ID lookup is used instead of the three keys
  bool NeedRealDevice;
  bool NonEmpty;
  int Expected;  // index in the list, -1 for none
};

// Example: "unknown ID, known name" asks for ID "hw:9", which matches no entry, so the name
// "pulseaudio", compared without regard to case, picks entry 2. The full ID, by contrast, must
// match exactly, and "HW:0/speakers" falls back to entry 0, the first system default.
constexpr TLookupCase kLookups[] = {
    {"full ID", SampleDevices, "hw:0/Speakers", "", "", nullptr, false, false, 1},
    {"full ID with escaped slashes", SampleDevices, "a\\/b/Odd\\/Name", "", "", nullptr, false, false, 3},
    {"full ID is exact about case", SampleDevices, "HW:0/speakers", "", "", nullptr, false, false, 0},
    {"ID without regard to case", SampleDevices, "", "hw:1", "", nullptr, false, false, 4},
    {"ID before name", SampleDevices, "", "HW:1", "PulseAudio", nullptr, false, false, 4},
    {"unknown ID, known name", SampleDevices, "", "hw:9", "pulseaudio", nullptr, false, false, 2},
    {"the first of two equal names", SampleDevices, "", "", "SPEAKERS", nullptr, false, false, 1},
    {"miss: the first system default", SampleDevices, "", "", "nothing", nullptr, false, false, 0},
    {"miss, real wanted: the real default", SampleDevices, "", "", "nothing", nullptr, true, false, 2},
    {"pseudo-device found, real wanted", SampleDevices, "", "", "default", nullptr, true, false, 2},
    {"nothing asked, real wanted", SampleDevices, "", "", "", nullptr, true, true, 2},
    {"saved ID", SampleDevices, nullptr, nullptr, nullptr, "hw:0/Speakers", false, false, 1},
    {"saved ID with escaped slashes", SampleDevices, nullptr, nullptr, nullptr, "a\\/b/Odd\\/Name", false, false, 3},
    {"saved ID of a renamed device", SampleDevices, nullptr, nullptr, nullptr, "HW:1/Old name", false, false, 4},
    {"saved ID of a gone device", SampleDevices, nullptr, nullptr, nullptr, "hw:7/Gone", true, false, 2},
    {"no real default, non-empty", NoRealDefault, "", "", "", nullptr, true, true, 0},
    {"no real default, may be empty", NoRealDefault, "", "", "", nullptr, true, false, -1},
    {"no default at all, non-empty", NoDefaultAtAll, "", "", "", nullptr, false, true, 0},
    {"no default at all, may be empty", NoDefaultAtAll, "", "", "nothing", nullptr, false, false, -1},
};

TEST(MixerDevices, Lookups) {
  for (const TLookupCase& c : kLookups) {
    SCOPED_TRACE(c.What);
    const TMixerDevices devices = c.List();
    // A case that sets SaveID takes the one-string overload; every other case passes its three
    // keys, and null keys become empty strings.
    const TMixerDevice* found =
        c.SaveID ? devices.FindDevice(QString::fromUtf8(c.SaveID), c.NeedRealDevice, c.NonEmpty)
                 : devices.FindDevice(QString::fromUtf8(c.FullID), QString::fromUtf8(c.ID),
                                      QString::fromUtf8(c.Name), c.NeedRealDevice, c.NonEmpty);
    EXPECT_EQ(IndexOf(devices, found), c.Expected);
  }
}

TEST(MixerDevices, FullIDEscapesSlashesInBothParts) {
  const TMixerDevice device{.ID = "a/b", .Name = "c/d/e", .Tag = 0, .SystemDefault = false};
  EXPECT_EQ(device.FullID(), QStringLiteral("a\\/b/c\\/d\\/e"));
  // A device with both parts empty still keeps the separator between them.
  EXPECT_EQ(TMixerDevice{}.FullID(), QStringLiteral("/"));
}

TEST(MixerDevices, AnEntryOfTheListStandsForItselfACopyIsLookedUp) {
  const TMixerDevices devices = SampleDevices();
  EXPECT_EQ(devices.FindDevice(&devices[4], false, false), &devices[4]);
  // A copy of the second "Speakers" is found by its full ID, not by its name.
  const TMixerDevice copy = devices[4];
  // The copy lives at another address, so the pointer cannot match an entry. The lookup then goes
  // by full ID, and "HW:1/Speakers" leads to entry 4, not to the first "Speakers".
  EXPECT_EQ(devices.FindDevice(&copy, false, false), &devices[4]);
  // The pseudo-device where a real one is needed: the real system default.
  EXPECT_EQ(devices.FindDevice(&devices[0], true, true), &devices[2]);
  // A null pointer acts like no request at all and, with a real device needed, yields the real
  // system default.
  EXPECT_EQ(devices.FindDevice(static_cast<const TMixerDevice*>(nullptr), true, false), &devices[2]);
}

TEST(MixerDevices, CopiesOwnTheirEntriesAndLookups) {
  TMixerDevices copy;
  {
    const TMixerDevices original = SampleDevices();
    // The original is destroyed at the end of this block, so the lookups below show that the copy
    // holds entries of its own.
    copy = original;
  }
  ASSERT_EQ(copy.Count(), 5);
  // The ID "a/b" is compared as stored, without the escaping that FullID adds.
  EXPECT_EQ(copy.FindDevice(QString(), QStringLiteral("a/b"), QString(), false, false), &copy[3]);
  copy.Clear();
  EXPECT_EQ(copy.Count(), 0);
  EXPECT_EQ(copy.FindDevice(QString(), QStringLiteral("a/b"), QString(), false, false), nullptr);
}

TEST(MixerDevices, PseudoDeviceOnlyIntoAnEmptyListAndNeverReal) {
  TMixerDevices devices;
  devices.AddDefault();
  EXPECT_FALSE(devices.HasReal());
  EXPECT_TRUE(devices[0].SystemDefault);
  EXPECT_EQ(devices[0].Name, QStringLiteral("Default"));
  // The list already has an entry, so this second call adds nothing.
  devices.AddDefault();
  EXPECT_EQ(devices.Count(), 1);
  devices.Add({.ID = "hw:0", .Name = "Speakers", .Tag = 1, .SystemDefault = false});
  EXPECT_TRUE(devices.HasReal());
}

}  // namespace
}  // namespace tagwright
