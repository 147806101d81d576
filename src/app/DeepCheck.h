#pragma once

#include <QList>
#include <QString>

#include "support/Language.h"

namespace tagwright {

class TMPEGFrameWalk;

// One thing the frame walk found wrong with a file's audio: a short stable code for scripts
// ("truncated", "damaged", "junk-before-audio", the names of the run's reason codes) and how
// much, for a person, to follow the code's sentence.
struct TStreamFinding {
  QString Code;
  QString Text;
};

// What the walk found, the most serious first; empty when nothing is wrong (or no audio was found
// at all, which the player's own verdict covers).
QList<TStreamFinding> DescribeFrameWalk(const TMPEGFrameWalk& Walk, const TLangText& LangText);

// Walks every frame header of the MP3 file; a file that cannot be read gives no finding here.
QList<TStreamFinding> DeepCheckFile(const QString& FileName, const TLangText& LangText);

}  // namespace tagwright
