// Workspaces on disk: a FrameLayout is one named arrangement of the program's windows (the main
// frame's dock, the floating frames, each viewport container's split tree with the view state of
// its viewports, each library window's browsing state and the material window's item size),
// kept as one JSON file per workspace in the per-user folder's "workspaces" folder:
// "<per-user folder>/workspaces/<name>.json".
//
// File format (version 5; member names matched case-sensitively; integers read truncated,
// floats narrowed to 32 bits):
//   {"version": 5, "editor": FRAME (full columns), "material": {"id", "itemSize"} (optional),
//    "frames": [FRAME (short columns)] (optional), "viewports": [{NAME: NODE}] (required),
//    "libraries": [LIBRARY] (optional)}
//   FRAME  {"x", "y", "width" >= 1, "height" >= 1, "visible", "columns"}
//   column {"x", "y", "width" >= 1, "height" >= 1, "visible", ["collapsed", "expandW" >= 0],
//           "rows"}  (bracketed keys in the main frame only)
//   row    {"x", "y", "width", "height", "visible", ["collapsed", "expandH" >= 0], "stacks"}
//   stack  {"windows": [{"id", "visible"}], "active", "x", "y", "width", "height", "visible",
//           ["collapsedH", "collapsedV", "expandH" >= 0, "auto"]}
//   NODE   the required "x", "y", "width" > 0, "height" > 0, "id", "cameraID" (decimal text),
//          "cameraName", "virtualCamera", "camX", "camY", "camZ", "camOrthoScale", then the
//          optional view fields and the optional "left" and "right" child nodes
// A missing required key, a key of the wrong kind or a size below its bound fails the load and
// clears the layout; a missing file or text that is not JSON fails it and leaves the layout as
// it was; so does a file larger than 64 MB, which is not read. The one repaired value is a render pass outside 0..27, which becomes 0 with a warning.
//
// Workspace names are file-name pieces: a name that is empty, longer than 200 bytes, begins with
// "." or holds "/", "\", a control character or NUL is refused by every operation here (logged
// "invalid workspace name"). Saving replaces the file atomically (the old file stays until the
// new one is complete on disk) and creates the folder when it is missing.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/docklayout.h"

struct cJSON;

namespace orvo {

// One node of a viewport container's two-way split tree: a split when it has children, else one
// viewport with its view state. Copies are deep.
struct ViewportNodeState {
  ViewportNodeState() = default;
  ViewportNodeState(const ViewportNodeState& p_other) { *this = p_other; }
  ViewportNodeState& operator=(const ViewportNodeState& p_other);

  int32_t x = 0, y = 0, width = 0, height = 0;
  std::string id;
  std::string cameraName = "Main Camera";
  uint64_t cameraID = 0;
  std::string virtualCamera;
  float camX = 0.0f, camY = 0.0f, camZ = 0.0f;
  float camRotateX = 0.0f, camRotateY = -45.0f, camRotateZ = 0.0f;
  float camOrthoScale = 1.0f;
  float fieldOfView = 45.0f;  // in memory only: no key in the file
  float camOrbitRadius = 0.0f;
  int32_t resolutionMode = 1;
  int32_t antiAliasing = 1;
  bool wireframe = false;
  float wireframeR = 0.902f, wireframeG = 0.902f, wireframeB = 0.902f, wireframeA = 0.5f;
  int32_t selectionMode = 1;
  bool showGuides = true;
  bool showScaleRef = false;
  float scaleRefR = 1.0f, scaleRefG = 1.0f, scaleRefB = 1.0f, scaleRefA = 1.0f;
  int32_t renderPass = 0;  // 0..27
  bool independentCenter = false;
  bool independentScale = false;
  bool isCanvas = false;
  int32_t channelID = 48879;  // -1..23, else written as 48879
  bool showComposite = true;
  float canvasPanX = 0.0f, canvasPanY = 0.0f;
  float canvasZoom = 1.0f;
  int32_t imageUpscaleAdaptiveResolution = 0;
  int32_t imageUpscaleAlgorithm = 1;
  int32_t dlssMode = 3;
  std::unique_ptr<ViewportNodeState> left, right;
};

// A viewport container's entry: its registered name and its tree (null: no viewport).
struct ViewportContainerState {
  ViewportContainerState() = default;
  ViewportContainerState(const ViewportContainerState& p_other) { *this = p_other; }
  ViewportContainerState& operator=(const ViewportContainerState& p_other);
  ViewportContainerState(ViewportContainerState&&) = default;
  ViewportContainerState& operator=(ViewportContainerState&&) = default;

  std::string name;
  std::unique_ptr<ViewportNodeState> root;
};

// A library window's browsing state.
struct LibraryState {
  std::string id;
  int32_t itemSize = 0;
  std::string activeFolder;
  std::vector<std::string> openFolders;
  bool localFilter = false, remoteFilter = false, firstPartyFilter = false, thirdPartyFilter = false,
       updateFilter = false, sceneFilter = false;
  std::vector<int32_t> userFilters;
  std::vector<std::string> searchTags;
};

class FrameLayout {
 public:
  static constexpr int32_t kVersion = 5;

  // An empty layout: cleared, version 5.
  FrameLayout();

  // Main frame width and height 0, no material window id, item size 2, no columns, floating
  // frames or containers. The version, the main frame's position and visible flag and the
  // library records stay.
  void clear();
  // clear, then the built-in arrangement: "scene", "viewportcontainer0" (auto) and "material"
  // in three columns of a 1018 x 678 dock, one 420 x 640 viewport "viewport0".
  void setDefault();
  // Reads the workspace file of the name; see the file comment for what fails. When the file is
  // there but cannot be used (unreadable, larger than 64 MB, not JSON, not a layout),
  // *r_damage (when given) says why; a missing file or a refused name leaves it empty.
  bool load(const std::string& p_name, std::string* r_damage = nullptr);
  // Writes the layout as the workspace file of the name; false when nothing was written (the
  // old file is then unchanged) and *r_error (when given) the system error code (0: no folder).
  bool save(const std::string& p_name, int* r_error = nullptr) const;
  // The document save writes.
  std::string toJson() const;

  int32_t version = kVersion;
  FrameState mainFrame;
  std::string materialWindowId;
  int32_t materialItemSize = 2;
  std::vector<FrameState> floatingFrames;
  std::vector<ViewportContainerState> viewportContainers;
  std::vector<LibraryState> libraries;

 private:
  bool read(const cJSON* p_document);
};

// One node and its subtree. Reading fills r_node from the object (children made as needed);
// on failure the whole layout is cleared.
bool readViewportNode(FrameLayout& r_layout, const cJSON* p_object, ViewportNodeState& r_node);
void writeViewportNode(cJSON* p_parent, const char* p_key, const ViewportNodeState& p_node);

// ---- The workspace folder ----
// "<per-user folder>/workspaces" (empty when no per-user folder is known).
std::string workspaceFolder();
// See the file comment.
bool isValidWorkspaceName(const std::string& p_name);
// The file of a valid name; empty (and logged) for a refused one.
std::string workspaceFilePath(const std::string& p_name);
// The name's file opens for reading.
bool workspaceFileExists(const std::string& p_name);
// The workspace names of the folder's entries (file names without their extension), in the
// byte order of the entries' names.
std::vector<std::string> listWorkspaceNames();
// The workspace name of a listed entry: the text after the last "/", cut at the last ".".
std::string workspaceNameOfEntry(const std::string& p_entry);

}  // namespace orvo
