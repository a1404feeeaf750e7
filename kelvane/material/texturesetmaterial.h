// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Materials from texture sets: files that share a base name and differ by a suffix
// (rock_albedo.png, rock_normal.png, rock_roughness.png). Given any file of the set, its
// siblings with the same extension are found by a fixed table of suffixes and each is put
// into the subroutine field its suffix stands for, making subroutines as needed.
//
//   path ──> base (suffix removed) ──> per table row: base + suffix + extension on disk?
//        ──> applyTextureTarget(alpha target, channel 3), then (whole texture, channel 4)
//        ──> compileShaders once at the end
//
// Siblings are found in the file's folder, in another case when the disk spells them so
// (materialfilelookup.h).
//
// Main thread only. The table is built once, safely against concurrent first use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/smartreference.h"

namespace orvo {

class MaterialResource;

// Where one texture goes.
struct TextureTarget {
  int32_t slot = 16;  // material slot 0-15; 16: no target
  const char* subroutineClass = "";
  const char* field = "";
  bool sRGB = false;
  bool keepExisting = false;  // never replace a texture the field already holds
};

// A suffix (lower case, starting with '_') and its targets: the whole texture, then red,
// green, blue and alpha. Red, green and blue are "no target" in every row.
struct TextureSuffixEntry {
  const char* suffix = "";
  TextureTarget targets[5];
};

// The rows in table order (the order decides which suffix a name loses).
const std::vector<TextureSuffixEntry>& textureSuffixTable();

// The material name a texture path gives: the path without its extension, cut at its last
// '_', then the part after the last '/' ("tex/rock_albedo.png" gives "rock", "my_tex/rock.png"
// gives "my").
std::string textureSetMaterialName(const char* p_path);

// Imports the texture file as a shared material: p_name, or the name the path gives; a cached
// material of that name is changed, else one is made from the template. Overwriting is on.
SmartReference<MaterialResource> materialFromTextureSet(const char* p_name, const char* p_path);
// Fills p_material from the set p_path belongs to; with p_overwrite clear only empty texture
// fields are filled.
void applyTextureSet(MaterialResource& r_material, const char* p_path, bool p_overwrite);
// Puts p_file into the target's field, making the subroutine of the target's class when the
// slot holds another; p_channel (0-4) goes into a "Channel" enumeration of the subroutine when
// it has that many entries, else 0.
void applyTextureTarget(MaterialResource& r_material, bool p_overwrite, const char* p_file, int32_t p_channel,
                        const TextureTarget& p_target);

}  // namespace orvo
