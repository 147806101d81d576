#pragma once

#include <QJsonObject>
#include <QStringList>

#include "records/InfoData.h"
#include "records/TagData.h"

namespace tagwright {

// `tagwright-cli info [--json] FILE...`: prints the stream info of each file, as its hint text or
// as one JSON object per line. Arguments are those after the word "info". Returns the exit
// status: 0 when every file was read (by the stream reader, or else by the player), 1 when some
// file could not be read at all or is not a regular file, 2 for bad usage.
int RunInfoCommand(const QStringList& Arguments);

// The "info" object of a JSON line: kind, size, duration, bit rate, sample rate, channels and
// the MPEG or Ogg specifics (null when the file is not of that kind).
QJsonObject InfoToJson(const TInfoData& Info);

// The "tags" object: whether a snapshot was loaded, its kind, and the cleaned texts of each tag
// the file holds (null for a tag it does not hold).
QJsonObject TagsToJson(const TTagData& Tags);

}  // namespace tagwright
