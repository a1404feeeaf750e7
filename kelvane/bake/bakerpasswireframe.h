// BakerPassWireframe: the destinations' wireframe edges drawn in texture space as lines of
// wireThickness output texels in wireColor over opaque black, with a 12-segment dot of radius
// wireThickness / 2 x vertexRadius texels at the first end of every edge when vertexRadius is
// above 1. A line along an edge of the map lies inside it. It casts no rays. Sizes are in
// output texels (1 / width, 1 / height), so they do not grow with the tiles' supersampling.
#pragma once

#include <vector>

#include "bake/bakerpass.h"
#include "bake/baketrianglelist.h"
#include "resource/shaderresource.h"

namespace orvo {

class BakerPassWireframe : public BakerPass {
 public:
  BakerPassWireframe();
  ~BakerPassWireframe() override;
  void storedFields(std::vector<StoredField>& r_fields) override;
  // buildWireGeometry: the lines and dots of every destination, uploaded.
  void beginBake(BakeContext& r_context) override;
  // drawWireGeometry: clears to opaque black and draws the geometry; false without the shader.
  bool bake(BakeContext& r_context) override;
  // Releases the geometry.
  void finishBake(BakeContext& r_context) override;

  // The geometry of one wire edge from p0 to p1 (texture coordinates) for a W x H output,
  // appended to r_positions (u, v pairs) and r_indices.
  void addEdge(const float p_p0[2], const float p_p1[2], int32_t p_width, int32_t p_height,
               std::vector<float>& r_positions, std::vector<uint32_t>& r_indices) const;

  float vertexRadius = 1.0f;  // not stored
  float wireThickness = 1.0f;
  float wireColor[3] = {1.0f, 1.0f, 1.0f};

 private:
  SmartReference<ShaderResource> m_wireShader;
  BakeTriangleList m_triangles;  // the lines and dots on the GPU
  uint16_t m_scaleBiasParam = 0xFFFF, m_colorParam = 0xFFFF;
};

}  // namespace orvo
