// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/materialimport.h"

#include "core/filetype.h"
#include "core/path.h"
#include "material/materialfile.h"
#include "material/materialresource.h"
#include "material/texturesetmaterial.h"
#include "material/valvematerialreader.h"
#include "material/wavefrontmaterialreader.h"
#include "resource/resource.h"

namespace orvo {

namespace {

// The file's stem, with a counter while the name is taken.
std::string freeName(const char* p_path, bool p_unique) {
  // "lib/rock.vmt" gives "rock".
  const std::string stem = pathFileName(pathStripExtension(p_path).c_str());
  std::string name = stem;
  // The counter is added to the stem, not to the last name tried, so the names run rock, rock2,
  // rock3. Without p_unique the loop never runs and the stem is returned even when it is in use.
  for (uint32_t counter = 2; p_unique && findResource(name.c_str()); ++counter) name = stem + std::to_string(counter);
  return name;
}

}  // namespace

std::vector<SmartReference<MaterialResource>> importMaterialFile(const char* p_path, bool p_uniqueNames) {
  std::vector<SmartReference<MaterialResource>> materials;
  if (!p_path || !p_path[0]) return materials;
  // Returned directly because one library can hold many materials; the other kinds give at most
  // one and share the ending below.
  if (pathHasFileType(p_path, FileTypeSet(FILE_TYPE_MTL))) return readWavefrontMaterials(p_path, p_uniqueNames);
  SmartReference<MaterialResource> material;
  if (pathHasFileType(p_path, FileTypeSet(FILE_TYPE_VMT)))
    material = readValveMaterial(freeName(p_path, p_uniqueNames).c_str(), p_path);
  else if (pathHasFileType(p_path, imageFileTypes()))
    material = materialFromTextureSet(nullptr, p_path);
  else
    material = loadMaterial(freeName(p_path, p_uniqueNames).c_str(), p_path, true);
  // A reader that fails leaves the reference empty, so the list stays empty instead of holding a
  // null entry.
  if (material) materials.push_back(material);
  return materials;
}

}  // namespace orvo
