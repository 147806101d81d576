#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

namespace tagwright {

// One sound output device. The "Default" pseudo-device has no ID.
struct TMixerDevice {
  QString ID;    // the ALSA PCM name ("default", "sysdefault:CARD=PCH", ...)
  QString Name;  // as the system describes it
  qint32 Tag = 0;  // the decoder layer's device number; 0 when unused
  bool SystemDefault = false;

  bool IsReal() const { return !ID.isEmpty(); }
  // ID and Name joined by "/", a "/" inside either part written "\/".
  QString FullID() const;
  void Assign(const TMixerDevice& Source) { *this = Source; }
  void Clear();
};

// An ordered list of devices with lookups by full ID, by ID and by name (both without regard to
// case). The first entry with a given key wins its lookup.
class TMixerDevices {
public:
  TMixerDevices() = default;
  TMixerDevices(const TMixerDevices& Other) { AssignCopy(Other); }
  TMixerDevices& operator=(const TMixerDevices& Other);

  void AddDefault();  // the "Default" pseudo-device, only into an empty list
  void Add(const TMixerDevice& Device);
  void AssignCopy(const TMixerDevices& Other);
  void Clear();

  qsizetype Count() const { return qsizetype(FItems.size()); }
  const TMixerDevice& operator[](qsizetype Index) const { return *FItems[size_t(Index)]; }
  bool HasReal() const;

  // The first system-default entry (a real one when NeedRealDevice); without one, the first
  // entry when NonEmpty is set.
  const TMixerDevice* FindDefault(bool NeedRealDevice, bool NonEmpty) const;
  // By full ID, else ID, else name (each only when given); a miss, or a pseudo-device where a
  // real one is needed, falls back to FindDefault.
  const TMixerDevice* FindDevice(const QString& AFullID, const QString& AID, const QString& AName,
                                 bool NeedRealDevice, bool NonEmpty) const;
  // An entry of this list stands for itself; any other device is looked up by its keys.
  const TMixerDevice* FindDevice(const TMixerDevice* ADevice, bool NeedRealDevice, bool NonEmpty) const;
  // A full ID as saved in the settings.
  const TMixerDevice* FindDevice(const QString& SaveID, bool NeedRealDevice, bool NonEmpty) const;

private:
  std::vector<std::unique_ptr<TMixerDevice>> FItems;  // pointers stay valid while the list grows
  QHash<QString, const TMixerDevice*> FByFullID;
  QHash<QString, const TMixerDevice*> FByID;
  QHash<QString, const TMixerDevice*> FByName;
};

// The output devices of each backend kind, filled once by InitPlayerLibrary.
TMixerDevices& BassPlayDevices();
TMixerDevices& DirectShowDevices();

}  // namespace tagwright
