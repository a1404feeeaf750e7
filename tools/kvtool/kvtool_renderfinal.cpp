// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool render final|sequence|settings|object|outpath: the final render and the render object.
//   render final SCENE -o PATH [--format CODE] [--size WxH] [--samples N] [--alpha] [--tile T]
//       [--oom-above EDGE] [--look-at EX,EY,EZ,TX,TY,TZ] [--set NAME=V]... [--threads N]
//       [--readback-band BYTES]
//     FinalRenderer::renderImageToFile through the main camera with the scene's render options
//     and each --set; per attempt "attempt tile=T grid=CxR"; last "result=R written=PATH".
//     --threads N runs the software driver, the job queue and the BVH builder on N threads
//     (the image does not depend on them). --readback-band reads the finished frame back in
//     bands of at most BYTES (whole rows, one at least).
//     --oom-above makes every frame backing wider or higher than EDGE fail as out of memory;
//     --denoise-fails makes every denoise of the finished frame fail and --no-denoise-backend
//     renders without a denoise backend (test seams).
//   render sequence SCENE -o PATH --range F0-F1 [--fps R] [--format CODE] [--size WxH] [--samples N]
//       [--alpha] [--tile T] [--look-at EX,EY,EZ,TX,TY,TZ] [--set NAME=V]... [--denoise-fails]
//       [--no-denoise-backend]
//     FinalRenderer::renderSequence over the range; "wrote NAME" per frame, last
//     "sequence=0|1 frames=N".
//   render settings write OUT [--out F=V]... [--videos] [--set NAME=V]... [--cameras UID:0|1,...]
//       [--passes CODE:0|1,...]
//   render settings read IN
//     The "RenSO" block alone; read prints TAG=VALUE per field in block order (floats %.9g,
//     text quoted, values comma-joined), then cameras=UID:0|1,... and passes=CODE:0|1,...
//   render object SCENE --images|--videos|--still MODE [--path P] [--open-when-done]
//       [--cameras NAME[:0|1],...] [--passes CODE[:0|1],...] [--out F=V]... [--range F0-F1] [--fps R]
//       [--cancel-first]
//     The render object's operation (not interactive): "wrote PATH" per file in order; the
//     launcher's argument list as "open ARG..." before it starts. Exits 1 when the operation
//     logged an error (a missing output folder, a video the exporter refuses, a failed write).
//     --cancel-first presses the progress window's Cancel once the first render has begun
//     ("cancel").
//   render outpath SCENE [--out F=V]... [--videos] [--pass CODE] [--camera NAME] [--keep-last]
//       [--frame-numbered] [--range F0-F1] [--cameras N] [--passes N]
//     makeOutputPath with lists of N entries (default 1) over the timeline's range:
//     "path=ABSOLUTE".
// --out sets a field of the image output (of the video output with --videos): outputPath,
// format, width, height, samples, transparency, overwrite, denoise.mode, denoise.quality,
// denoise.strength.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/filestream.h"
#include "core/headlessmode.h"
#include "core/safefilewriter.h"
#include "core/jobqueue.h"
#include "core/log.h"
#include "core/serializer.h"
#include "denoise/denoisefactory.h"
#include "cpr/render.h"
#include "finalrender/finalrenderer.h"
#include "finalrender/renderobjectrender.h"
#include "headlessdesktop/headlessdesktop.h"
#include "gui/desktop.h"
#include "gui/progresswindow.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_input.h"
#include "kvtool_lookat.h"
#include "kvtool_renderoptions.h"
#include "kvtool_renderverbs.h"
#include "kvtool_scenescript.h"
#include "render/framebacking.h"
#include "scene/camerasceneobject.h"
#include "scene/rendersceneobject.h"
#include "scene/scene.h"
#include "trace/generictracebackend.h"
#include "trace/traceablescene.h"

namespace kvtool {

namespace {

using orvo::SmartReference;

struct FinalArgs {
  std::string verb;
  std::string scene;
  std::string out;
  std::vector<std::string> settings;   // --set
  std::vector<std::string> outputs;    // --out
  std::vector<std::string> materials;  // --material NAME=FILE, as render scene takes them
  bool videos = false;
  uint32_t width = 0, height = 0;      // 0: the output's
  long long format = -1, samples = -1, tile = 0, oomAbove = 0, readbackBand = 0;
  long long threads = 0;  // 0: every core
  bool alpha = false;
  bool denoiseFails = false, noDenoiseBackend = false;
  bool lookAt = false;
  float eye[3] = {0, 0, 0}, target[3] = {0, 0, -1};
  long long first = -1, last = -1;
  double fps = 0.0;
  std::string cameras, passes;
  std::string operation;  // images, videos, still
  long long stillMode = 1;
  std::string path;
  bool pathGiven = false;
  bool openWhenDone = false;
  bool cancelFirst = false;
  long long pass = orvo::kNoRenderPass;
  std::string cameraName;
  bool cameraGiven = false, keepLast = false, frameNumbered = false;
  long long cameraCount = 1, passCount = 1;
};


std::vector<std::string> splitList(const std::string& p_text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= p_text.size()) {
    const size_t comma = p_text.find(',', start);
    items.push_back(p_text.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

// "ITEM[:0|1]" into the item and its flag (enabled when absent).
bool splitFlag(const std::string& p_text, std::string& r_item, bool& r_enabled) {
  const size_t colon = p_text.rfind(':');
  r_enabled = true;
  r_item = p_text;
  if (colon == std::string::npos) return !p_text.empty();
  const std::string flag = p_text.substr(colon + 1);
  if (flag != "0" && flag != "1") return true;  // a colon inside a name
  r_item = p_text.substr(0, colon);
  r_enabled = flag == "1";
  return !r_item.empty();
}

bool setOutputField(orvo::RenderOutputOptions& r_output, const std::string& p_setting, std::string& r_error) {
  const size_t equals = p_setting.find('=');
  if (equals == std::string::npos) {
    r_error = "--out takes FIELD=V: " + p_setting;
    return false;
  }
  const std::string field = p_setting.substr(0, equals), value = p_setting.substr(equals + 1);
  long long number = 0;
  double real = 0.0;
  const bool isNumber = parseInt(value, number);
  const bool isReal = parseDouble(value, real);
  if (field == "outputPath") {
    r_output.outputPath = value;
    return true;
  }
  if (field == "denoise.strength" && isReal) {
    r_output.denoise.strength = float(real);
    return true;
  }
  if (isNumber) {
    if (field == "format" && number >= 0 && number <= 12) r_output.format = int32_t(number);
    else if (field == "width" && number >= 1 && number <= 65535) r_output.width = uint32_t(number);
    else if (field == "height" && number >= 1 && number <= 65535) r_output.height = uint32_t(number);
    else if (field == "samples" && number >= 1 && number <= 65536) r_output.samples = int32_t(number);
    else if (field == "transparency" && (number == 0 || number == 1)) r_output.transparency = number == 1;
    else if (field == "overwrite" && (number == 0 || number == 1)) r_output.overwrite = number == 1;
    else if (field == "denoise.mode" && number >= 0 && number <= 2) r_output.denoise.mode = int32_t(number);
    else if (field == "denoise.quality" && number >= 0 && number <= 2) r_output.denoise.quality = int32_t(number);
    else number = -1000000;
    if (number != -1000000) return true;
  }
  r_error = "--out: no output field or bad value '" + p_setting + "'";
  return false;
}

bool applyOutputs(const FinalArgs& p_args, orvo::RenderSceneObject& r_render) {
  std::string error;
  for (const std::string& setting : p_args.outputs)
    if (!setOutputField(p_args.videos ? r_render.videos : r_render.images, setting, error)) return fail(error) == 0;
  for (const std::string& setting : p_args.settings)
    if (!setRenderOption(r_render.options, setting, error)) return fail(error) == 0;
  return true;
}

int parseArgs(const Args& p_args, FinalArgs& r_args) {
  r_args.verb = p_args[0];
  size_t i = 1;
  if (r_args.verb == "settings") {
    if (p_args.size() < 3 || (p_args[1] != "write" && p_args[1] != "read"))
      return fail("usage: render settings write OUT [options] | render settings read IN");
    r_args.operation = p_args[1];
    r_args.out = p_args[2];
    i = 3;
  }
  for (; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    const bool hasNext = i + 1 < p_args.size();
    const std::string next = hasNext ? p_args[i + 1] : std::string();
    long long number = 0;
    if (a == "--validate") continue;
    if (a == "--alpha") {
      r_args.alpha = true;
    } else if (a == "--denoise-fails") {
      r_args.denoiseFails = true;
    } else if (a == "--no-denoise-backend") {
      r_args.noDenoiseBackend = true;
    } else if (a == "--videos") {
      r_args.videos = true;
      if (r_args.verb == "object") r_args.operation = "videos";
    } else if (a == "--images") {
      r_args.operation = "images";
    } else if (a == "--open-when-done") {
      r_args.openWhenDone = true;
    } else if (a == "--cancel-first" && r_args.verb == "object") {
      r_args.cancelFirst = true;
    } else if (a == "--keep-last") {
      r_args.keepLast = true;
    } else if (a == "--frame-numbered") {
      r_args.frameNumbered = true;
    } else if (!hasNext && a.compare(0, 1, "-") == 0) {
      return fail(a + " takes a value or is unknown");
    } else if (a == "-o") {
      r_args.out = p_args[++i];
    } else if (a == "--set") {
      r_args.settings.push_back(p_args[++i]);
    } else if (a == "--material") {
      r_args.materials.push_back(p_args[++i]);
    } else if (a == "--out") {
      r_args.outputs.push_back(p_args[++i]);
    } else if (a == "--size") {
      if (!parseSize(next, 65535, r_args.width, r_args.height)) return fail("--size takes WxH (1 to 65535 each)");
      ++i;
    } else if (a == "--format") {
      if (!parseInt(next, r_args.format) || r_args.format < 0 || r_args.format > 12) return fail("--format takes 0 to 12");
      ++i;
    } else if (a == "--samples") {
      if (!parseInt(next, r_args.samples) || r_args.samples < 1 || r_args.samples > 65536)
        return fail("--samples takes 1 to 65536");
      ++i;
    } else if (a == "--tile") {
      if (!parseInt(next, r_args.tile) || r_args.tile < 1 || r_args.tile > 65536) return fail("--tile takes 1 to 65536");
      ++i;
    } else if (a == "--threads" && r_args.verb == "final") {
      if (!parseInt(next, r_args.threads) || r_args.threads < 1 || r_args.threads > 256)
        return fail("--threads takes a count from 1 to 256");
      ++i;
    } else if (a == "--readback-band" && r_args.verb == "final") {
      if (!parseInt(next, r_args.readbackBand) || r_args.readbackBand < 1)
        return fail("--readback-band takes a byte count of 1 or more");
      ++i;
    } else if (a == "--oom-above") {
      if (!parseInt(next, r_args.oomAbove) || r_args.oomAbove < 1) return fail("--oom-above takes an edge of 1 or more");
      ++i;
    } else if (a == "--look-at") {
      std::string error;
      if (!parseLookAt(next, r_args.eye, r_args.target, error)) return fail(error);
      r_args.lookAt = true;
      ++i;
    } else if (a == "--range") {
      const size_t dash = next.find('-');
      if (dash == std::string::npos || !parseInt(next.substr(0, dash), r_args.first) ||
          !parseInt(next.substr(dash + 1), r_args.last) || r_args.first < 0 || r_args.last < r_args.first ||
          r_args.last > (r_args.verb == "outpath" ? 4294967294LL : 100000LL))
        return fail("--range takes F0-F1 (0 <= F0 <= F1)");
      ++i;
    } else if (a == "--fps") {
      if (!parseDouble(next, r_args.fps) || !(r_args.fps > 0.0)) return fail("--fps takes a rate above 0");
      ++i;
    } else if (a == "--cameras" && r_args.verb == "outpath") {
      if (!parseInt(next, r_args.cameraCount) || r_args.cameraCount < 0 || r_args.cameraCount > 1000)
        return fail("--cameras takes a count");
      ++i;
    } else if (a == "--passes" && r_args.verb == "outpath") {
      if (!parseInt(next, r_args.passCount) || r_args.passCount < 0 || r_args.passCount > 1000)
        return fail("--passes takes a count");
      ++i;
    } else if (a == "--cameras") {
      r_args.cameras = p_args[++i];
    } else if (a == "--passes") {
      r_args.passes = p_args[++i];
    } else if (a == "--still") {
      if (!parseInt(next, r_args.stillMode) || r_args.stillMode < 0 || r_args.stillMode > 2)
        return fail("--still takes a mode 0, 1 or 2");
      r_args.operation = "still";
      ++i;
    } else if (a == "--path") {
      r_args.path = p_args[++i];
      r_args.pathGiven = true;
    } else if (a == "--pass") {
      if (!parseInt(next, number) || number < -1) return fail("--pass takes a pass code");
      r_args.pass = number;
      ++i;
    } else if (a == "--camera") {
      r_args.cameraName = p_args[++i];
      r_args.cameraGiven = true;
    } else if (r_args.scene.empty() && a.compare(0, 1, "-") != 0 && r_args.verb != "settings") {
      r_args.scene = a;
    } else {
      return fail("unknown render " + r_args.verb + " argument " + a);
    }
  }
  return 0;
}

std::string number(double p_value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.9g", p_value);
  return text;
}

// ---- render settings ----

int runSettings(const FinalArgs& p_args) {
  orvo::RenderSceneObject render(nullptr);
  if (p_args.operation == "write") {
    if (!applyOutputs(p_args, render)) return 1;
    if (!p_args.cameras.empty()) {
      render.cameras.clear();
      for (const std::string& item : splitList(p_args.cameras)) {
        std::string uid;
        bool enabled = true;
        unsigned long long value = 0;
        if (!splitFlag(item, uid, enabled) || std::sscanf(uid.c_str(), "%llu", &value) != 1)
          return fail("--cameras takes UID:0|1,...");
        render.cameras.push_back({uint64_t(value), enabled});
      }
    }
    if (!p_args.passes.empty()) {
      render.renderPasses.clear();
      for (const std::string& item : splitList(p_args.passes)) {
        std::string code;
        bool enabled = true;
        long long value = 0;
        if (!splitFlag(item, code, enabled) || !parseInt(code, value)) return fail("--passes takes CODE:0|1,...");
        render.renderPasses.push_back({int32_t(value), enabled});
      }
    }
    orvo::SafeFileWriter file;
    if (!file.open(p_args.out.c_str(), orvo::FILE_OPEN_NO_MACROS))
      return fail("render settings: cannot write " + p_args.out);
    orvo::Serializer serializer(&file, orvo::STREAM_SCENE_FILE);
    if (!render.writeRenderBlock(serializer) || !file.commit()) return fail("render settings: cannot write " + p_args.out);
    return 0;
  }
  std::string error;
  if (!checkInputFile(p_args.out, error)) return fail("render settings: " + error);
  orvo::FileStream stream;
  if (!stream.open(p_args.out.c_str(), orvo::FILE_MODE_READ, orvo::FILE_OPEN_NO_MACROS))
    return fail("render settings: cannot read " + p_args.out);
  orvo::Serializer serializer(&stream, orvo::STREAM_SCENE_FILE);
  render.readRenderBlock(serializer);
  for (const orvo::RenderSettingField& field : orvo::renderSettingFields()) {
    if (field.kind == 'L') continue;
    void* at = field.address(render);
    std::string line = std::string(field.tag) + "=";
    for (uint32_t k = 0; k < field.count; ++k) {
      if (k) line += ',';
      switch (field.kind) {
        case 'b': line += static_cast<bool*>(at)[k] ? "1" : "0"; break;
        case 'i': line += std::to_string(static_cast<int32_t*>(at)[k]); break;
        case 'u': line += std::to_string(static_cast<uint32_t*>(at)[k]); break;
        case 'f': line += number(static_cast<float*>(at)[k]); break;
        default: line += "\"" + *static_cast<std::string*>(at) + "\""; break;
      }
    }
    std::printf("%s\n", line.c_str());
  }
  std::string cameras, passes;
  for (const orvo::RenderCamera& camera : render.cameras)
    cameras += (cameras.empty() ? "" : ",") + std::to_string(camera.uid) + (camera.enabled ? ":1" : ":0");
  for (const orvo::RenderPass& pass : render.renderPasses)
    passes += (passes.empty() ? "" : ",") + std::to_string(pass.renderPass) + (pass.enabled ? ":1" : ":0");
  std::printf("cameras=%s\npasses=%s\n", cameras.c_str(), passes.c_str());
  return 0;
}

// ---- The verbs on a scene ----

// The headless desktop whose shell opens print their argument list and then start the
// launcher as the program's desktop does.
// A progress window whose "Cancel" is pressed as soon as the first render has made progress,
// and never again.
class CancelFirstWindow : public orvo::ProgressWindow {
 public:
  void setProgress(float p_fraction) override {
    if (!(p_fraction > 0.0f) || !m_armed) return;
    m_armed = false;
    m_cancelled = true;
    std::printf("cancel\n");
    std::fflush(stdout);
  }
  bool wasCancelled() const override { return m_cancelled; }
  void clearCancelled() override { m_cancelled = false; }

 private:
  bool m_armed = true;
  bool m_cancelled = false;
};

class LaunchingDesktop : public platform::HeadlessDesktop {
 public:
  void openWithShell(const std::string& p_path) override {
    std::printf("open %s\n", p_path.c_str());
    std::fflush(stdout);
    orvo::Desktop::openWithShell(p_path);
  }
  std::unique_ptr<orvo::ProgressWindow> createProgressWindow(const char* p_title, bool p_cancellable) override {
    if (cancelFirst && p_cancellable) return std::make_unique<CancelFirstWindow>();
    return platform::HeadlessDesktop::createProgressWindow(p_title, p_cancellable);
  }
  bool cancelFirst = false;
};

// The shared CPU denoise backend whose denoising of a finished frame always fails.
class FailingDenoise : public orvo::DenoiseBackend {
 public:
  explicit FailingDenoise(std::shared_ptr<orvo::DenoiseBackend> p_inner) : m_inner(std::move(p_inner)) {}
  SmartReference<orvo::DenoiseBackendFrameStorage> createFrameStorage(orvo::FrameBacking& r_backing,
                                                                      orvo::SceneRenderContext& r_context) override {
    return m_inner->createFrameStorage(r_backing, r_context);
  }
  bool processFrame(orvo::DenoiseBackendFrameStorage& r_storage, orvo::SceneRenderContext& r_context) override {
    return m_inner->processFrame(r_storage, r_context);
  }
  void resetAccumulation(orvo::DenoiseBackendFrameStorage& r_storage) override { m_inner->resetAccumulation(r_storage); }
  bool isDenoised(orvo::DenoiseBackendFrameStorage& r_storage) override { return m_inner->isDenoised(r_storage); }
  void blitTile(orvo::DenoiseBackendFrameStorage& r_storage, orvo::FinalTargets& r_targets, uint32_t p_x,
                uint32_t p_y, const orvo::TileArea& p_area) override {
    m_inner->blitTile(r_storage, r_targets, p_x, p_y, p_area);
  }
  orvo::ImageHandle denoiseImage(orvo::ImageHandle p_image, float, bool) override { return p_image; }
  bool denoiseFinalTargets(orvo::FinalTargets&, int32_t, float) override { return false; }
  bool denoiseFrameStorage(orvo::DenoiseBackendFrameStorage&, int32_t, float) override { return false; }
  int32_t kind() const override { return m_inner->kind(); }
  bool allowsPackedColorBuffer() const override { return m_inner->allowsPackedColorBuffer(); }
  bool needsSharedTextures() const override { return m_inner->needsSharedTextures(); }

 private:
  std::shared_ptr<orvo::DenoiseBackend> m_inner;
};

// The --set values on the options, and on the camera for the fields the renderer takes from the
// camera (its view block: projection, field of view, clip planes, ...; its lens and motion
// blur), so that a camera setting is not lost when the render copies the camera in.
bool applySettings(const std::vector<std::string>& p_settings, orvo::CameraSceneObject& r_camera,
                   orvo::SceneRenderOptions& r_options) {
  std::string error;
  orvo::SceneRenderOptions fromCamera = r_options;
  orvo::copyCameraToRenderOptions(r_camera, fromCamera);
  for (const std::string& setting : p_settings) {
    if (!setRenderOption(r_options, setting, error)) {
      fail(error);
      return false;
    }
    setRenderOption(fromCamera, setting, error);
  }
  const orvo::CameraView kept = r_camera.view;
  r_camera.view = static_cast<const orvo::CameraView&>(fromCamera);
  r_camera.view.width = kept.width;
  r_camera.view.height = kept.height;
  r_camera.view.resolutionScale = kept.resolutionScale;
  r_camera.dofMode = fromCamera.depthOfFieldMode;
  r_camera.focusDistance = fromCamera.focusDistance;
  r_camera.fStop = fromCamera.fStop;
  r_camera.anamorphicRatio = fromCamera.apertureRatio;
  r_camera.stickyFocus = fromCamera.stickyFocus;
  r_camera.stickyFocusDistance = fromCamera.stickyFocusDistance;
  r_camera.flareStrength = fromCamera.flareStrength;
  r_camera.flareCoating = fromCamera.flareCoating;
  r_camera.flareSize = fromCamera.flareSize;
  r_camera.motionBlur = fromCamera.motionBlur;
  r_camera.motionBlurLoop = fromCamera.motionBlurFrameWrap;
  r_camera.shutterSpeed = fromCamera.shutterTime;
  r_camera.motionBlurSamples = fromCamera.motionBlurSamples;
  return true;
}

// The request and options of a final render or a sequence through the main camera, placed by
// --look-at; false (after the error) for a look-at eye at its target or a refused --set.
bool prepareRender(const FinalArgs& p_args, orvo::Scene& r_scene, orvo::RenderOutputSettings& r_request,
                   orvo::SceneRenderOptions& r_options) {
  orvo::CameraSceneObject* camera = r_scene.mainCamera;
  if (p_args.lookAt) {
    if (!lookAtCamera(p_args.eye, p_args.target, camera->view.cameraMatrix)) {
      fail("render " + p_args.verb + ": the look-at eye is at the target");
      return false;
    }
    // The camera object is placed too: a sequence poses the scene at each frame, which takes
    // the view from the object.
    orvo::matrix placed;
    std::memcpy(placed.m, camera->view.cameraMatrix, sizeof(placed.m));
    camera->setWorldTransform(placed);
  }
  r_options = r_scene.render->options;
  if (!applySettings(p_args.settings, *camera, r_options)) return false;
  if (p_args.samples > 0) r_options.accumulationCount = uint32_t(p_args.samples);
  r_request.width = p_args.width ? p_args.width : 256;
  r_request.height = p_args.height ? p_args.height : 256;
  r_request.format = p_args.format >= 0 ? uint32_t(p_args.format) : 12u;
  r_request.alpha = p_args.alpha;
  if (p_args.tile > 0) r_request.tileSize = r_request.untracedTileSize = uint32_t(p_args.tile);
  r_request.camera = camera;
  r_request.timeline = &r_scene.timeline;
  return true;
}

// The test seams --denoise-fails and --no-denoise-backend.
bool overrideDenoise(const FinalArgs& p_args, orvo::FinalRenderer& r_renderer) {
  if (!p_args.denoiseFails && !p_args.noDenoiseBackend) return true;
  r_renderer.overrideDenoiseBackend = true;
  if (p_args.denoiseFails) {
    std::shared_ptr<orvo::DenoiseBackend> inner = orvo::createDenoiseBackend(0);
    if (!inner) return fail("render " + p_args.verb + ": no denoise backend to fail") == 0;
    r_renderer.denoiseBackendOverride = std::make_shared<FailingDenoise>(inner);
  }
  return true;
}

int renderFinal(const FinalArgs& p_args, orvo::Scene& r_scene) {
  if (!r_scene.render || !r_scene.mainCamera) return fail("render final: the scene has no render object or main camera");
  orvo::SceneRenderOptions options;
  orvo::RenderOutputSettings request;
  if (!prepareRender(p_args, r_scene, request, options)) return 1;
  if (p_args.oomAbove > 0) orvo::FrameBacking::setTestSizeLimit(uint32_t(p_args.oomAbove));
  orvo::FinalRenderer renderer(r_scene);
  if (p_args.readbackBand > 0) renderer.readbackBandBytes = uint64_t(p_args.readbackBand);
  if (!overrideDenoise(p_args, renderer)) return 1;
  renderer.onAttempt = [](uint32_t p_tile, uint32_t p_columns, uint32_t p_rows) {
    std::printf("attempt tile=%u grid=%ux%u\n", p_tile, p_columns, p_rows);
    std::fflush(stdout);
  };
  orvo::RenderProgress progress;
  std::string path = p_args.out;
  orvo::ImageHandle image = renderer.renderImageToFile(path, request, options, progress);
  orvo::FrameBacking::setTestSizeLimit(0);
  const int32_t result = image ? renderer.lastResult() : (renderer.lastResult() ? renderer.lastResult() : 3);
  std::printf("result=%d written=%s\n", result, image ? path.c_str() : "");
  return result == 0 ? 0 : 1;
}

void applyRange(const FinalArgs& p_args, orvo::Scene& r_scene) {
  orvo::Timeline& timeline = r_scene.timeline;
  if (p_args.fps > 0.0) timeline.fps = float(p_args.fps);
  if (p_args.first >= 0) {
    if (uint32_t(p_args.last) >= timeline.frameCount) timeline.frameCount = uint32_t(p_args.last) + 1;
    timeline.length = float(timeline.frameCount) / timeline.fps;
    timeline.selectedStart = uint32_t(p_args.first);
    timeline.selectedEnd = uint32_t(p_args.last);
  }
}

int renderSequence(const FinalArgs& p_args, orvo::Scene& r_scene) {
  orvo::RenderSceneObject* render = r_scene.render;
  orvo::CameraSceneObject* camera = r_scene.mainCamera;
  if (!render || !camera) return fail("render sequence: the scene has no render object or main camera");
  if (p_args.first < 0) return fail("render sequence: --range F0-F1 is needed");
  applyRange(p_args, r_scene);
  orvo::SceneRenderOptions options;
  orvo::RenderOutputSettings request;
  if (!prepareRender(p_args, r_scene, request, options)) return 1;
  request.quality = render->videos.compressionQuality;
  orvo::FinalRenderer renderer(r_scene);
  if (!overrideDenoise(p_args, renderer)) return 1;
  uint32_t frames = 0;
  renderer.onFrameWritten = [&frames](const std::string& p_name) {
    ++frames;
    std::printf("wrote %s\n", p_name.c_str());
    std::fflush(stdout);
  };
  orvo::RenderProgress progress;
  const bool ok = renderer.renderSequence(p_args.out, request, options, progress);
  std::printf("sequence=%d frames=%u\n", ok ? 1 : 0, frames);
  return ok ? 0 : 1;
}

int renderObject(const FinalArgs& p_args, orvo::Scene& r_scene) {
  orvo::RenderSceneObject* render = r_scene.render;
  if (!render) return fail("render object: the scene has no render object");
  if (!applyOutputs(p_args, *render)) return 1;
  applyRange(p_args, r_scene);
  if (!p_args.cameras.empty()) {
    render->cameras.clear();
    for (const std::string& item : splitList(p_args.cameras)) {
      // A name that itself ends in ":0" or ":1" is taken whole when an object has it.
      std::string name = item;
      bool enabled = true;
      orvo::SceneObject* object = r_scene.findObjectByPath(item);
      if (!object) {
        splitFlag(item, name, enabled);
        object = r_scene.findObjectByPath(name);
      }
      if (!object) return fail("render object: --cameras: no object " + name);
      render->cameras.push_back({object->uid, enabled});
    }
  }
  if (!p_args.passes.empty()) {
    render->renderPasses.clear();
    for (const std::string& item : splitList(p_args.passes)) {
      std::string code;
      bool enabled = true;
      long long value = 0;
      if (!splitFlag(item, code, enabled) || !parseInt(code, value)) return fail("--passes takes CODE[:0|1],...");
      render->renderPasses.push_back({int32_t(value), enabled});
    }
  }
  orvo::RenderObjectHooks& hooks = orvo::renderObjectHooks();
  hooks.written = [](const std::string& p_path) {
    std::printf("wrote %s\n", p_path.c_str());
    std::fflush(stdout);
  };
  // The operations report what went wrong only in the log: an error there fails the run.
  orvo::clearLastLogError();
  // The progress window is the desktop's only outside headless mode.
  if (p_args.cancelFirst) orvo::setHeadlessMode(false);
  if (p_args.operation == "images") {
    orvo::renderImages(*render, p_args.openWhenDone, false);
  } else if (p_args.operation == "videos") {
    orvo::renderVideos(*render, p_args.openWhenDone, false);
  } else if (p_args.operation == "still") {
    orvo::renderCamera(*render, int32_t(p_args.stillMode), 0, p_args.openWhenDone,
                       p_args.pathGiven ? p_args.path.c_str() : nullptr, 0, false, true);
  } else {
    if (p_args.cancelFirst) orvo::setHeadlessMode(true);
    hooks = orvo::RenderObjectHooks();
    return fail("render object: --images, --videos or --still MODE is needed");
  }
  if (p_args.cancelFirst) orvo::setHeadlessMode(true);
  hooks = orvo::RenderObjectHooks();
  return *orvo::getLastLogError() ? 1 : 0;
}

int renderOutpath(const FinalArgs& p_args, orvo::Scene& r_scene) {
  orvo::RenderSceneObject* render = r_scene.render;
  if (!render) return fail("render outpath: the scene has no render object");
  if (!applyOutputs(p_args, *render)) return 1;
  applyRange(p_args, r_scene);
  render->cameras.assign(size_t(p_args.cameraCount), orvo::RenderCamera{});
  render->renderPasses.assign(size_t(p_args.passCount), orvo::RenderPass{});
  const std::string path =
      orvo::makeOutputPath(*render, p_args.videos ? render->videos : render->images, int32_t(p_args.pass),
                           p_args.cameraGiven ? p_args.cameraName.c_str() : nullptr, p_args.keepLast, p_args.frameNumbered);
  std::printf("path=%s\n", path.c_str());
  return 0;
}

}  // namespace

namespace {

// Whether an image can be written at p_path: its folder exists and may be written, and the
// path is no folder and, when it exists, may be replaced. Asked before rendering, so that a
// render whose result cannot be kept is refused at once.
bool checkOutputPath(const std::string& p_path, std::string& r_error) {
  const size_t slash = p_path.rfind('/');
  std::string folder = ".";
  if (slash != std::string::npos) folder.assign(p_path, 0, slash == 0 ? 1 : slash);
  r_error = "cannot write ";
  r_error += p_path;
  struct stat info;
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    r_error += ": no folder ";
    r_error += folder;
    return false;
  }
  if (::access(folder.c_str(), W_OK) != 0) {
    r_error += ": the folder ";
    r_error += folder;
    r_error += " cannot be written (";
    r_error += std::strerror(errno);
    r_error += ")";
    return false;
  }
  if (::stat(p_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    r_error += ": it is a folder";
    return false;
  }
  r_error.clear();
  return true;
}

}  // namespace

int runRenderFinal(const Args& p_args) {
  FinalArgs args;
  if (const int result = parseArgs(p_args, args)) return result;
  if (args.verb == "settings") return runSettings(args);
  if (args.scene.empty()) return fail("render " + args.verb + ": SCENE is needed");
  if ((args.verb == "final" || args.verb == "sequence") && args.out.empty())
    return fail("render " + args.verb + ": -o PATH is needed");
  std::string error;
  if ((args.verb == "final" || args.verb == "sequence") && !checkOutputPath(args.out, error))
    return fail("render " + args.verb + ": " + error);
  if (!checkInputFile(args.scene, error)) return fail("render " + args.verb + ": " + error);
  if (args.threads > 0) {
    // Before the device is made: the software driver reads its thread count once.
    setenv("LP_NUM_THREADS", std::to_string(args.threads).c_str(), 1);
    orvo::setDefaultJobThreadCount(int32_t(args.threads));
  }
  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  LaunchingDesktop desktop;
  desktop.cancelFirst = args.cancelFirst;
  orvo::setDesktop(&desktop);
  int result = 0;
  {
    // Every scene made from here on owns a traceable scene on the compute trace backend, as the
    // editor's scenes do.
    SmartReference<orvo::GenericTraceBackend> trace(new orvo::GenericTraceBackend(uint32_t(args.threads)));
    if (!trace->isValid()) return fail("render: Embree could not make a device");
    orvo::installTraceableScenes(SmartReference<orvo::TraceBackend>(trace.get()));
    SmartReference<orvo::Scene> scene = loadRenderScene(args.scene, args.materials);
    if (!scene) {
      result = 1;
    } else if (args.verb == "final") {
      result = renderFinal(args, *scene);
    } else if (args.verb == "sequence") {
      result = renderSequence(args, *scene);
    } else if (args.verb == "object") {
      result = renderObject(args, *scene);
    } else {
      result = renderOutpath(args, *scene);
    }
    std::fflush(stdout);
    cpr::Render::finish(0);
    scene = nullptr;
    orvo::installTraceableScenes(nullptr);
  }
  orvo::setDesktop(nullptr);
  if (!gpu.close()) result = 1;
  return result;
}

}  // namespace kvtool
