// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// STAND-IN for the application preferences until they are built: a process-wide table of
// string preferences that the material subroutines, the document settings and the undo
// history read (kvtool sets them with --pref). Only these are known:
//   "defaultTangentHandedness"  "Right-Handed" (default) or "Left-Handed"
//   "undoVerificationCheck"     "1" turns the undo history's verification mode on (default "0")
//   "outputDirectory"           the default export folder (default: the user's desktop folder)
//   "defaultTangentMethod"      tangent convention of imported meshes (default "Pellivar")
//   "import8mlWithMaterials", "importObjWithMaterials", "importPlyWithMaterials",
//   "importAbcWithMaterials", "importFbxWithMaterials", "importStlWithMaterials"  "0" (default)
//                               or "1": model import reads that format's materials
//   "importUsdWithMaterials"    the same for USD, default "1"
//
// Main thread only.
#pragma once

#include <string>

namespace orvo {

// The value set for p_name, else its built-in default (empty for an unknown name).
std::string preferenceValue(const std::string& p_name);
// Sets a preference for the rest of the run; false (and nothing set) for an unknown name.
bool setPreferenceValue(const std::string& p_name, const std::string& p_value);
// Every preference back to its default.
void resetPreferences();

}  // namespace orvo
