// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "denoise/cpudenoisebackend.h"

#include <algorithm>
#include <cmath>

#include "core/jobqueue.h"
#include "core/log.h"
#include "cpr/outputdesc.h"
#include "cpr/render.h"
#include "denoise/cpudenoisebackendframestorage.h"
#include "denoise/denoisepixels.h"
#include "denoise/finaltargets.h"
#include "render/framebacking.h"
#include "render/scenerendercontext.h"
#include "resource/shaderresource.h"

namespace orvo {

namespace {

// Makes its positions without a vertex buffer: the passes that use it set a null vertex layout and
// draw three vertices.
const char* const kFullscreenAuto = "data/shader/scene/fullscreenAuto.vert";

// Takes source factor, destination factor and operation, first for colour, then for alpha.
// Blending is on and all channels are written in every state made here.
cpr::BlendStateDesc blendDesc(uint8_t p_srcColor, uint8_t p_dstColor, uint8_t p_opColor, uint8_t p_srcAlpha,
                              uint8_t p_dstAlpha, uint8_t p_opAlpha) {
  cpr::BlendStateDesc desc;
  desc.blendEnable = 1;
  desc.srcColor = p_srcColor;
  desc.dstColor = p_dstColor;
  desc.blendOpColor = p_opColor;
  desc.srcAlpha = p_srcAlpha;
  desc.dstAlpha = p_dstAlpha;
  desc.blendOpAlpha = p_opAlpha;
  desc.writeMask = cpr::COLOR_WRITE_ALL;
  return desc;
}

// A shader ready to bind: waits for its background compile the first time.
cpr::Shader* ready(const SmartReference<ShaderResource>& p_shader) {
  // Null without a resource or when the compile failed; the callers then leave out their draw or
  // dispatch.
  return p_shader && p_shader->waitForShader() ? &p_shader->shader() : nullptr;
}

// p_desc is a copy of the frame's main colour description: it supplies the size, while format and
// usage are set here. Each texture is both a render target, for the blended accumulation, and a
// load/store texture, which the colour needs in blendDenoised.
bool makeAccumulationTexture(cpr::Texture& r_texture, cpr::TextureDesc p_desc, uint8_t p_format, const char* p_name) {
  p_desc.format = p_format;
  p_desc.type = cpr::TEXTURE_2D;
  p_desc.depth = 1;
  p_desc.mipLevels = 1;
  p_desc.renderTarget = 1;
  p_desc.loadStore = 1;
  p_desc.global = 0;
  p_desc.shared = 0;
  p_desc.allowMipGeneration = 0;
  p_desc.cpuWrite = 0;
  p_desc.sRGB = 0;
  if (!r_texture.createWithData(p_desc, nullptr)) return false;
  r_texture.setName(p_name);
  return true;
}

// The order of the textures fixes the slots that readAttachment is given later: with two textures,
// p_first is slot 0 and p_second slot 1.
bool makeOutput(cpr::Output& r_output, const cpr::Texture* p_first, const cpr::Texture* p_second = nullptr) {
  cpr::OutputDesc desc;
  desc.render[0].texture = p_first;
  desc.render[1].texture = p_second;
  return r_output.create(desc);
}

// An RGBA_FLOAT32 image of the size, or null.
ImageHandle readbackImage(uint32_t p_width, uint32_t p_height) {
  ImageDesc desc;
  desc.width = p_width;
  desc.height = p_height;
  desc.format = cpr::RGBA_FLOAT32;
  ImageHandle image = createImage(desc);
  return hasLevels(image) ? image : nullptr;
}

// Attachment p_slot of the current output into p_image (rows bottom-up), widened from p_format.
bool readAttachment(const ImageHandle& p_image, uint32_t p_slot, uint32_t p_format) {
  // Accepts the null that readbackImage returns on failure, so callers need no check between the
  // two calls.
  if (!p_image) return false;
  const cpr::Rect rect{0, 0, int32_t(p_image->width()), int32_t(p_image->height())};
  if (!cpr::Render::copyOutputToMemory(p_image->level(0, 0).data, rect, p_slot)) return false;
  // The image has 16 bytes per pixel, so a narrower format such as R_FLOAT32 with 4 bytes fits
  // into the same memory before it is widened.
  expandReadbackPixels(p_image, p_format);
  return true;
}

}  // namespace

// Once cancelled, the job's progress monitor returns false, which tells a running filter to stop.
// Unlike resetAccumulation, this does not call wait before dropping its reference.
CPUDenoiseBackendFrameStorage::~CPUDenoiseBackendFrameStorage() {
  if (job) job->cancel();
  noisyImage = nullptr;
  denoisedImage = nullptr;
  job = nullptr;
}

CPUDenoiseBackend::CPUDenoiseBackend(OIDNDevice p_device) : m_device(p_device) {
  // Paired with the release in the destructor. Each CPUDenoiseJob retains the device for itself as
  // well, so a job does not depend on the backend's reference.
  oidnRetainDevice(m_device);
  ShaderDefines none, depth, features;
  depth.addDefine({"ACCUMULATE_DEPTH", "", ""});
  features.addDefine({"ACCUMULATE_FEATURES", "", ""});
  // Fetched outside the deferred block because accumulate draws the colour with it from the first
  // accumulated frame on.
  m_plainBlit = getShaderResource(kFullscreenAuto, "data/shader/scene/fullscreenBlit.frag", none);
  {
    // Not drawn by a default first frame: compiled when first used, or after the first present.
    DeferredShaderCompiles deferred;
    m_tileBlit =
        getShaderResource("data/shader/denoise/cpu/blitrect.vert", "data/shader/denoise/cpu/blitaccum.frag", none);
    m_depthAccumulate = getShaderResource(kFullscreenAuto, "data/shader/denoise/cpu/accumulate.frag", depth);
    m_featureAccumulate = getShaderResource(kFullscreenAuto, "data/shader/denoise/cpu/accumulate.frag", features);
    m_blend = getShaderResource("data/shader/denoise/cpu/blend.comp", none);
  }
  m_white = getTextureResource("data/texture/white.tga", cpr::TextureDesc(), 0, true);
  // Gives x * new + (1 - x) * old in all four channels, where x is the blend colour that
  // accumulate sets before the draw.
  m_runningAverage.create(blendDesc(cpr::BLEND_CONSTANT_COLOR, cpr::BLEND_ONE_MINUS_CONSTANT_COLOR, cpr::BLEND_OP_ADD,
                                    cpr::BLEND_CONSTANT_ALPHA, cpr::BLEND_ONE_MINUS_CONSTANT_ALPHA, cpr::BLEND_OP_ADD));
  // Colour is averaged as above, but alpha keeps the largest value of the accumulated frames. The
  // ONE factors have no effect, as a maximum ignores its factors.
  m_featureAverage.create(blendDesc(cpr::BLEND_CONSTANT_COLOR, cpr::BLEND_ONE_MINUS_CONSTANT_COLOR, cpr::BLEND_OP_ADD,
                                    cpr::BLEND_ONE, cpr::BLEND_ONE, cpr::BLEND_OP_MAX));
  // Used for the depth: each pixel keeps the greatest value drawn since the accumulation began,
  // not an average.
  m_maximum.create(blendDesc(cpr::BLEND_ONE, cpr::BLEND_ONE, cpr::BLEND_OP_MAX, cpr::BLEND_ONE, cpr::BLEND_ONE,
                             cpr::BLEND_OP_MAX));
  cpr::DepthStencilStateDesc depthDesc;
  depthDesc.depthTest = 0;
  depthDesc.depthWrite = 0;
  m_noDepth.create(depthDesc);
}

CPUDenoiseBackend::~CPUDenoiseBackend() {
  m_plainBlit = nullptr;
  m_tileBlit = nullptr;
  m_depthAccumulate = nullptr;
  m_featureAccumulate = nullptr;
  m_blend = nullptr;
  m_white = nullptr;
  oidnReleaseDevice(m_device);
}

// Returns null when a texture or output cannot be made; the smart reference then frees what was
// already created. Which textures exist is decided here once, and the later steps test their
// validity instead of asking the context again.
SmartReference<DenoiseBackendFrameStorage> CPUDenoiseBackend::createFrameStorage(FrameBacking& r_backing,
                                                                                 SceneRenderContext& r_context) {
  SmartReference<CPUDenoiseBackendFrameStorage> storage = new CPUDenoiseBackendFrameStorage(&r_backing);
  // A storage without textures is a valid result: processFrame returns true for it at once and
  // colorTexture gives null.
  if (!r_context.accumulate) return storage;
  const cpr::TextureDesc desc = r_backing.mainColor.getDesc();
  if (!makeAccumulationTexture(storage->colorAccumulation, desc, cpr::RGBA_FLOAT32, "Color Accumulation Buffer") ||
      !makeOutput(storage->colorOutput, &storage->colorAccumulation))
    return nullptr;
  // A second output over the same colour texture: colorOutput is for drawing into it and reading
  // it back, this one lets the compute pass of blendDenoised write to it.
  cpr::OutputDesc loadStore;
  loadStore.loadStore[0].texture = &storage->colorAccumulation;
  if (!storage->colorLoadStore.create(loadStore)) return nullptr;
  if (r_context.featureOutput) {
    if (!makeAccumulationTexture(storage->albedoAccumulation, desc, cpr::RGBA_FLOAT32, "Albedo Accumulation Buffer") ||
        !makeAccumulationTexture(storage->normalAccumulation, desc, cpr::RGBA_FLOAT32, "Normal Accumulation Buffer") ||
        !makeOutput(storage->featureOutput, &storage->albedoAccumulation, &storage->normalAccumulation))
      return nullptr;
  }
  // The depth serves the lens effects and guides the denoiser beside the features.
  if (r_context.lensDepth || r_context.featureOutput) {
    if (!makeAccumulationTexture(storage->depthAccumulation, desc, cpr::R_FLOAT32, "Depth Accumulation Buffer") ||
        !makeOutput(storage->depthOutput, &storage->depthAccumulation))
      return nullptr;
  }
  return storage;
}

bool CPUDenoiseBackend::processFrame(DenoiseBackendFrameStorage& r_storage, SceneRenderContext& r_context) {
  // The cast is unchecked, here and in the other overrides, so r_storage must come from this
  // class's createFrameStorage.
  CPUDenoiseBackendFrameStorage& storage = static_cast<CPUDenoiseBackendFrameStorage&>(r_storage);
  if (!r_context.accumulate || !storage.colorAccumulation.valid()) return true;
  // accumulate and startJob switch the output without putting it back; the restore at the end of
  // this method covers them both.
  cpr::Output* previous = cpr::Render::getOutput();
  // With the accumulation complete no frame is added, but updateDenoise still runs, so a pending
  // job is collected and a changed strength applied.
  if (!r_context.accumulationComplete) accumulate(storage, r_context);
  bool ok = true;
  if (r_context.denoise) ok = updateDenoise(storage, r_context);
  // Comes after updateDenoise, so a result collected in this call is already in the colour that is
  // copied to the main output.
  if (!r_context.options->offlineRender && storage.frameBacking && storage.frameBacking->mainOutput.valid()) {
    if (cpr::Shader* shader = ready(m_plainBlit)) {
      cpr::Render::setOutput(&storage.frameBacking->mainOutput);
      cpr::Render::pushDepthStencilState(&m_noDepth);
      // A null state turns blending off, so the copy replaces what the main output held.
      cpr::Render::pushBlendState(nullptr);
      cpr::Render::setShader(shader);
      cpr::Render::setVertexLayout(nullptr);
      cpr::Render::setTexture("tInput", &storage.colorAccumulation);
      cpr::Render::draw(3);
      // Unbound because the next accumulated frame renders into this same texture, which must not
      // be bound as an input then.
      cpr::Render::setTexture("tInput", nullptr);
      cpr::Render::popBlendState();
      cpr::Render::popDepthStencilState();
    }
  }
  cpr::Render::setOutput(previous);
  return ok;
}

// One frame into the running averages: x = 1 / (n + 1) of the new frame over (1 - x) of the
// average; the first frame after a reset (n = 0) overwrites.
void CPUDenoiseBackend::accumulate(CPUDenoiseBackendFrameStorage& r_storage, SceneRenderContext& r_context) {
  FrameBacking* backing = r_storage.frameBacking;
  if (!backing) return;
  // A negative index counts as the first sample, which keeps the divisor below at 1 or more.
  const int32_t n = std::max(r_context.sampleIndex, 0);
  // For n = 3, x is 0.25: a new value of 8 over an average of 4 from three frames gives 0.25 * 8 +
  // 0.75 * 4 = 5, the mean of all four.
  const float x = 1.0f / float(n + 1);
  cpr::Render::pushDepthStencilState(&m_noDepth);
  cpr::Render::setVertexLayout(nullptr);
  // Draws one input over one accumulation output. A missing shader or output skips just that pass,
  // and the others still run.
  auto pass = [&](cpr::Output& r_output, cpr::Shader* p_shader, const char* p_name, const cpr::Texture* p_input,
                  const cpr::BlendState* p_state) {
    if (!p_shader || !r_output.valid()) return;
    cpr::Render::setOutput(&r_output);
    // On the first frame x is 1 and blending is off, so nothing of the former accumulation
    // remains. The depth relies on this: under a maximum, an old larger value would never go away.
    cpr::Render::pushBlendState(x < 1.0f ? p_state : nullptr);
    if (x < 1.0f) cpr::Render::setBlendColor(x, x, x, x);
    cpr::Render::setShader(p_shader);
    cpr::Render::setTexture(p_name, p_input);
    cpr::Render::draw(3);
    cpr::Render::setTexture(p_name, nullptr);
    cpr::Render::popBlendState();
  };
  pass(r_storage.colorOutput, ready(m_plainBlit), "tInput", validOrNull(backing->mainColor), &m_runningAverage);
  // Testing the albedo is enough, since createFrameStorage makes albedo and normal together or
  // returns no storage.
  if (r_storage.albedoAccumulation.valid())
    pass(r_storage.featureOutput, ready(m_featureAccumulate), "tFeatures", validOrNull(backing->features),
         &m_featureAverage);
  if (r_storage.depthAccumulation.valid())
    pass(r_storage.depthOutput, ready(m_depthAccumulate), "tDepth", validOrNull(backing->prepassDepth), &m_maximum);
  cpr::Render::popDepthStencilState();
}

// The real-time path: once per accumulation, when the last sample is in. False once after a
// collected run that failed.
bool CPUDenoiseBackend::updateDenoise(CPUDenoiseBackendFrameStorage& r_storage, SceneRenderContext& r_context) {
  // Three states, tested in this order: already denoised, job pending, still accumulating. The
  // first two return before the sample test, so a second job cannot start beside a pending one or
  // after a collected one.
  const float strength = r_context.options->denoise.strength;
  if (r_storage.denoised) {
    if (r_storage.noisyImage && r_storage.denoisedImage && r_storage.appliedStrength != strength) {
      // The accumulation already holds a mix at the old strength, so the noisy colour is put back
      // before blending again. For a new strength of 0 this upload is the whole work, as
      // blendDenoised returns at once.
      uploadImageToTexture(r_storage.colorAccumulation, r_storage.noisyImage);
      blendDenoised(r_storage.denoisedImage, r_storage, strength);
      r_storage.appliedStrength = strength;
    }
    return true;
  }
  if (r_storage.job) {
    if (!r_storage.job->isDone()) return true;  // still running: the frame shows the accumulation
    r_storage.job->wait();
    const bool succeeded = r_storage.job->succeeded();
    if (succeeded) {
      blendDenoised(r_storage.job->outputImage, r_storage, strength);
      // Both images are kept so that a later change of strength needs an upload and a blend but no
      // new filter run.
      r_storage.noisyImage = r_storage.job->inputImage;
      r_storage.denoisedImage = r_storage.job->outputImage;
      r_storage.appliedStrength = strength;
    }
    r_storage.job = nullptr;
    // Set after a failed run too, so that the job is not started again for this accumulation. The
    // next call then takes the first branch and returns true; the failed flag keeps the
    // difference.
    r_storage.denoised = true;
    r_storage.failed = !succeeded;
    return succeeded;
  }
  // sampleIndex counts from 0: with an accumulationCount of 64 the job starts at index 63.
  // processFrame has called accumulate before this, so the average read back includes that sample.
  if (r_context.sampleIndex + 1 == int32_t(r_context.options->accumulationCount)) startJob(r_storage, r_context);
  return true;
}

// Reads the accumulation back on the calling thread and queues the filter run. If a read fails it
// returns before r_storage.job is set, so no job is pending.
void CPUDenoiseBackend::startJob(CPUDenoiseBackendFrameStorage& r_storage, SceneRenderContext& r_context) {
  SmartReference<CPUDenoiseJob> job = new CPUDenoiseJob(m_device);
  // The rows are read back bottom-up; after a successful run the job flips both its input and its
  // output, the two images updateDenoise keeps.
  job->flip = true;
  job->cleanFeatures = r_context.options->denoise.quality == 2;
  // The strength from the options is not handed to the job: updateDenoise passes it to
  // blendDenoised when it collects the result.
  job->strength = -1.0f;
  const uint32_t w = r_storage.colorAccumulation.getDesc().width, h = r_storage.colorAccumulation.getDesc().height;
  job->inputImage = readbackImage(w, h);
  cpr::Render::setOutput(&r_storage.colorOutput);
  if (!readAttachment(job->inputImage, 0, cpr::RGBA_FLOAT32)) return;
  if (r_context.featureOutput && r_storage.featureOutput.valid()) {
    job->albedoImage = readbackImage(w, h);
    job->normalImage = readbackImage(w, h);
    cpr::Render::setOutput(&r_storage.featureOutput);
    if (!readAttachment(job->albedoImage, 0, cpr::RGBA_FLOAT32) || !readAttachment(job->normalImage, 1, cpr::RGBA_FLOAT32))
      return;
    // Depth goes to the denoiser only beside the features; a depth accumulated for the lens
    // effects alone is not read back.
    if (r_storage.depthOutput.valid()) {
      job->depthImage = readbackImage(w, h);
      cpr::Render::setOutput(&r_storage.depthOutput);
      if (!readAttachment(job->depthImage, 0, cpr::R_FLOAT32)) return;
    }
  }
  r_storage.job = job;
  defaultJobQueue().submit(job);
}

// Blends the denoised image into the colour accumulation by the strength (the compute pass
// applies the firefly rule of mixDenoised). Strength 0 leaves the accumulation.
void CPUDenoiseBackend::blendDenoised(const ImageHandle& p_denoised, CPUDenoiseBackendFrameStorage& r_storage,
                                      float p_strength) {
  if (p_strength == 0.0f || !hasLevels(p_denoised)) return;
  cpr::Shader* shader = ready(m_blend);
  if (!shader || !r_storage.colorLoadStore.valid()) return;
  // The temporary texture takes size and RGBA float format from the accumulation, and drops the
  // output flags because the shader only reads it.
  cpr::TextureDesc desc = r_storage.colorAccumulation.getDesc();
  desc.renderTarget = 0;
  desc.loadStore = 0;
  // The pixels are handed over as a bare pointer, so an image of another size would be read with
  // the wrong row length or past its end.
  if (desc.width != p_denoised->width() || desc.height != p_denoised->height()) return;
  cpr::Texture denoised;
  if (!denoised.createWithData(desc, p_denoised->level(0, 0).data)) return;
  cpr::Output* previous = cpr::Render::getOutput();
  cpr::Render::setOutput(&r_storage.colorLoadStore);
  cpr::Render::setShader(shader);
  cpr::Render::setTexture("tInput", &denoised);
  cpr::Render::setFloat("uStrength", p_strength);
  // Rounds up to whole groups of 8 by 8 pixels, so the edge is covered: a width of 1920 gives 240
  // groups, 1921 gives 241.
  cpr::Render::dispatch((desc.width + 7u) / 8u, (desc.height + 7u) / 8u, 1);
  // The texture is local and destroyed on return, so it must not stay bound.
  cpr::Render::setTexture("tInput", nullptr);
  cpr::Render::setOutput(previous);
}

// The textures are not cleared: the next frame with sample index 0 overwrites them. Cancelling
// before waiting lets a running filter stop early, and the job's result is dropped because it
// belongs to the old accumulation.
void CPUDenoiseBackend::resetAccumulation(DenoiseBackendFrameStorage& r_storage) {
  CPUDenoiseBackendFrameStorage& storage = static_cast<CPUDenoiseBackendFrameStorage&>(r_storage);
  storage.denoised = false;
  storage.failed = false;
  if (storage.job) {
    storage.job->cancel();
    storage.job->wait();
    storage.job = nullptr;
  }
}

// Also true when the collected run failed; isDenoiseFailed tells the two cases apart.
bool CPUDenoiseBackend::isDenoised(DenoiseBackendFrameStorage& r_storage) {
  return static_cast<CPUDenoiseBackendFrameStorage&>(r_storage).denoised;
}

bool CPUDenoiseBackend::isDenoisePending(DenoiseBackendFrameStorage& r_storage) {
  return static_cast<CPUDenoiseBackendFrameStorage&>(r_storage).job.get() != nullptr;
}

bool CPUDenoiseBackend::isDenoiseFailed(DenoiseBackendFrameStorage& r_storage) {
  return static_cast<CPUDenoiseBackendFrameStorage&>(r_storage).failed;
}

// Copies the p_area part of the accumulated tile to (p_x, p_y) in the final targets, writing
// colour, depth and features in one draw.
void CPUDenoiseBackend::blitTile(DenoiseBackendFrameStorage& r_storage, FinalTargets& r_targets, uint32_t p_x,
                                 uint32_t p_y, const TileArea& p_area) {
  CPUDenoiseBackendFrameStorage& storage = static_cast<CPUDenoiseBackendFrameStorage&>(r_storage);
  cpr::Shader* shader = ready(m_tileBlit);
  if (!shader || !r_targets.output.valid() || !storage.colorAccumulation.valid()) return;
  const float W = float(r_targets.width()), H = float(r_targets.height());
  const uint32_t tileW = storage.colorAccumulation.getDesc().width, tileH = storage.colorAccumulation.getDesc().height;
  // Must come before the subtractions below: the values are unsigned, and an offset beyond the
  // tile would wrap to a huge size.
  if (p_area.left >= tileW || p_area.top >= tileH) return;
  // Cuts the area at the tile's edge: a width of 256 from left 16 in a tile 256 wide becomes 240.
  const float w = float(std::min(p_area.width, tileW - p_area.left));
  const float h = float(std::min(p_area.height, tileH - p_area.top));
  const cpr::Texture* white = m_white ? &m_white->texture() : nullptr;
  auto orWhite = [white](const cpr::Texture& p_texture) { return p_texture.valid() ? &p_texture : white; };
  cpr::Output* previous = cpr::Render::getOutput();
  cpr::Render::setOutput(&r_targets.output);
  cpr::Render::pushDepthStencilState(&m_noDepth);
  cpr::Render::pushBlendState(nullptr);
  cpr::Render::setShader(shader);
  cpr::Render::setVertexLayout(nullptr);
  // Position and size as fractions of the target: x 480 and width 240 in a target 1920 wide give
  // 0.25 and 0.125.
  const float rect[4] = {float(p_x) / W, float(p_y) / H, w / W, h / H};
  cpr::Render::setVec4Array("uBlitRect", rect, 1);
  // Where the tile's own corner would lie in the target. It is negative when p_area.left exceeds
  // p_x (0 and 16 give -16), hence the conversion to float before subtracting.
  const float origin[2] = {float(p_x) - float(p_area.left), float(p_y) - float(p_area.top)};
  cpr::Render::setVec2Array("uBlitOrigin", origin, 1);
  cpr::Render::setTexture("tColor", &storage.colorAccumulation);
  cpr::Render::setTexture("tDepth", orWhite(storage.depthAccumulation));
  cpr::Render::setTexture("tAlbedo", orWhite(storage.albedoAccumulation));
  cpr::Render::setTexture("tNormal", orWhite(storage.normalAccumulation));
  cpr::Render::draw(6);
  for (const char* name : {"tColor", "tDepth", "tAlbedo", "tNormal"}) cpr::Render::setTexture(name, nullptr);
  cpr::Render::popBlendState();
  cpr::Render::popDepthStencilState();
  cpr::Render::setOutput(previous);
}

// Runs on the calling thread. On failure the caller gets p_image back, so the result alone does
// not show whether the denoise worked.
ImageHandle CPUDenoiseBackend::denoiseImage(ImageHandle p_image, float p_strength, bool p_lightmap) {
  CPUDenoiseJob job(m_device);
  job.inputImage = p_image;
  job.lightmap = p_lightmap;
  job.strength = p_strength;
  job.run();
  return job.succeeded() ? job.outputImage : p_image;
}

ImageHandle CPUDenoiseBackend::runSynchronous(ImageHandle p_color, ImageHandle p_albedo, ImageHandle p_normal,
                                              ImageHandle p_depth, int32_t p_quality, float p_strength) {
  CPUDenoiseJob job(m_device);
  job.flip = true;
  // Makes the job denoise albedo and normal first and then tell the main filter that they are
  // clean.
  job.cleanFeatures = p_quality > 1;
  job.strength = p_strength;
  job.inputImage = std::move(p_color);
  job.albedoImage = std::move(p_albedo);
  job.normalImage = std::move(p_normal);
  job.depthImage = std::move(p_depth);
  job.run();
  return job.succeeded() ? job.outputImage : nullptr;
}

bool CPUDenoiseBackend::denoiseFinalTargets(FinalTargets& r_targets, int32_t p_quality, float p_strength) {
  if (!r_targets.output.valid()) return false;
  const uint32_t w = r_targets.width(), h = r_targets.height();
  cpr::Output* previous = cpr::Render::getOutput();
  cpr::Render::setOutput(&r_targets.output);
  ImageHandle color = readbackImage(w, h), albedo, normal, depth;
  // The targets' formats are not fixed here, so each read passes the format of its own texture.
  bool read = readAttachment(color, 0, r_targets.color.getDesc().format);
  if (read && r_targets.albedo.valid() && r_targets.normal.valid()) {
    albedo = readbackImage(w, h);
    normal = readbackImage(w, h);
    // All targets are attachments of one output, so a single setOutput serves every read: colour
    // is slot 0, depth 1, albedo 2 and normal 3.
    read = readAttachment(albedo, 2, r_targets.albedo.getDesc().format) &&
           readAttachment(normal, 3, r_targets.normal.getDesc().format);
    if (read && r_targets.depth.valid()) {
      depth = readbackImage(w, h);
      read = readAttachment(depth, 1, r_targets.depth.getDesc().format);
    }
  }
  // Restored before the result is tested, so the error return leaves the caller's output in place
  // too.
  cpr::Render::setOutput(previous);
  if (!read) {
    logError("CPUDenoiseJob: %s", "the final targets cannot be read back");
    return false;
  }
  ImageHandle output = runSynchronous(color, albedo, normal, depth, p_quality, p_strength);
  // Only the colour is written back, and only after a successful run; otherwise the target keeps
  // its noisy pixels.
  return output && uploadImageToTexture(r_targets.color, output);
}

// The blocking counterpart of updateDenoise: the strength is applied within the job's run, and the
// storage's denoised flag, failed flag and kept images are not changed.
bool CPUDenoiseBackend::denoiseFrameStorage(DenoiseBackendFrameStorage& r_storage, int32_t p_quality, float p_strength) {
  CPUDenoiseBackendFrameStorage& storage = static_cast<CPUDenoiseBackendFrameStorage&>(r_storage);
  if (!storage.colorOutput.valid()) return false;
  const uint32_t w = storage.colorAccumulation.getDesc().width, h = storage.colorAccumulation.getDesc().height;
  cpr::Output* previous = cpr::Render::getOutput();
  cpr::Render::setOutput(&storage.colorOutput);
  ImageHandle color = readbackImage(w, h), albedo, normal, depth;
  bool read = readAttachment(color, 0, cpr::RGBA_FLOAT32);
  if (read && storage.featureOutput.valid()) {
    albedo = readbackImage(w, h);
    normal = readbackImage(w, h);
    // Unlike the final targets, the accumulations sit in separate outputs, so each group is bound
    // before its read and the slots start again at 0.
    cpr::Render::setOutput(&storage.featureOutput);
    read = readAttachment(albedo, 0, cpr::RGBA_FLOAT32) && readAttachment(normal, 1, cpr::RGBA_FLOAT32);
    if (read && storage.depthOutput.valid()) {
      depth = readbackImage(w, h);
      cpr::Render::setOutput(&storage.depthOutput);
      read = readAttachment(depth, 0, cpr::R_FLOAT32);
    }
  }
  cpr::Render::setOutput(previous);
  if (!read) {
    logError("CPUDenoiseJob: %s", "the accumulation cannot be read back");
    return false;
  }
  ImageHandle output = runSynchronous(color, albedo, normal, depth, p_quality, p_strength);
  return output && uploadImageToTexture(storage.colorAccumulation, output);
}

}  // namespace orvo
