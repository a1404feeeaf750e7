// Mesh blocks: how one orvo::Mesh is stored inside a serializer stream (scene-file chunks of
// mesh objects, undo states, clipboard payloads and the program's mesh files).
//
//   "Desc"     vcount u32, icount u32, wcount u32, dynamic 1 byte, pgroups 1 byte, acount 1 byte
//   11 x "Attrib"  id 1 byte, comps 1 byte; then raw "AttrDat" (vcount x comps floats) when
//                  both counts are above 0
//   "Indices"  no fields; raw "IndDat" (icount u32), written even when empty
//   "Wframe"   no fields; raw "WFrDat" (wcount u32), written even when empty
//   "PGroups"  groupCnt u32, valueCnt u32 (2); raw "PGrpData" (indexStart, triangleCount) pairs
//              only when the mesh has polygon groups
//
// Older streams carry the attribute values and the index arrays as a field "data" of "Attrib",
// "Indices" and "Wframe" instead of the raw blocks; they are read too. The unique id and the
// connectivity maps are not stored.
//
// Reading trusts nothing: every payload must have exactly the size "Desc" announces, announced
// data must be present, a mesh with vertices must carry them as a three-component position
// attribute (slot 0) whose payload backs the count, indices must be below the vertex count,
// polygon groups must start on a triangle, lie inside the index array and ascend. A mesh that breaks a rule is refused with one
// logged error naming the rule; readMesh then returns an empty reference and the stream is
// still left after the mesh's blocks. Nothing is allocated before the sizes it depends on were
// checked against the stream. The searches for a mesh's blocks stop at the next "Desc", so a
// damaged mesh never takes the blocks of the mesh after it.
#pragma once

#include <string>

#include "core/smartreference.h"
#include "mesh/mesh.h"

namespace orvo {

class Serializer;

class ModelLoader {
 public:
  // Writes the mesh's blocks; false and nothing written for an empty reference or a mesh whose
  // payloads do not fit the block format (4 GiB). Releases the reference.
  static bool writeMesh(Serializer& p_serializer, SmartReference<Mesh> p_mesh);
  // A new mesh (an empty one when the stream holds no "Desc"); an empty reference when the mesh
  // is refused, with r_error (when given) saying why (the logged refusal).
  static SmartReference<Mesh> readMesh(Serializer& p_serializer, std::string* r_error = nullptr);
  // Consumes one mesh's blocks without keeping it; the stream ends where readMesh would leave it.
  static void skipMesh(Serializer& p_serializer);
};

}  // namespace orvo
