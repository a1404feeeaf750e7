// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Finding the files that foreign material files and texture sets name.
//
// Names come from files made on other systems: "Rock_Albedo.PNG" where the disk holds
// "rock_albedo.png", backslashes for slashes. A name is only ever a file inside the given
// folder's tree: absolute names and ".." components are refused, whatever the file names,
// so a material file cannot make the program read elsewhere. Each part of the name is taken
// as written when it exists, else the first entry of the folder (in byte order) that equals it
// ignoring ASCII case.
//
// Nothing is logged here; callers report.
#pragma once

#include <cstdint>
#include <string>

namespace orvo {

// The longest line the readers take; longer lines are skipped with a warning.
constexpr size_t kMaterialLineLimit = 64 * 1024;
// The largest material or foreign material file read.
constexpr uint64_t kMaterialFileLimit = 256ull << 20;

// True when p_name (relative, '\\' taken as '/') names a regular file inside p_folder's tree
// (p_folder with its trailing '/', or empty for the working folder); r_name is then the name
// with each part as the disk spells it. False for an empty, absolute or climbing name.
bool findFileInFolder(const std::string& p_folder, const std::string& p_name, std::string& r_name);

// True when the name is one findFileInFolder would look up: not empty, not absolute and
// without a ".." part.
bool isConfinedFileName(const std::string& p_name);

// The whole file into r_text; false when it cannot be opened or is larger than
// kMaterialFileLimit (r_tooLarge set then).
bool readMaterialFile(const std::string& p_path, std::string& r_text, bool* r_tooLarge = nullptr);

// The text with every line longer than kMaterialLineLimit emptied, each logged as a warning
// naming p_what; a line ends at LF, CR or CR LF ("material library line 3 is longer than 65536 bytes; skipped").
std::string withoutOverlongLines(const std::string& p_text, const char* p_what);

}  // namespace orvo
