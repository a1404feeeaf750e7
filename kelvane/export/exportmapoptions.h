// ExportMapOptions: the 16 flag bytes that choose what a scene export map takes and what the
// writers do with the meshes. The same bytes, in the same order, are the flag block that
// scripts hand to SceneExportMap::writeModelFile. Bytes 5, 6 and 8 are reserved: kept in the
// layout, always 1, never read.
#pragma once

#include <cstdint>

namespace orvo {

struct ExportMapOptions {
  uint8_t models = 1;            // 0: mesh objects that have a mesh, and shadow catchers
  uint8_t lights = 1;            // 1
  uint8_t cameras = 1;           // 2
  uint8_t skies = 1;             // 3
  uint8_t materials = 1;         // 4: carried for the writers
  uint8_t reserved5 = 1;         // 5
  uint8_t reserved6 = 1;         // 6
  uint8_t uvmaps = 1;            // 7: carried for the writers
  uint8_t reserved8 = 1;         // 8
  uint8_t embedassets = 0;       // 9: carried for the writers
  uint8_t selectedOnly = 0;      // 10: only the selection and what lies below it
  uint8_t includeHidden = 1;     // 11: effectively hidden objects may be exported
  uint8_t triangulate = 0;       // 12: handed on to the mesh export
  uint8_t applySubdivision = 0;  // 13
  uint8_t applyDisplacement = 0; // 14
  uint8_t weldVertices = 1;      // 15

  static constexpr uint32_t kCount = 16;
  uint8_t* bytes() { return &models; }
  const uint8_t* bytes() const { return &models; }
  // The record field name of byte i ("models" ... "weldVertices"; "reserved5" for the reserved
  // ones); null past 15.
  static const char* fieldName(uint32_t p_index);
  // The byte of that name, or null.
  uint8_t* field(const char* p_name);
};
static_assert(sizeof(ExportMapOptions) == ExportMapOptions::kCount, "one byte per flag");

}  // namespace orvo
