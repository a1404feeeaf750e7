#include "finalrender/finalrenderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <numeric>

#include "core/log.h"
#include "cpr/output.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "cpr/texturedesc.h"
#include "denoise/denoisefactory.h"
#include "denoise/finaltargets.h"
#include "image/imageops.h"
#include "render/posteffect.h"
#include "render/postrender.h"
#include "renderer/scenerender.h"
#include "renderer/tracebackend.h"
#include "scene/camerasceneobject.h"
#include "scene/scene.h"
#include "scene/vpguide.h"

namespace orvo {

namespace {

constexpr int32_t kOutOfMemoryFlags =
    SCENE_RENDER_FAILED_FRAME_BACKING | SCENE_RENDER_FAILED_TRACE_STORAGE | SCENE_RENDER_FAILED_DENOISE_STORAGE;

// The output texture's pixel format for an output format code, and whether it is sRGB. The
// 16-bit and 32-bit DDS outputs hold the linear half and full floats of the EXR outputs, the
// PFM output full floats.
// Sets the alpha of every pixel of a read-back output to one.
void makeOpaque(ImageLevel& r_level, uint8_t p_format) {
  const uint64_t pixels = uint64_t(r_level.width) * r_level.height * std::max(r_level.depth, 1u);
  if (p_format == cpr::BGRA8) {
    for (uint64_t i = 0; i < pixels && i * 4 + 3 < r_level.byteSize; ++i) r_level.data[i * 4 + 3] = 0xff;
  } else if (p_format == cpr::RGBA16 || p_format == cpr::RGBA_FLOAT16) {
    const uint16_t one = p_format == cpr::RGBA16 ? 0xffff : 0x3c00;  // half-float 1.0
    for (uint64_t i = 0; i < pixels && i * 8 + 8 <= r_level.byteSize; ++i) std::memcpy(r_level.data + i * 8 + 6, &one, 2);
  } else if (p_format == cpr::RGBA_FLOAT32) {
    const float one = 1.0f;
    for (uint64_t i = 0; i < pixels && i * 16 + 16 <= r_level.byteSize; ++i)
      std::memcpy(r_level.data + i * 16 + 12, &one, 4);
  }
}

uint8_t outputFormatOf(uint32_t p_format, bool& r_sRGB) {
  r_sRGB = false;
  if (p_format == 4) return cpr::RGBA16;
  if (p_format == 5 || p_format == 7) return cpr::RGBA_FLOAT16;
  if (p_format == 6 || p_format == 8 || p_format == 9) return cpr::RGBA_FLOAT32;
  r_sRGB = true;
  return cpr::BGRA8;
}

// The timeline's playing flag and both frame flags, cleared while a tile renders (so that the
// scene is posed at the stored sub-frame times) and restored on every way out.
class TimelineFlagsHold {
 public:
  explicit TimelineFlagsHold(Timeline* p_timeline) : m_timeline(p_timeline) {
    if (!m_timeline) return;
    m_playing = m_timeline->playing;
    m_snap = m_timeline->snapToFrame;
    m_lock = m_timeline->lockToFrame;
    m_timeline->playing = false;
    m_timeline->setSnapToFrame(false);
    m_timeline->setLockToFrame(false);
  }
  ~TimelineFlagsHold() {
    if (!m_timeline) return;
    m_timeline->playing = m_playing;
    m_timeline->setSnapToFrame(m_snap);
    m_timeline->setLockToFrame(m_lock);
  }

 private:
  Timeline* m_timeline;
  bool m_playing = false, m_snap = true, m_lock = false;
};

// Motion blur stores each instant of the shutter as the timeline's time and poses the scene
// there. The frame's own time and pose come back once the passes are done, and on every early
// way out: otherwise the scene stayed posed at the shutter's last instant after a still, and
// with the frame's time free (not snapped to a frame) the timeline itself moved on, so the
// next camera or pass rendered a later moment.
class ShutterTimeRestore {
 public:
  ShutterTimeRestore(Scene& r_scene, Timeline* p_timeline, bool p_active)
      : m_scene(r_scene), m_timeline(p_active ? p_timeline : nullptr), m_time(p_timeline ? p_timeline->time : 0.0f) {}
  ~ShutterTimeRestore() { restore(); }
  ShutterTimeRestore(const ShutterTimeRestore&) = delete;
  ShutterTimeRestore& operator=(const ShutterTimeRestore&) = delete;

  void restore() {
    if (!m_timeline || !m_moved) return;
    m_moved = false;
    m_timeline->time = m_time;
    m_scene.animateToCurrentFrame();
  }
  void moved() { m_moved = m_timeline != nullptr; }

 private:
  Scene& m_scene;
  Timeline* m_timeline;
  float m_time;
  bool m_moved = false;
};

double nowMilliseconds() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The current output's slot 0 into p_level, in bands of whole rows of at most p_bandBytes (one
// row at least): a read-back goes through a staging copy and a buffer of its own, so reading a
// 16384 x 16384 frame whole wanted twice its size again in memory at the very end of the render.
// The output's rows are counted from the top and the level's from the bottom.
bool readOutputInBands(const ImageLevel& p_level, uint32_t p_format, uint64_t p_bandBytes) {
  const uint32_t W = p_level.width, H = p_level.height;
  const uint64_t rowBytes = uint64_t(W) * cpr::bitsPerPixel(p_format) / 8;
  if (!W || !H || !rowBytes) return false;
  const uint32_t bandRows = uint32_t(std::clamp<uint64_t>(p_bandBytes / rowBytes, 1, H));
  for (uint32_t top = 0; top < H; top += bandRows) {
    const uint32_t rows = std::min(bandRows, H - top);
    uint8_t* band = p_level.data + size_t(H - top - rows) * size_t(rowBytes);
    if (!cpr::Render::copyOutputToMemory(band, cpr::Rect{0, int32_t(top), int32_t(W), int32_t(rows)}, 0)) return false;
  }
  return true;
}

}  // namespace

FinalRenderer::FinalRenderer(Scene& r_scene) : m_scene(r_scene), m_post(new PostRender()) {}

FinalRenderer::~FinalRenderer() {
  m_fences.clear();
  m_render = nullptr;
  m_post = nullptr;
}

void FinalRenderer::beginRender() {
  SceneRender::releaseAllFrameBackings();
  cpr::Render::finish();
  m_render = new SceneRender(0);
}

void FinalRenderer::endRender() {
  waitForFences();
  m_render = nullptr;
}

void FinalRenderer::waitForFences() {
  if (!m_fences.empty()) cpr::Render::finish();
  m_fences.clear();
}

ImageHandle FinalRenderer::renderImage(RenderOutputSettings p_settings, const SceneRenderOptions& p_options,
                                       RenderProgress& r_progress) {
  const double start = nowMilliseconds();
  if (!renderFormatKeepsAlpha(p_settings.format)) p_settings.alpha = false;
  beginRender();
  ImageHandle image;
  r_progress.pushScale(0.9f);
  const int32_t result = renderFrame(image, p_settings, p_options, r_progress);
  r_progress.popScale();
  // A failed denoise keeps its undenoised image; every other failure drops the partial one.
  if (result != FINAL_RENDER_DONE && !(result == FINAL_RENDER_FAILED && m_denoiseFailed && image)) {
    endRender();
    return nullptr;
  }
  r_progress.value = 1.0f;
  r_progress.show();
  endRender();
  logInfo("image render time: %.2f seconds", (nowMilliseconds() - start) / 1000.0);
  return image;
}

int32_t FinalRenderer::renderFrame(ImageHandle& r_image, RenderOutputSettings p_settings,
                                   const SceneRenderOptions& p_options, RenderProgress& r_progress) {
  if (!p_options.rayTracing) p_settings.tileSize = p_settings.untracedTileSize;
  const float progress = r_progress.value;
  int32_t result = renderTiles(r_image, p_settings, p_options, r_progress);
  while (result == FINAL_RENDER_OUT_OF_MEMORY) {
    if (p_settings.tileSize <= 256) {
      logError("out of memory when rendering a frame");
      m_lastResult = result;
      return result;
    }
    cpr::Render::finish();
    m_fences.clear();
    p_settings.tileSize /= 2;
    r_progress.value = progress;
    r_progress.show();
    logWarning("reducing tile size to %d and restarting render...", int(p_settings.tileSize));
    result = renderTiles(r_image, p_settings, p_options, r_progress);
  }
  m_lastResult = result;
  return result;
}

int32_t FinalRenderer::renderTiles(ImageHandle& r_image, RenderOutputSettings p_settings, SceneRenderOptions p_options,
                                   RenderProgress& r_progress) {
  m_denoiseFailed = false;
  r_image = nullptr;
  if (!m_render || !p_settings.camera) return FINAL_RENDER_FAILED;
  if (p_settings.width == 0 || p_settings.height == 0) {
    // The size spinner halves 1 x 1 to 0 x 0; a render of it has no pixel to give.
    logError("cannot render an image of %u x %u pixels: the width and the height must be at least 1",
             unsigned(p_settings.width), unsigned(p_settings.height));
    return FINAL_RENDER_FAILED;
  }
  // The output texture holds the whole frame, so no tile size makes a larger side fit.
  const uint32_t largest = cpr::Render::getPlatformInfo().maxTextureSize;
  if (p_settings.width > largest || p_settings.height > largest) {
    logError("cannot render %ux%u: the largest side this device renders is %u", unsigned(p_settings.width),
             unsigned(p_settings.height), unsigned(largest));
    return FINAL_RENDER_FAILED;
  }
  SceneRender& render = *m_render;
  CameraSceneObject& camera = *p_settings.camera;
  Timeline* timeline = p_settings.timeline;
  const uint32_t W = p_settings.width, H = p_settings.height;

  // 1-2. The tile edge and the options.
  const uint32_t edge =
      std::max<uint32_t>(1, std::min(p_settings.tileSize, cpr::Render::getPlatformInfo().maxTextureSize));
  copyCameraToRenderOptions(camera, p_options);
  p_options.width = W;
  p_options.height = H;
  p_options.aspect = float(W) / float(H);
  p_options.offlineRender = true;
  p_options.outputAlpha = p_settings.alpha;
  p_options.fullPrecisionOutput = p_settings.format >= 4 && p_settings.format <= 9;
  const bool tiled = W > edge || H > edge;
  p_options.tiledOutput = tiled;
  const uint32_t mode = p_options.viewMode;
  if (mode != VIEW_FULL_QUALITY && mode != VIEW_AMBIENT_OCCLUSION) p_options.depthOfFieldMode = 0;
  if (mode >= VIEW_WIREFRAME && mode != VIEW_AMBIENT_OCCLUSION && p_settings.format >= 4) {
    p_options.componentView.depthDither = false;
    p_options.componentView.positionDither = false;
  }
  m_scene.fitCameraClipPlanes(p_options);
  const CameraView savedView = p_options;
  auto restoreView = [&] { static_cast<CameraView&>(p_options) = savedView; };

  // 3. The backends.
  const bool denoise = p_options.rayTracing && p_options.denoise.mode >= 1;
  std::shared_ptr<DenoiseBackend> denoiser = denoiseBackendOverride;
  if (!overrideDenoiseBackend) denoiser = createDenoiseBackend(denoise && !tiled && p_options.denoise.mode == 2 ? 1 : 0);
  render.setDenoiseBackend(denoiser);
  TraceableSceneView* traceable = traceableSceneOf(m_scene);
  const bool needsTracing =
      p_options.rayTracing || mode == VIEW_AMBIENT_OCCLUSION || p_options.occlusionMode == 2;
  if (needsTracing && traceable && traceable->traceBackend())
    render.setTraceBackend(SmartReference<TraceBackend>(traceable->traceBackend()));
  // Tiles are gathered by the denoise backend: without one there is nowhere to put them.
  if (tiled && !denoiser) {
    logError("cannot render tiles without a denoise backend");
    return FINAL_RENDER_FAILED;
  }

  // 4-5. Full-size targets and the output texture.
  const bool rasterDepthOfField = p_options.depthOfFieldMode == 1 || (p_options.depthOfFieldMode == 2 && !p_options.rayTracing);
  FinalTargets targets;
  if (tiled && !targets.create(W, H, denoise && p_options.denoise.quality >= 1, rasterDepthOfField && p_settings.alpha)) {
    logError("out of memory when trying to allocate final GPU targets");
    return FINAL_RENDER_OUT_OF_MEMORY;
  }
  bool sRGB = false;
  cpr::TextureDesc outputDesc;
  outputDesc.width = uint16_t(W);
  outputDesc.height = uint16_t(H);
  outputDesc.format = outputFormatOf(p_settings.format, sRGB);
  outputDesc.sRGB = sRGB ? 1 : 0;
  outputDesc.renderTarget = 1;
  cpr::Texture outputTexture;
  cpr::Output output;
  if (W > 0xFFFF || H > 0xFFFF || !outputTexture.createWithData(outputDesc, nullptr) ||
      !output.createFromTexture(&outputTexture, nullptr)) {
    logError("out of memory when trying to allocate final GPU targets");
    return FINAL_RENDER_OUT_OF_MEMORY;
  }

  // 6. Passes and instants.
  const uint32_t accumulation = std::max<uint32_t>(1, p_options.accumulationCount);
  uint32_t instants = 1, passesPerInstant = accumulation;
  float step = 0.0f, startTime = timeline ? timeline->getCurrentTime() : 0.0f;
  if (p_options.motionBlur) {
    instants = p_options.motionBlurSamples + 1;
    passesPerInstant = p_options.motionBlurSamples == 0
                           ? 1
                           : accumulation / std::gcd(p_options.motionBlurSamples, accumulation);
    step = p_options.shutterTime / float(instants);
  }

  // Outlives the tiles' flag holds: the frame's pose is taken with the timeline's own flags.
  ShutterTimeRestore shutterRestore(m_scene, timeline, p_options.motionBlur);

  // 7. Tiles, top row first.
  const uint32_t tileW = std::min(W, edge), tileH = std::min(H, edge);
  const uint32_t columns = (W + tileW - 1) / tileW, rows = (H + tileH - 1) / tileH;
  // The raster lighting's screen-space passes (local diffuse and reflections, screen-space
  // occlusion, scattering, refraction) gather from the pixels around each one: a tile that ended
  // at its own edge would lose what lies past it, so it is rendered with a border of its
  // neighbours' pixels that the blit leaves out. The border reaches a quarter of the image's
  // larger side (a bounce from a surface filling the view lands that far), at most half the tile
  // edge (so a halved tile halves it too) and never past the largest texture; the image's own
  // edges get none, as in one piece.
  const bool rasterLit = !(p_options.rayTracing && traceable && traceable->traceBackend()) &&
                         (mode <= VIEW_DRAFT_QUALITY || mode >= VIEW_LIGHTING_DIRECT) && mode != VIEW_AMBIENT_OCCLUSION;
  uint32_t border = 0;
  if (tiled && rasterLit) {
    border = std::min((std::max(W, H) + 3) / 4, edge / 2);
    border = std::min(border, (largest - std::min(largest, edge)) / 2);
  }
  if (onAttempt) onAttempt(edge, columns, rows);
  const float progressStep = r_progress.scale / float(rows * columns * instants * passesPerInstant);
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < columns; ++c) {
      const uint32_t x = c * tileW, y = r * tileH;
      const uint32_t w = std::min(tileW, W - x), h = std::min(tileH, H - y);
      // The rendered rectangle: the tile and its border inside the image.
      const uint32_t x0 = x - std::min(x, border), y0 = y - std::min(y, border);
      const uint32_t x1 = std::min(W, x + w + border), y1 = std::min(H, y + h + border);
      const uint32_t rw = x1 - x0, rh = y1 - y0;
      p_options.width = rw;
      p_options.height = rh;
      p_options.lensScale[0] = savedView.lensScale[0] * float(W) / float(rw);
      p_options.lensScale[1] = savedView.lensScale[1] * float(H) / float(rh);
      // The rectangle's part of the camera's image plane, columns from the left and rows from
      // the top (the image's +y), where the denoise backend puts the tile; its shift applies
      // after the camera's own lens scale, so it is divided by it.
      const float shiftX = 1.0f - float(rw) / float(W) - 2.0f * float(x0) / float(W);
      const float shiftY = float(rh) / float(H) - 1.0f + 2.0f * float(y0) / float(H);
      p_options.lensShift[0] = savedView.lensShift[0] + shiftX / savedView.lensScale[0];
      p_options.lensShift[1] = savedView.lensShift[1] + shiftY / savedView.lensScale[1];
      ++m_scene.generation;
      TimelineFlagsHold hold(timeline);
      for (uint32_t i = 0; i < instants; ++i) {
        if (p_options.motionBlur && timeline) {
          float time = startTime + float(i) * step;
          // A shutter time that is no number (read from a file) gives no instant of its own.
          if (!std::isfinite(time)) time = startTime;
          const float end = timeline->length;
          if (p_options.motionBlurFrameWrap && end > 0.0f) {
            // The remainder in one step: subtracting a length far below the time would not
            // change it, and the loop would never end.
            if (time > end) {
              const float r = std::fmod(time, end);
              time = r == 0.0f ? end : r;
            } else if (time < 0.0f) {
              const float r = std::fmod(time, end);
              time = r == 0.0f ? 0.0f : std::min(r + end, end);
            }
          } else {
            time = std::clamp(time, 0.0f, std::max(end, 0.0f));
          }
          timeline->time = time;
          shutterRestore.moved();
          m_scene.animateToCurrentFrame();
          if (dispatchEvents) dispatchEvents();
        }
        if (needsTracing && traceable && !traceable->update(false)) {
          traceable->invalidate();
          restoreView();
          return FINAL_RENDER_OUT_OF_MEMORY;
        }
        p_options.motionBlurSample = i;
        if (p_options.motionBlur) {
          // The camera may move between instants: its matrices again, the tile's lens kept.
          std::copy(std::begin(camera.view.cameraMatrix), std::end(camera.view.cameraMatrix), p_options.cameraMatrix);
        }
        for (uint32_t pass = 0; pass < passesPerInstant; ++pass) {
          while (m_fences.size() >= 2) {
            cpr::Render::waitForFenceValue(m_fences.front());
            m_fences.pop_front();
          }
          render.renderFrame(p_options, m_scene);
          m_fences.push_back(cpr::Render::flush());
          if (render.failureFlags) {
            restoreView();
            return (render.failureFlags & ~kOutOfMemoryFlags) ? FINAL_RENDER_FAILED : FINAL_RENDER_OUT_OF_MEMORY;
          }
          if (!p_settings.isSequence) {
            const uint32_t tiles = rows * columns, samples = instants * passesPerInstant;
            char step[96];
            if (tiles > 1)
              std::snprintf(step, sizeof(step), "tile %u/%u, sample %u/%u", r * columns + c + 1, tiles,
                            i * passesPerInstant + pass + 1, samples);
            else
              std::snprintf(step, sizeof(step), "sample %u/%u", i * passesPerInstant + pass + 1, samples);
            r_progress.step = step;
            r_progress.value += progressStep;
            r_progress.show();
          }
          // A sequence's progress moves per frame, but Cancel is answered at every pass: a frame
          // of many samples would otherwise keep the window waiting for minutes, and a frame
          // cancelled at its end is not written either.
          if (r_progress.cancelled()) {
            restoreView();
            return FINAL_RENDER_CANCELLED;
          }
        }
      }
      if (tiled && render.denoiseFrameStorage)
        denoiser->blitTile(*render.denoiseFrameStorage, targets, x, y, TileArea{x - x0, y - y0, w, h});
    }
  }

  // 8.
  restoreView();
  shutterRestore.restore();
  if (p_settings.isSequence) {
    r_progress.value += r_progress.scale;
    r_progress.show();
    if (r_progress.cancelled()) return FINAL_RENDER_CANCELLED;
  }

  // 9. Denoise and depth of field.
  cpr::Texture* color = nullptr;
  cpr::Texture* depth = nullptr;
  if (tiled) {
    if (denoise && !denoiser->denoiseFinalTargets(targets, p_options.denoise.quality, p_options.denoise.strength))
      m_denoiseFailed = true;
    color = &targets.color;
    depth = &targets.depth;
  } else {
    DenoiseBackendFrameStorage* storage = render.denoiseFrameStorage.get();
    if (denoise && storage && denoiser &&
        !denoiser->denoiseFrameStorage(*storage, p_options.denoise.quality, p_options.denoise.strength))
      m_denoiseFailed = true;
    color = storage ? storage->colorTexture() : nullptr;
    depth = storage ? storage->depthTexture() : nullptr;
    if (!color) color = &render.frameBacking.mainColor;
  }
  if (m_denoiseFailed) logError("denoising failed");
  if (tiled && rasterDepthOfField && depth) {
    cpr::Output colorOutput;
    if (colorOutput.createFromTexture(color, nullptr)) {
      render.depthOfFieldRenderer.render(m_scene, p_options, color, depth, &colorOutput, nullptr, nullptr, 1.0f);
      if (p_settings.alpha && targets.alphaCopy.valid()) {
        cpr::Output alphaOutput;
        if (alphaOutput.createFromTexture(&targets.alphaCopy, nullptr))
          render.depthOfFieldRenderer.render(m_scene, p_options, color, depth, &colorOutput, &targets.alphaCopy,
                                             &alphaOutput, 1.0f);
      }
    }
  }

  // 10. Lens flare into the colour, then the post effect into the output.
  {
    cpr::Output flareOutput;
    if (!p_options.skipLensEffects && flareOutput.createFromTexture(color, nullptr)) {
      cpr::Render::setOutput(&flareOutput);
      cpr::Render::setViewport({0, 0, int32_t(W), int32_t(H)});
      render.pushCamera(p_options, 0.0f, false);
      render.lensFlareRenderer.render(m_scene, p_options, depth ? depth : &render.frameBacking.prepassDepth);
      render.popCamera();
    }
  }
  cpr::Render::setOutput(&output);
  cpr::Render::setViewport({0, 0, int32_t(W), int32_t(H)});
  PostRenderParams params;
  params.input = color;
  params.output = &output;
  params.rect[2] = W;
  params.rect[3] = H;
  params.forceAlphaToOne = !p_settings.alpha;
  params.dither = outputDesc.format == cpr::BGRA8;
  PostEffect effect;
  if (mode == VIEW_FULL_QUALITY) effect = camera.postEffect;
  effect.filmGrainSeed = effect.filmGrainSeed + (timeline ? timeline->frame : 0);
  m_post->render(params, effect);

  // 11. The scene overlay (the watermark among it).
  cpr::Render::setOutput(&output);
  cpr::Render::setViewport({0, 0, int32_t(W), int32_t(H)});
  VPDrawRecord record;
  static_cast<CameraView&>(record.camera) = static_cast<const CameraView&>(p_options);
  record.scene = &m_scene;
  record.finalRender = true;
  record.showGuides = false;
  record.perspectiveView = mode < VIEW_WIREFRAME;
  render.renderUIOverlay(p_options, record);

  // 12. Read back.
  ImageDesc imageDesc;
  imageDesc.width = W;
  imageDesc.height = H;
  imageDesc.format = outputDesc.format;
  ImageHandle image = createImage(imageDesc);
  cpr::Render::setOutput(&output);
  const bool read = hasLevels(image) && readOutputInBands(image->level(0, 0), outputDesc.format, readbackBandBytes);
  cpr::Render::setOutput(nullptr);
  waitForFences();
  if (!read) {
    logError("out of memory when trying to allocate final GPU targets");
    return FINAL_RENDER_OUT_OF_MEMORY;
  }
  if (outputDesc.format == cpr::RGBA16) imageLinearToSRGB(image);
  // The overlay (the watermark) is blended over the post effect's opaque output and leaves its
  // own coverage in the alpha channel: an output without alpha is made opaque again.
  if (!p_settings.alpha) makeOpaque(image->level(0, 0), outputDesc.format);
  r_image = image;
  return m_denoiseFailed ? FINAL_RENDER_FAILED : FINAL_RENDER_DONE;
}

}  // namespace orvo
