// BakerDestinationSceneObject (BKDO): the "Low" node of a bake group. Its sub-meshes are what
// a bake writes into; per texture set it keeps the painted cage offset and skew maps (16-bit
// one-channel 512 x 512 images, stored as DDS data blocks after its "DBakeSO" block), and the
// cage offset range, which becomes concrete from the subtree's size when not set.
//
// The map editor, the offset and skew tools, the automatic bake and the offset estimate come
// with their own parts of the baker; the open-in-editor flags are stored as read until then.
#pragma once

#include <string>
#include <vector>

#include "bake/bakegroupinput.h"
#include "bake/bakerpaintimageref.h"
#include "gui/autowindow.h"
#include "image/image.h"
#include "material/materialresource.h"
#include "resource/textureresource.h"
#include "scene/fourcc.h"
#include "scene/sceneobject.h"

namespace orvo {


struct BakerTextureSetMaps {
  std::string name;
  SmartReference<MaterialResource> material;
  SmartReference<TextureResource> offsetTexture;
  SmartReference<BakerPaintImageRef> offsetImage;
  SmartReference<TextureResource> skewTexture;
  SmartReference<BakerPaintImageRef> skewImage;
  // Open-in-editor flags as read from the file; written from the map editor's state.
  bool offsetOpen = false;
  bool skewOpen = false;
};

// The side of a painted map, and the fill values of new maps.
constexpr uint32_t kBakerPaintMapSize = 512;
constexpr uint8_t kBakerOffsetFillByte = 0x80;
constexpr uint8_t kBakerSkewFillByte = 0xFF;
// Texture sets whose painted maps a destination stores, as many as the baker stores sets. Sets 0
// to 99 are stored under their long field and block names ("mkname7", "BDSOom7"); from set 100
// on, whose index would not fit those in 8 characters, under short ones ("mkn100", "BDom100").
constexpr uint32_t kBakerMaxStoredMapSets = 1000;
constexpr uint32_t kBakerLongNamedMapSets = 100;

// A new painted map: one channel, 16 bits, every byte p_fill.
ImageHandle makeBakerPaintMap(uint8_t p_fill);

class BakerDestinationSceneObject;

// What the destination's panel controls hold: cleared when the destination goes away, so a
// panel still showing it edits nothing (and keeps nothing alive).
class BakerDestinationHandle : public SmartReferenceObject {
 public:
  BakerDestinationSceneObject* destination = nullptr;
};

class BakerDestinationSceneObject : public SceneObject {
 public:
  explicit BakerDestinationSceneObject(Scene* p_scene) : SceneObject(p_scene) {}
  ~BakerDestinationSceneObject() override;

  uint32_t getTypeCode() const override { return fourCC("BKDO"); }
  void applyScale(float p_factor, bool p_importedChange) override;
  // Remembers the panel and builds it (buildPanel).
  void placeGUIDrawer(AutoWindow& r_panel) override;
  void addViewportTools(std::vector<SmartReference<VPTool>>& r_tools) override;
  bool write(Serializer& p_serializer) override;
  void read(Serializer& p_serializer) override;

  // Fills the properties panel it last drew into, through the panel builder registered for its
  // kind. Nothing without one, or once that panel shows another object: a rebuild asked for by
  // an edit (the custom cage, the quick loader) never takes over a panel that moved on.
  void buildPanel();
  SmartReference<BakerDestinationHandle> handle();
  void syncTextureSets();
  // The set's map as a GPU texture, made on first use; null without a map or a device.
  SmartReference<TextureResource> getOffsetTexture(uint32_t p_set);
  SmartReference<TextureResource> getSkewTexture(uint32_t p_set);
  void effectiveOffsets(float& r_min, float& r_max);
  SmartReference<SceneObject> findCage() const;
  void addCageMesh(SmartReference<SceneObject> p_object);
  void useCustomCage();
  void removeCustomCage();
  void gatherBakeInput(BakeGroupInput& r_input, bool p_includeHidden);
  // "Estimate Offset...": the cage estimate of every texture set against the "High" sibling
  // (missing offset maps made first), a quick re-bake, then the offset textures read back into
  // the painted maps (bakecageestimate.cpp). Nothing is estimated without a baker above or a
  // source sibling; a failed estimate or re-bake leaves the painted maps as they were.
  void estimateOffset();
  // The map editor (bakerdestinationmapeditor.cpp): loads the offset (0) or skew (1) maps into
  // the "bakepainter" window, making missing ones; whether the editor shows one of this
  // destination's maps; the re-bake after an edit (false when nothing was baked).
  void openMapEditor(int p_which);
  bool isOffsetBeingEdited() const;
  bool isSkewBeingEdited() const;
  bool autoBake();
  // The open-in-editor flags from the editor's state (before writing), and the tool request
  // they make after reading: offset alone asks for Baker Offset, skew alone for Baker Skew.
  void updateOpenFlags();
  void requestToolFromOpenFlags();

  // The properties panel it last drew into, and the first control the builder put there: while
  // the panel still holds that control it shows this destination (the builder sets both).
  SmartReference<AutoWindow> panelWindow;
  SmartReference<Control> panelMarker;
  bool excludeWhenIgnoringGroups = false;
  // A negative offset is unset: the bake finds it from the destination's size.
  static constexpr float kUnsetOffset = -1000000.0f;
  float minOffset = kUnsetOffset;
  float maxOffset = kUnsetOffset;
  float paintCursor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t autoBakeMode = 1;  // 0 none, 1 quick, 2 full
  float cageOpacity = 0.5f;
  bool showOffset = true;
  bool showSkew = false;
  std::string externalMeshPath;
  std::vector<BakerTextureSetMaps> textureSets;
  // The last autoBake: whether it started a bake, and whether that bake succeeded.
  bool lastAutoBakeRan = false;
  bool lastAutoBakeDone = false;

 private:
  SmartReference<BakerDestinationHandle> m_handle;
};

// Ask for the Baker Offset ("BAKO") or Baker Skew ("BAKS") tool: the pending tool code goes to
// the tool request handler and the "bakepainter" window is shown.
void requestBakerOffsetTool();
void requestBakerSkewTool();

// The maker of the cage offset (p_which 0) and skew (1) painting tools a target group puts on
// the toolbar; their classes live with the tools above this library, which install it. Null
// (the default): the group keeps the toolbar's first tool in their place.
using BakerCageToolMaker = VPTool* (*)(int p_which);
void setBakerCageToolMaker(BakerCageToolMaker p_make);

// The subtree scans of a bake: mesh objects (MSHO), respectively sub-meshes (SMHO), below
// p_root, skipping hidden ones unless p_includeHidden and never entering a cage.
void collectMeshObjects(SceneObject* p_root, std::vector<SmartReference<SceneObject>>& r_list, bool p_includeHidden);
void collectSubMeshes(SceneObject* p_root, std::vector<SmartReference<SceneObject>>& r_list, bool p_includeHidden);
// The distinct materials of the sub-meshes below p_root when it has type p_code; otherwise
// those below each child of that type.
void collectSourceMaterials(SceneObject* p_root, std::vector<SmartReference<MaterialResource>>& r_list,
                            uint32_t p_code);

}  // namespace orvo
