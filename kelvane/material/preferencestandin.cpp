// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/preferencestandin.h"

#include <map>

namespace orvo {

namespace {

const std::map<std::string, std::string>& defaults() {
  static const std::map<std::string, std::string> table = {{"defaultTangentHandedness", "Right-Handed"}};
  return table;
}

std::map<std::string, std::string>& values() {
  static std::map<std::string, std::string> table = defaults();
  return table;
}

}  // namespace

std::string preferenceValue(const std::string& p_name) {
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
