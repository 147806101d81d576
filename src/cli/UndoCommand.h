#pragma once

#include <QStringList>

namespace tagwright {

// `tagwright-cli undo [--dry-run] FOLDER`: puts back the originals that the last converting run
// in FOLDER replaced. Arguments are those after the word "undo". Returns the exit status: 0 when
// every original on record is back (or, in a dry run, would be), 1 when some were left alone or
// the record could not be shortened, 2 for bad usage, a FOLDER that is no folder, or when there is
// nothing on record to undo, and 128 plus the signal's number after a signal to stop.
int RunUndoCommand(const QStringList& Arguments);

}  // namespace tagwright
