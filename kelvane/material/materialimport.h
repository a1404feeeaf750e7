// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Importing a file as materials, the reader picked by the file's kind: Wavefront libraries,
// Valve material files, images (as texture sets), and any other file as a material file.
// Imported materials are shared; with p_uniqueNames a name already in use gets a counter
// (rock, rock2), as a palette wants.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "core/smartreference.h"

namespace orvo {

class MaterialResource;

// The materials the file gives, in file order; none when it cannot be opened or read.
std::vector<SmartReference<MaterialResource>> importMaterialFile(const char* p_path, bool p_uniqueNames);

}  // namespace orvo
