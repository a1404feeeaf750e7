/*
 * Draws preview images for several kinds of asset. The material, texture and sky renderers share
 * one path: ThumbnailOutputScope records the render state, makeThumbnailTarget creates the target,
 * something is drawn into it and readThumbnail copies the pixels to an image. Sky objects and
 * panorama files both end in renderSkyThumbnail, the file after being turned into a linear float
 * texture. The scene and the exported objects go through FinalRenderer and USDScenePreviewer
 * instead. The objects preview needs the path held by lastObjectsExportPath to be filled in
 * beforehand.
 */
#include "app/librarythumbnails.h"

#include <algorithm>
#include <cstring>

#include "app/editor.h"
#include "app/libraryassetkinds.h"
#include "core/log.h"
#include "core/matrix.h"
#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "editor/materialpreviewer.h"
#include "export/usdscenepreviewer.h"
#include "finalrender/finalrenderer.h"
#include "gui/guidraw.h"
#include "gui/guiquad.h"
#include "image/cubemap.h"
#include "image/imageops.h"
#include "image/srgb.h"
#include "imagefile/imagefile.h"
#include "material/materialresource.h"
#include "render/screenquad.h"
#include "resource/shaderresource.h"
#include "resource/skyboxresource.h"
#include "resource/textureresource.h"
#include "scene/camerasceneobject.h"
#include "scene/rendersceneobject.h"
#include "scene/scene.h"
#include "scene/skyboxsceneobject.h"

namespace orvo {

namespace {

// The upper limit also keeps the casts to uint16_t in makeThumbnailTarget lossless. A zero width
// or height is refused.
bool usableThumbnailSize(uint32_t p_width, uint32_t p_height) {
  return p_width >= 1 && p_height >= 1 && p_width <= 16384 && p_height <= 16384;
}

// An 8-bit sRGB render target of the size with its output; false when either cannot be made.
bool makeThumbnailTarget(uint32_t p_width, uint32_t p_height, cpr::Texture& r_texture, cpr::Output& r_output) {
  if (!usableThumbnailSize(p_width, p_height)) return false;
  cpr::TextureDesc desc;
  desc.width = uint16_t(p_width);
  desc.height = uint16_t(p_height);
  desc.format = cpr::BGRA8;
  desc.sRGB = 1;
  desc.renderTarget = 1;
  return r_texture.createWithData(desc, nullptr) && r_output.createFromTexture(&r_texture, nullptr);
}

// The output's pixels as a new image (the output is current while they are read).
ImageHandle readThumbnail(cpr::Output& r_output, uint32_t p_width, uint32_t p_height) {
  // The image has the same size and BGRA8 format as the target, so the pixels are copied without
  // conversion.
  ImageDesc desc;
  desc.width = p_width;
  desc.height = p_height;
  desc.format = cpr::BGRA8;
  ImageHandle image = createImage(desc);
  if (!hasLevels(image)) return ImageHandle();
  // Output and layer are put back here as well, whether or not the copy succeeded, so a caller
  // finds the output it had set still current.
  cpr::Output* previous = cpr::Render::getOutput();
  const int64_t previousLayer = cpr::Render::getOutputLayer();
  cpr::Render::setOutput(&r_output);
  const bool read = cpr::Render::copyOutputToMemory(image->level(0, 0).data,
                                                    cpr::Rect{0, 0, int32_t(p_width), int32_t(p_height)}, 0);
  cpr::Render::setOutput(previous, previousLayer);
  return read ? image : ImageHandle();
}

// The current output, viewport and scissor, put back when the scope ends.
class ThumbnailOutputScope {
 public:
  ThumbnailOutputScope()
      : m_output(cpr::Render::getOutput()),
        m_layer(cpr::Render::getOutputLayer()),
        m_viewport(cpr::Render::getViewport()),
        m_scissor(cpr::Render::getScissor()) {}
  ~ThumbnailOutputScope() {
    cpr::Render::setOutput(m_output, m_layer);
    cpr::Render::setViewport(m_viewport);
    cpr::Render::setScissor(m_scissor);
  }
  // Not copyable: a second object would restore the same state again at the end of its own scope.
  ThumbnailOutputScope(const ThumbnailOutputScope&) = delete;
  ThumbnailOutputScope& operator=(const ThumbnailOutputScope&) = delete;

 private:
  cpr::Output* m_output;
  int64_t m_layer;
  cpr::Rect m_viewport;
  cpr::Rect m_scissor;
};

// Viewport and scissor are set along with the output because they may still describe the previous,
// differently sized one, which would shift or cut off the drawing.
void makeThumbnailCurrent(cpr::Output& r_output, uint32_t p_width, uint32_t p_height) {
  cpr::Render::setOutput(&r_output);
  const cpr::Rect full{0, 0, int32_t(p_width), int32_t(p_height)};
  cpr::Render::setViewport(full);
  cpr::Render::setScissor(full);
}

}  // namespace

// The reference is writable: whoever exports the objects assigns the path through it, and
// renderObjectsThumbnail reads it later.
std::string& lastObjectsExportPath() {
  static std::string path;
  return path;
}

ImageHandle renderMaterialThumbnail(SmartReference<MaterialResource> p_material, uint32_t p_width, uint32_t p_height) {
  if (!p_material) return ImageHandle();
  ThumbnailOutputScope keep;
  cpr::Texture target;
  cpr::Output output;
  if (!makeThumbnailTarget(p_width, p_height, target, output)) return ImageHandle();
  SmartReference<MaterialPreviewer> previewer(new MaterialPreviewer());
  // The previewer gets the output as an argument, so it is not made current here first.
  previewer->render(p_material, &output, false);
  return readThumbnail(output, p_width, p_height);
}

ImageHandle renderTextureThumbnail(const std::string& p_path, uint32_t p_width, uint32_t p_height) {
  const int32_t tiles = textureTileCount(p_path);
  // The width of one frame in texture coordinates: 4 tiles give 0.25. A count of zero uses the
  // whole texture.
  const float u = tiles > 0 ? 1.0f / float(tiles) : 1.0f;
  ThumbnailOutputScope keep;
  cpr::Texture target;
  cpr::Output output;
  if (!makeThumbnailTarget(p_width, p_height, target, output)) {
    logError("unable to create texture");
    return ImageHandle();
  }
  SmartReference<TextureResource> texture = getTextureResource(p_path.c_str(), cpr::TextureDesc(), 0, false);
  if (!texture || !texture->texture().valid()) {
    logError("unable to load texture: (%s)", p_path.c_str());
    return ImageHandle();
  }
  if (!GUIDraw::isInitialized()) return ImageHandle();
  makeThumbnailCurrent(output, p_width, p_height);
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
  const matrix identity = matrix::identity();
  // With identity on all three matrix stacks the quad's corners from -1 to 1 cover the whole
  // target. Each push is matched by a pop after the drawing, and the matrix mode is put back last,
  // so the caller's matrices are unchanged.
  const uint32_t mode = cpr::Mat::getMode();
  for (uint32_t stack = 0; stack < 3; ++stack) {
    cpr::Mat::setMode(stack);
    cpr::Mat::pushMatrix(identity.m);
  }
  GUIDraw::begin(false);
  GUIDraw::pushScissor();
  const bool singleChannel = texture->desc().format == cpr::R8 || texture->desc().format == cpr::R16 ||
                             texture->desc().format == cpr::BC4 || texture->desc().format == cpr::R_FLOAT16 ||
                             texture->desc().format == cpr::R_FLOAT32;
  GUIDraw::bindProgram(&texture->texture(), singleChannel ? 3 : 0);
  // A sheet of frames is sampled half a texel inside its first frame's edges, so that the
  // filter does not blend in the neighbouring frame (or, wrapping, the last one).
  const float inset = tiles > 1 ? 0.5f / float(std::max<uint16_t>(texture->desc().width, 1)) : 0.0f;
  GUIQuad quad = GUIQuad::rect(-1.0f, -1.0f, 1.0f, 1.0f);
  // For a sheet 1000 texels wide with 4 frames the inset is 0.0005, so u runs from 0.0005 to
  // 0.2495. A single frame has no inset and runs from 0 to 1.
  quad.setUV(inset, 0.0f, u - inset, 1.0f);
  GUIDraw::addQuad(quad);
  GUIDraw::flush();
  GUIDraw::popScissor();
  GUIDraw::end();
  for (uint32_t stack = 0; stack < 3; ++stack) {
    cpr::Mat::setMode(stack);
    cpr::Mat::pop();
  }
  cpr::Mat::setMode(mode);
  return readThumbnail(output, p_width, p_height);
}

ImageHandle renderSkyThumbnail(TextureResource* p_texture, uint32_t p_width, uint32_t p_height, float p_brightness) {
  if (!p_texture || !p_texture->texture().valid()) return ImageHandle();
  ShaderDefines defines;
  // The shader is compiled in two variants, and the define has to match the type of the texture
  // bound to tTexture below.
  const bool cube = p_texture->texture().getDesc().type == cpr::TEXTURE_CUBE;
  if (!cube) defines.addDefine(ShaderDefine{"NO_CUBE", "", ""});
  SmartReference<ShaderResource> shader = getShaderResource("data/shader/export/libraryskythumb.vert",
                                                            "data/shader/export/libraryskythumb.frag", defines);
  // The image is drawn once and read back at once, so the shader must be ready before drawing;
  // there is no later frame to make up for it.
  if (!shader || !shader->waitForShader()) {
    logError("cannot compile the library sky preview shader");
    return ImageHandle();
  }
  ThumbnailOutputScope keep;
  cpr::Texture target;
  cpr::Output output;
  if (!makeThumbnailTarget(p_width, p_height, target, output)) return ImageHandle();
  makeThumbnailCurrent(output, p_width, p_height);
  cpr::Render::setShader(&shader->shader());
  cpr::Render::setTexture("tTexture", &p_texture->texture());
  cpr::Render::setFloat("uBrightness", p_brightness * 2.4f);
  cpr::Render::setFloat("uContrast", 1.0f);
  cpr::Render::setFloat("uBias", 0.5f);
  cpr::Render::setFloat("uSaturation", 1.0f);
  drawClearedScreenQuad();
  ImageHandle image = readThumbnail(output, p_width, p_height);
  // The shader is not part of what ThumbnailOutputScope restores, so it is unbound by hand. The
  // one bound before the call does not come back.
  cpr::Render::setShader(nullptr);
  return image;
}

ImageHandle renderSkyObjectThumbnail(const SkyBoxSceneObject* p_sky, uint32_t p_width, uint32_t p_height) {
  SkyBoxResource* sky = p_sky ? p_sky->getSky() : nullptr;
  if (!sky) return ImageHandle();
  // The background is preferred and the reflection texture stands in for it. When both are null,
  // renderSkyThumbnail answers with an empty handle.
  TextureResource* panorama = sky->backgroundTexture ? sky->backgroundTexture.get() : sky->reflectionTexture.get();
  // The object's own brightness: its sky may be shown by another sky object.
  return renderSkyThumbnail(panorama, p_width, p_height, p_sky->brightness);
}

ImageHandle renderPanoramaThumbnail(const std::string& p_path, uint32_t p_width, uint32_t p_height) {
  ImageHandle image = loadImageFile(p_path.c_str(), true);
  if (!image) return ImageHandle();
  // Remembered before any conversion: once the pixels are floats, the format no longer tells
  // whether their values are sRGB encoded.
  const uint32_t loadedFormat = image->desc().format;
  if (image->desc().layers != 6) {
    const uint32_t w = image->desc().width, h = image->desc().height;
    // Compares the aspect ratio without division, in 64 bits so that the products cannot overflow.
    // 1536x2048 gives 6144 on both sides of the first test, an upright cross; 2048x1536 meets the
    // second, a lying one. A 4096x2048 panorama meets neither and stays 2D.
    if (uint64_t(h) * 3 == uint64_t(w) * 4 || uint64_t(h) * 4 == uint64_t(w) * 3) {
      image = crossToCube(image, uint64_t(h) * 3 == uint64_t(w) * 4);
      if (!image) return ImageHandle();
    }
  }
  if (image->desc().format != cpr::RGBA_FLOAT32) {
    image = convertImageFormat(image, cpr::RGBA_FLOAT32);
    if (!image) return ImageHandle();
  }
  // The conversion to float leaves these values sRGB encoded, so they are made linear here, in
  // every layer because a cube has six. Only the three colour channels change; alpha is kept.
  // Files loaded in other formats are left as they are.
  if (loadedFormat == cpr::BGRA8 || loadedFormat == cpr::RGBA16) {
    for (uint32_t layer = 0; layer < image->desc().layers; ++layer) {
      const ImageLevel& level = image->level(layer, 0);
      auto* pixels = reinterpret_cast<float*>(level.data);
      // Four floats make 16 bytes a pixel, so a level of 4096 bytes holds 256 pixels.
      const uint64_t count = level.byteSize / (4 * sizeof(float));
      for (uint64_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c) pixels[i * 4 + c] = srgbToLinear(pixels[i * 4 + c]);
    }
  }
  cpr::TextureDesc desc;
  desc.width = uint16_t(image->desc().width);
  desc.height = uint16_t(image->desc().height);
  desc.format = cpr::RGBA_FLOAT32;
  // Six layers make a cube texture, and this type is what selects the shader variant in
  // renderSkyThumbnail.
  if (image->desc().layers == 6) desc.type = cpr::TEXTURE_CUBE;
  SmartReference<TextureResource> texture = createTextureResource(desc, image, 0);
  if (!texture) return ImageHandle();
  return renderSkyThumbnail(texture.get(), p_width, p_height, 1.0f);
}

ImageHandle renderSceneThumbnail(uint32_t p_width, uint32_t p_height) {
  Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
  if (!scene || !scene->mainCamera || !usableThumbnailSize(p_width, p_height)) return ImageHandle();
  RenderOutputSettings output;
  output.width = p_width;
  output.height = p_height;
  output.format = 0;
  output.quality = 100;
  output.alpha = false;
  output.camera = scene->mainCamera;
  output.timeline = &scene->timeline;
  // A copy of the scene's render options, so that the cheaper preview settings below do not alter
  // the scene's own.
  SceneRenderOptions options = scene->render ? scene->render->options : SceneRenderOptions();
  options.rayTracing = false;
  options.accumulationCount = 1;
  FinalRenderer renderer(*scene);
  RenderProgress progress;
  ImageHandle image = renderer.renderImage(output, options, progress);
  // An image in another format is taken as linear. It is encoded to sRGB before it is reduced to 8
  // bits, since the reverse order would lose shades in the dark parts.
  if (image && image->desc().format != cpr::BGRA8) {
    imageLinearToSRGB(image);
    image = convertImageFormat(image, cpr::BGRA8);
  }
  return image;
}

ImageHandle renderObjectsThumbnail(uint32_t p_width, uint32_t p_height) {
  // The export has finished writing when the serialize step returned: no wait is needed.
  if (lastObjectsExportPath().empty()) return ImageHandle();
  SmartReference<USDScenePreviewer> previewer(
      new USDScenePreviewer(Editor::Main ? Editor::Main->getScene() : nullptr));
  if (!previewer->load(lastObjectsExportPath().c_str())) return ImageHandle();
  return previewer->render(p_width, p_height);
}

}  // namespace orvo
