// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// LocalLaplacianFilter: the clarity (local contrast) step of post-processing. Rewrites a colour
// texture in place, working on its luminance with Gaussian and Laplacian pyramids on the GPU:
//
//   Luma          image -> luma (l = Y / (1 + Y)) and ratio (colour / Y)
//   pyramids      gaussian = Gaussian pyramid of luma; output = its Laplacian pyramid
//   Evaluate      for x in 0, 1/9, ..., 1: remap luma about x (details scaled by clarity),
//                 build its Gaussian and Laplacian pyramids, and take each output coefficient
//                 from the remapped ones by how close the input's Gaussian value is to x
//   Upsample      collapse the output pyramid (coarsest level = the input's own)
//   Finalize      colour x Y' / Y written over the image
//
// Every intermediate image is a persistent one-channel 16-bit float texture (the ratio 32 bits
// per texel); textures are made on the first apply and remade only when the size changes. The
// pyramids have floor(log2(max(w, h))) + 1 levels, each level halving width and height
// separately (a 1 stays 1). Non-finite input pixels count as 0.
//
// The downsample and Laplacian passes push no blend state: the caller's must be the
// non-blending default. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/smartreference.h"
#include "render/gaussianblur.h"
#include "resource/shaderresource.h"
#include "cpr/blendstate.h"
#include "cpr/rasterstate.h"
#include "cpr/sampler.h"
#include "cpr/texture.h"

namespace orvo {

class PostEffect;

class LocalLaplacianFilter : public SmartReferenceObject {
 public:
  // One pyramid: the size of level 0 and a texture per level.
  struct Pyramid {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<cpr::Texture> levels;

    // Levels for a size: kept when the size is unchanged, else all made again.
    void resize(uint32_t p_width, uint32_t p_height);
    uint32_t levelCount() const { return uint32_t(levels.size()); }
  };

  // Requests the shaders and the blur, fills the levels, creates the sampler and states; makes
  // no textures.
  LocalLaplacianFilter();
  ~LocalLaplacianFilter() override;
  LocalLaplacianFilter(const LocalLaplacianFilter&) = delete;
  LocalLaplacianFilter& operator=(const LocalLaplacianFilter&) = delete;

  // Processes the image in place; nothing when it is null or has no GPU resource.
  void apply(const PostEffect& p_effect, cpr::Texture* p_image);
  // (Re)creates every texture for the image's size when it differs from the current one.
  void resize(const cpr::Texture& p_image);

  // The level count of a pyramid for a size.
  static uint32_t pyramidLevelCount(uint32_t p_width, uint32_t p_height);

  static constexpr uint32_t kLevelCount = 10;
  const float* levels() const { return m_levels; }
  const Pyramid& gaussianPyramid() const { return m_gaussian; }
  const Pyramid& outputPyramid() const { return m_output; }
  const GaussianBlur& blur() const { return m_blur; }
  // Remap levels evaluated by the last apply (tests: ten per frame).
  uint32_t lastEvaluateCount() const { return m_lastEvaluateCount; }

 private:
  enum Shader : uint32_t { S_DOWNSAMPLE, S_LUMA, S_LAPLACIAN, S_REMAP, S_EVALUATE, S_RECONSTRUCT, S_FINALIZE, S_COUNT };

  void downsample(const cpr::Texture& p_source, cpr::Texture& r_target);
  void gaussianPyramid(const cpr::Texture& p_source, Pyramid& r_pyramid);
  void laplacianPyramid(const Pyramid& p_gaussian, Pyramid& r_laplacian);
  void luma(const cpr::Texture& p_image);
  void remap(float p_level, const PostEffect& p_effect);
  void evaluate(float p_level);
  void clearOutput();
  void upsampleAccumulate();
  void finalize(cpr::Texture& r_image);
  // Draws one full-screen triangle into colour attachment 0 = r_target with the current shader.
  void drawFullScreen(cpr::Texture& r_target, bool p_additive);
  bool select(Shader p_shader);

  int32_t m_width = 1;
  int32_t m_height = 1;
  cpr::Sampler m_samplerPoint;
  cpr::BlendState m_additive;
  cpr::RasterState m_raster;
  GaussianBlur m_blur;
  SmartReference<ShaderResource> m_shaders[S_COUNT];
  float m_levels[kLevelCount] = {};
  Pyramid m_gaussian, m_scratch, m_output, m_remapGaussian, m_remapLaplacian;
  cpr::Texture m_luma, m_ratio, m_remapped;
  uint32_t m_lastEvaluateCount = 0;
};

}  // namespace orvo
