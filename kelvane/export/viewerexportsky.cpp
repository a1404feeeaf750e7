// ViewerExport::writeSky: the "sky" object of scene.json and the sky image "sky.dat", rendered on
// the GPU from the sky's reflection cube in one draw of one triangle into a 256 x 2048 target
// (data/shader/export/exportSky.frag describes the image) and stored as four byte planes.
#include <cmath>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "cpr/buffer.h"
#include "cpr/output.h"
#include "cpr/pixelformat.h"
#include "cpr/rasterstate.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "cpr/vertexlayout.h"
#include "export/archiveentry.h"
#include "export/viewerexport.h"
#include "image/image.h"
#include "resource/shaderresource.h"
#include "resource/skyboxresource.h"
#include "scene/scene.h"
#include "scene/skyboxsceneobject.h"

namespace orvo {

namespace {

constexpr uint32_t kSkyWidth = 256;
constexpr uint32_t kSkyHeight = 2048;
// Used for the shader's IMPORTANCE_SAMPLES define, for building the sample table and for the
// length of the uRands upload. The three must agree, so change the count here and nowhere else.
constexpr uint32_t kSkySamples = 128;

// Mirrors the low 16 bits: 1 becomes 0x8000 and 3 becomes 0xC000. Higher bits are dropped.
uint32_t reverseBits16(uint32_t p_value) {
  uint32_t out = 0;
  for (int bit = 0; bit < 16; ++bit)
    if (p_value & (1u << bit)) out |= 1u << (15 - bit);
  return out;
}

// The sky image read back, or empty when the shader or the target cannot be had (logged).
ImageHandle renderSkyImage(const SkyBoxResource& p_sky) {
  const TextureResource* cube = p_sky.reflectionTexture.get();
  if (!cube || !cube->texture().valid()) {
    logWarning("ViewerExport::writeSky WARNING the sky has no reflection texture? No Sky image");
    return ImageHandle();
  }
  ShaderDefines defines;
  char samples[16];
  std::snprintf(samples, sizeof(samples), "%i", int(kSkySamples));
  defines.addDefine(ShaderDefine{"IMPORTANCE_SAMPLES", samples, ""});
  SmartReference<ShaderResource> shader =
      getShaderResource("data/shader/export/export.vert", "data/shader/export/exportSky.frag", defines);
  // The image needs a finished shader for its single draw, so the code waits for it here.
  if (!shader || !shader->waitForShader()) {
    logWarning("ViewerExport::writeSky WARNING can't init shader? No Sky image");
    return ImageHandle();
  }

  // The corners (-1,-1), (4,-1) and (-1,4) enclose the whole clip square: the long edge runs along
  // x + y = 3, beyond the square's far corner (1,1), where the sum is 2. One triangle therefore
  // fills the target without a seam.
  static const float kTriangle[6] = {-1.0f, -1.0f, 4.0f, -1.0f, -1.0f, 4.0f};
  cpr::BufferDesc bufferDesc;
  bufferDesc.data = kTriangle;
  bufferDesc.size = sizeof(kTriangle);
  bufferDesc.type = cpr::BUFFER_VERTEX;
  cpr::Buffer buffer;
  cpr::VertexLayoutDesc layoutDesc;
  layoutDesc.add(0, cpr::ATTRIB_FORMAT_FLOAT2, 0);
  cpr::VertexLayout layout;
  cpr::TextureDesc targetDesc;
  targetDesc.width = uint16_t(kSkyWidth);
  targetDesc.height = uint16_t(kSkyHeight);
  targetDesc.format = cpr::BGRA8;
  targetDesc.renderTarget = 1;
  cpr::Texture target;
  cpr::Output output;
  // The order matters: the layout is made from the finished buffer and the output from the
  // finished target. The first failure stops the chain.
  if (!buffer.create(bufferDesc) || !layout.createFromVertexBuffer(layoutDesc, &shader->shader(), &buffer) ||
      !target.createWithData(targetDesc, nullptr) || !output.createFromTexture(&target, nullptr)) {
    logWarning("ViewerExport::writeSky WARNING can't create the sky target? No Sky image");
    return ImageHandle();
  }
  ImageDesc imageDesc;
  imageDesc.width = kSkyWidth;
  imageDesc.height = kSkyHeight;
  // Must match the target's format, because the read-back copies the pixels straight into this
  // image's first level.
  imageDesc.format = cpr::BGRA8;
  ImageHandle image = createImage(imageDesc);
  if (!hasLevels(image)) return ImageHandle();

  const std::vector<float> rands = ViewerExport::skyImportanceRands(kSkySamples);
  // Everything that can fail early has been done by now. From here to the restore at the end there
  // must be no return, or the renderer would keep drawing into an output that is destroyed with
  // this function.
  cpr::Output* previous = cpr::Render::getOutput();
  const int64_t previousLayer = cpr::Render::getOutputLayer();
  const cpr::Rect viewport = cpr::Render::getViewport();
  const cpr::Rect scissor = cpr::Render::getScissor();
  cpr::Render::setOutput(&output);
  const cpr::Rect full{0, 0, int32_t(kSkyWidth), int32_t(kSkyHeight)};
  cpr::Render::setViewport(full);
  cpr::Render::setScissor(full);
  cpr::Render::setShader(&shader->shader());
  cpr::Render::setTexture("tSky", &cube->texture());
  cpr::Render::setFloat("uBrightness", p_sky.brightness);
  cpr::Render::setVec4Array("uRands", rands.data(), kSkySamples);
  cpr::RasterStateDesc rasterDesc;
  // Without culling, the winding of the triangle doesn't matter.
  rasterDesc.cullMode = cpr::CULL_NONE;
  cpr::RasterState raster;
  raster.create(rasterDesc);
  cpr::Render::pushBlendState(nullptr);
  cpr::Render::pushRasterState(&raster);
  cpr::Render::pushDepthStencilState(nullptr);
  cpr::Render::setVertexLayout(&layout);
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  cpr::Render::draw(3);
  // The states are popped in the reverse order of the pushes.
  cpr::Render::popDepthStencilState();
  cpr::Render::popRasterState();
  cpr::Render::popBlendState();
  // The layout is a local object, so it is unbound before it goes away.
  cpr::Render::setVertexLayout(nullptr);
  // Reads from the output that is currently set, so this must come before the previous output is
  // put back. The result is kept until the renderer's state has been restored.
  const bool copied = cpr::Render::copyOutputToMemory(image->level(0, 0).data, full, 0);
  cpr::Render::setOutput(previous, previousLayer);
  cpr::Render::setViewport(viewport);
  cpr::Render::setScissor(scissor);
  cpr::Render::setShader(nullptr);
  return copied ? image : ImageHandle();
}

}  // namespace

// Builds four floats per sample: an even step in (0, 1], the bit-reversed index as a fraction v,
// and the cosine and sine of the angle 2 pi v. This is a Hammersley-style set, spread evenly and
// the same on each run. With 128 samples, index 1 gives 2/128 = 0.015625 and v = 32768/65535,
// about 0.5, so the direction is about (-1, 0).
std::vector<float> ViewerExport::skyImportanceRands(uint32_t p_count) {
  std::vector<float> out(size_t(p_count) * 4);
  for (uint32_t i = 0; i < p_count; ++i) {
    const double v = double(reverseBits16(i & 0xFFFFu)) / 65535.0;
    // Counting from i + 1 keeps the first value above 0; the last one is exactly 1.
    out[i * 4 + 0] = float(double(i + 1) / double(p_count));
    out[i * 4 + 1] = float(v);
    out[i * 4 + 2] = float(std::cos(2.0 * M_PI * v));
    out[i * 4 + 3] = float(std::sin(2.0 * M_PI * v));
  }
  return out;
}

// Splits the interleaved bytes into one plane per channel, in the image's own channel order, so
// blue comes first for BGRA8. With 256 * 2048 = 524288 texels, byte 2 of texel 5 lands at 2 *
// 524288 + 5 = 1048581. The rows must be packed at four bytes per texel with no padding.
std::vector<uint8_t> ViewerExport::skyPlanes(const Image& p_image) {
  const ImageLevel& level = p_image.level(0, 0);
  const size_t texels = size_t(level.width) * level.height;
  std::vector<uint8_t> planes(texels * 4);
  for (size_t t = 0; t < texels; ++t)
    for (size_t c = 0; c < 4; ++c) planes[c * texels + t] = level.data[t * 4 + c];
  return planes;
}

// Writes a "sky" object in every case except a failed archive write, which returns false. With no
// sky, or no image from it, the package still goes through with default values and no "imageURL".
bool ViewerExport::writeSky(ViewerExportContext& r_context) {
  JSONWriter& json = r_context.json;
  const Scene& scene = *r_context.scene;
  SkyBoxResource* resource = scene.currentSkyResource.get();
  const SkyBoxSceneObject* object = scene.currentSky;
  const float brightness = resource ? resource->brightness : 1.0f;

  // The image first: "imageURL" names it only once it is in the package.
  bool haveImage = false;
  if (resource) {
    ImageHandle image = renderSkyImage(*resource);
    // The read-back rows come bottom-up, the reverse of the target's memory rows (its first
    // memory row, the top of the image, comes last): the order the planes keep.
    if (image) {
      const std::vector<uint8_t> planes = skyPlanes(*image);
      ArchiveEntry entry;
      entry.name = "sky.dat";
      entry.mimeType = "image/derp";
      std::string error;
      if (!writeArchiveEntry(entry, *r_context.archive, planes.data(), planes.size(), true, nullptr, &error)) {
        r_context.error = error;
        return false;
      }
      haveImage = true;
    }
  } else {
    logWarning("ViewerExport::writeSky WARNING the scene has no sky? No Sky image");
  }

  // These stay zero without a sky resource, so the scene then gets no diffuse light from the sky.
  // With one, the sky's brightness is multiplied into them; renderSkyImage passes the same
  // brightness to the shader for the image.
  float coefficients[36] = {0};
  if (resource) {
    const float* values = resource->skyCoefficients.premultiplyBasis(brightness, brightness, brightness, 0.0f);
    for (int k = 0; k < 36; ++k) coefficients[k] = values[k];
  }
  json.beginObject("sky", true);
  if (haveImage) json.value("imageURL", "sky.dat");
  json.arrayValue("diffuseCoefficients", coefficients, 36);
  // The mode and color come from the sky object in the scene, the brightness from the sky
  // resource. Either can be missing without the other, so each value has its own fallback.
  json.value("backgroundMode", object ? object->mode : int32_t(3));
  json.value("backgroundBrightness", resource ? resource->backgroundBrightness : 1.0f);
  const float black[4] = {0, 0, 0, 0};
  json.arrayValue("backgroundColor", object ? object->backgroundColor : black, 4);
  json.end();
  return true;
}

}  // namespace orvo
