// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The displacement family (slot 0): subroutines that move mesh vertices on the GPU.
//
// They add their sources to the mesh-deformation compute pass (9) and, for the height map, to
// the texture-painting pass (7), and bind the displacement map and its scale and bias for
// those passes. The mesh deformation reads the three flags of the base: two deformation
// options that are always on and "Generate Normals".
//
//   Height: "tDisplacementHeightMap", "uDisplacementSwizzle", "uDisplacementScaleBias" =
//           (s, -c s)
//   Vector: "tDisplacementVectorMap", "uDisplacementScale" = (±s, ±s, ±s) by the flips,
//           "uDisplacementBias" = -scale c, "uDisplacementTangentSpace"
//
// s is the scale, times the largest extent of the draw's bounding box with "Relative Scale";
// c is the scale centre while a map is loaded and 0 without one (the black default map then
// displaces by nothing).
//
// Main thread only.
#pragma once

#include "material/materialsubroutine.h"
#include "resource/textureresource.h"

namespace orvo {

class SRDisplacement : public MaterialSubroutine {
 public:
  explicit SRDisplacement(const SubroutinePlacement& p_placement);

  bool deformationFlag1 = true;
  bool deformationFlag2 = true;
  bool generateNormals = false;

 protected:
  // The largest of the three extents of the draw's bounding box.
  static float largestExtent(const SceneRenderContext& p_context);
  // A texture field of the family: anisotropy 4, load flag 4 (watch the file).
  void addMapField(const char* p_tooltip, bool p_rowBreak, bool p_flag3);

  SmartReference<TextureResource> m_defaultMap;
  SmartReference<TextureResource> m_map;
};

class SRDisplacementHeight : public SRDisplacement {
 public:
  explicit SRDisplacementHeight(const SubroutinePlacement& p_placement);
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;

  int32_t channel = 0;
  float scale = 0.05f;
  float scaleCenter = 0.5f;
  bool relativeScale = true;
};

class SRDisplacementVector : public SRDisplacement {
 public:
  explicit SRDisplacementVector(const SubroutinePlacement& p_placement);
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;

  bool tangentSpace = false;
  bool flipX = false;
  bool flipY = false;
  bool flipZ = false;
  float scale = 1.0f;
  float scaleCenter = 0.0f;
  bool relativeScale = false;
};

}  // namespace orvo
