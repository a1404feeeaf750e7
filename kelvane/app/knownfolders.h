// The program's folders on this desktop: the per-user data folder and the shared one, both named
// "Pellivar Kelvane 4".
//   per-user  $XDG_DATA_HOME (else $HOME/.local/share) + "/Pellivar Kelvane 4", made 0700: the
//             log, the crash report, preferences, workspaces, autosaves
//   shared    the first folder of $XDG_DATA_DIRS (else /usr/local/share) + "/Pellivar Kelvane 4"
//             when that folder is writable, else a "Shared" folder inside the per-user one
//
// The shared folder is never world-writable: it is made 0755, and one found writable by
// everyone loses that right (or, when it is not ours, is reported).
//
// STAND-IN, the least start-up needs: the file and folder services (desktop folder, service
// folders, folder listing, dialogs) complete this.
#pragma once

#include <string>

namespace orvo {

// Empty when neither variable nor $HOME gives an absolute folder.
std::string userDataFolder();
std::string sharedDataFolder();
// Makes the folder and its missing parents (parents 0755, the folder itself p_mode) and makes
// sure it is not world-writable. False, with the reason logged, when it cannot be had.
bool makeDataFolder(const std::string& p_folder, unsigned p_mode);

}  // namespace orvo
