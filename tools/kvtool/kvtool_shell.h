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
// shell dialog open|save|folder [--types EXT,...] [--multiple] [--name N] [--start DIR] [-headless]
int runShellDialog(const Args& p_args);
// shell msgbox SET TEXT CAPTION [--answer N]... [-headless]
int runShellMsgbox(const Args& p_args);
// shell progress TITLE [--cancel] [--at F] [--seconds S] [-headless]
int runShellProgress(const Args& p_args);
// shell screenshot MONITOR OUT.bmp [-headless]
int runShellScreenshot(const Args& p_args);
// shell clipboard copy-text TEXT | copy-payload TYPE FILE [--hold S] | paste-text | paste-payload TYPE OUT
int runShellClipboard(const Args& p_args);
// shell editor SCRIPT [-headless] [--pref NAME=VALUE]... | save-loop SCENE OUT [--count N] | lock
int runShellEditor(const Args& p_args);

}  // namespace kvtool
