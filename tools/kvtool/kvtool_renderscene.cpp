// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool render scene: frames of a scene through one scene renderer.
//   render scene SCENE -o OUT [--size WxH] [--set NAME=V]... [--look-at EX,EY,EZ,TX,TY,TZ]
//       [--material NAME=FILE]... [--frames N] [--ui] [--profile] [--print-jitter]
//       [--print-desc] [--print-shadows] [--trace] [--threads N] [--print-lens] [--timed] [--validate]
//   SCENE is a ".qxscene" file or a "scene run" script; --set and --material as for render
//   context, on options that start from their defaults. One renderer draws N frames (default 1)
//   at --size (default 256x256) through the scene's main camera (its view block and its depth of
//   field, aperture, flare and motion-blur settings), or the look-at camera (up +y;
//   a view straight down has -z up, straight up +z; an eye at the target is refused);
//   --set applies first, then the clip planes are fitted to the scene for the projection it
//   leaves (a nearPlane or farPlane it names wins over the fit). --ui runs the UI pass, the
//   upscale step and the overlay pass after each frame, as a viewport does. --guides gives the
//   scene the standard viewport guides and runs those passes as a scene viewport showing
//   guides (--hide-guides: with its "Show Guides" off); --select NAME,...|none makes those objects
//   (paths as Scene::findObjectByPath takes them) the selection first. --final (with --ui) gives the scene the
//   standard guides and runs the UI passes as a final render does (no viewport, guides hidden).
//   The overlay pass of --ui draws into the main colour. With --guides and without --profile,
//   after the last frame: "passes=[NAME,...]", the zones the UI passes of that frame opened.
//   Per frame, with --print-jitter:
//       frame=K sample=D jitter=X,Y accumulating=0|1 progress=P
//   with --print-desc the frame backing's description and size:
//       desc compactColor=B compactColorCopy=B ... outputWidth=W outputHeight=H
//       backing=WxH
//   With --print-shadows, after the last frame, one line per light with a shadow layer and then
//   the layer count (renderer/shadowrender.h, shadowReportText):
//       shadow I type=T map=S resolve=K|- texel=F   [cascades S1,S2,S3,S4 far=F]
//       shadowLayers=N
//   With --profile the last frame's profiler zones in opening order with their times in
//   milliseconds, "zone DEPTH NAME cpu=MS gpu=MS" (the frame's root zone at depth 0; gpu=- for
//   a zone without a GPU timestamp pair). With --timed each frame is waited for (its GPU work
//   finished) and timed from its start, the UI passes of --ui included; after the last frame
//   "timed first=MS mean=MS median=MS later=N": the first frame (shader compiles and uploads)
//   apart from the mean and median of the N frames after it ("-" for both when N is 0).
//   Last "rendered=WxH frames=N failures=0xF".
//   --trace gives the scene a traceable scene over the compute trace backend and the renderer
//   that backend and the CPU denoise backend, as the editor does; the first line is then
//   "trace backend=Generic Compute". --threads N sets the job queue's and the BVH builder's
//   thread counts. --print-lens prints per frame the lens a camera trace sees:
//       lens apertureRadius=R focusDistance=F apertureAspect=A circular=0|1 focalMm=M
//   OUT is the main colour after the last frame, upright: ".pfm" linear RGB, ".exr" linear RGBA
//   with the coverage in alpha (outputAlpha is on unless --set turns it off), ".png" clamped to
//   0..1 and sRGB encoded; with --post FILE.qxpost the PNG is the main colour through a
//   post-processing renderer with that preset (kvtool render post's rules). A skipped frame (its
//   frame backing could not be made) exits 1 after the renderer's logged message.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "core/eventqueue.h"
#include "core/jobqueue.h"
#include "core/path.h"
#include "core/profiler.h"
#include "cpr/render.h"
#include "image/image.h"
#include "image/imageops.h"
#include "imagefile/imagefile.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_layerscomposite.h"
#include "layers/layerrenderpass.h"
#include "kvtool_input.h"
#include "kvtool_lookat.h"
#include "kvtool_renderoptions.h"
#include "kvtool_renderverbs.h"
#include "kvtool_scenescript.h"
#include "denoise/denoisefactory.h"
#include "renderer/scenerender.h"
#include "renderer/tracelens.h"
#include "renderer/shadowrender.h"
#include "render/scenerenderoptions.h"
#include "scene/backdropsceneobject.h"
#include "scene/camerasceneobject.h"
#include "scene/scene.h"
#include "scene/documentsceneobject.h"
#include "scene/vpguide.h"
#include "trace/generictracebackend.h"
#include "trace/traceablescene.h"
#include "renderer/quickdraw.h"
#include "viewport/standardguides.h"

namespace kvtool {

namespace {

using orvo::SmartReference;

struct SceneArgs {
  std::string scene;
  std::string out;
  uint32_t width = 256;
  uint32_t height = 256;
  std::vector<std::string> settings;
  std::vector<std::string> materials;
  bool lookAt = false;
  float eye[3] = {0, 0, 0};
  float target[3] = {0, 0, -1};
  long long frames = 1;
  bool ui = false;
  bool guides = false;
  bool hideGuides = false;
  bool finalRender = false;
  std::vector<std::string> select;
  bool profile = false;
  bool printJitter = false;
  bool printShadows = false;
  bool printDesc = false;
  bool trace = false;
  bool printLens = false;
  bool timed = false;
  long long threads = 0;  // 0: every core
  std::string post;  // a post preset file: the PNG goes through post-processing
};

std::string num(double p_value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.9g", p_value);
  return text;
}


bool outputKnown(const std::string& p_path) {
  const std::string extension = orvo::pathExtension(p_path.c_str());
  return strcasecmp(extension.c_str(), ".pfm") == 0 || strcasecmp(extension.c_str(), ".exr") == 0 ||
         strcasecmp(extension.c_str(), ".png") == 0;
}

// Returns 0 when parsed; otherwise the failure exit code after printing why.
int parseArgs(const Args& p_args, SceneArgs& r_args) {
  const std::string usage =
      "usage: render scene SCENE -o OUT [--size WxH] [--set NAME=V]... [--look-at EX,EY,EZ,TX,TY,TZ] "
      "[--material NAME=FILE]... [--frames N] [--ui] [--final] [--guides] [--hide-guides] [--select NAME,...] [--profile] [--print-jitter] [--print-desc] [--print-shadows] "
      "[--post FILE.qxpost] [--trace] [--threads N] [--print-lens] [--timed] [--validate]\n"
      "  SCENE: a .qxscene file or a scene run script (relative paths in its lines: the script's folder, else the\n"
      "         working folder)\n"
      "  OUT: .pfm (linear RGB), .exr (linear RGBA, alpha = coverage) or .png (sRGB)";
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    const bool hasNext = i + 1 < p_args.size();
    const std::string next = hasNext ? p_args[i + 1] : std::string();
    if (a == "--validate") continue;
    if (a == "--ui") {
      r_args.ui = true;
    } else if (a == "--guides") {
      r_args.ui = r_args.guides = true;
    } else if (a == "--final") {
      r_args.finalRender = true;
    } else if (a == "--hide-guides") {
      r_args.hideGuides = true;
    } else if (a == "--select" && hasNext) {
      size_t start = 0;
      for (;;) {
        const size_t comma = next.find(',', start);
        r_args.select.push_back(next.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      ++i;
    } else if (a == "--profile") {
      r_args.profile = true;
    } else if (a == "--print-jitter") {
      r_args.printJitter = true;
    } else if (a == "--print-shadows") {
      r_args.printShadows = true;
    } else if (a == "--print-desc") {
      r_args.printDesc = true;
    } else if (a == "--trace") {
      r_args.trace = true;
    } else if (a == "--print-lens") {
      r_args.printLens = true;
    } else if (a == "--timed") {
      r_args.timed = true;
    } else if (!hasNext && (a == "-o" || a == "--size" || a == "--set" || a == "--look-at" || a == "--material" ||
                            a == "--frames" || a == "--post" || a == "--threads")) {
      return fail(a + " takes a value\n" + usage);
    } else if (a == "-o") {
      r_args.out = p_args[++i];
    } else if (a == "--size") {
      if (!parseSize(next, 65535, r_args.width, r_args.height)) return fail("--size takes WxH (1 to 65535 each)");
      ++i;
    } else if (a == "--set") {
      r_args.settings.push_back(p_args[++i]);
    } else if (a == "--post") {
      r_args.post = p_args[++i];
    } else if (a == "--material") {
      r_args.materials.push_back(p_args[++i]);
    } else if (a == "--look-at") {
      std::string error;
      if (!parseLookAt(next, r_args.eye, r_args.target, error)) return fail(error);
      r_args.lookAt = true;
      ++i;
    } else if (a == "--threads") {
      if (!parseInt(next, r_args.threads) || r_args.threads < 1 || r_args.threads > 256)
        return fail("--threads takes a count from 1 to 256");
      ++i;
    } else if (a == "--frames") {
      if (!parseInt(next, r_args.frames) || r_args.frames < 1 || r_args.frames > 100000)
        return fail("--frames takes a count from 1 to 100000");
      ++i;
    } else if (r_args.scene.empty() && a.compare(0, 1, "-") != 0) {
      r_args.scene = a;
    } else {
      return fail("unknown render scene argument " + a + "\n" + usage);
    }
  }
  if (r_args.scene.empty() || r_args.out.empty()) return fail(usage);
  if (!r_args.post.empty() && orvo::pathExtension(r_args.out.c_str()) != ".png")
    return fail("render scene: --post writes a .png");
  // Refused before the device and the scene are set up.
  if (!outputKnown(r_args.out)) return fail("render scene: OUT must end in .pfm, .exr or .png");
  return 0;
}

bool buildOptions(const SceneArgs& p_args, orvo::Scene& r_scene, orvo::SceneRenderOptions& r_options) {
  r_options.width = p_args.width;
  r_options.height = p_args.height;
  if (p_args.lookAt) {
    lookAtCamera(p_args.eye, p_args.target, r_options.cameraMatrix);
  } else if (orvo::CameraSceneObject* camera = r_scene.mainCamera) {
    orvo::copyCameraToRenderOptions(*camera, r_options);
  }
  // An EXR keeps the coverage in its alpha channel, which the frame has only with outputAlpha.
  if (strcasecmp(orvo::pathExtension(p_args.out.c_str()).c_str(), ".exr") == 0) r_options.outputAlpha = true;
  std::string error;
  if (!setRenderOptionsFitted(r_scene, r_options, p_args.settings, error)) return fail(error) == 0;
  return true;
}

void printDesc(const orvo::FrameBacking& p_backing) {
  const orvo::FrameBackingDesc& d = p_backing.desc;
  std::printf(
      "desc compactColor=%d compactColorCopy=%d indirectBuffers=%d featureBuffers=%d rayTracing=%d "
      "occlusionViewOnly=%d primitiveIds=%d radianceChannels=%d globalTextures=%d accumulationBuffer=%d "
      "objectIndexBits=%d upscaling=%d outputWidth=%u outputHeight=%u\n",
      d.compactColor, d.compactColorCopy, d.indirectBuffers, d.featureBuffers, d.rayTracing, d.occlusionViewOnly,
      d.primitiveIds, d.radianceChannels, d.globalTextures, d.accumulationBuffer, d.objectIndexBits, d.upscaling,
      d.outputWidth, d.outputHeight);
  std::printf("backing=%ux%u\n", p_backing.width, p_backing.height);
}

// The main colour as an upright RGBA float image; empty when it cannot be read.
orvo::ImageHandle readMainColor(orvo::FrameBacking& r_backing) {
  if (!r_backing.mainOutput.valid()) return nullptr;
  const cpr::TextureDesc& desc = r_backing.mainColor.getDesc();
  orvo::ImageDesc imageDesc;
  imageDesc.width = desc.width;
  imageDesc.height = desc.height;
  imageDesc.format = desc.format;
  orvo::ImageHandle raw = orvo::createImage(imageDesc);
  if (!orvo::hasLevels(raw)) return nullptr;
  cpr::Render::setOutput(&r_backing.mainOutput);
  const bool read = cpr::Render::copyOutputToMemory(raw->level(0, 0).data,
                                                    cpr::Rect{0, 0, int32_t(desc.width), int32_t(desc.height)}, 0);
  cpr::Render::setOutput(nullptr);
  if (!read) return nullptr;
  // The read-back comes bottom row first, which is already the image order of the writers.
  orvo::ImageHandle color = orvo::convertImageFormat(raw, cpr::RGBA_FLOAT32);
  if (!orvo::hasLevels(color)) return nullptr;
  return color;
}

bool writeOutput(orvo::ImageHandle p_color, const std::string& p_path) {
  const std::string lower = [&] {
    std::string text = p_path;
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
  }();
  auto endsWith = [&](const char* p_suffix) {
    const size_t n = std::strlen(p_suffix);
    return lower.size() >= n && lower.compare(lower.size() - n, n, p_suffix) == 0;
  };
  std::string error;
  if (endsWith(".png")) {
    orvo::ImageLevel& level = p_color->level(0, 0);
    float* texels = reinterpret_cast<float*>(level.data);
    for (size_t i = 0; i < size_t(level.width) * level.height * 4; ++i)
      texels[i] = std::isfinite(texels[i]) ? std::clamp(texels[i], 0.0f, 1.0f) : 0.0f;
    orvo::imageLinearToSRGB(p_color);
    for (size_t i = 0; i < size_t(level.width) * level.height; ++i) texels[4 * i + 3] = 1.0f;
  } else if (endsWith(".exr")) {
    if (!orvo::saveEXRFileWithAlpha(p_color, p_path.c_str(), &error)) return fail("render scene: " + error) == 0;
    return true;
  } else if (!endsWith(".pfm")) {
    return fail("render scene: OUT must end in .pfm, .exr or .png") == 0;
  }
  if (!orvo::saveImageFileConverted(p_color, p_path.c_str(), &error)) return fail("render scene: " + error) == 0;
  return true;
}

// The last frame's zones with their CPU and GPU milliseconds ("-" for a zone the GPU did not
// time); waits for the frame's GPU results.
void printZoneTimes(orvo::Profiler& r_profiler) {
  std::vector<orvo::Profiler::ZoneTime> times;
  r_profiler.lastFrameTimes(times);
  for (const orvo::Profiler::ZoneTime& zone : times) {
    char gpu[32] = "-";
    if (zone.gpuMs >= 0.0) std::snprintf(gpu, sizeof(gpu), "%.3f", zone.gpuMs);
    std::printf("zone %u %s cpu=%.3f gpu=%s\n", zone.depth, zone.name.c_str(), zone.cpuMs, gpu);
  }
}

// The "timed" line of --timed: the first frame's milliseconds, then the mean and median of the
// frames after it.
void printFrameTimes(const std::vector<double>& p_frameMs) {
  std::vector<double> later(p_frameMs.begin() + (p_frameMs.empty() ? 0 : 1), p_frameMs.end());
  std::string mean = "-", median = "-";
  if (!later.empty()) {
    double sum = 0.0;
    for (double ms : later) sum += ms;
    std::sort(later.begin(), later.end());
    const size_t n = later.size();
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", sum / double(n));
    mean = text;
    std::snprintf(text, sizeof(text), "%.3f", n % 2 ? later[n / 2] : 0.5 * (later[n / 2 - 1] + later[n / 2]));
    median = text;
  }
  std::printf("timed first=%.3f mean=%s median=%s later=%zu\n", p_frameMs.empty() ? 0.0 : p_frameMs[0], mean.c_str(),
              median.c_str(), later.size());
}

// Renders the frames; false after a printed or logged failure.
bool renderFrames(const SceneArgs& p_args, orvo::Scene& r_scene, orvo::TraceBackend* r_trace) {
  orvo::SceneRenderOptions options;
  if (!buildOptions(p_args, r_scene, options)) return false;
  options.profile = p_args.profile;
  orvo::rebuildBackdropList(r_scene, r_scene.mainCamera);
  SmartReference<orvo::SceneRender> renderer(new orvo::SceneRender(0));
  orvo::VPDrawRecord record;
  record.scene = &r_scene;
  // --select replaces the selection the scene script left; "none" empties it.
  if (!p_args.select.empty()) r_scene.selection.clear();
  for (const std::string& name : p_args.select) {
    if (name == "none" && p_args.select.size() == 1) break;
    orvo::SceneObject* object = r_scene.findObjectByPath(name);
    if (!object) return fail("render scene: --select: no object " + name) == 0;
    r_scene.selection.emplace_back(object);
  }
  const bool recordPasses = p_args.guides && !p_args.profile;
  std::vector<std::string> passes;
  if (p_args.guides) {
    orvo::addStandardGuides(r_scene);
    static_cast<orvo::CameraView&>(record.camera) = static_cast<const orvo::CameraView&>(options);
    record.viewportType = orvo::fourCC("VPSC");
    record.renderer = renderer.get();
    record.showGuides = !p_args.hideGuides;
    record.perspectiveView = options.viewMode < 4;
  } else if (p_args.finalRender && p_args.ui) {
    orvo::addStandardGuides(r_scene);
    static_cast<orvo::CameraView&>(record.camera) = static_cast<const orvo::CameraView&>(options);
    record.finalRender = true;
    record.showGuides = false;
    record.perspectiveView = options.viewMode < 4;
  }
  if (p_args.trace) {
    renderer->setTraceBackend(SmartReference<orvo::TraceBackend>(r_trace));
    renderer->setDenoiseBackend(orvo::createDenoiseBackend(0));
  }
  const int32_t sceneUnit = r_scene.document ? r_scene.document->sceneUnits : 2;
  std::vector<double> frameMs;
  for (long long frame = 0; frame < p_args.frames; ++frame) {
    const auto start = std::chrono::steady_clock::now();
    const int32_t before = renderer->sampleIndex;
    if (p_args.trace) {
      if (orvo::TraceableSceneView* traceable = orvo::traceableSceneOf(r_scene)) {
        if (!traceable->update(true)) return fail("render scene: the traceable scene could not be updated") == 0;
      }
    }
    if (p_args.printLens) {
      const orvo::TraceLensParams lens = orvo::computeTraceLensParams(options, sceneUnit, nullptr, nullptr);
      std::printf("lens apertureRadius=%.6g focusDistance=%.6g apertureAspect=%.6g circular=%d focalMm=%.4g\n",
                  lens.lens[0], lens.lens[1], lens.lens[2], lens.circularAperture ? 1 : 0,
                  orvo::traceFocalLengthMm(options));
    }
    renderer->renderFrame(options, r_scene);
    // A profiled frame's GPU results are waited for before the next frame, so that the queries
    // it holds are free again and every frame's zones can be timed on the GPU.
    if (p_args.profile) {
      std::vector<orvo::Profiler::ZoneTime> times;
      renderer->profiler.lastFrameTimes(times);
    }
    if (p_args.ui) {
      if (recordPasses) renderer->profiler.beginFrame("Viewport", true);
      renderer->renderUI(options, record, nullptr);
      renderer->upscale(options);
      cpr::Render::setOutput(&renderer->frameBacking.mainOutput);
      renderer->renderUIOverlay(options, record);
      cpr::Render::setOutput(nullptr);
      if (recordPasses) {
        passes.clear();
        for (const orvo::Profiler::OpenedZone& zone : renderer->profiler.openedZones())
          if (zone.depth > 0) passes.emplace_back(zone.name);
        renderer->profiler.endFrame(false);
      }
    }
    if (p_args.timed) {
      cpr::Render::finish(0);
      frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // The frame's sample: the index it started with, unless the frame restarted the
    // accumulation (the index then counts from 0 again).
    const int32_t after = renderer->sampleIndex;
    const int32_t sample = (after == before || after == before + 1) ? before : 0;
    if (p_args.printJitter)
      std::printf("frame=%lld sample=%d jitter=%s,%s accumulating=%d progress=%s\n", frame, sample,
                  num(renderer->jitter[0]).c_str(), num(renderer->jitter[1]).c_str(), renderer->accumulating ? 1 : 0,
                  num(renderer->progress(options)).c_str());
    if (p_args.printDesc) printDesc(renderer->frameBacking);
  }
  // A skipped frame has already logged why.
  if (renderer->failureFlags & orvo::SCENE_RENDER_FAILED_FRAME_BACKING) return false;
  if (p_args.printShadows) std::printf("%s", orvo::shadowReportText(renderer->shadowRenderer).c_str());
  if (recordPasses) {
    std::string line = "passes=[";
    for (size_t i = 0; i < passes.size(); ++i) {
      if (i) line += ',';
      line += passes[i];
    }
    std::printf("%s]\n", line.c_str());
  }
  if (p_args.profile) printZoneTimes(renderer->profiler);
  if (p_args.timed) printFrameTimes(frameMs);
  if (!p_args.post.empty()) {
    if (!postProcessToPng(renderer->frameBacking.mainColor, p_args.post, p_args.out)) return false;
  } else {
    if (!saveMainColor(renderer->frameBacking, p_args.out)) return false;
  }
  std::printf("rendered=%ux%u frames=%lld failures=0x%X\n", renderer->frameBacking.width,
              renderer->frameBacking.height, p_args.frames, unsigned(renderer->failureFlags));
  cpr::Render::finish(0);
  return true;
}

}  // namespace

bool saveMainColor(orvo::FrameBacking& r_backing, const std::string& p_path) {
  orvo::ImageHandle color = readMainColor(r_backing);
  if (!color) return fail("render scene: cannot read the main colour back") == 0;
  return writeOutput(color, p_path);
}

int runRenderScene(const Args& p_args) {
  SceneArgs args;
  if (const int result = parseArgs(p_args, args)) return result;
  std::string error;
  if (!checkInputFile(args.scene, error)) return fail("render scene: " + error);
  if (args.threads > 0) orvo::setDefaultJobThreadCount(int32_t(args.threads));
  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  int result = 0;
  {
    // With --trace every scene made from here on owns a traceable scene on the backend.
    SmartReference<orvo::GenericTraceBackend> trace;
    if (args.trace) {
      trace = new orvo::GenericTraceBackend(uint32_t(args.threads));
      if (!trace->isValid()) return fail("render scene: Embree could not make a device");
      orvo::installTraceableScenes(SmartReference<orvo::TraceBackend>(trace.get()));
      std::printf("trace backend=%s\n", trace->name());
    }
    SmartReference<orvo::Scene> scene = loadRenderScene(args.scene, args.materials);
    // Linked texture projects show their composited maps from the first frame on.
    if (scene) settleProjectUpdates(*scene);
    if (!scene || !renderFrames(args, *scene, trace.get())) result = 1;
    std::fflush(stdout);
    cpr::Render::finish(0);
    scene = nullptr;
    // Texture projects' compositors share the layer passes' sampler and tables; the material
    // changes their links posted hold the materials until a frame dispatches them.
    orvo::discardEvents();
    orvo::releaseLayerPassResources();
    // The guides' gizmos and paths draw through the immediate drawer, whose programs and white
    // texture are shared and outlive the scene: they go before the device does.
    orvo::QuickDraw::releaseSharedObjects();
    if (args.trace) orvo::installTraceableScenes(nullptr);
  }
  if (!gpu.close()) result = 1;
  return result;
}

}  // namespace kvtool
