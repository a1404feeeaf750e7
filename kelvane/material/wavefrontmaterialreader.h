// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The Wavefront material library reader (".mtl"): every "newmtl" entry becomes one shared
// material.
//
//   text ──> statements, one MtlMaterial per "newmtl" (file order)
//        ──> per record: material text (illumination part, normal, displacement, merge)
//        ──> MaterialResource::fromString, registered under the record's name
//
// The reader does not shade: it maps statements onto fixed subroutine classes and fields and
// leaves what the material keeps to the material text parser. Map files are looked for in the
// library's folder tree only (materialfilelookup.h), by names that may hold spaces. Lines
// longer than kMaterialLineLimit are skipped with a warning.
//
// Main thread only (the resource folder is set to the library's folder during the call).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/smartreference.h"

namespace orvo {

class MaterialResource;

// Channel numbers of "-imfchan": 0 red, 1 green, 2 blue, 3 matte, 4 luminance, 5 depth.
struct MtlTextureMap {
  std::string file;  // relative to the library's folder; empty: no map
  bool clamp = false;
  float offset[3] = {0.0f, 0.0f, 0.0f};
  float scale[3] = {1.0f, 1.0f, 1.0f};
  int32_t channel = 0;
  float bumpMultiplier = 1.0f;
};

struct MtlMaterial {
  std::string name;
  float ambient[3] = {0.0f, 0.0f, 0.0f};       // Ka (read, not used)
  float diffuse[3] = {1.0f, 1.0f, 1.0f};       // Kd
  float specular[3] = {1.0f, 1.0f, 1.0f};      // Ks
  float specularExponent = -1.0f;              // Ns
  float sharpness = 60.0f;                     // sharpness (read, not used)
  float opticalDensity = 1.0f;                 // Ni (read, not used)
  float transmissionFilter[3] = {1.0f, 1.0f, 1.0f};  // Tf (read, not used)
  float dissolve = 1.0f;                       // d
  MtlTextureMap ambientMap;                    // map_Ka (read, not used)
  MtlTextureMap diffuseMap;                    // map_Kd
  MtlTextureMap specularMap;                   // map_Ks
  MtlTextureMap exponentMap;                   // map_Ns
  MtlTextureMap dissolveMap;                   // map_d
  MtlTextureMap bumpMap;                       // map_Bump, bump
  MtlTextureMap displacementMap;               // map_Disp, disp
  int32_t illumination = 1;                    // illum
};

// A colour statement's value: "r g b", one grey, "xyz X [Y Z]" (CIE XYZ to RGB) or
// "spectral FILE [FACTOR]" (the factor in all three).
void parseMtlColor(const std::string& p_line, float r_color[3]);
// A map statement's value: options (-clamp, -o, -s, -bm, -imfchan), then the file, found in
// p_folder's tree under a name that may hold spaces.
void parseMtlTextureMap(const std::string& p_line, const std::string& p_folder, MtlTextureMap& r_map);
// The records of a library text, in file order; words before the first "newmtl" are dropped.
std::vector<MtlMaterial> parseMtlText(const std::string& p_text, const std::string& p_folder);
// The material text of one record.
std::string mtlMaterialText(const MtlMaterial& p_record);

// The materials of the library at p_path in "newmtl" order; a record whose text the parser
// refuses is left out, an unopenable file gives none. With p_uniqueNames a name in use gets a
// counter (wood, wood2, wood3); without it a cached material of the name is taken unchanged.
std::vector<SmartReference<MaterialResource>> readWavefrontMaterials(const char* p_path, bool p_uniqueNames);

}  // namespace orvo
