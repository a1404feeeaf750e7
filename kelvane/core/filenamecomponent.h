// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Names that become file names: a material's, an object's or a texture set's name, or one an
// imported file gave, joined to a folder the program writes into. Defined in path.cpp.
#pragma once

#include <cstddef>
#include <string>

namespace orvo {

// A name (a material's, an object's, one a file gave) made one file-name component that stays
// inside the folder it is joined to: fileNamePart's replacements and cut (room is left for a
// suffix and an extension), "_" in front of a leading dot (a hidden file), and p_fallback in
// place of a name that would be empty, "." or "..".
std::string fileNameComponent(const std::string& p_name, const char* p_fallback, size_t p_maxBytes = 200);
// A name that goes into a file name after a prefix of its own ("shot_" + a camera's name):
// sanitizeFileName's replacements; a name longer than p_maxBytes bytes is cut at a character
// boundary and ends in "-" and 8 hex digits of a hash of the whole name, so that long names
// alike at their start stay apart, p_maxBytes bytes in all.
std::string fileNamePart(const std::string& p_name, size_t p_maxBytes = 120);

}  // namespace orvo
