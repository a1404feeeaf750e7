// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool's argument split (kvtool.h), on its own so that the fuzz targets built from single verb
// files can link it without kvtool's main.
#include <string>
#include <vector>

#include "kvtool.h"

namespace kvtool {

std::vector<std::string> splitAt(const std::string& p_text, char p_separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t at = p_text.find(p_separator, start);
    parts.push_back(p_text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

}  // namespace kvtool
