// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/libraryresourcefilter.h"

#include <algorithm>

#include "material/materialresource.h"
#include "material/matfieldtexture.h"
#include "material/materialtexturefields.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

// Splits in place; p_name gives an entry's name ("" for none).
template <typename T, typename NameOf>
void filterByName(std::vector<T>& r_list, std::vector<std::string>* r_library, NameOf p_name) {
  // Survivors gather in a second list, so entries can be dropped while r_list is being walked and
  // first-seen order holds.
  std::vector<T> kept;
  for (T& entry : r_list) {
    // This test must come before p_name, because the callers' name functions dereference the
    // entry.
    if (!entry) continue;
    std::string name = p_name(entry);
    if (name.empty()) continue;
    // The macro counts anywhere in the name, not just at its start.
    if (name.find(LIBRARY_PATH_MACRO) == std::string::npos) {
      // Entries are compared as pointers, not by name: for A, B, A where A and B share a name,
      // both A and B stay, once each.
      if (std::find(kept.begin(), kept.end(), entry) == kept.end()) kept.push_back(entry);
    } else if (r_library && std::find(r_library->begin(), r_library->end(), name) == r_library->end()) {
      r_library->push_back(name);
    }
  }
  r_list = std::move(kept);
}

}  // namespace

void filterLibraryResources(std::vector<SmartReference<Resource>>& r_resources, std::vector<std::string>* r_library) {
  filterByName(r_resources, r_library, [](const SmartReference<Resource>& p_resource) {
    const char* name = p_resource->name();
    return std::string(name ? name : "");
  });
}

void filterLibraryEntries(std::vector<const PackageEntry*>& r_entries, std::vector<std::string>* r_library) {
  filterByName(r_entries, r_library, [](const PackageEntry* p_entry) { return p_entry->name; });
}

void collectMaterialTextures(const MaterialResource* p_material, std::vector<SmartReference<Resource>>& r_resources) {
  if (!p_material) return;
  // The walk only appends, so textures gathered from several materials can share one list, with
  // filterLibraryResources removing the repeats later.
  forEachTextureField(*p_material, [&](MatFieldTexture& r_field) {
    if (TextureResource* texture = r_field.box().texture()) r_resources.push_back(SmartReference<Resource>(texture));
  });
}

}  // namespace orvo
