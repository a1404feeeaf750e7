// The program's folders on this desktop, all from the XDG base-directory variables:
//   per-user  $XDG_DATA_HOME (else $HOME/.local/share) + "/Pellivar Kelvane 4", made 0700: the
//             log, the crash report, preferences, recent files, workspaces, autosaves
//   shared    the first folder of $XDG_DATA_DIRS (else /usr/local/share) + "/Pellivar Kelvane 4"
//             when that folder is writable, else a "Shared" folder inside the per-user one
//   desktop   XDG_DESKTOP_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (else ~/.config), else
//             $HOME/Desktop when it is a folder, else $HOME (the default output folder)
//   service   the local and the common application-data folder + "/Dovrel/kelvane4", where the
//             news and update check keeps its downloads
//
// The shared folder is never world-writable: it is made 0755, and one found writable by
// everyone loses that right (or, when it is not ours, is reported). Paths use "/" and carry no
// trailing "/".
#pragma once

#include <string>

namespace orvo {

enum KnownFolder : int {
  KNOWN_FOLDER_COMMON_APPDATA = 0,  // the system-wide data folder ($XDG_DATA_DIRS' first entry)
  KNOWN_FOLDER_LOCAL_APPDATA = 1,   // the user's data folder ($XDG_DATA_HOME)
  KNOWN_FOLDER_DESKTOP = 2,         // the user's desktop folder
};

// The known folder, with "/" + p_subPath appended when p_subPath is not null; false (r_path
// unchanged) when the environment gives no absolute folder for it.
bool getKnownFolderPath(KnownFolder p_folder, std::string& r_path, const char* p_subPath = nullptr);

// Empty when neither variable nor $HOME gives an absolute folder.
std::string userDataFolder();
std::string sharedDataFolder();
// Makes the folder and its missing parents (parents 0755, the folder itself p_mode) and makes
// sure it is not world-writable. False, with the reason logged, when it cannot be had.
bool makeDataFolder(const std::string& p_folder, unsigned p_mode);

// The service folders (not created): the local and the common application-data folder +
// "/Dovrel/kelvane4". The common one falls back into the shared data folder as that does.
// Always true; the path is empty when no folder is known.
bool getUserServiceFolder(std::string& r_path);
bool getSharedServiceFolder(std::string& r_path);
// Creates both service folders ("Dovrel" first, then "kelvane4" in it), never world-writable.
void createServiceFolders();

// The shared folder's "grant everyone access" step: on this desktop folders keep the default
// permissions, so nothing is granted. Always true.
bool grantSharedFolderAccess(const char* p_path);

}  // namespace orvo
