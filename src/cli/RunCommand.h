#pragma once

#include <QStringList>

namespace tagwright {

// Exit statuses of tagwright-cli.
inline constexpr int kExitClean = 0;       // no incompatible file found or left
inline constexpr int kExitIncompatible = 1;  // or a folder could not be read
inline constexpr int kExitUsage = 2;       // bad usage, or the run could not start
// After Ctrl-C, SIGTERM, SIGHUP or a closed output pipe: 128 plus the signal's number (130, 143,
// 129, 141).

// `check` and `convert`: Arguments are the words after the command's name.
int RunCheckOrConvert(bool CheckOnly, const QStringList& Arguments);

}  // namespace tagwright
