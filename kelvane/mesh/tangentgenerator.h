// Tangent generators: per-vertex tangents (slot 2) and bitangents (slot 3) of a mesh with
// positions, normals and first texture coordinates, in one of four conventions numbered as
// stored in scene files and settings: 0 the program's own, 1 MikkTSpace, 2 Maya, 3 3ds Max.
//
// The base generator accumulates one tangent and bitangent per triangle into its corners and
// finishes each vertex; the Maya and 3ds Max conventions replace the per-triangle step (3ds Max
// also the finish); MikkTSpace runs on a corner-expanded copy and welds the result. Generators
// never log: missing inputs (slots with too few components count as missing) give an empty
// result and release the input.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "mesh/mesh.h"

namespace orvo {

enum TangentMethod : int32_t {
  TANGENT_METHOD_PELLIVAR = 0,
  TANGENT_METHOD_MIKK = 1,
  TANGENT_METHOD_MAYA = 2,
  TANGENT_METHOD_3DSMAX = 3,
};

// Pointers into the mesh's slot arrays for the three corners of one triangle.
struct TangentTriangle {
  const float* position[3];
  const float* normal[3];
  const float* texcoord[3];
  float* tangent[3];
  float* bitangent[3];
};

class TangentGenerator : public SmartReferenceObject {
 public:
  ~TangentGenerator() override = default;
  // The mesh with tangents and bitangents (the same mesh changed in place on the base path), or
  // empty when it lacks triangles, positions, texture coordinates or normals.
  virtual SmartReference<Mesh> generate(SmartReference<Mesh> p_mesh, bool p_fast);
  virtual void accumulateTriangle(const TangentTriangle& p_triangle);
  virtual void finalize(SmartReference<Mesh> p_mesh);

 protected:
  // Whether the mesh has what every generator needs.
  static bool hasTangentInputs(const Mesh& p_mesh);
};

class TangentGeneratorMaya : public TangentGenerator {
 public:
  void accumulateTriangle(const TangentTriangle& p_triangle) override;
};

class TangentGenerator3DSMax : public TangentGenerator {
 public:
  void accumulateTriangle(const TangentTriangle& p_triangle) override;
  void finalize(SmartReference<Mesh> p_mesh) override;
};

class TangentGeneratorMikk : public TangentGenerator {
 public:
  // Meshes of this many triangle indices or more take the base path (as does p_fast).
  static constexpr uint32_t kMaxIndices = 1500003;
  SmartReference<Mesh> generate(SmartReference<Mesh> p_mesh, bool p_fast) override;
};

// 1 MikkTSpace, 2 Maya, 3 3ds Max, any other number the base generator.
SmartReference<TangentGenerator> createTangentGenerator(int32_t p_method);

// Texts of the name tables; null for an index out of range.
const char* tangentMethodName(int32_t p_index);
const char* tangentHandednessName(int32_t p_index);
const char* tangentInterpolationName(int32_t p_index);
// Exact, case-sensitive: 0..3 for the method names, 4 otherwise (null included).
int32_t parseTangentMethod(const char* p_text);
// 0 "Right-Handed", 1 "Left-Handed", 2 otherwise.
int32_t parseTangentHandedness(const char* p_text);

// How shaders rebuild the interpolated frame of a method (p_interpolation 0 per-pixel,
// 1 per-vertex).
struct TangentShaderFlags {
  bool orthogonalize = false;
  bool normalize = false;
  bool generateBitangent = false;
};
TangentShaderFlags tangentSpaceShaderFlags(int32_t p_method, int32_t p_interpolation);

}  // namespace orvo
