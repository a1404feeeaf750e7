/*
 * Moves texels between textures, images and files, and builds and applies the lookup table that
 * pads painted textures. The conversion draws a source into a render target, the read-back uses it
 * for textures that are not targets themselves, and saving runs on the read-back. The padding
 * table is built by one geometry pass and a chosen number of smear passes, then handed to the
 * padding draw as its lookup texture. The dither state and the record of the last conversion
 * persist between calls. Passes work through the renderer's global current output, and except for
 * the read-back, which restores the caller's, a pass that selects an output leaves the display
 * selected.
 */
#include "paintsupport/layerpaintsupport.h"

#include <utility>

#include "core/filetype.h"
#include "core/log.h"
#include "core/path.h"
#include "cpr/output.h"
#include "cpr/pixelformat.h"
#include "cpr/platforminfo.h"
#include "cpr/rasterstate.h"
#include "cpr/render.h"
#include "cpr/sampler.h"
#include "cpr/texture.h"
#include "image/imageops.h"
#include "image/pixelformats.h"
#include "imagefile/imagefile.h"
#include "mesh/meshbuffer.h"
#include "resource/shaderresource.h"
#include "resource/textureresource.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

constexpr uint32_t kClearAll = 0xFF3FF;  // every colour, depth, stencil and load/store bit
constexpr int32_t kLargestTable = 16384;

// The conversion shader's variants for sources that are not plain 2D textures follow kPadApply.
enum ShaderKind { kCopy, kConvert, kPadGeometry, kPadSmear, kPadApply, kConvertCube, kConvertArray, kConvertVolume };

// The shaders live in the resource cache (which lets them go with the device), samplers and
// outputs for one call: nothing here outlives the device.
struct SupportState {
  // Carries on from one conversion to the next, so consecutive conversions get different seeds; it
  // starts at 0, which makes a run with the same conversions in the same order draw the same
  // seeds.
  uint32_t ditherState = 0;
  LayerPaintSupport::Conversion lastConversion;
};

SupportState& state() {
  static SupportState s_state;
  return s_state;
}

// The two padding passes share one source pair and differ only by a define, as do the cube, array
// and volume variants of the conversion shader. Everything not named in a case reaches the default
// branch, and there whatever is neither cube nor array counts as a volume, so a new kind needs its
// own case.
SmartReference<ShaderResource> makeShader(int p_kind) {
  switch (p_kind) {
    case kCopy:
      return getShaderResource("data/shader/paint/quad.vert", "data/shader/paint/quad.frag");
    case kConvert:
      return getShaderResource("data/shader/paint/converttex.vert", "data/shader/paint/converttex.frag");
    case kPadGeometry:
    case kPadSmear: {
      ShaderDefines defines;
      defines.addDefine(ShaderDefine{p_kind == kPadGeometry ? "GEO_PASS" : "SMEAR_PASS", "", ""});
      return getShaderResource("data/shader/paint/layer/uvpad.vert", "data/shader/paint/layer/uvpad.frag", defines);
    }
    case kPadApply:
      return getShaderResource("data/shader/paint/layer/uvpadsimple.vert", "data/shader/paint/layer/uvpadsimple.frag");
    default: {
      ShaderDefines defines;
      defines.addDefine(ShaderDefine{p_kind == kConvertCube    ? "CUBE_SOURCE"
                                     : p_kind == kConvertArray ? "ARRAY_SOURCE"
                                                               : "VOLUME_SOURCE",
                                     "", ""});
      return getShaderResource("data/shader/paint/converttex.vert", "data/shader/paint/converttex.frag", defines);
    }
  }
}

// The program of the kind from the resource cache, its background compile waited for; r_hold
// keeps it for the call. Null when it cannot be read or did not compile.
cpr::Shader* shaderOf(int p_kind, SmartReference<ShaderResource>& r_hold) {
  r_hold = makeShader(p_kind);
  if (!r_hold) return nullptr;
  // The wait comes first because validity says nothing while the compile is still running. On
  // failure the hold is emptied too, so a null result never leaves a resource held.
  if (!r_hold->waitForShader() || !r_hold->shader().valid(false)) {
    r_hold = nullptr;
    return nullptr;
  }
  return &r_hold->shader();
}

bool isSixteenBit(uint32_t p_format) { return p_format == cpr::RGBA16 || p_format == cpr::R16 || p_format == cpr::RG16; }
// Two channels still count as few: RG8 gives false, BGRA8 and RGBA16 give true.
bool isMultiChannel(uint32_t p_format) { return textureFormatComponentCount(p_format) > 2; }

// Created on first use and again if the state is found invalid. The pointer refers to a static, so
// it stays good after the call and can sit on the raster state stack.
const cpr::RasterState* noCullRaster() {
  static cpr::RasterState s_raster;
  if (!s_raster.valid()) {
    cpr::RasterStateDesc desc;
    desc.cullMode = cpr::CULL_NONE;
    s_raster.create(desc);
  }
  return &s_raster;
}

void clearCurrent() { cpr::Render::clear(kClearAll, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0); }

bool usable(const TextureResource* p_texture) { return p_texture && p_texture->texture().valid(); }

// A render target of the descriptor, without texels.
SmartReference<TextureResource> makeTarget(const cpr::TextureDesc& p_desc) {
  return createTextureResource(p_desc, ImageHandle(), 0);
}

}  // namespace

// A linear congruential step modulo 2^32 whose upper 16 bits become a value from 0 up to but not
// including 1. From state 0 the new state is 2531011, the upper half is 38 and the result 38 /
// 65536, about 0.00058; the next call gives 7719 / 65536, about 0.118.
float LayerPaintSupport::nextDither(uint32_t& r_state) {
  r_state = r_state * 214013u + 2531011u;
  return float(r_state >> 16) / 65536.0f;
}

uint32_t LayerPaintSupport::ditherState() { return state().ditherState; }
// Setting back a state read earlier with ditherState() makes the following conversions repeat the
// same seeds.
void LayerPaintSupport::setDitherState(uint32_t p_state) { state().ditherState = p_state; }
// The reference is to the shared record, which the next conversion overwrites; copy it to compare
// two conversions.
const LayerPaintSupport::Conversion& LayerPaintSupport::lastConversion() { return state().lastConversion; }

// Source and destination must be different textures, since the destination is cleared before the
// source is sampled. On return the display is the current output, so a caller that was drawing
// elsewhere has to save its output and layer first, as textureToImage does.
void LayerPaintSupport::convertTexture(const TextureResource* p_source, const TextureResource* p_destination,
                                       bool p_grayAlpha) {
  if (!usable(p_source) || !usable(p_destination)) return;
  const cpr::TextureDesc& source = p_source->desc();
  const cpr::TextureDesc& destination = p_destination->desc();
  if (!destination.renderTarget) {
    logError("LayerPaintSupport::convertTexture dst texture needs to be a render target");
    return;
  }
  SupportState& s = state();
  cpr::Render::pushRasterState(noCullRaster());
  cpr::Output output;
  if (output.createFromTexture(&p_destination->texture(), nullptr)) {
    cpr::Render::setOutput(&output);
    Conversion conversion;
    // The shader hold and the sampler are declared ahead of the branches so that both live until
    // the draw below is done; inside the branch they would be released while still bound.
    SmartReference<ShaderResource> hold;
    cpr::Sampler layerSampler;
    cpr::Shader* shader = nullptr;
    // The plain copy moves texels one to one; a copy into another size goes through the
    // conversion shader, which filters.
    const int convertKind = source.type == cpr::TEXTURE_CUBE    ? kConvertCube
                            : source.type == cpr::TEXTURE_ARRAY ? kConvertArray
                            : source.type == cpr::TEXTURE_3D    ? kConvertVolume
                                                                : kConvert;
    // A source that is not a plain 2D texture is read through the conversion shader's variant of
    // its kind (its first face, layer or slice).
    if (source.format == destination.format && source.width == destination.width &&
        source.height == destination.height && convertKind == kConvert) {
      // Taken for, say, a 512x512 BGRA8 texture into a 512x512 BGRA8 target; a 256x256 or an R8
      // target goes to the other branch. The plain copy draws no dither seeds, so it leaves the
      // sequence where it was.
      shader = shaderOf(kCopy, hold);
      if (shader) cpr::Render::setShader(shader);
    } else {
      conversion.copy = false;
      conversion.srgbOutput = destination.sRGB ? 1 : 0;
      // These flags describe both ends to the shader: RGBA16 into R8 gives multi-channel in 1 and
      // out 0, 16-bit in 1 and out 0.
      conversion.multiChannelIn = isMultiChannel(source.format) ? 1 : 0;
      conversion.multiChannelOut = isMultiChannel(destination.format) ? 1 : 0;
      conversion.u16In = isSixteenBit(source.format) ? 1 : 0;
      conversion.u16Out = isSixteenBit(destination.format) ? 1 : 0;
      conversion.grayAlpha = p_grayAlpha ? 1 : 0;
      // Each conversion takes two steps of the dither sequence, even when its shader turns out to
      // be unavailable.
      conversion.ditherSeed[0] = nextDither(s.ditherState);
      conversion.ditherSeed[1] = nextDither(s.ditherState);
      shader = shaderOf(convertKind, hold);
      if (shader) {
        cpr::Render::setShader(shader);
        cpr::Render::setInt("uSRGBOutput", conversion.srgbOutput);
        cpr::Render::setInt("uMultiChannelIn", conversion.multiChannelIn);
        cpr::Render::setInt("uMultiChannelOut", conversion.multiChannelOut);
        cpr::Render::setInt("u16In", conversion.u16In);
        cpr::Render::setInt("u16Out", conversion.u16Out);
        cpr::Render::setInt("uGrayAlpha", conversion.grayAlpha);
        cpr::Render::setVec2Array("uDitherSeed", conversion.ditherSeed, 1);
        layerSampler.create(cpr::SamplerDesc());  // linear, repeating: the layer passes' sampler
        cpr::Render::setSampler("uBufferSampler", &layerSampler);
      }
    }
    // Recorded before the draw and whether or not a shader was found, so it tells which path was
    // chosen, not that texels were written.
    s.lastConversion = conversion;
    // Without a shader the destination stays cleared instead of keeping its old contents.
    clearCurrent();
    if (shader) {
      cpr::Render::setTexture("tTex", &p_source->texture());
      // No vertex buffer is bound: the vertex shader has to place the six vertices, two triangles,
      // from their index alone.
      cpr::Render::setVertexLayout(nullptr);
      cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
      cpr::Render::draw(6);
      cpr::Render::setShader(nullptr);
    }
  }
  // The output object is local to this call, so it must be deselected before it is destroyed.
  cpr::Render::setOutput(nullptr);
  cpr::Render::popRasterState();
}

// For a render target this undoes the flip textureToImage has made, giving the rows as the output
// copy delivers them; other textures keep the order textureToImage returns.
ImageHandle LayerPaintSupport::textureToImageRows(const TextureResource* p_texture, bool p_keepFormat) {
  ImageHandle image = textureToImage(p_texture, p_keepFormat);
  // The image is tested first: a null texture gives no image, so the texture is not dereferenced
  // then.
  if (hasLevels(image) && p_texture->texture().getDesc().renderTarget) flipImageVertical(image);
  return image;
}

// p_keepFormat matters only for a texture that is not a render target. A render target is read
// directly and comes back in its own format, so callers that need BGRA8 must convert the result
// themselves, as saveTexture does.
ImageHandle LayerPaintSupport::textureToImage(const TextureResource* p_texture, bool p_keepFormat) {
  if (!usable(p_texture)) return nullptr;
  SmartReference<TextureResource> temporary;
  // Points at the caller's texture or at the temporary target, which is owned by the reference
  // above and therefore has to last to the end of the function.
  const TextureResource* texture = p_texture;
  if (!p_texture->desc().renderTarget) {
    cpr::TextureDesc desc = p_texture->desc();
    // The copy must be something the conversion can draw into and the read-back can select, so it
    // becomes a render target and drops the uses it has no need for.
    desc.renderTarget = 1;
    desc.loadStore = 0;
    desc.cpuWrite = 0;
    desc.allowMipGeneration = 0;
    if (!p_keepFormat)
      desc.format = cpr::BGRA8;
    else if (desc.format == cpr::BC4)
      desc.format = cpr::R8;
    else if (desc.format == cpr::BC5)
      desc.format = cpr::RG8;
    else if (cpr::isBlockCompressedFormat(desc.format))
      desc.format = cpr::BGRA8;  // no block format is a render target
    // The sRGB view goes with the format: a target without an sRGB form stores the values as the
    // source gives them.
    if (desc.sRGB && !cpr::Render::getPlatformInfo().formats[desc.format].sRGBSampled) desc.sRGB = 0;
    temporary = makeTarget(desc);
    if (!temporary) return nullptr;
    // The conversion selects the display; the caller's output comes back below.
    cpr::Output* before = cpr::Render::getOutput();
    // The layer is saved with the output: restoring the output alone would not bring back a caller
    // that was drawing into another layer.
    const int64_t layer = cpr::Render::getOutputLayer();
    convertTexture(p_texture, temporary.get());
    cpr::Render::setOutput(before, layer);
    texture = temporary.get();
  }
  const cpr::TextureDesc& desc = texture->desc();
  cpr::Output* before = cpr::Render::getOutput();
  const int64_t layer = cpr::Render::getOutputLayer();
  cpr::Output readBack;
  // Leaving here is harmless to the caller's output, as nothing has been selected yet.
  if (!readBack.createFromTexture(&texture->texture(), nullptr)) return nullptr;
  cpr::Render::setOutput(&readBack);
  ImageDesc imageDesc;
  imageDesc.width = desc.width;
  imageDesc.height = desc.height;
  imageDesc.depth = desc.type == cpr::TEXTURE_3D ? desc.depth : 1;
  imageDesc.layers = desc.type == cpr::TEXTURE_CUBE ? 6 : 1;
  imageDesc.mipCount = desc.mipLevels;
  imageDesc.format = desc.format;
  ImageHandle image = createImage(imageDesc);
  // The copy writes straight into the image's first level, so it runs only when the image has
  // memory.
  bool ok = hasLevels(image);
  if (ok)
    ok = cpr::Render::copyOutputToMemory(image->level(0, 0).data,
                                         cpr::Rect{0, 0, int32_t(desc.width), int32_t(desc.height)}, 0);
  // The copy delivers the rows bottom-up; the image holds them in the texture's order.
  if (ok) ok = flipImageVertical(image);
  // Reached whether or not the copy worked, and needed before the local read-back output goes
  // away.
  cpr::Render::setOutput(before, layer);
  return ok ? image : nullptr;
}

bool LayerPaintSupport::saveTexture(const std::string& p_path, const TextureResource* p_texture, std::string* r_error) {
  ImageHandle image = textureToImage(p_texture, false);
  if (!hasLevels(image)) {
    if (r_error) *r_error = p_texture ? "the texture could not be read back" : "no texture";
    return false;
  }
  cpr::RenderStateScope scope(false);
  const uint32_t format = image->format();
  const std::string path = pathMakeAbsolute(p_path.c_str());
  FileTypeSet psd;
  addFileTypeByExtension(psd, "psd");
  // Formats other than BGRA8 arrive here from render targets, which are read in their own format.
  // An R16 target saved as .psd becomes RGBA16; the same target saved as .png takes the branch
  // below and becomes BGRA8.
  if (format == cpr::R16 && pathHasFileType(path.c_str(), psd)) {
    // Straight to 16 bits per channel: a detour through BGRA8 would leave 8 significant bits.
    image = convertImageFormat(image, cpr::RGBA16);
  } else if (format != cpr::BGRA8) {
    // One- and two-channel targets are written as the grey of their first channel.
    if (format == cpr::RG8) image = convertImageFormat(image, cpr::R8);
    // The image may have been lost in the step from RG8 to R8, hence the test; the check below
    // then reports a failure of any of these conversions.
    if (hasLevels(image)) image = convertImageFormat(image, cpr::BGRA8);
  }
  if (!hasLevels(image)) {
    if (r_error) *r_error = "cannot convert the texture's pixel format for writing";
    return false;
  }
  return saveImageFile(image, path.c_str(), r_error);
}

// Returns null for a bad size or when the first target cannot be made. A missing shader or second
// target only skips its passes, so a non-null table does not prove that every pass ran.
SmartReference<TextureResource> LayerPaintSupport::buildPaddingLUT(
    int32_t p_width, int32_t p_height, int32_t p_smearPasses,
    const std::vector<SmartReference<SubMeshSceneObject>>& p_subMeshes) {
  // The limits also protect the code below: the size fits the descriptor's 16-bit fields, and the
  // pixel size never divides by zero.
  if (p_width <= 0 || p_height <= 0 || p_width > kLargestTable || p_height > kLargestTable) {
    logError("padding table %dx%d is not supported", p_width, p_height);
    return nullptr;
  }
  SmartReference<ShaderResource> holdGeometry, holdSmear;
  cpr::Shader* geometry = shaderOf(kPadGeometry, holdGeometry);
  cpr::Shader* smear = shaderOf(kPadSmear, holdSmear);
  cpr::TextureDesc desc;
  desc.width = uint16_t(p_width);
  desc.height = uint16_t(p_height);
  desc.format = cpr::RGBA16;
  desc.renderTarget = 1;
  // Point filtering keeps a lookup from blending neighbouring table entries into a value that
  // neither of them holds.
  desc.sampler.minifyFilter = desc.sampler.magnifyFilter = cpr::FILTER_POINT;
  desc.sampler.mipFilter = cpr::FILTER_LINEAR;
  desc.sampler.wrap[0] = desc.sampler.wrap[1] = cpr::WRAP_CLAMP;
  desc.sampler.wrap[2] = cpr::WRAP_REPEAT;
  desc.sampler.anisotropy = 1;
  SmartReference<TextureResource> a = makeTarget(desc);
  if (!a) return nullptr;
  cpr::Output outputA;
  if (!outputA.createFromTexture(&a->texture(), nullptr)) return nullptr;
  cpr::Render::setOutput(&outputA);
  clearCurrent();
  cpr::Shader* before = cpr::Render::getShader();
  cpr::Render::pushRasterState(noCullRaster());
  if (geometry) {
    cpr::Render::setShader(geometry);
    for (const SmartReference<SubMeshSceneObject>& subMesh : p_subMeshes) {
      if (!subMesh) continue;
      MeshSceneObject* mesh = subMesh->getParentMesh();
      const MeshBuffer* buffer = mesh ? mesh->drawRecord.meshBuffer.get() : nullptr;
      const SubMeshRange& range = subMesh->drawItem.currentRange;
      // A sub-mesh without a parent mesh, a mesh buffer or indices is skipped and adds nothing to
      // the table.
      if (!buffer || range.indexCount == 0) continue;
      cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
      cpr::Render::setVertexLayout(&buffer->vertexLayout());
      // Offset and range belong to each mesh buffer's texture coordinates, so they are set again
      // for every draw.
      const float params0[2] = {buffer->texCoord0Params().offset, buffer->texCoord0Params().range};
      const float params1[2] = {buffer->texCoord1Params().offset, buffer->texCoord1Params().range};
      cpr::Render::setVec2Array("uMeshTexCoord0Params", params0, 1);
      cpr::Render::setVec2Array("uMeshTexCoord1Params", params1, 1);
      cpr::Render::drawIndexedFrom(range.indexCount, range.indexStart);
    }
    // The smear draws use no vertex buffer, so the last mesh's layout must not stay bound.
    cpr::Render::setVertexLayout(nullptr);
  }
  const float pixelSize[2] = {1.0f / float(p_width), 1.0f / float(p_height)};
  SmartReference<TextureResource> b = makeTarget(desc);
  cpr::Output outputB;
  const bool haveB = b && outputB.createFromTexture(&b->texture(), nullptr);
  cpr::Output* outputs[2] = {&outputA, &outputB};
  // Each pass reads the texture in a and writes the other one. With two passes the first texture
  // is read into the second, then the second into the first, and the first is returned.
  for (int32_t pass = 0; haveB && smear && pass < p_smearPasses; ++pass) {
    cpr::Render::setOutput(outputs[1]);
    cpr::Render::setShader(smear);
    cpr::Render::setVec2Array("uPixelSize", pixelSize, 1);
    cpr::Render::setTexture("tTexture", &a->texture());
    cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
    cpr::Render::draw(3);
    cpr::Render::setShader(nullptr);
    // The textures and the output pointers must be swapped together, or the next pass would read
    // the texture it is writing. After the swap a holds the newest result, which is why a is
    // returned for any number of passes, zero included.
    std::swap(a, b);
    std::swap(outputs[0], outputs[1]);
  }
  cpr::Render::popRasterState();
  cpr::Render::setShader(before);
  // The outputs are local: the display takes their place as the current output.
  cpr::Render::setOutput(nullptr);
  return a;
}

// Draws the source into the destination through a table such as buildPaddingLUT makes. The
// destination must differ from the source and the table, because it is cleared before either is
// read.
void LayerPaintSupport::padTexture(const TextureResource* p_source, const TextureResource* p_destination,
                                   const TextureResource* p_lookupTable) {
  if (!usable(p_source) || !usable(p_destination) || !usable(p_lookupTable)) {
    logError("LayerPaintSupport::padTexture has a null argument");
    return;
  }
  if (!p_destination->desc().renderTarget) {
    logError("LayerPaintSupport::padTexture dst texture needs to be a render target");
    return;
  }
  cpr::RenderStateScope scope(false);
  const cpr::VertexLayout* layout = cpr::Render::getVertexLayout();
  cpr::Render::setVertexLayout(nullptr);
  cpr::Output output;
  if (output.createFromTexture(&p_destination->texture(), nullptr)) {
    cpr::Render::setOutput(&output);
    clearCurrent();
    cpr::SamplerDesc desc;
    // Nearest sampling takes table entries and source texels as they are, without mixing in their
    // neighbours.
    desc.minifyFilter = desc.magnifyFilter = desc.mipFilter = cpr::FILTER_POINT;
    desc.wrap[0] = desc.wrap[1] = cpr::WRAP_CLAMP;
    cpr::Sampler nearest;
    nearest.create(desc);
    SmartReference<ShaderResource> hold;
    if (cpr::Shader* shader = shaderOf(kPadApply, hold)) {
      cpr::Render::setShader(shader);
      cpr::Render::setSampler("smpNearest", &nearest);
      cpr::Render::setTexture("tTexture", &p_source->texture());
      cpr::Render::setTexture("tUVLUT", &p_lookupTable->texture());
      cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
      cpr::Render::draw(3);
      cpr::Render::setShader(nullptr);
    }
    // Both branches put the caller's vertex layout back, because it was removed before the output
    // was tried.
    cpr::Render::setVertexLayout(layout);
    cpr::Render::setOutput(nullptr);
  } else {
    cpr::Render::setVertexLayout(layout);
  }
}

}  // namespace orvo
