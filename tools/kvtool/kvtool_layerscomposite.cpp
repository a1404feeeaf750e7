// kvtool layers composite: a scene's texture project composited through its compositors as
// the main loop does, frame by frame, and its channel maps written out.
//
//   layers composite SCENE -o DIR [--object NAME] [--size WxH] [--format png|exr] [--frames N]
//                    [--request FLAGS:REASON]... [--trace CH] [--validate]
//       the project (the first texture-project object in tree order, or NAME) is made current,
//       --size sets its project size and the scene's pending updates are processed; then the
//       requests are filed and N frames (default 1) of project updates run. Prints per
//       processed request `update flags=0xHEX reason="R"`, per frame
//       `frame=K recomposited=0xMASK`, per channel map `wrote PATH WxH channel=ID`
//       (DIR/channel_ID.png in the bits the channel stores, or .exr floats of the stored
//       values), then `composited channels=0xMASK recomposites=N`. --trace CH records the
//       channel's next composite into DIR/trace/ and prints `trace steps=N files=F`.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/eventqueue.h"
#include "core/filesystem.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "gui/fontsheets.h"
#include "paintsupport/layerpaintsupport.h"
#include "image/image.h"
#include "image/imageops.h"
#include "imagefile/imagefile.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_layerscomposite.h"
#include "kvtool_scenescript.h"
#include "layers/compositor.h"
#include "layers/fullcompositor.h"
#include "layers/layerproject.h"
#include "layers/layerrenderpass.h"
#include "layers/paintersceneobject.h"
#include "renderer/quickdraw.h"
#include "resource/resource.h"
#include "scene/scene.h"

namespace kvtool {

namespace {

using orvo::LayerProject;
using orvo::PainterSceneObject;
using orvo::SceneObject;
using orvo::SmartReference;

PainterSceneObject* findProject(SceneObject* p_object, const std::string& p_name) {
  if (!p_object) return nullptr;
  if (p_object->getTypeCode() == orvo::fourCC("PNTO")) {
    auto* found = static_cast<PainterSceneObject*>(p_object);
    if (found->project() && (p_name.empty() || found->name == p_name)) return found;
  }
  for (const SmartReference<SceneObject>& child : p_object->getChildren())
    if (PainterSceneObject* found = findProject(child.get(), p_name)) return found;
  return nullptr;
}

void collectProjects(SceneObject* p_object, std::vector<LayerProject*>& r_projects) {
  if (!p_object) return;
  if (p_object->getTypeCode() == orvo::fourCC("PNTO")) {
    auto* found = static_cast<PainterSceneObject*>(p_object);
    if (found->project()) r_projects.push_back(found->project());
  }
  for (const SmartReference<SceneObject>& child : p_object->getChildren()) collectProjects(child.get(), r_projects);
}

// Runs project updates until none is pending (bounded, so that a project filing work every
// pass cannot hold the tool).
void settleUpdates() {
  for (int pass = 0; pass < 64 && orvo::layerProjectUpdatesPending(); ++pass) orvo::processLayerProjectUpdates();
}

bool parseFlags(const std::string& p_text, uint32_t& r_flags) {
  if (p_text.empty()) return false;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(p_text.c_str(), &end, 0);
  if (!end || *end != '\0' || value > 0xffffffffull) return false;
  r_flags = uint32_t(value);
  return true;
}

// The stored values of a texture, written as PNG (its own bits) or EXR floats, the top row at
// v = 1 as the project's exported maps are.
bool writeChannel(orvo::BufferPool::Buffer& r_buffer, const std::string& p_path, bool p_exr, std::string& r_error) {
  orvo::ImageHandle image = orvo::LayerPaintSupport::textureToImage(r_buffer.texture.get(), false);
  if (!orvo::hasLevels(image)) {
    r_error = "the channel map could not be read back";
    return false;
  }
  image->setSRGB(false);
  if (!p_exr) return orvo::saveImageFile(image, p_path.c_str(), &r_error);
  orvo::ImageHandle floats = orvo::convertImageFormat(image, cpr::RGBA_FLOAT32);
  if (!orvo::hasLevels(floats)) {
    r_error = "the channel map could not be converted";
    return false;
  }
  return orvo::saveEXRFileWithAlpha(floats, p_path.c_str(), &r_error);
}

}  // namespace

void settleProjectUpdates(orvo::Scene& r_scene) {
  std::vector<LayerProject*> projects;
  collectProjects(r_scene.root.get(), projects);
  if (projects.empty()) return;
  for (LayerProject* project : projects) project->ensureGpuChannelBuffers();
  settleUpdates();
}

int runLayersComposite(const Args& p_args) {
  static const char* kUsage =
      "usage: layers composite SCENE -o DIR [--object NAME] [--size WxH] [--format png|exr] [--frames N] "
      "[--request FLAGS:REASON]... [--trace CH] [--validate]";
  if (p_args.size() < 2 || p_args[1].rfind("--", 0) == 0) return fail(kUsage);
  std::string dir, objectName, format = "png";
  uint32_t width = 0, height = 0;
  long long frames = 1, traceChannel = -1;
  std::vector<std::pair<uint32_t, std::string>> requests;
  for (size_t i = 2; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    const bool more = i + 1 < p_args.size();
    if (a == "--validate") continue;
    if (!more) return fail("layers composite: " + a + " needs a value\n" + kUsage);
    const std::string& v = p_args[++i];
    if (a == "-o") {
      dir = v;
    } else if (a == "--object") {
      objectName = v;
    } else if (a == "--size") {
      if (!parseSize(v, 16384, width, height) || width == 0 || height == 0)
        return fail("layers composite: --size wants WxH from 1x1 to 16384x16384, not " + v);
    } else if (a == "--format") {
      if (v != "png" && v != "exr") return fail("layers composite: --format is png or exr, not " + v);
      format = v;
    } else if (a == "--frames") {
      if (!parseInt(v, frames) || frames < 1 || frames > 100000) return fail("layers composite: --frames wants 1 to 100000, not " + v);
    } else if (a == "--request") {
      const size_t colon = v.find(':');
      uint32_t flags = 0;
      if (colon == std::string::npos || !parseFlags(v.substr(0, colon), flags))
        return fail("layers composite: --request wants FLAGS:REASON, not " + v);
      requests.emplace_back(flags, v.substr(colon + 1));
    } else if (a == "--trace") {
      if (!parseInt(v, traceChannel) || traceChannel < 1 || traceChannel > 23)
        return fail("layers composite: --trace wants a channel 1-23, not " + v);
    } else {
      return fail("layers composite: unknown option '" + a + "'\n" + kUsage);
    }
  }
  if (dir.empty()) return fail(kUsage);
  if (!orvo::folderExists(dir.c_str())) return fail("layers composite: cannot write " + dir + ": no such folder");
  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  int result = 0;
  {
    SmartReference<orvo::Scene> scene = loadRenderScene(p_args[1], {});
    PainterSceneObject* object = scene ? findProject(scene->root.get(), objectName) : nullptr;
    if (!scene) {
      result = 1;
    } else if (!object) {
      result = fail("layers composite: the scene has no texture project" + (objectName.empty() ? std::string() : " named " + objectName));
    } else {
      LayerProject& project = *object->project();
      orvo::setCurrentProject(&project);
      if (width) {
        orvo::ProjectMapOptions options = project.mapOptions;
        options.projectWidth = int32_t(width);
        options.projectHeight = int32_t(height);
        project.setMapOptions(options);
      }
      project.ensureGpuChannelBuffers();
      settleUpdates();
      for (const auto& [flags, reason] : requests) project.requestUpdate(flags, reason.c_str());
      uint32_t composited = 0;
      const uint64_t recompositesBefore = orvo::layerRecompositeCount();
      for (long long k = 1; k <= frames; ++k) {
        project.lastRecomposited = 0;
        orvo::processLayerProjectUpdates(nullptr, [](LayerProject&, uint32_t p_flags, const std::string& p_reason) {
          std::printf("update flags=0x%x reason=\"%s\"\n", p_flags, p_reason.c_str());
        });
        const uint32_t frame = project.lastRecomposited;
        composited |= frame;
        std::printf("frame=%lld recomposited=0x%x\n", k, frame);
      }
      const uint64_t recomposites = orvo::layerRecompositeCount() - recompositesBefore;
      orvo::Compositor* viewport = project.viewportCompositor();
      if (traceChannel > 0) {
        auto* full = dynamic_cast<orvo::FullCompositor*>(viewport);
        const std::string folder = dir + "/trace";
        orvo::createDirectories(folder.c_str());
        if (full && (project.channelMask & (1u << traceChannel))) {
          full->traceChannel = int32_t(traceChannel);
          full->traceFolder = folder;
          full->dirtyChannels |= 1u << traceChannel;
          full->composite(nullptr);
          std::printf("trace steps=%d files=%d\n", full->traceSteps, full->traceFiles);
        } else {
          result = fail("layers composite: channel " + std::to_string(traceChannel) + " is not enabled in the project");
        }
      }
      for (int c = 0; c < orvo::kProjectChannels && result == 0; ++c) {
        if (!(project.channelMask & (1u << c))) continue;
        SmartReference<orvo::BufferPool::Buffer> buffer = viewport->channelBuffer(c);
        if (!buffer || !buffer->hasGpuTexture()) continue;
        const std::string path = dir + "/channel_" + std::to_string(c) + "." + format;
        std::string error;
        if (!writeChannel(*buffer, path, format == "exr", error)) {
          result = fail("layers composite: cannot write " + path + (error.empty() ? "" : ": " + error));
          break;
        }
        std::printf("wrote %s %dx%d channel=%d\n", path.c_str(), buffer->width(), buffer->height(), c);
      }
      if (result == 0) std::printf("composited channels=0x%x recomposites=%" PRIu64 "\n", composited, recomposites);
      orvo::setCurrentProject(nullptr);
    }
    std::fflush(stdout);
    cpr::Render::finish(0);
    scene = nullptr;
  }
  // Material changes posted for the linked materials hold them; no frame dispatches them here.
  orvo::discardEvents();
  orvo::releaseLayerPassResources();
  // The trace's captions are drawn with the overlay drawer, whose shared objects go first.
  orvo::QuickDraw::releaseSharedObjects();
  orvo::clearFontSheetCache();
  orvo::releaseAllResources();
  if (!gpu.close()) result = 1;
  return result;
}

}  // namespace kvtool
