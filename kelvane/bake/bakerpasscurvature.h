// The curvature family: curvature, convexity and cavity, which differ in the scale and bias
// applied to the signed curvature and always bake at 16 bits or more.
//
// The raycast bake writes the high-poly normals; finishBake then resolves them on every
// destination mesh into a signed curvature (convex positive) in a temporary two-channel
// texture and copies it back over the bake target. Texels no destination covers keep the bias.
#pragma once

#include "bake/bakerpassraycast.h"

namespace orvo {

class BakerPassCurvature : public BakerPassRaycast {
 public:
  BakerPassCurvature();
  ~BakerPassCurvature() override;
  void storedFields(std::vector<StoredField>& r_fields) override;
  void loadShaders() override;
  // The curvature resolve over the baked normals.
  void finishBake(BakeContext& r_context) override;
  void addIntersectionDefines(ShaderDefines& r_defines) override;

  // uKernelSize: one 4096th of the larger side, as texture coordinates of each axis.
  static void kernelSize(int32_t p_width, int32_t p_height, float r_size[2]);
  // uDither: on only with dither set and an 8-bit bake.
  bool ditherOn(uint8_t p_pixelFormat) const;
  // uStrength: 8 x strength.
  float strengthParam() const { return 8.0f * strength; }

  float strength = 1.0f;
  bool dither = true;
  float curvatureScale = 0.5f;  // not stored: follows from the class
  float curvatureBias = 0.5f;

 protected:
  // Replaces the curvature map by the derived class's own.
  void replaceMap(const char* p_displayName, const char* p_settingsKey, const char* p_longId, const char* p_shortCode,
                  float p_scale, float p_bias);

 private:
  SmartReference<ShaderResource> m_resolveShader, m_blitShader;
  cpr::RasterState m_resolveRasterState;
  cpr::DepthStencilState m_resolveDepthState;
};

class BakerPassConvexity : public BakerPassCurvature {
 public:
  BakerPassConvexity();
};

class BakerPassConcavity : public BakerPassCurvature {
 public:
  BakerPassConcavity();
};

}  // namespace orvo
