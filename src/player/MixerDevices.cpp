/*
 * Holds ordered lists of output devices with three hash lookups: by full ID, by lower-cased ID and
 * by lower-cased name. Add fills all three at once, and Clear empties them together with the list.
 * Copying re-adds every entry, so the hashes point at the copy's own entries. The FindDevice
 * overloads all end in the string form, which falls back to FindDefault. Each backend kind has one
 * process-wide list.
 */
#include "player/MixerDevices.h"

namespace tagwright {

namespace {

// Escaping lets FullID split back: ID "a/b" with name "X" becomes "a\/b/X".
QString Escape(QString Part) { return Part.replace(u'/', QStringLiteral("\\/")); }

QString Unescape(QString Part) { return Part.replace(QStringLiteral("\\/"), QStringLiteral("/")); }

}  // namespace

QString TMixerDevice::FullID() const { return Escape(ID) + u'/' + Escape(Name); }

void TMixerDevice::Clear() {
  ID.clear();
  Name.clear();
  Tag = 0;
}

TMixerDevices& TMixerDevices::operator=(const TMixerDevices& Other) {
  if (this != &Other) AssignCopy(Other);
  return *this;
}

// A pseudo-device has an empty ID, so IsReal is false for it.
void TMixerDevices::AddDefault() {
  if (!FItems.empty()) return;
  Add({.ID = {}, .Name = QStringLiteral("Default"), .Tag = 0, .SystemDefault = true});
}

void TMixerDevices::Add(const TMixerDevice& Device) {
  // The hashes store raw pointers into this entry, which stay valid until Clear. For a duplicate
  // key the earliest entry is kept: of two devices named "Speakers", lookup by name finds the
  // first.
  const TMixerDevice* item = FItems.emplace_back(std::make_unique<TMixerDevice>(Device)).get();
  const auto registerFirst = [item](QHash<QString, const TMixerDevice*>& Table, const QString& Key) {
    if (!Table.contains(Key)) Table.insert(Key, item);
  };
  registerFirst(FByFullID, item->FullID());
  // Keys are lower-cased here, so lookups lower-case their input too. The full ID stays
  // case-sensitive.
  registerFirst(FByID, item->ID.toLower());
  registerFirst(FByName, item->Name.toLower());
}

void TMixerDevices::AssignCopy(const TMixerDevices& Other) {
  if (this == &Other) return;
  Clear();
  for (const auto& item : Other.FItems) Add(*item);
}

void TMixerDevices::Clear() {
  FItems.clear();
  FByFullID.clear();
  FByID.clear();
  FByName.clear();
}

bool TMixerDevices::HasReal() const {
  for (const auto& item : FItems)
    if (item->IsReal()) return true;
  return false;
}

const TMixerDevice* TMixerDevices::FindDefault(bool NeedRealDevice, bool NonEmpty) const {
  for (const auto& item : FItems)
    if (item->SystemDefault && (!NeedRealDevice || item->IsReal())) return item.get();
  return NonEmpty && !FItems.empty() ? FItems.front().get() : nullptr;
}

const TMixerDevice* TMixerDevices::FindDevice(const QString& AFullID, const QString& AID,
                                              const QString& AName, bool NeedRealDevice,
                                              bool NonEmpty) const {
  const TMixerDevice* found = nullptr;
  if (!AFullID.isEmpty()) found = FByFullID.value(AFullID);
  if (!found && !AID.isEmpty()) found = FByID.value(AID.toLower());
  if (!found && !AName.isEmpty()) found = FByName.value(AName.toLower());
  // A miss, or a pseudo-device where a real one is needed, turns to a real system default. When
  // none exists and NonEmpty is set, any default or the first entry is returned, even a
  // pseudo-device.
  if (!found || (NeedRealDevice && !found->IsReal())) found = FindDefault(NeedRealDevice, false);
  if (!found && NonEmpty) found = FindDefault(false, true);
  return found;
}

const TMixerDevice* TMixerDevices::FindDevice(const TMixerDevice* ADevice, bool NeedRealDevice,
                                              bool NonEmpty) const {
  if (!ADevice) return FindDevice(QString(), QString(), QString(), NeedRealDevice, NonEmpty);
  // Pointer identity comes first. A device from another list, such as an older copy, is matched by
  // its keys instead.
  for (const auto& item : FItems)
    if (item.get() == ADevice && (!NeedRealDevice || item->IsReal())) return item.get();
  return FindDevice(ADevice->FullID(), ADevice->ID, ADevice->Name, NeedRealDevice, NonEmpty);
}

const TMixerDevice* TMixerDevices::FindDevice(const QString& SaveID, bool NeedRealDevice,
                                              bool NonEmpty) const {
  // The first "/" without a backslash before it ends the ID.
  qsizetype split = -1;
  // For "hw:0\/1/Card" the split is at index 7, giving ID "hw:0/1" and name "Card". The whole
  // string is also tried as the full ID.
  for (qsizetype i = 0; i < SaveID.size(); ++i) {
    if (SaveID[i] == u'/' && (i == 0 || SaveID[i - 1] != u'\\')) {
      split = i;
      break;
    }
  }
  const QString id = split < 0 ? SaveID : SaveID.left(split);
  const QString name = split < 0 ? QString() : SaveID.mid(split + 1);
  return FindDevice(SaveID, Unescape(id), Unescape(name), NeedRealDevice, NonEmpty);
}

TMixerDevices& BassPlayDevices() {
  // Function-local statics are created on first call; each backend kind keeps one list for the
  // whole process.
  static TMixerDevices list;
  return list;
}

TMixerDevices& DirectShowDevices() {
  static TMixerDevices list;
  return list;
}

}  // namespace tagwright
