/*
 * Draws a source texture through an export shader into a temporary render target and copies the
 * pixels into an image in memory. Both passes check their source, get a compiled shader from
 * passShader and hand over to drawPass, which makes the target, saves the render state, draws,
 * reads back and restores. A missing source, a failed shader, target or copy ends in an empty
 * handle, so callers have one thing to test. The defines of the last sky pass are the one state
 * kept between calls.
 */
#include "export/usdexportpasses.h"

#include <string>

#include "core/log.h"
#include "cpr/output.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "render/screenquad.h"
#include "resource/resource.h"
#include "resource/shaderresource.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

// Set before the shader is fetched, so it also tells the choice of a sky pass that failed
// afterwards.
std::string g_lastSkyDefines;

// The pass's shader, compiled (waiting for a pending compile); null when it failed, which
// also drops it from the cache so the next export starts over.
ShaderResource* passShader(SmartReference<ShaderResource>& r_keep, const char* p_vertex, const char* p_fragment,
                           const ShaderDefines& p_defines) {
  // The caller owns the reference; the raw pointer returned is good as long as r_keep holds it.
  r_keep = getShaderResource(p_vertex, p_fragment, p_defines);
  if (!r_keep) {
    logError("cannot load the export shader %s", p_fragment);
    return nullptr;
  }
  if (!r_keep->waitForShader()) {
    logError("cannot compile the export shader %s", p_fragment);
    r_keep = SmartReference<ShaderResource>();
    return nullptr;
  }
  return r_keep.get();
}

// Steps 2-7 of both passes: the target, the draw of six vertices and the read-back.
ImageHandle drawPass(ShaderResource& p_shader, const cpr::Texture& p_source, uint32_t p_width, uint32_t p_height,
                     uint32_t p_format, bool p_sky) {
  // Checked before the sizes are narrowed to 16 bits below: 16384 fits, while 65536 would become
  // 0.
  if (p_width < 1 || p_height < 1 || p_width > 16384 || p_height > 16384) return ImageHandle();
  cpr::TextureDesc desc;
  desc.width = uint16_t(p_width);
  desc.height = uint16_t(p_height);
  desc.format = uint8_t(p_format);
  desc.renderTarget = 1;
  cpr::Texture target;
  cpr::Output output;
  if (!target.createWithData(desc, nullptr) || !output.createFromTexture(&target, nullptr)) return ImageHandle();
  // Target and image share one format, so the pixels read back need no conversion. The image is
  // made before the render state is touched, so the early returns have nothing to restore.
  ImageDesc imageDesc;
  imageDesc.width = p_width;
  imageDesc.height = p_height;
  imageDesc.format = p_format;
  ImageHandle image = createImage(imageDesc);
  if (!hasLevels(image)) return ImageHandle();

  cpr::Output* previous = cpr::Render::getOutput();
  const int64_t previousLayer = cpr::Render::getOutputLayer();
  const cpr::Rect viewport = cpr::Render::getViewport();
  const cpr::Rect scissor = cpr::Render::getScissor();
  cpr::Render::setOutput(&output);
  const cpr::Rect full{0, 0, int32_t(p_width), int32_t(p_height)};
  cpr::Render::setViewport(full);
  cpr::Render::setScissor(full);
  cpr::Render::setShader(&p_shader.shader());
  cpr::Render::setTexture("tTexture", &p_source);
  if (p_sky) {
    if (p_source.getDesc().type != cpr::TEXTURE_CUBE) {
      // Half a texel in texture coordinates, for example 0.5 / 1024 = 0.000488 across a source
      // 1024 wide.
      const float half[2] = {0.5f / float(p_source.getDesc().width), 0.5f / float(p_source.getDesc().height)};
      cpr::Render::setVec2Array("uHalfTexel", half, 1);
    }
    cpr::Render::setFloat("uBrightness", 1.0f);
    cpr::Render::setFloat("uContrast", 1.0f);
    cpr::Render::setFloat("uBias", 0.5f);
    cpr::Render::setFloat("uSaturation", 1.0f);
  }
  drawClearedScreenQuad();
  // Bound again so that the read-back takes this target, whatever output the draw left bound.
  cpr::Render::setOutput(&output);
  const bool copied = cpr::Render::copyOutputToMemory(image->level(0, 0).data, full, 0);
  cpr::Render::setOutput(previous, previousLayer);
  cpr::Render::setViewport(viewport);
  cpr::Render::setScissor(scissor);
  // The shader is not saved like the rest: it is left unset, since p_shader belongs to the caller.
  cpr::Render::setShader(nullptr);
  return copied ? image : ImageHandle();
}

}  // namespace

// The pointer goes into g_lastSkyDefines, so the next sky pass may change or invalidate it; copy
// the text to keep it.
const char* lastSkyPanoramaDefines() { return g_lastSkyDefines.c_str(); }

ImageHandle renderSkyPanorama(const cpr::Texture* p_source, uint32_t p_width, uint32_t p_height) {
  if (!p_source || !p_source->valid()) return ImageHandle();
  ShaderDefines defines;
  const bool cube = p_source->getDesc().type == cpr::TEXTURE_CUBE;
  if (!cube) defines.addDefine(ShaderDefine{"NO_CUBE", "", ""});
  g_lastSkyDefines = cube ? "" : "NO_CUBE";
  SmartReference<ShaderResource> keep;
  ShaderResource* shader =
      passShader(keep, "data/shader/export/usdExportSky.vert", "data/shader/export/usdExportSky.frag", defines);
  if (!shader) return ImageHandle();
  return drawPass(*shader, *p_source, p_width, p_height, cpr::RGBA_FLOAT32, true);
}

ImageHandle completeNormalMap(SmartReference<TextureResource> p_normalMap) {
  // Takes over the caller's reference and holds the texture until the draw and the read-back are
  // done.
  SmartReference<TextureResource> map = std::move(p_normalMap);
  if (!map || !map->texture().valid()) return ImageHandle();
  SmartReference<ShaderResource> keep;
  ShaderResource* shader = passShader(keep, "data/shader/export/usdExportNormalMap.vert",
                                      "data/shader/export/usdExportNormalMap.frag", ShaderDefines());
  if (!shader) return ImageHandle();
  return drawPass(*shader, map->texture(), map->desc().width, map->desc().height, cpr::BGRA8, false);
}

}  // namespace orvo
