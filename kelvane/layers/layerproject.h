// A texture project: the layer tree rendered into up to 24 material channels, the thirty
// input-map slots that feed generator effects, the working resolution and per-channel storage
// codes (map options), the layer selection, the active channel and the linked materials. The
// project owns its root layer; the texture-project scene object owns the project.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "material/matfield.h"
#include "core/serializer.h"
#include "core/smartreference.h"
#include "image/image.h"
#include "layers/bufferpool.h"
#include "layers/exportpreset.h"
#include "layers/inputmap.h"
#include "layers/linkedgbuffer.h"
#include "layers/lpstasispayload.h"
#include "layers/projectchannels.h"
#include "layers/projectmapoptions.h"
#include "layers/sparseimage.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

class Compositor;
class Effect;
class Layer;
class MaterialResource;
class ProjectMemoryReport;
class SceneObject;
class SubMeshSceneObject;

class LayerProject : public SmartReferenceObject {
 public:
  // The largest side of an exported map in pixels, also the largest image the program makes.
  static constexpr int32_t kLargestExportSize = 16384;

  static constexpr int kInputSlots = INPUT_MAP_MAX_ENUM;

  struct CompositorOptions {
    bool hashing = true;
    bool refrsync = false;
  };
  // Sums of red, green and blue (0-255) and a count; state 1 when computed from the channel.
  using AverageColor = ProjectAverageColor;
  // The update request waiting for the next frame: flags ORed together; the reason of the
  // largest flag word filed.
  struct UpdateRequest {
    bool queued = false;
    uint32_t flags = 0;
    std::string reason;
  };
  // The sub-meshes the project paints on (those whose material is linked to it), in tree order,
  // with the box around them in world space, its centre and its largest side, the hash of what
  // the paint geometry depends on, and the paint geometry of them: the G-buffer at the viewport
  // size and three reduced ones at half, a quarter and an eighth of it. Every reduced G-buffer
  // but the one of the preview divisor is kept evicted to CPU memory. The sub-meshes are held
  // counted, so a mesh deleted before the next refresh is never reached through a dangling pointer.
  struct LinkedMeshes {
    std::vector<SmartReference<SubMeshSceneObject>> meshes;
    float center[4] = {0, 0, 0, 1};
    float extent[4] = {1, 1, 1, 0};  // the largest size of the bounds in all three lanes
    float boundsMin[3] = {0, 0, 0};
    float boundsMax[3] = {0, 0, 0};
    uint64_t lutHash = 0;
    SmartReference<LinkedGBuffer> gbuffer;
    SmartReference<LinkedGBuffer> reducedGBuffers[3];
  };

  LayerProject();
  ~LayerProject() override;

  // ---- serializer
  virtual bool write(Serializer& r_serializer);
  virtual void read(Serializer& r_serializer);
  bool writeSubState(Serializer& r_serializer);
  void readSubState(Serializer& r_serializer);
  // The end of a load: the channel list is finalised, loading cleared, materials relinked.
  void restoreStasis();
  uint64_t stasisKey() const;
  uint64_t channelStasisKey(int p_channel) const;
  uint64_t linkedMeshesStasisKey() const;
  // Parks what an undo step can reuse in the open stasis locker: the layer tree's caches, the
  // input maps, the compositors' channel hashes, thumbnails and hashes, each enabled channel's
  // composited buffer and the linked meshes. restoreStasis takes them back; nothing without an
  // open locker.
  void storeStasis();

  // ---- channels
  void enableChannel(int p_channel);
  void disableChannel(int p_channel);
  void clearChannelList();
  void finalizeChannelList();
  void rebuildChannelBuffers();
  void rebuildChannelThumbnails();
  BufferPool::Description channelBufferDesc(int p_channel, int p_mode) const;
  BufferPool::Description channelThumbnailDesc(int p_channel) const;
  void setActiveChannel(int p_channel);
  void averageColor(int p_channel, float r_rgba[4]) const;
  // A new reference to the texture of the channel's buffer; null when the channel has no buffer
  // (not enabled, or 24 and above) or its buffer no texture.
  SmartReference<TextureResource> getChannelTexture(uint32_t p_channel) const;

  // ---- map options
  void setMapOptions(const ProjectMapOptions& p_options);

  // ---- selection
  void selectLayer(Layer* p_layer);
  void deselectLayer(Layer* p_layer);
  // Layers that left the project (a removed layer and all under it) leave the selection.
  void deselectDetached();
  void clearSelection();
  Layer* firstSelected() const;
  // Later tree positions first.
  void sortSelection();
  // The first selected layer's mask base effect when its mask mode is set, else its content.
  Effect* selectedEffect() const;
  // 0 (Mask) when the first selected layer is a mask or sits in a mask stack, else the active
  // channel; the editing variant also answers 0 for a layer in mask mode.
  int activeChannelForSelection() const;
  int activeChannelForEditing() const;
  // The first selected layer's blend mode at the editing channel (15 without a selection); the
  // setter writes it at the selection channel and answers that index.
  int selectedLayerChannelValue() const;
  int setSelectedLayerChannelValue(int p_value);

  // ---- selection image
  // The selection texture (none: no selection image); its sparse copy is marked stale and is
  // captured again at the next write.
  void setSelectionTexture(const SmartReference<TextureResource>& p_texture);

  // ---- input maps
  void setInputMapTexture(int p_slot, const SmartReference<TextureResource>& p_texture);
  // Loads the file (mips, watch); a file that does not load keeps its name in the slot, is
  // logged once and binds nothing.
  bool setInputMapFile(int p_slot, const std::string& p_path);
  void setInputMapEnabled(int p_slot, bool p_on);
  void clearInputMap(int p_slot);
  InputMap getInputMap(int p_slot, bool p_withOverride) const;
  bool hasInputMap(int p_slot) const;
  void refreshInputMaps(bool p_load);
  // Offset and scale applied to the curvature input: (4/255, 255/251) with a curvature texture,
  // else (0, 1).
  void curvatureRemap(float r_value[4]) const;
  // Input flags, channel list, export-free settings and map options of another project.
  void copySettingsFrom(const LayerProject& p_other);

  // ---- materials
  std::vector<SmartReference<MaterialResource>> collectMaterials() const;
  // Every texture the project uses, each once: its input maps' (a named map not loaded yet is
  // loaded first), then its layer stack's.
  void collectTextures(std::vector<SmartReference<TextureResource>>& r_list);
  // Appends the material's name (nothing for a nameless or listed one) and links its fields to
  // the channel buffers. With flag 1 it announces the link (an EventMaterialChange naming this
  // project as linkedProject), so other projects unlink the material. With flag 2 the input
  // slots without a loaded texture first take the material's own maps of their kinds.
  bool linkMaterial(MaterialResource* p_material, uint32_t p_flags);
  void relinkAllMaterials();
  // Links the material's fields to the channel buffers again (p_notify: the fields tell their
  // listeners).
  void relinkMaterial(MaterialResource* p_material, bool p_notify);
  // Removes the material's name from the linked list (false when it was not there); with
  // p_notify the material's fields let go of the channel buffers and an EventMaterialChange
  // naming this project as unlinkedProject is posted.
  bool unlinkMaterial(MaterialResource* p_material, bool p_notify);
  // Records that the material (by name) was linked here as the run's link p_order.
  void noteMaterialLink(const std::string& p_name, uint64_t p_order);
  // True when this project linked the material after the run's link p_order: an older link of
  // the material to another project, announced late, must not take it away.
  bool linkedSince(const MaterialResource* p_material, uint64_t p_order) const;
  // Drops linked names that no longer name a cached resource.
  void pruneMaterials();

  // ---- layer actions (layerproject_actions.cpp); each names the pending undo step
  SmartReference<Layer> newGroupLayer();
  // An effect tag without an effect yet gets the constant stand-in under its tag.
  SmartReference<Layer> newEffectLayer(uint32_t p_tag);
  void insertAndSelect(SmartReference<Layer> p_layer);
  SmartReference<Layer> addLayer(uint32_t p_tag, bool p_asMask);
  SmartReference<Layer> addLayerOfType(uint32_t p_tag);
  // Kinds 0-6: paint white/black, colour white/black, fill white/black, colour black.
  SmartReference<Layer> addMask(int p_kind);
  SmartReference<Layer> addGroup(bool p_groupSelection);
  void ungroup();
  void deleteLayer(Layer* p_layer);
  void deleteSelection();
  void deleteSelectedMasks();
  SmartReference<Layer> duplicateLayer(Layer* p_source);
  void duplicateSelection();
  // Paint layers outside mask stacks, in the subtree (children only), take the project's channels,
  // as reading them from a file gives them.
  void followProjectChannels(Layer& r_layer, int p_depth = 0) const;
  // Whether the material is one this project renders into.
  bool usesMaterial(const MaterialResource* p_material) const;
  bool usesMaterialName(const std::string& p_name) const;
  // "Add Fill Layer: NAME": none for a material the project renders into.
  SmartReference<Layer> addFillLayerForMaterial(MaterialResource* p_material);
  // A material file through addFillLayerForMaterial, an image file as a fill of its texture;
  // none for other files or a file that does not load.
  SmartReference<Layer> addFillLayerFromFile(const std::string& p_path);
  // An existing fill layer fills every channel from the material (false for another layer or a
  // material the project renders into), or its Mask channel from an image file (false when the
  // file does not load).
  bool setFillMaterial(Layer& r_layer, MaterialResource* p_material);
  bool setFillMaskImage(Layer& r_layer, const std::string& p_path);
  // "Add Smart Material: NAME" / "Add Smart Mask: NAME" through the registered loaders; a
  // smart mask goes into the target's mask stack (a root target counts as none).
  SmartReference<Layer> addSmartMaterial(const std::string& p_path);
  SmartReference<Layer> addSmartMask(const std::string& p_path, Layer* p_target, const std::string& p_name);
  // The layer's render becomes a paint effect replacing its content (the Mask channel only for
  // a layer in a mask); with p_withChildren its children are part of the render and then
  // removed. Needs a GPU device; the same layer is returned. Refused (null, nothing changed, no
  // step named) when the project has no map channel enabled for a layer outside a mask: the
  // render would hold nothing and the content would be lost.
  SmartReference<Layer> rasterizeLayer(Layer* p_layer, bool p_withChildren);
  // The channels rasterizing the layer renders: the Mask channel for a layer in a mask, else the
  // project's enabled channels; 0 when rasterizing it would keep nothing.
  uint32_t rasterizeChannels(const Layer& p_layer) const;

  // ---- walks (layerproject_walks.cpp): the layer, its children, then its masks, pre-order;
  // a null start is the root
  void forEachLayer(const std::function<void(Layer&)>& p_visitor, Layer* p_start = nullptr);
  // Adds one per layer with masks that is not itself in a mask.
  void countMaskedLayers(int32_t& r_counter, Layer* p_start = nullptr);
  // Sparsifies layers until one reports a change; true when one did.
  bool anySparsified(Layer* p_start = nullptr);
  // Evaluates, on the viewport compositor's renderer, the mask stack of every layer below p_start
  // (null: the root) that has masks and is not itself in a mask, so each caches its mask.
  void evaluateMaskedLayers(Layer* p_start = nullptr);

  // ---- output maps (layerproject_export.cpp)
  // One map rendered at the export size through a temporary compositor and packed into its
  // image (R8, R16, BGRA8 or RGBA16); none when the export size is unusable.
  ImageHandle generateOutputMap(const OutputMapDef& p_map);
  ImageHandle generateOutputMapAt(int p_index);
  // The expanded export folder, ending in '/' (empty when none is set); a relative one lies in
  // the folder of the owner's scene file when the scene has one.
  std::string outputFolder() const;
  // The file of map p_index: the export folder, base name, suffix and format.
  std::string outputMapPath(int p_index) const;
  // Generates map p_index and writes it; false for an index out of range, a base name or
  // suffix that is not a file name, or a failed write (logged "cannot write PATH: REASON").
  bool exportOutputMap(int p_index);
  // True, with an error logged, when a map before p_index writes the same file: an export of
  // every map skips such a map instead of writing over the earlier one's file.
  bool outputMapFileTakenEarlier(int p_index) const;

  // ---- GPU residency
  // Gives back the compositors' and renderer's buffers, the channel buffers' and thumbnails'
  // textures (each then stands for its average colour; linked materials let go of them) and
  // the mask caches; the next activation brings them back. With p_moveToCPU the project is
  // also marked evicted (its paint geometry would move to the CPU).
  void releaseGPUData(bool p_moveToCPU);
  // Brings the GPU data back and evicts the other projects of the owner's scene.
  void makeResident();
  // The bytes of GPU textures the channel buffers and thumbnails hold now.
  uint64_t channelGpuBytes() const;
  bool evicted = false;

  // ---- updates, memory, label
  void requestUpdate(uint32_t p_flags, const char* p_reason);
  void buildMemoryReport(ProjectMemoryReport& r_report);
  std::string profileLabel() const;

  // ---- compositing (layerproject_updates.cpp)
  // The channel hash an average colour is measured under and looked up by.
  uint64_t averageKeyHash(int p_channel);
  // The content hash of a channel: the layer tree's, the input maps that feed it and the
  // channel's map options.
  uint64_t channelHash(int p_channel) const;
  uint64_t mapOptionsHashAll() const;
  // The texture of an input slot (with its override) when enabled and loaded; else none.
  TextureResource* inputMapTexture(int p_slot) const;
  void releaseInputMapOverrides();
  // Gives the enabled channels' buffers and thumbnails GPU textures once a device is up
  // (relinking the materials when one changed).
  void ensureGpuChannelBuffers();
  // A channel that did not composite: logged once per cause until it composites again (an
  // empty cause, nothing to draw, is not logged).
  void noteChannelFailure(int p_channel, const std::string& p_cause);
  // Whether the full G-buffer of the linked meshes exists with a complete padding lookup.
  bool hasValidGBuffer() const;
  // The G-buffer of divisor 1, 2, 4 or 8 (null for another divisor or none).
  LinkedGBuffer* gbufferForDivisor(int32_t p_divisor) const;
  // The G-buffer whose size is p_width x p_height, or null.
  LinkedGBuffer* gbufferOfSize(uint32_t p_width, uint32_t p_height) const;
  // Rebuilds the four G-buffers of the linked meshes when the meshes' hash changed, when the
  // viewport size changed or when linked meshes have none yet, and files the linked-meshes update.
  void refreshLinkedGBuffers(bool p_hashChanged);
  // After the padding amount or the preview divisor changed: a flags-only refresh of every
  // G-buffer (evicted ones restored for it), and the new preview divisor's G-buffer restored
  // while the previous one is evicted.
  void applyLinkedMeshSettings(int32_t p_oldPadding, int32_t p_oldPreviewUndersample);
  void computeAverageColor(int p_channel, const BufferPool::Buffer& p_buffer);
  void setAverageColor(int p_channel, const float p_rgba[4]);
  void requestRecomposite(bool p_full, const char* p_reason);
  void cancelUpdates();
  void recomposite(bool p_full, bool p_refreshLinks, bool p_final);
  void activate();
  void restoreGpuState();
  // Collects the linked sub-meshes again, their box, centre and extent, and the hash; a changed
  // hash files {0x10, "Linked Meshes LUT hash changed"} (not while loading).
  void updateLinkedMeshes();
  void refreshLinkedMeshes() { updateLinkedMeshes(); }
  // The hash of the linked meshes (count, ids, world matrices, geometry tokens, ranges and
  // subdivision levels, a deformed mesh's pose time and clip, centre, extent, project size) into
  // linkedMeshesHash, which the effects' caches follow. lutHash stays the hash the G-buffers
  // were made for, so the next updateLinkedMeshes makes them again for geometry changed since.
  void updateLinkedMeshesHash();
  uint64_t computeLinkedMeshesHash() const;
  // Position of the sub-mesh in the linked list; -1 when it is not linked.
  int linkedMeshIndex(const SceneObject* p_subMesh) const;
  void renderLayerThumbnails(uint32_t p_bits, bool p_force);
  void renderChannelThumbnails(uint32_t p_bits);
  uint32_t thumbnailChanges();
  // False when the selection holds a foreign layer or the tree has a loop or a disconnected
  // layer; mask-stack channel masks and repeated ids are repaired either way.
  bool validate();
  void setCompositorL(uint32_t p_tag);
  void setCompositorF(uint32_t p_tag);
  // The viewport-quality choice: "Fast" (compared without case) makes both compositors Quantum
  // ones (QUAN), anything else standard ones (FULL). A change replaces the compositors whose tag
  // differs and queues the update "Live compositor switched"; true when something changed.
  bool setCompositorType(const std::string& p_quality);
  // "Fast" when the live compositor is a Quantum one, else "Full".
  std::string compositorType() const;
  Compositor* previewCompositor();
  Compositor* viewportCompositor();
  int32_t viewportWidth() const;
  int32_t viewportHeight() const;

  SmartReference<Compositor> liveCompositor;   // preview resolution
  SmartReference<Compositor> finalCompositor;  // viewport buffer size
  int64_t refineDeadline = 0;
  int32_t refineCountdown = 0;
  uint32_t refineChannels = 0;
  int64_t thumbnailDeadline = 0;
  bool gbuffersStale = true;
  int32_t pendingRecomposites = 0;
  uint32_t failedChannels = 0;
  std::string failureCauses[kProjectChannels];
  // Channels recomposites changed since the owner last cleared this.
  uint32_t lastRecomposited = 0;

  CompositorOptions compositorOptions;
  SmartReference<Layer> root;
  uint32_t compositorL = 0;  // type tags of the two compositors ("FULL" or "QUAN")
  uint32_t compositorF = 0;
  uint32_t channelMask = 0;
  uint32_t pendingChannelThumbnails = 0xffffff;
  uint32_t pendingLayerThumbnails = 0;
  std::vector<SmartReference<Layer>> selection;
  int32_t activeChannel = 2;
  bool dirty = false;
  // Set by every selection change; whoever follows the selection (the Layers window) clears it.
  bool selectionChanged = false;
  SmartReference<BufferPool::Buffer> channelBuffers[kProjectChannels];
  SmartReference<BufferPool::Buffer> channelThumbnails[kProjectChannels];
  AverageColor averageColors[kProjectChannels];
  uint64_t lastActiveThumbnailHash = 0;
  uint64_t lastMaskThumbnailHash = 0;
  BufferPool::Description thumbnailDesc;
  ProjectMapOptions mapOptions;
  // The padding as the last size change scaled it, before rounding (negative: none yet), and
  // the whole number it became; not saved.
  double scaledPadding = -1.0;
  int32_t scaledPaddingRounded = 0;
  InputMap inputMaps[kInputSlots];
  SmartReference<TextureResource> inputOverrides[kInputSlots];
  std::vector<std::string> materialNames;
  // The run's order number of the last announced link of each material name; not saved.
  struct MaterialLink {
    std::string name;
    uint64_t order = 0;
  };
  std::vector<MaterialLink> materialLinks;
  // The user's own textures that forced links replaced in linked materials' fields; they go
  // back when the material is unlinked. Not saved.
  struct ReplacedTexture {
    const MaterialResource* material = nullptr;
    SmartReference<MatField> field;
    SmartReference<TextureResource> texture;
  };
  std::vector<ReplacedTexture> replacedTextures;
  // A linked material's text before its link and as the links last left it: unlinking a
  // material nobody edited since puts its own text back.
  struct LinkSnapshot {
    const MaterialResource* material = nullptr;
    std::string before;
    std::string linked;
  };
  std::vector<LinkSnapshot> linkSnapshots;
  std::string exportPath;
  // The whole folder an undo step's relative export folder names, until the scene file it is
  // named from again is known (the editor then makes exportPath relative to that file's folder).
  std::string exportFolderFromStep;
  std::string exportBaseName = "output";
  ExportPreset exportPreset = ExportPreset::makeDefault();
  // The image of the last successful export (the tools report its size and components).
  ImageHandle lastExported;
  // The owning texture-project object, or none; its scene-object id keys stasis entries.
  SceneObject* owner = nullptr;
  uint64_t ownerObjectId = 0;
  uint64_t linkedMeshesHash = 0;
  LinkedMeshes linkedMeshes;
  bool hasSelectionImage = false;
  bool selectionImageStale = true;
  SmartReference<TextureResource> selectionTexture;
  SparseImage selectionImage;  // the stored form of selectionTexture, chunks of 128
  bool loading = false;
  // The average colours measured lately (the last kMeasuredAverages), each with its channel and
  // the channel hash it was measured on: an undo or redo step that comes back to such a map
  // takes its measurement again, even one made after the step was taken.
  static constexpr size_t kMeasuredAverages = 96;
  std::vector<std::pair<int, AverageColor>> measuredAverages;
  uint64_t peakBytes = 0;
  int32_t renderCount = 0;
  UpdateRequest pendingUpdate;
};

// The loaders of smart materials and smart masks (the library registers its own).
struct SmartLayerLoaders {
  std::function<SmartReference<Layer>(const std::string&)> material;
  std::function<SmartReference<Layer>(const std::string&, Layer*)> mask;
};
void setSmartLayerLoaders(SmartLayerLoaders p_loaders);

// The layers of the list without an ancestor in the list, in list order.
std::vector<Layer*> topmostLayers(const std::vector<SmartReference<Layer>>& p_layers);
// Renames the layer ("Name 2", "Name 3", ...) so that no other layer of its tree has its name.
void makeLayerNameUnique(Layer& r_layer);
// The tool an action asks the editor to switch to on its next update ("LPNT"), 0 for none.
uint32_t& pendingToolRequest();

// Every texture project of the scene (from p_start, null: the root) files update flag 4.
class Scene;
void requestUpdateAllProjects(Scene& r_scene, SceneObject* p_start = nullptr);
void forEachSceneProject(Scene& r_scene, SceneObject* p_start, const std::function<void(LayerProject&)>& p_step);
// Every texture project of the scene other than the new current one releases its GPU data,
// moving it to the CPU only when there is a new current project.
void releaseOtherProjects(Scene& r_scene, LayerProject* p_newCurrent, SceneObject* p_start = nullptr);
// Every texture project of the scene other than p_keep releases its GPU data to the CPU.
void evictOtherProjects(Scene& r_scene, LayerProject* p_keep, SceneObject* p_start = nullptr);

// The sub-mesh objects of the project's owner's scene whose material the project links, in tree
// order (none without a project, an owner or its scene).
std::vector<SmartReference<SubMeshSceneObject>> collectProjectSubMeshes(const LayerProject* p_project);

// The texture project being edited, one at a time; none by default. Making one current
// releases the GPU data of the other projects of its scene.
LayerProject* currentProject();
void setCurrentProject(LayerProject* p_project);

// Once per frame: runs every project's filed update request in project order and empties the
// table. Skipped while playback runs (the caller says so). The observer, when given, sees each
// entry before it runs.
using ProjectUpdateObserver = std::function<void(LayerProject&, uint32_t, const std::string&)>;
void processLayerProjectUpdates(const std::function<void(float)>& p_progress = nullptr,
                                const ProjectUpdateObserver& p_observer = nullptr);
bool layerProjectUpdatesPending();
// Recomposites run so far (every call of LayerProject::recomposite).
uint64_t layerRecompositeCount();
// The clock of refinement and thumbnail timing in microseconds; tools may replace it.
std::function<int64_t()>& layerProjectClock();

// The messages a project read logs for values the stored fields cannot hold; collected for
// tools and tests, cleared by takeProjectReadWarnings.
std::vector<std::string> takeProjectReadWarnings();

}  // namespace orvo
