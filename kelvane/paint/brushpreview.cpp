// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/brushpreview.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "cpr/output.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "image/image.h"
#include "paint/layerpaintcomposite.h"
#include "paint/layerpainter.h"
#include "resource/textureresource.h"

namespace orvo {
namespace LayerPainter {

namespace {

// Draws a sample stroke with a given brush into the caller's texture, as a large preview or a
// thumbnail. renderBrushPreview() flattens its copy of the brush, returns early when the key is
// unchanged, feeds points along a curve to a shared Stroke, renders the dabs into temporary flow
// and opacity textures and composites the flow over a dark background. The Stroke and the
// background are made on first use and kept between calls until releasePreviewResources(). The
// painter's State is borrowed meanwhile, so its preview flag is cleared and its boxes are put back
// afterwards.
struct PreviewShared {
  SmartReference<TextureResource> background;
  std::unique_ptr<Stroke> stroke;
};

PreviewShared& previewShared() {
  static PreviewShared s_shared;
  return s_shared;
}

// Made once and then reused; null when the image or the texture cannot be made, in which case a
// later call tries again.
const cpr::Texture* previewBackground() {
  PreviewShared& p = previewShared();
  if (!p.background) {
    ImageDesc desc;
    desc.width = desc.height = 16;
    desc.format = cpr::BGRA8;
    ImageHandle image = createImage(desc);
    if (!hasLevels(image)) return nullptr;
    uint8_t* texels = image->level(0, 0).data;
    for (size_t i = 0; i < 16u * 16u; ++i) {
      texels[4 * i] = texels[4 * i + 1] = texels[4 * i + 2] = 5;
      texels[4 * i + 3] = 255;
    }
    cpr::TextureDesc textureDesc;
    textureDesc.width = textureDesc.height = 16;
    textureDesc.format = cpr::BGRA8;
    p.background = createTextureResource(textureDesc, image, TEXTURE_FLAG_SINGLE_LEVEL);
  }
  return p.background ? &p.background->texture() : nullptr;
}

// One FNV-1 step: multiply by the prime first, then xor the byte in.
uint64_t previewFnv1(uint64_t p_hash, uint8_t p_byte) {
  p_hash *= 0x100000001b3ull;
  return p_hash ^ p_byte;
}

}  // namespace

// A size of 25 becomes 100 for the large preview and 375 for a thumbnail; the caps take over above
// 125 and about 34.7.
float previewBrushSize(float p_size, int32_t p_kind) {
  return p_kind == 0 ? std::min(p_size * 4.0f, 500.0f) : std::min(p_size * 15.0f, 520.8333f);
}

// The divisor is three less than the sample count of the kind. In the large preview j = 0 gives
// about -0.0003, j = 1 gives 0, j = 36 gives 1 and the last, j = 37, about 1.03.
float previewSampleParameter(int32_t p_j, int32_t p_kind) {
  const float d = p_kind == 0 ? 35.0f : 11.0f;
  const float u = float(p_j - 1) / d;
  return p_j == 0 ? u * 0.01f : u;
}

bool renderBrushPreview(BrushSettings p_brush, int32_t p_kind, SmartReference<TextureResource>& r_texture,
                        uint64_t& r_key) {
  State& s = state();
  if (!getTargetProject() || !hasTarget() || !cpr::Render::isInitialized()) return false;
  const int32_t kind = p_kind == 0 ? 0 : 1;
  // The brush as a preview paints it: flat on the canvas, no corrections, stencil or symmetry.
  BrushProjection& projection = p_brush.projection;
  projection.mode = PROJECTION_UV;
  projection.falloff = 180.0f;
  projection.refNormal = 4;
  projection.testNormal = 1;
  projection.distortionCompensation = 0;
  projection.occlusion = 0;
  p_brush.stencil.enabled = false;
  p_brush.symmetry.enabled = false;

  // The key holds the brush and the size the preview is drawn at (the texture's, 96 x 96 for a
  // thumbnail, 512 x 256 without a texture), so the call after the texture is made or resized
  // finds the same key and does not draw the same preview again.
  const bool haveTexture = r_texture && r_texture->texture().valid();
  uint32_t w = haveTexture ? r_texture->texture().getDesc().width : 512u;
  uint32_t h = haveTexture ? r_texture->texture().getDesc().height : 256u;
  if (kind == 1) w = h = 96;
  uint64_t key = p_brush.hash();
  // Both bytes of each side are needed, as the low byte of 512 and of 256 is 0. The key is taken
  // after the overrides above, so brushes that differ only in those settings share a key, and
  // before the size is scaled for the preview.
  key = previewFnv1(previewFnv1(previewFnv1(previewFnv1(key, uint8_t(w)), uint8_t(w >> 8)), uint8_t(h)), uint8_t(h >> 8));
  if (key == r_key) return false;
  BrushParam& size = p_brush.tip.param(BRUSH_SIZE);
  // p_brush is a copy, so the caller's brush keeps its own size.
  size.value = previewBrushSize(size.value, kind);

  // Each return from here on has to clear this flag again.
  s.previewMode = true;
  PreviewShared& shared = previewShared();
  // One Stroke serves all previews, so its brush, seed and frame are set anew and reset() is
  // called before samples go in.
  if (!shared.stroke) shared.stroke.reset(new Stroke());
  Stroke& stroke = *shared.stroke;
  stroke.brush = p_brush;
  stroke.seed = 0;
  stroke.previousFrame = -1;
  stroke.reset();
  r_key = key;

  if (!haveTexture || r_texture->texture().getDesc().width != w || r_texture->texture().getDesc().height != h) {
    cpr::TextureDesc desc;
    desc.width = uint16_t(w);
    desc.height = uint16_t(h);
    desc.format = cpr::RGBA_FLOAT16;
    desc.renderTarget = 1;
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = cpr::FILTER_LINEAR;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = cpr::WRAP_CLAMP;
    if (!r_texture) r_texture = SmartReference<TextureResource>(new TextureResource());
    cpr::Texture& texture = r_texture->texture();
    // The texture is remade inside the same TextureResource, so other holders of the reference get
    // the new one.
    texture.destroy();
    if (!texture.create(desc, nullptr, 0)) {
      s.previewMode = false;
      return false;
    }
  }
  const cpr::TextureDesc& desc = r_texture->texture().getDesc();
  cpr::Texture flow, opacity;
  bool rendered = false;
  if (flow.create(desc, nullptr, 0) && opacity.create(desc, nullptr, 0)) {
    cpr::OutputDesc outputDesc;
    outputDesc.render[0].texture = &flow;
    outputDesc.render[1].texture = &opacity;
    stroke.outputs[0].destroy();
    if (stroke.outputs[0].create(outputDesc)) {
      stroke.target = &stroke.outputs[0];
      const int32_t n = kind == 0 ? 38 : 14;
      for (int32_t j = 0; j < n; ++j) {
        const float u = previewSampleParameter(j, kind);
        const float x = kind == 0 ? 0.1f + 0.8f * u : 0.15f + 0.7f * u;
        // On the large curve u = 0.25 gives x = 0.3 and y = 0.1 + 0.2 + 0.3 = 0.6; the thumbnail's
        // y runs from about 0.18 to 0.82.
        const float y = kind == 0 ? 0.1f + 0.8f * u + 0.3f * std::sin(6.28f * u) : 0.5f + 0.35f * std::sin(3.14f * u + 4.3f);
        StrokePoint sample;
        static_cast<PaintSample&>(sample) = initPaintSample();
        // Pressure and tilt rise along the curve, so one stroke shows the brush's response to
        // both; a fade of 0 gives a factor of 1.
        sample.pressure = u;
        sample.tilt = u;
        sample.fade = 0.0f;
        sample.uv = {x, y, 0, 0};
        sample.position = {x, y, 0, 1};
        sample.frame.m[12] = x;
        sample.frame.m[13] = y;
        stroke.addSample(sample);
      }
      // The preview is no part of the painter's stroke: what that has drawn stays as it was.
      const bool boxed = s.strokeBoxed;
      float strokeBox[4], dirtyBox[4];
      std::copy(s.strokeBox, s.strokeBox + 4, strokeBox);
      std::copy(s.dirtyBox, s.dirtyBox + 4, dirtyBox);
      {
        cpr::RenderStateScope scope(true);
        cpr::Render::setOutput(&stroke.outputs[0]);
        cpr::Render::setViewport({0, 0, int32_t(desc.width), int32_t(desc.height)});
        cpr::Render::setScissor({0, 0, int32_t(desc.width), int32_t(desc.height)});
        stroke.resetBuffers(false);
        stroke.generateDabs(false);
        // The tip's flag after its contrast: the first dab lies on the curve itself.
        if (!stroke.newDabs.empty() && p_brush.tip.endFlag) stroke.newDabs.front().scatterOffset = {0, 0, 0, 0};
        stroke.renderPortion();
        // Unbound before the composite below takes flow as its input.
        cpr::Render::setOutput(nullptr);
      }
      s.strokeBoxed = boxed;
      std::copy(strokeBox, strokeBox + 4, s.strokeBox);
      std::copy(dirtyBox, dirtyBox + 4, s.dirtyBox);
      LayerPaintCompositeRequest request;
      request.channelMask = 0xFFFFFFu;
      request.target = &r_texture->texture();
      request.existing = previewBackground();
      request.stroke = &flow;
      request.mode = 0;
      LayerPaintComposite::render(request);
      rendered = true;
    }
    // The output was made on flow and opacity, which are locals, so it is destroyed before they
    // are, and target must not keep pointing at it.
    stroke.outputs[0].destroy();
    stroke.target = nullptr;
  }
  stroke.newDabs.clear();
  stroke.committedDabs.clear();
  s.previewMode = false;
  return rendered;
}

// The static would otherwise hold both until the program ends; the next preview makes them again.
void releasePreviewResources() {
  PreviewShared& p = previewShared();
  p.background.reset();
  p.stroke.reset();
}

}  // namespace LayerPainter
}  // namespace orvo
