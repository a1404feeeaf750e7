// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "renderer/imageupscalerdlss.h"

#include <deque>
#include <mutex>

#include "core/log.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/renderbuffer.h"
#include "cpr/texture.h"
#include "streamline/streamline.h"

namespace orvo {

namespace {

// Runtime viewport ids shared by every upscaler of the process.
struct ViewportIdPool {
  // Guards both fields below, since upscalers may be created and destroyed on different threads.
  std::mutex mutex;
  std::deque<uint32_t> returned;  // oldest first
  uint32_t next = 0;
};

// The function-local static is built on first use, and C++ makes that step thread-safe, so the
// pool exists before any id is taken.
ViewportIdPool& idPool() {
  static ViewportIdPool s_pool;
  return s_pool;
}

// Prefers a returned id over a new one. With 0, 1 and 2 handed out and 1 then 0 returned, the next
// three calls give 1, 0 and 3.
uint32_t takeViewportId() {
  ViewportIdPool& pool = idPool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  if (pool.returned.empty()) return pool.next++;
  const uint32_t id = pool.returned.front();
  pool.returned.pop_front();
  return id;
}

// Appends at the back while takeViewportId pops the front, so a returned id rests as long as
// possible before reuse.
void returnViewportId(uint32_t p_id) {
  ViewportIdPool& pool = idPool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  pool.returned.push_back(p_id);
}

// Shared by queryOptimalSettings and evaluate, so that both describe the mode and output size to
// the runtime in the same way.
streamline::DLSSOptions dlssOptions(uint32_t p_mode, uint32_t p_width, uint32_t p_height, float p_sharpness) {
  streamline::DLSSOptions options;
  options.mode = p_mode;
  options.outputWidth = p_width;
  options.outputHeight = p_height;
  options.sharpness = p_sharpness;
  return options;
}

// The runtime reads matrices row by row: cpr::Mat stores them column by column.
void copyTransposed(const float* p_matrix, float* r_rows) {
  // Element (row, column) lies at column * 4 + row in the source: the x translation at index 12
  // lands at index 3. Source and target must not overlap, because elements are read after others
  // have been written.
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) r_rows[row * 4 + column] = p_matrix[column * 4 + row];
}

void copy3(const float* p_from, float* r_to) {
  for (int i = 0; i < 3; ++i) r_to[i] = p_from[i];
}

streamline::Constants frameConstants(const UpscalerInputs& p_inputs) {
  streamline::Constants constants;
  // The third matrix field stays "not given".
  copyTransposed(p_inputs.projection, constants.matrices[0]);
  copyTransposed(p_inputs.inverseProjection, constants.matrices[1]);
  copyTransposed(p_inputs.clipToPrevClip, constants.matrices[3]);
  copyTransposed(p_inputs.prevClipToClip, constants.matrices[4]);
  constants.jitterOffset[0] = p_inputs.jitterOffset[0];
  constants.jitterOffset[1] = p_inputs.jitterOffset[1];
  constants.motionVectorScale[0] = p_inputs.motionVectorScale[0];
  constants.motionVectorScale[1] = p_inputs.motionVectorScale[1];
  constants.reserved[0] = constants.reserved[1] = 0.0f;
  copy3(p_inputs.cameraPosition, constants.cameraPosition);
  copy3(p_inputs.cameraUp, constants.cameraUp);
  copy3(p_inputs.cameraRight, constants.cameraRight);
  copy3(p_inputs.cameraForward, constants.cameraForward);
  constants.cameraNear = p_inputs.nearDistance;
  constants.cameraFar = p_inputs.farDistance;
  constants.cameraFov = p_inputs.verticalFov;
  constants.cameraAspect = p_inputs.aspect;
  // From here on the values are the same for every frame; no field of UpscalerInputs reaches them.
  constants.reset = 0;
  constants.flags[0] = 0;
  constants.flags[1] = 0;
  constants.flags[2] = 0;
  constants.flags[3] = 1;
  constants.last = 0;
  return constants;
}

}  // namespace

// The range is tested before the cast, so a negative preset becomes 0 and not a huge unsigned
// mode. Preset 3 gives 3, while 6 and -1 give 0.
uint32_t dlssModeOfPreset(int32_t p_preset) { return p_preset >= 1 && p_preset <= 5 ? uint32_t(p_preset) : 0; }

// The viewport id is held for the whole life of the instance. The shader is only requested here;
// preprocess waits for it.
ImageUpscalerDLSS::ImageUpscalerDLSS() : ImageUpscaler(UPSCALER_DLSS), viewportId(takeViewportId()) {
  preprocessShader = getShaderResource("data/shader/post/dlssPreprocess.comp");
}

// Copying is deleted, so each id taken by a constructor goes back to the pool once.
ImageUpscalerDLSS::~ImageUpscalerDLSS() { returnViewportId(viewportId); }

UpscalerRenderSize ImageUpscalerDLSS::queryOptimalSettings(uint32_t p_outputWidth, uint32_t p_outputHeight,
                                                           int32_t p_preset) {
  const uint32_t mode = dlssModeOfPreset(p_preset);
  // The output size and mode members are the cache key. They start at 0, so a first query for 0 x
  // 0 with mode 0 counts as cached and answers zeros. The mode is compared, not the preset, so
  // presets 0 and 9 share an entry.
  const bool cached = p_outputWidth == outputWidth && p_outputHeight == outputHeight && mode == dlssMode;
  if (!cached) {
    outputWidth = p_outputWidth;
    outputHeight = p_outputHeight;
    dlssMode = mode;
    streamline::DLSSOptimalSettings settings;
    // The key is already stored at this point, so a failed query is logged once and not repeated
    // until the size or mode changes.
    if (!streamline::slGetFeatureSettings(streamline::kFeatureDLSS, dlssOptions(mode, outputWidth, outputHeight, 0.0f),
                                          settings)) {
      logError("Failed call to slGetFeatureSettings in orvo::ImageUpscalerDLSS::queryOptimalSettings");
    }
    renderWidth = settings.renderWidth;
    renderHeight = settings.renderHeight;
    sharpness = settings.sharpness;
  }
  // The output size and mode stay in the members too, and evaluate works from them: it must follow
  // the query for the same frame size.
  return {outputWidth, outputHeight, renderWidth, renderHeight, sharpness};
}

// Prepares the render-size colour in place for the runtime.
void ImageUpscalerDLSS::preprocess(cpr::Texture& r_color) {
  // Without load/store access or a usable shader the colour stays as it was, and evaluate carries
  // on with it.
  if (!r_color.getDesc().loadStore || !preprocessShader || !preprocessShader->waitForShader()) return;
  cpr::OutputDesc desc;
  desc.loadStore[0].texture = &r_color;
  cpr::Output output;
  if (!output.create(desc)) return;
  cpr::RenderStateScope scope;
  cpr::Render::setOutput(&output);
  cpr::Render::setShader(&preprocessShader->shader());
  const uint32_t width = r_color.getDesc().width;
  const uint32_t height = r_color.getDesc().height;
  // One group per 16 x 16 pixels, rounded up so that the right and bottom edges are covered: 1920
  // x 1080 takes 120 x 68 groups, the last row reaching past the image.
  cpr::Render::dispatch((width + 15) / 16, (height + 15) / 16, 1);
}

// Tags the four resources, stopping at the first the runtime refuses.
bool ImageUpscalerDLSS::tagResources(const UpscalerInputs& p_inputs) {
  struct Tag {
    void* native;
    uint32_t state;
    uint32_t bufferType;
    uint32_t width;
    uint32_t height;
  };
  // The extents come from the last query and not from the textures, so the colour, depth and
  // output passed in must match the sizes it answered.
  const Tag tags[4] = {
      {p_inputs.color, streamline::STATE_COMMON, streamline::BUFFER_SCALING_INPUT_COLOR, renderWidth, renderHeight},
      {p_inputs.output, streamline::STATE_COMMON, streamline::BUFFER_SCALING_OUTPUT_COLOR, outputWidth,
       outputHeight},
      {p_inputs.motionVectors, streamline::STATE_SHADER_RESOURCE, streamline::BUFFER_MOTION_VECTORS, 1, 1},
      {p_inputs.depth, streamline::STATE_SHADER_RESOURCE, streamline::BUFFER_DEPTH, renderWidth, renderHeight}};
  for (const Tag& tag : tags) {
    streamline::Resource resource;
    resource.type = streamline::RESOURCE_TEXTURE;
    // This is the GPU library's own object pointer passed as void*; its type is lost here, and
    // bufferType tells the runtime which resource it is.
    resource.native = tag.native;
    resource.state = tag.state;
    streamline::Extent extent;
    extent.width = tag.width;
    extent.height = tag.height;
    if (!streamline::slSetTag(resource, tag.bufferType, viewportId, extent)) return false;
  }
  return true;
}

void ImageUpscalerDLSS::evaluate(UpscalerInputs& r_inputs) {
  // Also true before the first query, as dlssMode starts at 0. Returning here leaves the colour
  // untouched and frameIndex unchanged.
  if (dlssMode == 0) return;
  // Has to run before the runtime evaluates, because it rewrites the colour that is the scaling
  // input.
  if (r_inputs.color) preprocess(*r_inputs.color);

  const streamline::Constants constants = frameConstants(r_inputs);
  // The constants, the options and the evaluation carry the same frameIndex and viewportId, which
  // is how the runtime matches them up.
  if (!streamline::slSetConstants(constants, frameIndex, viewportId))
    logError("Failed call to slSetConstants in orvo::ImageUpscalerDLSS::evaluate");
  if (!streamline::slSetFeatureConstants(streamline::kFeatureDLSS,
                                         dlssOptions(dlssMode, outputWidth, outputHeight, sharpness), frameIndex,
                                         viewportId))
    logError("Failed call to slSetFeatureConstants in orvo::ImageUpscalerDLSS::evaluate");

  // The motion vectors and depth are read as shader resources while the runtime evaluates;
  // the GPU library moves them into and out of that layout itself when the runtime binds them,
  // so the tags carry the state and no barrier is recorded here.
  if (!tagResources(r_inputs)) logError("Failed to set required resource for DLSS");
  // The runtime records into the GPU library's current command list: no native list to pass.
  if (!streamline::slEvaluateFeature(nullptr, streamline::kFeatureDLSS, frameIndex, viewportId))
    logError("Failed to evaluate DLSS");
  // Advances even when a call above failed, so the next frame never shares an index with this one
  // until the counter wraps.
  ++frameIndex;
}

}  // namespace orvo
