// A node of a texture project's layer tree.
//
// A layer holds one content effect (none makes it a group, which composites its children),
// per-channel blend modes and opacities over the 24 channels, a channel mask, and two ordered
// lists of sub-layers: its children and its mask stack (whose composite on the Mask channel is
// the layer's mask; the mask base effect gives the stack's base value). Ownership runs down the
// two lists; `parent` and `project` are plain back pointers, and only the root has a project.
// The first entry of a list is composited first (bottom).
//
// The layer also keeps the compositor's caches of its mask (the composited result, its tile
// coverage on a 16 x 16 grid and the sparse tiles), the thumbnails, and hands them across an
// undo step through the stasis locker. The composite hashes tell the compositor what changed.
//
// Main thread only; nothing here is locked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/smartreference.h"
#include "layers/bufferpool.h"
#include "layers/effect.h"
#include "layers/layerhash.h"
#include "layers/sparsedata.h"
#include "layers/masktilearray.h"

namespace orvo {

class Event;
class LayerProject;
class MaterialResource;
class ProjectMemoryReport;
class Resource;
class Serializer;
class TextureResource;

constexpr int kLayerChannels = 24;
constexpr uint32_t kLayerDefaultChannelMask = 0xfffffe;
// Upward walks and record reads stop after this many levels.
constexpr int kLayerMaxDepth = 1000;
// The deepest level below the root a layer may be placed at: the deepest a record read keeps.
constexpr int kLayerMaxNesting = kLayerMaxDepth - 1;

// What a composite hash is asked for: a channel, whether the mask stack counts, a layer left
// out of its parent's hash, and whether visibility is left untested.
struct LayerHashQuery {
  int channel = 0;
  bool withMask = false;
  const class Layer* skip = nullptr;
  bool skipVisibility = false;
};

class Layer : public SmartReferenceObject {
 public:
  Layer();
  ~Layer() override;
  // Content and mask base effect, then children, then masks.
  virtual void scaleWorldUnits(float p_factor);

  // ---- Construction and copying
  static SmartReference<Layer> clone(const Layer& p_source);
  // Settings, effects (cloned), thumbnails (new buffers of the same description) and every
  // child and mask (cloned); not maskDisabled, colorTag or the id.
  void copyFrom(const Layer& p_source);
  // Blend modes, opacities, multiplier and channel mask; a content effect of the same type is
  // moved over from the other layer (which loses it) and takes over the replaced one.
  void copySettingsFrom(Layer& r_other);

  // ---- Tree editing (this layer is the parent)
  // A placement that would put a layer deeper than a project file keeps (kLayerMaxNesting
  // levels below the root) changes nothing and logs why; canHold answers it beforehand.
  void insertChild(SmartReference<Layer> p_layer, const Layer* p_after);
  void insertMask(SmartReference<Layer> p_layer, const Layer* p_after);
  // insertMask in mask mode, else insertChild.
  void addLayer(SmartReference<Layer> p_layer, const Layer* p_after);
  void removeChild(Layer* p_layer);
  // This layer and its children (not its masks).
  void setChannelMaskRecursive(uint32_t p_mask);
  void restrictChannels(uint32_t p_projectMask);
  void setMaskDisabled(bool p_disabled);
  void reassignUids();
  void setContentEffect(SmartReference<Effect> p_effect);
  // The colour tag of this layer, its children and masks, all the way down.
  void setColorTagRecursive(uint8_t p_tag);
  void setMaskBaseEffect(SmartReference<Effect> p_effect);

  // ---- Queries
  LayerProject* getProject() const;
  // This layer when its id matches, else the first match among the children (each searched
  // depth first), then among the masks; null when none.
  Layer* findByUID(uint64_t p_uid);
  Layer* getParent() const { return parent; }
  bool isRoot() const { return parent == nullptr; }
  bool isGroup() const { return !contentEffect; }
  bool isMask() const;
  bool isInMaskStack() const;
  Layer* getMaskOwner() const;
  bool isAncestorOf(const Layer* p_other) const;
  // Whether p_layer and everything under it fit below this layer within kLayerMaxNesting, with
  // p_levelsBetween more levels (groups to come) between the two.
  bool canHold(const Layer& p_layer, int p_levelsBetween = 0) const;
  bool contains(const Layer* p_other) const;
  bool isInGroup() const;
  bool isAdjustment() const;
  uint32_t contentTypeTag() const;
  Layer* nextSibling() const;
  Layer* previousSibling() const;
  bool isMaskDisabledEffective() const;
  bool affectsChannel(int p_channel, bool p_testVisibility) const;
  bool anyChildAffectsChannel(int p_channel) const;
  bool dependsOnGeometry() const;
  uint32_t channelsUsingMaterial(const MaterialResource* p_material, bool p_flag) const;
  // The layer of the first loop or disconnection found (this layer, its children, its masks),
  // logged; null when the subtree is sound.
  const Layer* findHierarchyError() const;
  // The Mask-channel value of the mask base effect; 1 without one.
  float maskBaseValue() const;

  // ---- Traversals passed on to effects
  void resolveResources();
  void broadcastEvent(const Event& p_event);
  void collectResources(std::vector<SmartReference<Resource>>& r_list, bool p_skipPaint) const;
  // The textures and the materials the effects of this subtree use (paint effects included),
  // each once, in the order met.
  void collectTextures(std::vector<SmartReference<TextureResource>>& r_list) const;
  void collectMaterials(std::vector<SmartReference<MaterialResource>>& r_list) const;
  void inheritColorTag();
  void notifyChannelGrayscale(int p_channel, bool p_grayscale);
  void reportMemory(ProjectMemoryReport& r_report) const;
  void allocateThumbnails(const BufferPool::Description& p_description);
  void resetMaskCache();
  void releaseMaskCache();
  // Only a group: the codes of the paint-selection tools, in order, for the tool factory.
  void collectDefaultTools(std::vector<uint32_t>& r_codes) const;

  // ---- Composite hashes
  uint64_t channelHash(const LayerHashQuery& p_query) const;
  uint64_t maskStackHash(const LayerHashQuery& p_query) const;
  uint64_t maskChannelHash() const;

  // ---- Mask caches
  void updateMaskCoverage();
  // Keeps the mask result as sparse tiles or in a smaller format; false when nothing changed.
  bool sparsify(int32_t p_rendererWidth, int32_t p_rendererHeight);
  void validateMaskTiles();
  LayerCoverage getSparseCoverage() const;
  bool prefersSparseMask() const;

  // ---- Persistence
  bool serialize(Serializer& r_serializer) const;
  // False when no "LyrBase" block was found or the record was cut short (r_cutOff then set:
  // records nested deeper than kLayerMaxDepth levels were skipped). r_incomplete is set when
  // the record or a list of its tree ended early (a truncated stream: what was read is kept).
  bool deserialize(Serializer& r_serializer, bool* r_cutOff = nullptr, bool* r_incomplete = nullptr);
  void storeStasis() const;
  uint64_t stasisKey() const;

  // Fields, with the constructor's defaults.
  SmartReference<Effect> contentEffect;   // null: a group
  SmartReference<Effect> maskBaseEffect;  // present whenever masks is not empty
  std::string name = "Untitled Layer";
  bool visible = true;
  bool maskMode = false;       // new layers added here go into the mask stack
  bool masksExpanded = false;
  bool maskDisabled = false;
  bool groupExpanded = false;
  uint32_t channelMask = kLayerDefaultChannelMask;  // bit i: channel i active (low 24 bits)
  // Channels of channelMask that the project's channel list took away (restrictChannels): given
  // back when the project enables them again, so that a map turned off and on, or a switch from
  // Roughness to Gloss and back, leaves the layer writing what it wrote. Stored with the layer.
  uint32_t projectHeldChannels = 0;
  uint64_t uid = 0;
  uint8_t colorTag = 0;  // 0-7
  int32_t blendMode[kLayerChannels];
  float channelOpacity[kLayerChannels];
  float opacityMultiplier = 1.0f;
  LayerProject* project = nullptr;  // the root only
  Layer* parent = nullptr;
  std::vector<SmartReference<Layer>> children;
  std::vector<SmartReference<Layer>> masks;
  SmartReference<BufferPool::Buffer> contentThumbnail;
  SmartReference<BufferPool::Buffer> maskThumbnail;
  uint64_t maskResultHash = kLayerHashBasis;
  SmartReference<BufferPool::Buffer> maskResult;
  MaskTileArray maskTiles;
  uint64_t maskTilesHash = kLayerHashBasis;
  LayerCoverage coverage;
  float maskMean = 1.0f;
  float maskTileMeans[256] = {};
  // The GPU mask cache of layer-stack evaluation: the evaluated mask (held, not returnable) and
  // the mask hash it was made from (the offset basis without a mask, 0 after a drop).
  SmartReference<BufferPool::Buffer> cachedMask;
  uint64_t maskKey = kLayerHashBasis;

 private:
  struct ReadContext;
  struct HashMemo;
  bool deserializeAt(Serializer& r_serializer, ReadContext& r_context, int p_depth);
  bool readBaseBlock(Serializer& r_serializer, bool& r_hasMask, bool& r_hasColor, uint32_t& r_colorType,
                     bool& r_groupExpandedRead, bool& r_expand);
  bool readList(Serializer& r_serializer, const char* p_listName, bool p_masks, ReadContext& r_context, int p_depth);
  uint64_t channelHashMemo(const LayerHashQuery& p_query, HashMemo& r_memo) const;
  uint64_t maskStackHashMemo(const LayerHashQuery& p_query, HashMemo& r_memo) const;
  const Layer* findHierarchyErrorAt(int p_depth) const;
  void placeInList(std::vector<SmartReference<Layer>>& r_list, SmartReference<Layer> p_layer, const Layer* p_after);
};

// Blend modes 0-14 by name; "" above 14. blendModeFromName answers 15 for an unknown name.
constexpr int kBlendModeCount = 15;
const char* blendModeName(int p_mode);
int blendModeFromName(const std::string& p_name);

// Colour tags 0-7 ("Gray" ... "Purple"); "Gray" above 7.
const char* colorTagName(int p_tag);
// The Layers window's row colour of a tag, linear RGBA; groups and layers differ.
void colorTagRowColor(int p_tag, bool p_isGroup, float r_rgba[4]);

// Profiling zones of the layer-stack evaluation. The layer scope names the layer when the
// layer switch is on, then the channel when the channel switch is on; both start off.
struct LayerProfileSwitches {
  bool layerZones = false;
  bool channelZones = false;
};
LayerProfileSwitches& layerProfileSwitches();
void layerMaskScopeBegin();
void layerMaskScopeEnd();
void layerScopeBegin(const Layer& p_layer, int p_channel);
void layerScopeEnd();
void layerInputScopeBegin(int p_channel);
void layerInputScopeEnd();

}  // namespace orvo
