// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The split of a package's gathered resources: resources stored under the user's asset library
// (names holding the library macro) are not copied into a package but listed by name, so the
// package refers to them through the macro; the others are kept once each, first seen first.
#pragma once

#include <string>
#include <vector>

#include "core/smartreference.h"
#include "paint/packageentry.h"
#include "resource/resource.h"

namespace orvo {

class MaterialResource;
class TextureResource;

// The macro that stands for the user's asset-library folder in stored paths.
constexpr const char* LIBRARY_PATH_MACRO = "%RUDIDIDUVEV%";

// Null entries and empty names are dropped; library names go to r_library (once each) when it
// is given, else they are dropped too; the list keeps every other entry once, by identity.
void filterLibraryResources(std::vector<SmartReference<Resource>>& r_resources, std::vector<std::string>* r_library);
void filterLibraryEntries(std::vector<const PackageEntry*>& r_entries, std::vector<std::string>* r_library);

// Appends the texture of every texture field of the material's subroutines (slot order, then
// field order): the field's loaded texture, else its default. Duplicates stay.
void collectMaterialTextures(const MaterialResource* p_material, std::vector<SmartReference<Resource>>& r_resources);

}  // namespace orvo
