// The render object's operations: one still through one camera (returned, written to a file
// or put on the clipboard), every enabled camera with every enabled pass to image files, or
// to videos and numbered image sequences; and the output file names.
//
//   renderCamera   mode 0 return the image, 1 write it (path, else the "_Viewport" name),
//                  2 clipboard
//   renderImages   validate the lists, check the folder, then per camera x pass (list order):
//                  options copy for the pass, makeOutputPath, FinalRenderer::renderImageToFile
//   renderVideos   the same with the video output and FinalRenderer::renderSequence
//
// The render object's settings are read, never changed. "Open when done" opens only a file
// the render wrote whose extension is a render format's, through the desktop (one argument,
// never a shell). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "image/image.h"
#include "render/scenerenderoptions.h"

namespace orvo {

class CameraSceneObject;
class RenderSceneObject;
struct RenderOutputOptions;

// What the application lends the operations; every member may be empty.
struct RenderObjectHooks {
  // The camera of the active viewport (renderCamera without a camera uid).
  std::function<CameraSceneObject*()> activeCamera;
  // Delivers pending events after the scene moved to another time.
  std::function<void()> dispatchEvents;
  // Told every file written, in order.
  std::function<void(const std::string&)> written;
  // Told the attempts of every render (tile edge, columns, rows).
  std::function<void(uint32_t, uint32_t, uint32_t)> attempt;
};
RenderObjectHooks& renderObjectHooks();

// The pass code meaning "no pass part" in makeOutputPath.
constexpr int32_t kNoRenderPass = -1;

ImageHandle renderCamera(RenderSceneObject& r_render, int32_t p_mode, int32_t p_viewMode, bool p_openWhenDone,
                         const char* p_path, uint64_t p_cameraUid, bool p_interactive, bool p_cancellable);
void renderImages(RenderSceneObject& r_render, bool p_openWhenDone, bool p_interactive);
void renderVideos(RenderSceneObject& r_render, bool p_openWhenDone, bool p_interactive);

// The absolute file name of an output for the pass (kNoRenderPass, or 28 and above: no pass
// part) and the camera (null: "_Viewport"). Without p_keepLastExisting it names a file that does
// not exist yet (unless overwrite is set); with it, the newest existing one. A name in
// p_claimed (absolute names given to earlier outputs of the same render) is never given again,
// overwrite or not: two cameras whose names read alike in a file name each get a file.
std::string makeOutputPath(const RenderSceneObject& p_render, const RenderOutputOptions& p_output, int32_t p_pass,
                           const char* p_cameraName, bool p_keepLastExisting, bool p_frameNumbered,
                           const std::set<std::string>* p_claimed = nullptr);

// The render options of one camera and pass: ray tracing only for the traceable passes (0,
// 19-27), the output's denoise settings when traced (else off), the pass as view mode, the
// camera's view and motion blur, wireframe only for "Full Quality", the output's samples.
SceneRenderOptions renderOptionsForPass(const RenderSceneObject& p_render, const RenderOutputOptions& p_output,
                                        const CameraSceneObject& p_camera, int32_t p_pass);

// Opens the file with the desktop when it exists and its extension is a render format's.
bool openRenderedFile(const std::string& p_path);

}  // namespace orvo
