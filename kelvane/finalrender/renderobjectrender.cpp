#include "finalrender/renderobjectrender.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/filenamecomponent.h"
#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/log.h"
#include "core/path.h"
#include "finalrender/finalrenderer.h"
#include "finalrender/renderoutput.h"
#include "gui/progresswindow.h"
#include "gui/shell.h"
#include "scene/backdropsceneobject.h"
#include "scene/camerasceneobject.h"
#include "scene/rendersceneobject.h"
#include "scene/scene.h"

namespace orvo {

namespace {

bool isTraceablePass(int32_t p_pass) { return p_pass == 0 || (p_pass >= 19 && p_pass <= 27); }

bool isKnownPass(int32_t p_pass) { return p_pass >= 0 && p_pass < int32_t(VIEW_MODE_COUNT); }

RenderOutputSettings requestOf(const RenderOutputOptions& p_output, bool p_video, CameraSceneObject* p_camera,
                               Scene* p_scene) {
  RenderOutputSettings request;
  request.width = p_output.width;
  request.height = p_output.height;
  request.format = uint32_t(p_output.format);
  request.quality = p_video ? p_output.compressionQuality : 100;
  request.alpha = p_output.transparency;
  request.overwrite = p_output.overwrite;
  request.tileSize = 2048;
  request.untracedTileSize = 8192;
  request.camera = p_camera;
  request.timeline = p_scene ? &p_scene->timeline : nullptr;
  return request;
}

DenoiseSettings outputDenoise(const RenderOutputOptions& p_output) {
  DenoiseSettings denoise = p_output.denoise;
  denoise.realTime = false;
  denoise.fade = false;
  denoise.startAt = 1;
  return denoise;
}

void lendHooks(FinalRenderer& r_renderer) {
  r_renderer.dispatchEvents = renderObjectHooks().dispatchEvents;
  r_renderer.onAttempt = renderObjectHooks().attempt;
}

void tellWritten(const std::string& p_path) {
  if (renderObjectHooks().written) renderObjectHooks().written(p_path);
}

// The output's file would not hold what its extension names: refused before anything renders.
bool outputAgreesWithFormat(const RenderOutputOptions& p_output, bool p_video) {
  if (p_output.pathAgreesWithFormat()) return true;
  logError("%s output path (%s) doesn't match its format: %s files end in .%s.", p_video ? "Video" : "Image",
           p_output.outputPath.c_str(), renderOutputFormatName(p_output.format),
           renderOutputFormatExtension(p_output.format));
  return false;
}

CameraSceneObject* cameraById(Scene& r_scene, uint64_t p_uid) {
  SceneObject* object = r_scene.findObjectById(p_uid);
  return object && object->getTypeCode() == fourCC("CAMO") ? static_cast<CameraSceneObject*>(object) : nullptr;
}

void renderAll(RenderSceneObject& r_render, bool p_video, bool p_openWhenDone, bool p_interactive) {
  Scene* scene = r_render.getScene();
  if (!scene) return;
  r_render.validateRenderLists();
  if (!(p_video ? r_render.checkVideoOutputPath(p_interactive) : r_render.checkImageOutputPath(p_interactive))) return;
  const RenderOutputOptions& output = p_video ? r_render.videos : r_render.images;
  if (!outputAgreesWithFormat(output, p_video)) return;
  // Once for the run, not once per camera and pass.
  if (!p_video && !stillFormatIsImage(output.outputPath, uint32_t(output.format))) return;
  FinalRenderer renderer(*scene);
  lendHooks(renderer);
  RenderProgressWindow window(p_video ? "Rendering Video..." : "Rendering...", true);
  RenderProgress progress(window.get());
  // "Auto" writes what the path's extension names: a path ending in .mp4 or .avi makes one
  // video, named and reported as a video, not as numbered frames.
  uint32_t sequenceFormat = uint32_t(output.format);
  if (sequenceFormat == 12) renderFormatFromPath(output.outputPath, sequenceFormat);
  const bool frameNumbered = p_video && sequenceFormat != 10 && sequenceFormat != 11;
  // Numbered image files are told one by one as they are written; a video once it is whole.
  std::string firstFrame;
  if (frameNumbered) {
    renderer.onFrameWritten = [&firstFrame](const std::string& p_name) {
      if (firstFrame.empty()) firstFrame = p_name;
      tellWritten(p_name);
    };
  }
  // The names given so far: cameras named alike (or alike once made file names) with overwrite
  // on would each write over the one before.
  std::set<std::string> claimed;
  // A pass code no pass has (a damaged file or a newer program's pass) is kept in the list but
  // not rendered: its image would be written under the name of the plain render.
  for (const RenderPass& pass : r_render.renderPasses)
    if (pass.enabled && !isKnownPass(pass.renderPass))
      logWarning("render pass %d is unknown and is not rendered", int(pass.renderPass));
  uint32_t total = 0, done = 0;
  for (const RenderCamera& entry : r_render.cameras)
    for (const RenderPass& pass : r_render.renderPasses)
      total += cameraById(*scene, entry.uid) && entry.enabled && pass.enabled && isKnownPass(pass.renderPass) ? 1 : 0;
  for (const RenderCamera& entry : r_render.cameras) {
    for (const RenderPass& pass : r_render.renderPasses) {
      CameraSceneObject* camera = cameraById(*scene, entry.uid);
      if (!camera || !entry.enabled || !pass.enabled || !isKnownPass(pass.renderPass)) continue;
      progress.pass = "pass " + std::to_string(++done) + "/" + std::to_string(total) + ": " +
                      renderPassKindName(pass.renderPass) + ", " + camera->name;
      rebuildBackdropList(*scene, camera);
      const SceneRenderOptions options = renderOptionsForPass(r_render, output, *camera, pass.renderPass);
      std::string path =
          makeOutputPath(r_render, output, pass.renderPass, camera->name.c_str(), false, frameNumbered, &claimed);
      claimed.insert(path);
      const RenderOutputSettings request = requestOf(output, p_video, camera, scene);
      if (p_video) {
        firstFrame.clear();
        if (renderer.renderSequence(path, request, options, progress)) {
          if (!frameNumbered) tellWritten(path);
          if (p_openWhenDone) openRenderedFile(frameNumbered ? firstFrame : path);
        }
      } else if (renderer.renderImageToFile(path, request, options, progress)) {
        tellWritten(path);
        if (p_openWhenDone) openRenderedFile(path);
      }
      // A Cancel ends the image being rendered; the next camera and pass render whole.
      if (progress.cancelled()) progress.window->clearCancelled();
      progress.value = 0.0f;
      progress.show();
    }
  }
}

}  // namespace

RenderObjectHooks& renderObjectHooks() {
  static RenderObjectHooks hooks;
  return hooks;
}

SceneRenderOptions renderOptionsForPass(const RenderSceneObject& p_render, const RenderOutputOptions& p_output,
                                        const CameraSceneObject& p_camera, int32_t p_pass) {
  SceneRenderOptions options = p_render.options;
  options.rayTracing = options.rayTracing && isTraceablePass(p_pass);
  if (options.rayTracing) options.denoise = outputDenoise(p_output);
  else options.denoise = DenoiseSettings{0, 2, 0.7f, false, false, 1};
  options.viewMode = uint32_t(std::max(p_pass, 0));
  copyCameraToRenderOptions(p_camera, options);
  if (p_pass != 0) options.wireframe = false;
  options.accumulationCount = uint32_t(std::max(1, p_output.samples));
  return options;
}

std::string makeOutputPath(const RenderSceneObject& p_render, const RenderOutputOptions& p_output, int32_t p_pass,
                           const char* p_cameraName, bool p_keepLastExisting, bool p_frameNumbered,
                           const std::set<std::string>* p_claimed) {
  const std::string& path = p_output.outputPath;
  std::string folder, base, extension;
  if (!path.empty() && folderExists(path.c_str())) {
    folder = path;
    base = "qxrender";
  } else {
    folder = pathFolder(path.c_str());
    // Both from the file name: a '.' in a folder name (renders.v2/shot) is no extension.
    const std::string name = pathFileName(path.c_str());
    base = pathStripExtension(name.c_str());
    extension = pathExtension(name.c_str());
    // shot. names no format: it gets the output's extension, as shot does, and not a file
    // called "shot." that no viewer, shell or preview takes for an image.
    if (extension == ".") extension.clear();
  }
  if (!folder.empty() && folder.back() != '/') folder += '/';
  if (base.empty()) base = "qxrender";
  if (extension.empty()) extension = std::string(".") + renderOutputFormatExtension(p_output.format);

  std::string cameraPart;
  if (!p_cameraName) cameraPart = "_Viewport";
  else if (p_render.cameras.size() >= 2) cameraPart = "_" + fileNamePart(p_cameraName);
  std::string passPart;
  if (p_render.renderPasses.size() >= 2 && p_pass >= 0 && p_pass < 28) {
    passPart = "_";
    for (const char* c = renderPassKindName(p_pass); *c; ++c)
      if (*c != ' ') passPart += *c;
  }
  const std::string stem = folder + base + cameraPart + passPart;
  // A sequence's name is taken when a file of any frame it writes is there (the range, and the
  // second frame, which a set of the same range always holds): testing one frame alone let a
  // one-frame timeline, or a range that starts on an older set's later frames, write over them.
  const Scene* scene = p_render.getScene();
  const uint32_t firstFrame = scene ? scene->timeline.selectedStart : 0;
  const uint32_t secondFrame = firstFrame == UINT32_MAX ? firstFrame : firstFrame + 1;
  const uint32_t lastFrame = std::max(scene ? scene->timeline.selectedEnd : 0, secondFrame);
  // The frames carry their format's own extension, however the path spells it (shot.jpeg and
  // shot.PNG number shot_00000.jpg and shot_00000.png).
  uint32_t frameFormat = uint32_t(p_output.format);
  if (frameFormat == 12) renderFormatFromPath(stem + extension, frameFormat);
  const std::string frameExtension =
      frameFormat < 12 ? std::string(".") + renderFormatExtension(frameFormat) : extension;
  const char* cwd = getCurrentDirectory();
  auto exists = [&](const std::string& p_name) { return isFileReadable(pathMakeAbsolute(p_name.c_str(), cwd).c_str()); };
  // A long range is looked for in one listing of the folder, not a file test per frame: a
  // timeline of four billion frames stalled the render for hours before its first frame.
  std::map<std::string, std::vector<std::string>> listings;
  auto setFileInFolder = [&](const std::string& p_stem) {
    const std::string absolute = pathMakeAbsolute(p_stem.c_str(), cwd);
    const size_t slash = absolute.rfind('/');
    const std::string folderPart = slash == std::string::npos ? std::string() : absolute.substr(0, slash + 1);
    const std::string prefix = absolute.substr(folderPart.size()) + "_";
    auto listing = listings.find(folderPart);
    if (listing == listings.end()) {
      std::vector<std::string> names;
      listFolder(folderPart.c_str(), FileTypeSet(), names);
      listing = listings.emplace(folderPart, std::move(names)).first;
    }
    for (const std::string& entry : listing->second) {
      const std::string name = entry.substr(entry.rfind('/') + 1);
      if (name.size() <= prefix.size() + frameExtension.size() || name.compare(0, prefix.size(), prefix) != 0 ||
          name.compare(name.size() - frameExtension.size(), frameExtension.size(), frameExtension) != 0)
        continue;
      // The number as the frames are written: five digits at least, no other leading zero.
      const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - frameExtension.size());
      if (digits.size() < 5 || digits.size() > 10 || (digits.size() > 5 && digits[0] == '0') ||
          digits.find_first_not_of("0123456789") != std::string::npos)
        continue;
      const uint64_t frame = std::stoull(digits);
      if (frame >= firstFrame && frame <= lastFrame && exists(entry)) return true;
    }
    return false;
  };
  auto taken = [&](const std::string& p_stem) {
    if (!p_frameNumbered) return exists(p_stem + extension);
    // Names beginning with '.' are not listed.
    if (lastFrame - firstFrame >= 4096 && pathFileName(p_stem.c_str())[0] != '.') return setFileInFolder(p_stem);
    for (uint32_t frame = firstFrame;; ++frame) {
      char number[16];
      std::snprintf(number, sizeof(number), "_%05u", frame);
      if (exists(p_stem + number + frameExtension)) return true;
      if (frame == lastFrame) return false;
    }
  };
  auto busy = [&](const std::string& p_stem) {
    if (p_claimed && p_claimed->count(pathMakeAbsolute((p_stem + extension).c_str(), cwd))) return true;
    return !p_output.overwrite && taken(p_stem);
  };
  std::string result = stem + extension;
  if (busy(stem)) {
    std::string previous = stem;
    for (uint32_t n = 1;; ++n) {
      char number[16];
      std::snprintf(number, sizeof(number), "_%.3u", n);
      const std::string candidate = stem + number;
      if (!busy(candidate)) {
        result = (p_keepLastExisting ? previous : candidate) + extension;
        break;
      }
      previous = candidate;
    }
  }
  return pathMakeAbsolute(result.c_str(), cwd);
}

bool openRenderedFile(const std::string& p_path) {
  uint32_t format = 0;
  if (!renderFormatFromPath(p_path, format) || !isFileReadable(p_path.c_str())) {
    logError("cannot open '%s' with the shell: not a rendered file", p_path.c_str());
    return false;
  }
  return openWithShell(p_path.c_str());
}

ImageHandle renderCamera(RenderSceneObject& r_render, int32_t p_mode, int32_t p_viewMode, bool p_openWhenDone,
                         const char* p_path, uint64_t p_cameraUid, bool p_interactive, bool p_cancellable) {
  Scene* scene = r_render.getScene();
  if (!scene) return nullptr;
  r_render.validateRenderLists();
  if (p_mode == 1 && !r_render.checkImageOutputPath(p_interactive)) return nullptr;
  // A path given here is written in the format its extension names.
  if (p_mode == 1 && !p_path && !outputAgreesWithFormat(r_render.images, false)) return nullptr;
  SceneRenderOptions options = r_render.options;
  options.denoise = outputDenoise(r_render.images);
  options.accumulationCount = uint32_t(std::max(1, r_render.images.samples));
  options.viewMode = uint32_t(std::max(p_viewMode, 0));

  CameraSceneObject* camera = nullptr;
  if (p_cameraUid != 0) camera = cameraById(*scene, p_cameraUid);
  else if (renderObjectHooks().activeCamera) camera = renderObjectHooks().activeCamera();
  if (!camera) camera = scene->mainCamera;
  if (!camera) {
    logError("no camera could be found for rendering");
    return nullptr;
  }
  RenderOutputSettings request = requestOf(r_render.images, false, camera, scene);
  FinalRenderer renderer(*scene);
  lendHooks(renderer);
  RenderProgressWindow window("Rendering...", p_cancellable);
  RenderProgress progress(window.get());
  progress.pass = camera->name;
  ImageHandle image;
  if (p_mode == 0) {
    image = renderer.renderImage(request, options, progress);
  } else if (p_mode == 2) {
    image = renderer.renderImageToClipboard(request, options, progress);
  } else if (p_mode == 1) {
    std::string path;
    if (p_path) {
      path = p_path;
      request.format = 12;
    } else {
      path = makeOutputPath(r_render, r_render.images, kNoRenderPass, nullptr, false, false);
    }
    image = renderer.renderImageToFile(path, request, options, progress);
    if (image) {
      tellWritten(path);
      if (p_openWhenDone) openRenderedFile(path);
    }
  }
  return image;
}

void renderImages(RenderSceneObject& r_render, bool p_openWhenDone, bool p_interactive) {
  renderAll(r_render, false, p_openWhenDone, p_interactive);
}

void renderVideos(RenderSceneObject& r_render, bool p_openWhenDone, bool p_interactive) {
  renderAll(r_render, true, p_openWhenDone, p_interactive);
}

}  // namespace orvo
