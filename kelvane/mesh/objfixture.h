// A small reader of OBJ text for tools and tests: not the model importer.
//
// Reads "v", "vt", "vn" and "f" (corners "v", "v/t", "v//n", "v/t/n", negative numbers count
// back from the last element) and "usemtl"; everything else is ignored. One mesh vertex per
// distinct corner triple, in first-use order; positions in slot 0, texture coordinates in slot
// 5 and normals in slot 4 when any corner names them (corners that do not get zeros). Each
// face becomes a fan of triangles with a polygon group of its own, its outer edges become
// wireframe edges (each vertex pair once), and each "usemtl" run becomes a named index range.
#pragma once

#include <string>
#include <vector>

#include "core/smartreference.h"
#include "mesh/mesh.h"

namespace orvo {

struct ObjIndexRange {
  std::string name;
  uint32_t firstIndex = 0;
  uint32_t indexCount = 0;
};

struct ObjFixture {
  SmartReference<Mesh> mesh;
  std::vector<ObjIndexRange> materials;
};

// False with a message naming the line when the text is not a mesh this reader understands.
bool parseObjFixture(const std::string& p_text, ObjFixture& r_fixture, std::string& r_error);
// The file's text through parseObjFixture; false with a message naming the file when it cannot
// be read, holds binary data, does not parse, or has no triangles (a file of another kind reads
// as an OBJ with nothing in it).
bool readObjFixture(const std::string& p_path, ObjFixture& r_fixture, std::string& r_error);

}  // namespace orvo
