// BakerSceneObject (BAKO): one complete bake set-up in the scene. It holds the output settings,
// the geometry and tangent options, the texture sets, the quick-loader file list, one instance
// of every bake pass and the map entries built from them, and stores all of it as the "BakeSO"
// block. The map flags and pass settings are the part presets share (writeMapSettings /
// readMapSettings). The bake groups hang below it: group nodes with a "High" source and a "Low"
// destination (bakersourcesceneobject.h, bakerdestinationsceneobject.h).
//
// The properties panel is built by the object panels' library (scenepanel/bakerpanel.cpp); the
// baker keeps the drawer windows it last built and calls back into that library through
// BakerPanelHooks. The quick loader's operations are in bakerquickloader.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bake/bakegroupinput.h"
#include "bake/bakeoutputfiles.h"
#include "bake/bakerequest.h"
#include "core/function.h"
#include "core/serializer.h"
#include "gui/autowindow.h"
#include "material/materialresource.h"
#include "scene/fourcc.h"
#include "scene/sceneobject.h"

namespace orvo {

class BakeExecutor;
class BakerPass;
class BakerPassCageEstimate;
class BakerPassHeightPosition;
class GroupSceneObject;
struct BakerOutputMap;

// The most texture sets a baker stores.
constexpr uint32_t kBakerMaxTextureSets = 1000;

struct BakerTextureSet {
  bool enabled = true;
  uint32_t width = 2048;
  uint32_t height = 2048;
  int32_t resolutionStep = 0;  // the panel's spinner; never stored
  std::string name;            // the material's name; empty for the master set
  SmartReference<MaterialResource> material;
  uint64_t projectId = 0;      // linked texture project's object id, 0 for none
};

class BakerSceneObject;

struct QuickLoaderEntry {
  BakerSceneObject* owner = nullptr;
  uint64_t index = 0;
  std::string path;
  std::string displayPath;
  uint64_t modificationTime = 0;
  bool changed = false;
};

struct BakerMapEntry {
  BakerOutputMap* map = nullptr;
  BakerPass* pass = nullptr;
  BakerSceneObject* baker = nullptr;
};

// A counted handle on a baker that does not keep it alive: panel controls hold it (the baker
// holds its drawer windows, so controls holding the baker itself would keep both forever), and
// the baker's destructor clears it.
class BakerHandle : public SmartReferenceObject {
 public:
  BakerSceneObject* baker = nullptr;
};

// What applyPreviewMaterials set: per field the material, slot, subroutine label and either a
// texture file or a bool value; and whether it ran a bake.
struct BakerPreviewReport {
  struct Field {
    std::string material;
    int32_t slot = 0;
    std::string subroutine;
    std::string field;
    std::string texture;
    bool isBool = false;  // a bool field with value, else a texture field with texture
    bool value = false;
  };
  std::vector<Field> fields;
  bool baked = false;
};

class BakerSceneObject : public SceneObject {
 public:
  explicit BakerSceneObject(Scene* p_scene);
  ~BakerSceneObject() override;

  uint32_t getTypeCode() const override { return fourCC("BAKO"); }
  void applyScale(float p_factor, bool p_importedChange) override;
  void addViewportTools(std::vector<SmartReference<VPTool>>& r_tools) override;
  bool write(Serializer& p_serializer) override;
  void read(Serializer& p_serializer) override;

  // The map flags ("en"/"ex" + short code) and every pass's fields.
  bool writeMapSettings(Serializer::WriteBlock& r_block);
  void readMapSettings(Serializer::ReadBlock& p_block);

  // ---- Groups ----
  // The group scan: one record per group node below p_root that holds a destination with at
  // least one sub-mesh; nested groups come before their ancestors.
  void collectBakeGroups(SceneObject* p_root, std::vector<BakeGroupInput>& r_groups, bool p_includeHidden,
                         bool p_useTransforms);
  // Destinations and sources anywhere below p_root, depth first.
  void collectGroupObjects(SceneObject* p_root, std::vector<SmartReference<SceneObject>>& r_destinations,
                           std::vector<SmartReference<SceneObject>>& r_sources);
  // A group node with a hidden "High" source and a "Low" destination, inserted as the first child.
  SmartReference<SceneObject> addGroup(const char* p_name);
  // Gives high-poly sub-meshes "<name>_high" copies of materials they share with low-poly ones.
  void separateHighPolyMaterials();
  // Copies fixMirroredTangents into every mesh below the destinations, cages included.
  void applyFixMirroredTangents();
  // The distinct materials of the destinations' sub-meshes below the baker, cages excluded.
  std::vector<SmartReference<MaterialResource>> destinationMaterials();
  // Brings textureSets in line with the destination materials; true when it changed.
  bool syncTextureSets();
  // Clears the project link of every set holding p_projectId; true when any was cleared.
  bool unlinkTextureProject(uint64_t p_projectId);
  // After a bake: each map of a set linked to a texture project goes into the project's input
  // slot of its kind, and the channel that slot feeds is switched on.
  void pushMapsToProjects();
  void setQuickLoaderPath(uint64_t p_index, const std::string& p_path);

  // ---- Quick loader (bakerquickloader.cpp) ----
  // Appends an entry for the file (stored relative to the working folder); no reload.
  void addQuickLoaderFile(const std::string& p_path);
  // Loads entry p_index (every entry when negative) and rebuilds the bake groups from the
  // categorised objects, carrying the old groups' sources, destinations and settings over.
  // False when no file loaded (the bake groups are then left as they were).
  bool reloadQuickLoader(int32_t p_index);
  // Reads every file's last-write time, sets the entries' changed flags; the largest time.
  uint64_t refreshQuickLoaderTimes();
  // Reloads the changed entries when Auto-Reload is on and the largest time moved.
  bool autoReloadQuickLoader();
  // After a read: relocates moved files and drops entries whose files are gone.
  void checkQuickLoaderFiles();
  // Drops the entry and the sources, destinations and groups its file filled.
  void removeQuickLoaderFile(uint64_t p_index);
  void readFinalize() override;

  // ---- Panel state (filled by the object panels' library) ----
  // This baker's handle (made on first use).
  SmartReference<BakerHandle> handle();
  SmartReference<AutoWindow> quickLoaderWindow;
  SmartReference<AutoWindow> outputPanel;
  SmartReference<AutoWindow> textureSetsPanel;
  SmartReference<AutoWindow> mapsPanel;
  Control* paddingSizeBox = nullptr;  // lives in outputPanel
  SmartReference<Control> presetsList;
  std::vector<Control*> viewportPreviewButtons;  // live in mapsPanel

  // ---- Bake (bakerun.cpp) ----
  // Checks the output, gathers the groups and runs every pass with an included and enabled map
  // (once per enabled texture set with Multiple Texture Sets), writing the map files when asked.
  // False for a failed output check, an unsupported output size, nothing to bake, a cancel, a
  // trace-scene, storage or program failure, or a map file that could not be written.
  bool bake(const BakeOptions& p_options);
  // The executor, made at the first bake.
  BakeExecutor& executor();
  // The cage estimate of one group (bakecageestimate.cpp): bakes the cage-estimate pass for
  // p_destination against its own meshes at the size of p_offset and copies the result into
  // p_offset on the GPU. False when cancelled or an argument is null; a failed estimate leaves
  // p_offset as it was.
  bool estimateCage(TextureResource* p_offset, SceneObject* p_source, SceneObject* p_destination);
  // The mapsBaked callback of a run writing to p_outputPath.
  void writeMapFiles(BakerPass* p_pass, std::vector<cpr::Texture*>& p_textures, const std::string& p_outputPath);
  // Writes the collected layers as one document (nothing when none were collected).
  void writeDocument(const std::string& p_path, int32_t p_width, int32_t p_height);
  std::vector<PsdLayer> psdLayers;
  // The files the last bake wrote: path, size and bits per channel.
  struct WrittenFile {
    std::string path;
    uint32_t width = 0, height = 0, bits = 8;
  };
  std::vector<WrittenFile> writtenFiles;
  // Set by a map file or document that could not be written during the last bake.
  bool writeFailed = false;

  // ---- Preview materials (bakepreviewmaterials.cpp) ----
  // Puts the baked maps into the destination materials in place, baking once per material
  // when a map it needs has no file yet. With r_report, every field set is recorded.
  void applyPreviewMaterials(BakerPreviewReport* r_report = nullptr);

  // ---- Presets ----
  // The per-user baker folder (made when missing); false when there is no per-user folder.
  static bool presetFolder(std::string& r_folder);
  void loadDefaultPreset();
  // Writes the map settings as a preset file; false (logged) when it cannot be written.
  bool savePreset(const std::string& p_path);
  // Reads a preset; false when the file cannot be opened or holds no "BakeSO" block.
  bool loadPreset(const std::string& p_path);
  // The Presets list's items: fixed entries, then one per user preset (presetFiles filled).
  std::vector<std::string> fillPresetsList();
  // Carries out the item at p_position of the list fillPresetsList made.
  void onPresetChosen(int32_t p_position);
  void includeAllMaps();
  void loadChosenPreset(const std::string& p_path);

  BakerPassHeightPosition* heightPass() const { return m_height; }
  BakerPassCageEstimate* cageEstimate() const { return m_cageEstimate.get(); }

  bool singlePsd = false;
  std::vector<BakerPass*> passes;  // the pass list, in bake and storage order
  std::vector<BakerMapEntry> mapEntries;
  bool refreshMeshesOnBake = true;
  std::string outputPath;
  int32_t outputFormat = 0;  // 0 8-bit, 1 16-bit, 2 32-bit per channel
  uint32_t samples = 1;      // 4^samples per texel
  BakerTextureSet master;
  bool multipleTextureSets = false;
  int32_t activeTextureSet = -1;
  std::vector<BakerTextureSet> textureSets;
  int32_t paddingMode = 1;  // 0 none, 1 moderate, 2 extreme, 3 custom
  float paddingSize = 8.0f;
  bool customPadding = false;
  float soften = 0.0f;
  bool ignoreTransforms = false;
  bool useHiddenMeshes = true;
  bool smoothCage = true;
  bool ignoreBackFaces = true;
  int32_t tangentSpace = 0;
  int32_t tangentCalculation = 0;
  int32_t tangentOrientation = 0;
  bool fixMirroredTangents = false;
  std::vector<QuickLoaderEntry> quickLoaderFiles;
  // The quick-loader entry path each placed object came from, by the object's uid: a source or
  // destination can hold the objects of several files, and a reload replaces only its own.
  std::map<uint64_t, std::string> quickLoaderOrigins;
  uint64_t lastModificationTime = 0;
  bool autoReload = true;
  std::map<std::string, int> categoryIndex;
  std::vector<std::string> categoryNames;
  std::map<int, std::vector<uint32_t>> mapsByCategory;
  std::vector<std::string> presetFiles;
  std::string previewedMap;

 private:
  SmartReference<BakerHandle> m_handle;
  std::unique_ptr<BakerPassCageEstimate> m_cageEstimate;
  std::unique_ptr<BakeExecutor> m_executor;
  std::vector<std::unique_ptr<BakerPass>> m_owned;  // declaration order
  BakerPassHeightPosition* m_height = nullptr;
};

// What the baker asks of the panel library above it (empty until that library installs them).
struct BakerPanelHooks {
  // Fills the Quick Loader drawer's window again.
  Function<void(BakerSceneObject&, AutoWindow&)> buildQuickLoaderPanel;
  // Fills the Texture Sets drawer's window again (its sets changed).
  Function<void(BakerSceneObject&, AutoWindow&)> buildTextureSetsPanel;
  // The baker is going away: the shared map windows drop the controls pointing into it.
  Function<void(BakerSceneObject&)> bakerDestroyed;
};
BakerPanelHooks& bakerPanelHooks();

// The category of a quick-loaded object by the tokens in its name, and the name's stem.
enum BakerObjectCategory : int32_t { BAKER_CATEGORY_NONE = 0, BAKER_CATEGORY_HIGH, BAKER_CATEGORY_LOW, BAKER_CATEGORY_CAGE };
BakerObjectCategory categorizeBakerObjectName(const std::string& p_name, std::string& r_stem);
// The run of one request over the passes and groups (bakerun.cpp): the cancelled flag; false
// with r_failed set when the trace scene, its programs, the storage or a pass failed.
bool runBake(BakeExecutor& r_executor, const BakeRequest& p_request, BakerPass* const* p_passes, uint32_t p_passCount,
             const BakeGroupInput* p_groups, uint32_t p_groupCount, bool& r_failed);
// The bounds of a bake: the boxes of the meshes below p_baker (hidden ones included); empty
// (min 1e30, max -1e30) without any.
void bakeBounds(SceneObject* p_baker, float r_min[3], float r_max[3]);

// The baker above an object (the first ancestor of type "BAKO"), or null.
BakerSceneObject* findBaker(SceneObject* p_object);

// Registers the baker's object kinds (BAKO, BKSO, BKDO, BKCO) with the scene factory.
void registerBakeObjectKinds();

}  // namespace orvo
