// The verbs of `kvtool shell` kept in files of their own.
#pragma once

#include "kvtool.h"

namespace kvtool {

// shell probe [--passes N] [--seconds S]
int runShellProbe(const Args& p_args);
// shell folders
int runShellFolders(const Args& p_args);
// shell prefs read IN | set IN KEY=V... -o OUT | write-loop OUT [--count N]
int runShellPrefs(const Args& p_args);
// shell recent FILE add PATH...
int runShellRecent(const Args& p_args);

}  // namespace kvtool
