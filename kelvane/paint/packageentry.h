// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// PackageEntry: an item a package gathers that is not a resource: just its name.
#pragma once

#include <string>

namespace orvo {

struct PackageEntry {
  std::string name;
};

}  // namespace orvo
