// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/preferencestandin.h"

#include <cstdlib>
#include <fstream>
#include <map>

namespace orvo {

namespace {

// The user's desktop folder: XDG_DESKTOP_DIR from the environment or from the user-dirs file,
// else ~/Desktop.
std::string desktopFolder() {
  const char* home = std::getenv("HOME");
  const std::string homeText = home ? home : "";
  auto expandHome = [&](std::string p_value) {
    // Only a leading $HOME is replaced, by dropping its five characters: with HOME at /home/u,
    // "$HOME/Bureau" becomes "/home/u/Bureau". Other variables stay as written.
    if (p_value.rfind("$HOME", 0) == 0) p_value = homeText + p_value.substr(5);
    return p_value;
  };
  // A variable that is set but empty counts as unset, here and for XDG_CONFIG_HOME below.
  if (const char* direct = std::getenv("XDG_DESKTOP_DIR"); direct && *direct) return expandHome(direct);
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string dirs = (config && *config ? std::string(config) : homeText + "/.config") + "/user-dirs.dirs";
  std::ifstream in(dirs);
  std::string line;
  while (std::getline(in, line)) {
    // The name must start the line, so commented-out entries are passed over.
    if (line.rfind("XDG_DESKTOP_DIR=", 0) != 0) continue;
    std::string value = line.substr(16);
    // The size test keeps a lone quote, which is both front and back, from making the length wrap
    // around.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (!value.empty()) return expandHome(value);
  }
  return homeText + "/Desktop";
}

const std::map<std::string, std::string>& defaults() {
  // Built once, on first use, so later changes to the environment do not move the default output
  // directory.
  static const std::map<std::string, std::string> table = {
      {"defaultTangentMethod", "Pellivar"},
      {"defaultTangentHandedness", "Right-Handed"},
      {"undoVerificationCheck", "0"},
      {"outputDirectory", desktopFolder()},
      // Whether model import brings a format's materials along ("1") or not ("0").
      {"import8mlWithMaterials", "0"},
      {"importObjWithMaterials", "0"},
      {"importPlyWithMaterials", "0"},
      {"importAbcWithMaterials", "0"},
      {"importFbxWithMaterials", "0"},
      {"importStlWithMaterials", "0"},
      {"importUsdWithMaterials", "1"},
  };
  return table;
}

std::map<std::string, std::string>& values() {
  // Starts as a copy of the defaults, which fixes the set of known names: the functions below
  // change values but never add a key.
  static std::map<std::string, std::string> table = defaults();
  return table;
}

}  // namespace

std::string preferenceValue(const std::string& p_name) {
  // Looked up with find because operator[] would insert an unknown name, and setPreferenceValue
  // would then accept it.
  const auto found = values().find(p_name);
  return found == values().end() ? std::string() : found->second;
}

bool setPreferenceValue(const std::string& p_name, const std::string& p_value) {
  const auto found = values().find(p_name);
  if (found == values().end()) return false;
  found->second = p_value;
  return true;
}

void resetPreferences() { values() = defaults(); }

}  // namespace orvo
