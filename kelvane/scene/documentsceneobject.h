// DocumentSceneObject (DOCO): the root of every scene, holding the document settings: the
// scene's length unit and scale, the unit and switches handed to model import, and the
// settings of the exporters (one target per export format plus the web-viewer, glTF and USD
// options). Stored in every stream mode as the "DocSO" block followed by one "ExForm" block per
// export format, so unit, scale and export changes are undoable.
//
// The "Scale & Units" panel comes with the GUI; the changes its rows make are here
// (changeSceneUnits, changeImportUnits, changeScale). Every object of the scene is rescaled
// through SceneObject::applyScale when a change moves the numbers.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scene/fourcc.h"
#include "scene/sceneobject.h"

namespace orvo {

// Length units: index 0-7; an index outside that range counts as metres in conversions.
constexpr int32_t kUnitCount = 8;
// "Millimeters (mm)" ... "Miles (mi)"; null outside 0-7.
const char* unitLabel(int32_t p_index);
// Metres per unit of the index (1 outside 0-7).
double unitMetres(int32_t p_index);

// Export formats, the index into DocumentSceneObject::exportTargets.
enum ExportFormat : int32_t {
  EXPORT_USD = 0,
  EXPORT_GLTF,
  EXPORT_VIEWER,
  EXPORT_FBX,
  EXPORT_OBJ,
  EXPORT_COLLADA,
  EXPORT_SCENE_BUNDLE,
  EXPORT_FORMAT_COUNT
};
// The name stored as "exFormat" ("USD", "GLTF", "Viewer", "FBX", "OBJ", "Collada",
// "Scene Bundle") and the default extension with its dot; null outside the table.
const char* exportFormatName(int32_t p_format);
const char* exportFormatExtension(int32_t p_format);

struct ExportTargetSettings {
  std::string path;          // "exPath"
  std::string resourcePath;  // "exResPth"
  bool normals = true;       // "exNrm"
  bool tangents = true;      // "exTan"
  bool uvs = true;           // "exUvs"
  bool vertexColors = true;  // "exVrt"
  bool animations = true;    // "exAni"
  bool materials = true;     // "exMat"
  bool models = true;        // "exMod"
  bool cameras = true;       // "exCam"
  bool lights = true;        // "exLig"
  bool skies = true;         // "exSky"
  bool others = true;        // "exOth"
  bool triangulate = false;  // "exTri"
  bool subdivisions = false;  // "exSub": apply subdivision
  bool displacement = false;  // "exDis": apply displacement
  bool selectedOnly = false;  // set by the export commands; not stored
  bool embedAssets = false;   // "exAst"
  bool weldVertices = true;   // "exWld"

  // Completes the path for format p_format: a path naming an existing folder becomes that
  // folder + "qxexport" + the default extension; a path whose extension the format does not
  // accept gets the default extension in place of its own; an accepted one stays as it is, and
  // so does a glTF path ending in ".gltf" (the export refuses it). Backslashes of the folder
  // part become '/'.
  void normalizePath(int32_t p_format);

  // The 16 stored flags by their document keys ("exNrm" ... "exWld", file order): the key of
  // flag i (null past 15) and the flag of a key (null for another text).
  static constexpr uint32_t kStoredFlagCount = 16;
  static const char* storedFlagTag(uint32_t p_index);
  bool* storedFlag(const char* p_tag);
};

struct ViewerExportSettings {
  std::string title;             // "exTitle"
  std::string author;            // "exAuthor"
  std::string link;              // "exLink"
  int32_t textureQuality = 1;    // "exTexQ"
  bool losslessNormals = false;  // "exHiNrm"
  bool hiResThumbnail = false;   // "exHiThmb"
  bool writeHtml = false;        // "exHTML"
  bool htmlAutoPlay = true;      // "exStart"
  bool htmlFullFrame = false;    // "exBare"
  bool htmlUsePreset = false;    // "exPreset"
  int32_t htmlWidth = 800;       // "exWidth"
  int32_t htmlHeight = 600;      // "exHeight"
  bool animationShowcase = false;    // "exAnimSh"
  bool autoPlayAnimations = true;    // "exPlyAnm"
  bool showPlaybackControls = true;  // "exPlyCtl"
};

class DocumentSceneObject : public SceneObject {
 public:
  // Every export target's path starts as the "outputDirectory" preference, normalised.
  explicit DocumentSceneObject(Scene* p_scene);

  uint32_t getTypeCode() const override { return fourCC("DOCO"); }
  // Keeps only the selection tools (SASM, SASE, LAPL, LAPS, SLCT); stops at the first empty
  // entry.
  void addViewportTools(std::vector<SmartReference<VPTool>>& r_tools) override;
  bool write(Serializer& p_serializer) override;
  void read(Serializer& p_serializer) override;

  // The panel's changes. Scene units a to b: factor metres(a) / metres(b); import units a to
  // b: factor metres(b) / metres(a), marked as an import change; scale: scaleEdit becomes the
  // scale (0 or below, not a number or beyond 1e30 fall back to 1), factor new / old.
  void changeSceneUnits(int32_t p_index);
  void changeImportUnits(int32_t p_index);
  void changeScale();
  // Rescales every object of the scene, depth first, parents before children, and the cameras
  // of the viewports' own camera scene but its "Main Camera"; nothing for a factor of exactly 1.
  void applyUnitScale(float p_factor, bool p_importedChange);
  // The factor by which lengths of a scene kept with the given units and scale change to suit
  // this document's: the product of what the unit and scale changes between the two applied.
  float unitScaleFrom(int32_t p_sceneUnits, int32_t p_importUnits, float p_scale) const;
  // The cameras of the viewports' own camera scene but its "Main Camera" rescaled, as
  // applyUnitScale moves them with the scene.
  static void scaleViewCameras(float p_factor, bool p_importedChange);
  // Where the viewports keep their view cameras: a scene of their own, made by the first
  // viewport (the source gives null before that). Installed by the viewport.
  static void setViewCameraSceneSource(Scene* (*p_source)());

  ExportTargetSettings exportTargets[EXPORT_FORMAT_COUNT];
  ExportTargetSettings exportWorking;  // export-window working record; not stored
  bool usdFileReferences = false;      // "usdRefs"
  // "usdTexCp": existing textures 0 "Overwrite", 1 "Skip", 2 "Create Unique" (a stored value
  // past 2 reads as 0; older files stored 0 or 1, which keep their meaning).
  uint8_t usdTextureCopy = 0;
  ViewerExportSettings viewerExport;
  float gltfMetalnessThreshold = 0.8f;  // "gltfMet"
  int32_t gltfTextureQuality = 2;       // "gltfQual"
  ExportTargetSettings viewerWorking;   // export-window working record; not stored
  bool useFileUnits = true;             // "ufileunt"
  int32_t importUnits = 1;              // "uimport": centimetres
  int32_t sceneUnits = 1;               // "uscene": centimetres
  float scale = 1.0f;                   // "uscale"
  float scaleEdit = 1.0f;               // the scale text box's value
  std::string scaleText = "1.0";        // what the scale text box shows after a fall-back
};

}  // namespace orvo
