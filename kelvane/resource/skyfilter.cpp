// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "resource/skyfilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/earlysubmit.h"
#include "core/log.h"
#include "cpr/render.h"

namespace orvo {

namespace {

// Turns a source cube texture into a GGX-filtered cube and a blurred one, and hands back the
// cached texture while the inputs it compares stay equal. A request that misses the cache sizes
// its target with allocate, records its inputs and has drawFaces render each face and level and
// mark the cube made. The GGX path can instead upload texels given earlier through
// offerGGXReflection, and readMadeGGXReflection brings a finished cube back to memory in the
// layout such an offer takes. prepareStates has to succeed before drawFaces pushes the render
// states.
constexpr const char* kFullscreen = "data/shader/scene/fullscreenAuto.vert";
constexpr const char* kGGXFilter = "data/shader/scene/skyGGXFilter.frag";
constexpr const char* kBlurFilter = "data/shader/scene/skyBlurFilter.frag";

// Puts the current output, its layer and the viewport back when it goes.
class OutputKeeper {
 public:
  OutputKeeper()
      : m_output(cpr::Render::getOutput()),
        m_layer(cpr::Render::getOutputLayer()),
        m_viewport(cpr::Render::getViewport()) {}
  ~OutputKeeper() {
    cpr::Render::setOutput(m_output, m_layer);
    cpr::Render::setViewport(m_viewport);
  }
  // A copy would put the same state back a second time, whenever it happened to die.
  OutputKeeper(const OutputKeeper&) = delete;
  OutputKeeper& operator=(const OutputKeeper&) = delete;

 private:
  // Borrowed: the output that was current at construction has to outlive the keeper.
  cpr::Output* m_output;
  int64_t m_layer;
  cpr::Rect m_viewport;
};

// Fills r_shader on first use and keeps it, so a program already requested by startCompiling is
// only waited for; p_fragment matters only while r_shader is empty.
bool ready(SmartReference<ShaderResource>& r_shader, const char* p_fragment) {
  if (!r_shader) r_shader = getShaderResource(kFullscreen, p_fragment);
  return r_shader && r_shader->waitForShader();
}

}  // namespace

void SkyFilter::startCompiling() {
  if (!m_ggxShader) m_ggxShader = getShaderResource(kFullscreen, kGGXFilter);
}

bool SkyFilter::prepareStates() {
  // Set only once all three states exist, so a failed creation is tried again on the next request.
  if (m_statesMade) return true;
  cpr::RasterStateDesc raster;
  raster.cullMode = cpr::CULL_NONE;
  cpr::DepthStencilStateDesc depth;
  depth.depthTest = 0;
  depth.depthWrite = 0;
  m_statesMade = m_blend.create(cpr::BlendStateDesc()) && m_raster.create(raster) && m_depth.create(depth);
  return m_statesMade;
}

cpr::TextureDesc SkyFilter::cubeDesc(uint32_t p_size, uint32_t p_levels) {
  cpr::TextureDesc desc;
  desc.width = desc.height = uint16_t(p_size);
  desc.mipLevels = uint8_t(p_levels);
  desc.type = cpr::TEXTURE_CUBE;
  desc.format = cpr::RGBA_FLOAT16;
  // Uploaded cubes get this too, since readMadeGGXReflection later makes outputs on their faces.
  desc.renderTarget = 1;
  // Linear between levels as well, so a fractional level blends its neighbours: gloss 0.75 reads
  // level 1.5, half level 1 and half level 2.
  desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = cpr::FILTER_LINEAR;
  return desc;
}

bool SkyFilter::allocate(Cube& r_cube, uint32_t p_size, uint32_t p_levels) {
  const cpr::TextureDesc& current = r_cube.texture.getDesc();
  const bool sized = r_cube.texture.valid() && current.width == p_size && current.mipLevels == p_levels;
  // After upload the texture has the right size but no outputs: then only the outputs are made and
  // the texels stay.
  if (sized && r_cube.outputs.size() == 6 * p_levels) return true;
  r_cube.outputs.clear();
  if (!sized) {
    r_cube.texture.destroy();
    if (!r_cube.texture.create(cubeDesc(p_size, p_levels), nullptr, 0)) return false;
  }
  r_cube.outputs.resize(6 * p_levels);
  for (uint16_t face = 0; face < 6; ++face)
    for (uint8_t level = 0; level < p_levels; ++level) {
      cpr::OutputDesc output;
      output.render[0].texture = &r_cube.texture;
      output.render[0].slice = face;
      output.render[0].mipLevel = level;
      // Face-major index: with 7 levels, face 2 at level 3 is output 2 * 7 + 3 = 17.
      if (!r_cube.outputs[face * p_levels + level].create(output)) {
        // The vector already has its full length here, so leaving it would let the size check
        // above accept half-made outputs next time.
        r_cube.outputs.clear();
        r_cube.texture.destroy();
        return false;
      }
    }
  return true;
}

bool SkyFilter::upload(Cube& r_cube, const Image& p_cube) {
  // The outputs hold a pointer to the texture, so they go before it.
  r_cube.outputs.clear();
  r_cube.texture.destroy();
  const uint32_t levels = p_cube.mipCount();
  cpr::TextureData data[6];
  // Only pointers into p_cube's memory are gathered, so the image has to stay alive until create
  // returns.
  for (uint32_t face = 0; face < 6; ++face)
    for (uint32_t level = 0; level < levels; ++level) data[face].mipData[level] = p_cube.level(face, level).data;
  return r_cube.texture.create(cubeDesc(p_cube.width(), levels), data, 6);
}

template <typename Bind>
void SkyFilter::drawFaces(Cube& r_cube, ShaderResource& r_shader, const Bind& p_bind) {
  // Needs prepareStates done and one output per face and level from allocate; the keeper puts the
  // caller's output and viewport back on return.
  const OutputKeeper keeper;
  const uint32_t levels = r_cube.texture.getDesc().mipLevels;
  const uint32_t size = r_cube.texture.getDesc().width;
  cpr::Render::pushBlendState(&m_blend);
  cpr::Render::pushRasterState(&m_raster);
  cpr::Render::pushDepthStencilState(&m_depth);
  for (uint32_t face = 0; face < 6; ++face)
    for (uint32_t level = 0; level < levels; ++level) {
      cpr::Render::setOutput(&r_cube.outputs[face * levels + level]);
      // The output's height is level 0's; the viewport is given from the bottom, so a level's
      // top-left square starts that much higher.
      const int32_t levelSize = int32_t(std::max(1u, size >> level));
      // For a 128 wide cube at level 2, levelSize is 32 and the square starts at y = 128 - 32 =
      // 96.
      cpr::Render::setViewport(cpr::Rect{0, int32_t(size) - levelSize, levelSize, levelSize});
      cpr::Render::setShader(&r_shader.shader());
      cpr::Render::setVertexLayout(nullptr);
      const float inverse[2] = {1.0f / float(levelSize), 1.0f / float(levelSize)};
      cpr::Render::setVec2Array("uInverseSize", inverse, 1);
      cpr::Render::setInt("uFace", int32_t(face));
      p_bind(level);
      cpr::Render::draw(3);
    }
  cpr::Render::popDepthStencilState();
  cpr::Render::popRasterState();
  cpr::Render::popBlendState();
  // Callers clear this flag before they start, so a request that fails on the way never passes for
  // a finished cube.
  r_cube.made = true;
}

const cpr::Texture* SkyFilter::ggxReflection(const SmartReference<TextureResource>& p_source,
                                             const float (*p_samples)[3], float p_dither) {
  if (!p_source || !p_samples) return nullptr;
  // The source is compared by identity and the table byte by byte. The size is taken from the
  // member array, because p_samples is a pointer here; it must hold kGGXSamples entries.
  const bool same = m_ggx.made && m_ggx.source.get() == p_source.get() && m_ggxDither == p_dither &&
                    std::memcmp(m_ggxSamples, p_samples, sizeof(m_ggxSamples)) == 0;
  if (same) return &m_ggx.texture;
  // From here on a failure returns null and leaves the cube unmade, so the next request tries
  // again.
  m_ggx.made = false;
  const cpr::TextureDesc& source = p_source->desc();
  if (source.type != cpr::TEXTURE_CUBE || source.width < 1) return nullptr;
  // Level k stands for gloss 1 - k/6 and needs a face of its own: no more levels than halvings.
  uint32_t levels = 1;
  while (levels < kGGXLevels && (uint32_t(source.width) >> levels) > 0) ++levels;
  if (m_offer.cube) {
    // Made before for this very source, table and dither: its texels are what the draw gives.
    const ImageHandle offered = m_offer.cube;
    // The level count has to match what a draw would give: a 16 wide source has 5 levels (16, 8,
    // 4, 2, 1), one of 64 or more has all 7.
    const bool fits = m_offer.source.get() == p_source.get() && m_offer.dither == p_dither &&
                      std::memcmp(m_offer.samples, p_samples, sizeof(m_offer.samples)) == 0 &&
                      offered->width() == uint32_t(source.width) && offered->mipCount() == levels;
    if (fits) {
      // Emptied before the upload, so an offer is used once even if that fails; the local handle
      // keeps the image alive meanwhile. An offer that does not fit stays for a later request.
      m_offer = Offer();
      if (upload(m_ggx, *offered)) {
        m_ggx.source = p_source;
        m_ggxDither = p_dither;
        std::memcpy(m_ggxSamples, p_samples, sizeof(m_ggxSamples));
        m_ggx.made = true;
        return &m_ggx.texture;
      }
      logWarning("cannot upload the sky's filtered reflection; it is made anew");
    }
  }
  if (!prepareStates() || !ready(m_ggxShader, kGGXFilter)) return nullptr;
  if (!allocate(m_ggx, source.width, levels)) return nullptr;
  m_ggx.source = p_source;
  m_ggxDither = p_dither;
  std::memcpy(m_ggxSamples, p_samples, sizeof(m_ggxSamples));
  drawFaces(m_ggx, *m_ggxShader, [&](uint32_t p_level) {
    cpr::Render::setTexture("tReflectionCubeMap", &p_source->texture());
    cpr::Render::setVec3Array("uGGXRands", &m_ggxSamples[0][0], kGGXSamples);
    // The divisor is 6 even for a shorter chain, so a level means the same gloss at every size: a
    // 5-level cube ends at 1 - 4/6 = 1/3.
    cpr::Render::setFloat("uGloss", 1.0f - float(p_level) / float(kGGXLevels - 1));
    cpr::Render::setFloat("uDither", p_dither);
  });
  // The cube stands alone: the device filters while the main thread records what reads it.
  submitRecordedWorkEarly();
  return &m_ggx.texture;
}

const cpr::Texture* SkyFilter::blurredBackground(const SmartReference<TextureResource>& p_source, float p_blur,
                                                 const float* p_kernel, float p_sourceLevel) {
  if (!p_source || !p_kernel) return nullptr;
  if (m_blur.made && m_blur.source.get() == p_source.get() && m_blurAmount == p_blur) return &m_blur.texture;
  m_blur.made = false;
  const cpr::TextureDesc& source = p_source->desc();
  if (source.type != cpr::TEXTURE_CUBE || source.width < 1 || !prepareStates() || !ready(m_blurShader, kBlurFilter))
    return nullptr;
  // The average changes no faster than the texels of the level it reads: four times that
  // level's resolution keeps the one bilinear read of the background close to it.
  const int32_t level = std::max(0, int32_t(std::floor(std::max(0.0f, p_sourceLevel))) - 2);
  // With a 1024 wide source and level 4.3, level is 4 - 2 = 2 and size 1024 >> 2 = 256, four times
  // the 64 texels of level 4. The size never drops below 16, or below the source's width if that
  // is smaller, and the shift is capped at 15.
  const uint32_t size = std::max(std::min(16u, uint32_t(source.width)), uint32_t(source.width) >> std::min(level, 15));
  if (!allocate(m_blur, size, 1)) return nullptr;
  m_blur.source = p_source;
  m_blurAmount = p_blur;
  drawFaces(m_blur, *m_blurShader, [&](uint32_t) {
    cpr::Render::setTexture("tSkyTexture", &p_source->texture());
    // Sixteen float4 carry the 32 points, so p_kernel must hold 64 floats.
    cpr::Render::setVec4Array("uSampleKernel", p_kernel, 16);
    cpr::Render::setFloat("uSampleLod", p_sourceLevel);
  });
  return &m_blur.texture;
}

void SkyFilter::offerGGXReflection(ImageHandle p_cube, const SmartReference<TextureResource>& p_source,
                                   const float (*p_samples)[3], float p_dither) {
  // The earlier offer goes even when the new one is refused. Whether the cube fits its source's
  // width and level count is checked only when ggxReflection is asked.
  m_offer = Offer();
  if (!p_cube || !p_source || !p_samples || p_cube->format() != cpr::RGBA_FLOAT16 || p_cube->layerCount() != 6 ||
      p_cube->width() != p_cube->height() || p_cube->mipCount() < 1 || p_cube->mipCount() > kGGXLevels ||
      !p_cube->isAllocated())
    return;
  m_offer.cube = std::move(p_cube);
  m_offer.source = p_source;
  std::memcpy(m_offer.samples, p_samples, sizeof(m_offer.samples));
  m_offer.dither = p_dither;
}

ImageHandle SkyFilter::readMadeGGXReflection() {
  if (!m_ggx.made) return nullptr;
  const uint32_t levels = m_ggx.texture.getDesc().mipLevels;
  const uint32_t size = m_ggx.texture.getDesc().width;
  // Returns at once for a drawn cube; an uploaded one gets the outputs the read-back needs, its
  // texels untouched.
  if (!allocate(m_ggx, size, levels)) return nullptr;
  ImageDesc desc;
  desc.width = desc.height = size;
  desc.layers = 6;
  desc.format = cpr::RGBA_FLOAT16;
  desc.mipCount = uint8_t(levels);
  ImageHandle cube = createImageWithMips(desc);
  if (!cube || cube->mipCount() != levels) return nullptr;
  const OutputKeeper keeper;
  std::vector<uint8_t> rows;
  for (uint32_t face = 0; face < 6; ++face)
    for (uint32_t level = 0; level < levels; ++level) {
      ImageLevel& target = cube->level(face, level);
      const uint32_t levelSize = std::max(1u, size >> level);
      // Four half floats make 8 bytes a texel.
      const size_t rowBytes = size_t(levelSize) * 8;
      rows.resize(rowBytes * levelSize);
      cpr::Render::setOutput(&m_ggx.outputs[face * levels + level]);
      // The byte sizes must agree, since the copy below fills the target with levelSize tightly
      // packed rows.
      if (target.byteSize != rows.size() ||
          !cpr::Render::copyOutputToMemory(rows.data(), cpr::Rect{0, 0, int32_t(levelSize), int32_t(levelSize)}, 0))
        return nullptr;
      // The read-back comes bottom row first; the image keeps the texture's order, as uploads
      // take it.
      for (uint32_t row = 0; row < levelSize; ++row)
        std::memcpy(target.data + size_t(row) * rowBytes, rows.data() + size_t(levelSize - 1 - row) * rowBytes,
                    rowBytes);
    }
  return cube;
}

void SkyFilter::reset() {
  // Programs and render states stay, as they do not depend on the sky.
  m_offer = Offer();
  for (Cube* cube : {&m_ggx, &m_blur}) {
    cube->outputs.clear();
    cube->texture.destroy();
    cube->source = nullptr;
    cube->made = false;
  }
  m_ggxDither = m_blurAmount = -1.0f;
}

}  // namespace orvo
