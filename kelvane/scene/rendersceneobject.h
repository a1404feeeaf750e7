// RenderSceneObject (RNDO): every setting of final rendering and the lighting settings the
// viewports render with: the render options, the cameras and passes to render, the still
// and video outputs and the watermark. A scene holds one, "Render", made by the scene's reset
// or read from a scene file.
//
// Its block "RenSO" follows the base block. renderSettingFields() lists the stored settings in
// block order, with the lists' six fields (capCamC ... capPasE) in their place, which
// readRenderBlock reads by tag; a missing field keeps its value. Read rules beyond the table:
// "bigshad" stands in for a missing "shadRes" and "occ" for a missing "occMode"; a radiance
// clamp of 1000 or more becomes +infinity; GPU denoising without a GPU denoiser becomes CPU,
// and with one High quality becomes Medium; the denoise start frame is at most the
// accumulation count. Files written before the block had these fields keep their wireframe
// under "drawWire"/"wireCol" and the watermark size under "logoS", read when the new tags are
// absent.
//
// The render operations that use these settings live in the final-render library. Main
// thread only.
#pragma once

#include <string>
#include <vector>

#include "render/scenerenderoptions.h"
#include "scene/fourcc.h"
#include "scene/renderoutputoptions.h"
#include "scene/sceneobject.h"

namespace orvo {

struct RenderCamera {
  uint64_t uid = 0;  // a camera object's uid
  bool enabled = true;
  bool operator==(const RenderCamera&) const = default;
};

// A pass is a view mode (SceneViewMode: 0 "Full Quality" ... 27 "Specular (Indirect)"); codes
// 0 and 19-27 may be ray traced.
struct RenderPass {
  int32_t renderPass = 0;
  bool enabled = true;
  bool operator==(const RenderPass&) const = default;
};

// The display name of a pass, used in output file names; "" out of range.
const char* renderPassKindName(int32_t p_pass);

class RenderSceneObject;

// One stored setting: its tag, its kind ('b' bools, 'i' int32, 'u' uint32, 'f' floats, 's'
// text, 'L' one of the list fields), its value count and where it lives.
struct RenderSettingField {
  const char* tag;
  char kind;
  uint32_t count;
  void* (*address)(RenderSceneObject&);
};
// The fields of "RenSO" in block order (95).
const std::vector<RenderSettingField>& renderSettingFields();

class RenderSceneObject : public SceneObject {
 public:
  explicit RenderSceneObject(Scene* p_scene);
  ~RenderSceneObject() override;

  uint32_t getTypeCode() const override { return fourCC("RNDO"); }
  bool write(Serializer& p_serializer) override;
  void read(Serializer& p_serializer) override;
  // A changed mesh (EventMeshChange naming a sub-mesh object) drops its parent mesh object from
  // the scene's traceable scene, so that the next ray-tracing update builds it again.
  void handleEvent(Event& p_event) override;
  // Keeps only the selection tools, up to the first empty entry.
  void addViewportTools(std::vector<SmartReference<VPTool>>& r_tools) override;

  // The "RenSO" block alone (write and read call them after the base block).
  bool writeRenderBlock(Serializer& p_serializer) const;
  void readRenderBlock(Serializer& p_serializer);

  // Drops camera entries whose uid names no camera of the scene (order kept), adds the main
  // camera when none is left, and one "Full Quality" pass when the pass list is empty.
  void validateRenderLists();
  // True when the output folder exists or the path is empty. Otherwise, not interactive, the
  // error "Image output path (%s) doesn't exist." (video: "Video ...") and false; interactive,
  // the question whether to choose a new path and the save dialog, through the chooser the
  // application installs (without one, as not interactive). Backslashes in the path become '/'.
  bool checkImageOutputPath(bool p_interactive);
  bool checkVideoOutputPath(bool p_interactive);

  // Asks the user (p_question, Yes/No) and shows the save dialog with the types and the default
  // name: true with the chosen path.
  using OutputPathChooser = bool (*)(const char* p_question, const FileTypeSet& p_types, const char* p_defaultName,
                                     std::string& r_path);
  static void setOutputPathChooser(OutputPathChooser p_chooser);
  // Called when a render object is destroyed (the application hides the render pass settings
  // window "componentviewsettings").
  static void setDestroyHook(void (*p_hook)());

  SceneRenderOptions options;
  std::vector<RenderCamera> cameras;
  std::vector<RenderPass> renderPasses;
  RenderOutputOptions images;
  RenderOutputOptions videos;
  bool watermarkEnabled = true;
  bool hideLogo = false;  // not drawn in viewports
  bool watermarkDark = false;
  bool watermarkColored = true;
  float watermarkPosition[2] = {1.0f, 0.0f};
  float watermarkSize = 0.15f;

 private:
  bool checkOutputPath(RenderOutputOptions& r_output, bool p_video, bool p_interactive);
};

}  // namespace orvo
