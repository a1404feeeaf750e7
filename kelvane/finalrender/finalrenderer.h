// FinalRenderer: one frame of the scene through a render camera into a finished CPU image at
// any size. A SceneRender made for the run traces (or rasterises) the frame tile by tile, each
// tile accumulating its passes (and the instants of the shutter for motion blur) through the
// denoise backend, which gathers the tiles into full-size targets (a raster-lit tile is rendered
// with a border of its neighbours for the screen-space passes, left out there). After the last
// tile the image is denoised, given depth of field, the lens flare, the camera's post effect and
// the scene overlay, and read back.
//
//   renderImage        releases the viewports' frame memory, new SceneRender, renderFrame
//   renderFrame        renderTiles; out of GPU memory (result 1): halve the tile and restart,
//                      down to 256 ("out of memory when rendering a frame")
//   renderTiles        one attempt: tiles x instants x passes, then the finish
//
// Output operations (finalrenderer_output.cpp): renderImageToFile, renderImageToClipboard and
// renderSequence, which writes each finished frame in a RenderJob while the next one renders.
//
// Result codes: 0 done, 1 out of GPU memory, 2 cancelled, 3 failed. A denoise that fails keeps
// the undenoised image with result 3 ("denoising failed"): the output operations still write it.
// Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "core/smartreference.h"
#include "finalrender/renderoutputsettings.h"
#include "finalrender/renderprogress.h"
#include "image/image.h"
#include "render/scenerenderoptions.h"

namespace orvo {

class DenoiseBackend;
class PostRender;
class Scene;
class SceneRender;
class VideoExporter;

enum FinalRenderResult : int32_t {
  FINAL_RENDER_DONE = 0,
  FINAL_RENDER_OUT_OF_MEMORY = 1,
  FINAL_RENDER_CANCELLED = 2,
  FINAL_RENDER_FAILED = 3,
};

class FinalRenderer {
 public:
  explicit FinalRenderer(Scene& r_scene);
  ~FinalRenderer();
  FinalRenderer(const FinalRenderer&) = delete;
  FinalRenderer& operator=(const FinalRenderer&) = delete;

  // One still, timed; null on failure or cancel (a failed denoise still gives its image).
  ImageHandle renderImage(RenderOutputSettings p_settings, const SceneRenderOptions& p_options,
                          RenderProgress& r_progress);
  // One frame with the out-of-memory retry; the image goes to r_image.
  int32_t renderFrame(ImageHandle& r_image, RenderOutputSettings p_settings, const SceneRenderOptions& p_options,
                      RenderProgress& r_progress);
  // One attempt at one frame.
  int32_t renderTiles(ImageHandle& r_image, RenderOutputSettings p_settings, SceneRenderOptions p_options,
                      RenderProgress& r_progress);

  // Renders and writes a still; r_path becomes the path written. Null when nothing was written.
  ImageHandle renderImageToFile(std::string& r_path, RenderOutputSettings p_settings,
                                const SceneRenderOptions& p_options, RenderProgress& r_progress);
  // Renders an 8-bit still without alpha and puts it on the clipboard; the image either way.
  ImageHandle renderImageToClipboard(RenderOutputSettings p_settings, const SceneRenderOptions& p_options,
                                     RenderProgress& r_progress);
  // Renders the timeline's range as a video or numbered image files; true when every frame
  // was written.
  bool renderSequence(const std::string& p_path, RenderOutputSettings p_settings, const SceneRenderOptions& p_options,
                      RenderProgress& r_progress);

  // The result of the last renderFrame (renderImage and the output operations keep it).
  int32_t lastResult() const { return m_lastResult; }

  // Delivers pending events after the scene moved to another time (the editor installs it).
  std::function<void()> dispatchEvents;
  // Called per attempt with the tile edge, the columns and the rows (kvtool prints them).
  std::function<void(uint32_t, uint32_t, uint32_t)> onAttempt;
  // Told each sequence frame written (the numbered file, or the video's path), in order.
  std::function<void(const std::string&)> onFrameWritten;
  // With overrideDenoiseBackend, denoiseBackendOverride (possibly none) replaces the shared
  // denoise backend (tests).
  bool overrideDenoiseBackend = false;
  std::shared_ptr<DenoiseBackend> denoiseBackendOverride;
  // The finished frame is read back from the GPU in bands of whole rows of at most this many
  // bytes (one row at least), so that the copy needs little memory beside the image.
  uint64_t readbackBandBytes = uint64_t(16) << 20;

  // The renderer of the current still or sequence; null between them.
  SceneRender* sceneRender() const { return m_render.get(); }

 private:
  void beginRender();
  void endRender();
  void waitForFences();

  Scene& m_scene;
  SmartReference<SceneRender> m_render;
  SmartReference<PostRender> m_post;
  std::deque<uint64_t> m_fences;
  int32_t m_lastResult = FINAL_RENDER_DONE;
  bool m_denoiseFailed = false;
};

}  // namespace orvo
