// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// LayerPainter: the one process-wide painter that turns pointer samples into paint on a paint
// layer's channel textures.
//
//   samples  -> Stroke::addSample (queue)
//   queue    -> Stroke::generateDabs / placeSegmentDabs (dabs at spacing distances)
//   dabs     -> buildSplots (one per symmetry copy) -> drawSplots (stroke buffer, union of flow)
//   buffer   -> precompositeStrokeBuffer (x selection) -> LayerPaintComposite (channel textures)
//   finish   -> recorded on the effect (replayable), redrawn at full size when undersampled
//
// The painter's pixels depend only on the samples, the brush and the seed: every pass draws in
// a fixed order on the GPU and the CPU side runs on the main thread alone.
// Main thread only, with the GPU device current.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/matrix.h"
#include "core/smartreference.h"
#include "core/vector.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "image/image.h"
#include "paint/brushsettings.h"
#include "paint/paintdab.h"
#include "paint/paintstroke.h"
#include "paint/strokepoint.h"

namespace orvo {

class Effect;
class EffectPaint;
class LayerProject;
class MaterialSurface;
class ProjectMemoryReport;
class Scene;
class ShaderResource;
class SubMeshSceneObject;
class TextureResource;

namespace LayerPainter {

// One footprint to draw.
struct Splot {
  matrix brushMatrix = matrix::identity();      // into dab space (units of the radius)
  matrix placementMatrix = matrix::identity();  // brush-space projection
  matrix postTransform = matrix::identity();    // dab space into the unit footprint
  matrix stencilMatrix = matrix::identity();
  float radius = 0.0f;  // output pixels
  float flow = 1.0f, opacity = 1.0f, hardness = 1.0f, warp = 1.0f;
  int32_t frame = 0;
  int32_t seed = 0;
  SubMeshSceneObject* subMesh = nullptr;
  int32_t triangle = -1;
  Vector4 refNormal = {0, 0, 0, 0};
  float surfaceNormal[3] = {0, 0, 0};
  float surfacePosition[3] = {0, 0, 0};
  int32_t dab = 0;  // the pending dab it was built from (its symmetry copies share it)
  // A symmetry copy's reflection or rotation of its source (identity for the source itself).
  matrix symmetryTransform = matrix::identity();
  // The direction the sticker's s axis takes on the surface (world space): the dab frame's
  // tangent, or for a copy its source's reflected or turned.
  float stickerAxis[3] = {0, 0, 0};
};

// Flag bits of a paint shader variant.
enum PaintShaderFlag : uint32_t {
  PAINT_USE_TEXTURE = 0x1,
  PAINT_USE_OVERLAY = 0x2,
  PAINT_STICKER = 0x4,
  PAINT_COMPENSATION = 0x8,
  PAINT_USE_W = 0x10,
  PAINT_THIN_STROKE = 0x20,
  PAINT_USE_FALLOFF = 0x40,
  PAINT_OUTPUT_UVS = 0x80,
  PAINT_PIXEL_MODE = 0x100,
  PAINT_GENERATE_GEOMETRY = 0x200,
  PAINT_USE_STENCIL = 0x400,
  PAINT_PER_SPLOT_STENCIL = 0x800,
};

struct PaintShaderKey {
  uint32_t flags = 0;
  BrushProjection projection;
  uint8_t splotCount = 1;
  uint8_t is2D = 0;
};

// The defines of a variant after the cache's adjustments, in the order the shader reads them
// ("NAME=VALUE"); r_vertex names the vertex stage.
std::vector<std::string> paintShaderDefines(const PaintShaderKey& p_key, std::string* r_vertex = nullptr);
// Whether the variant of the key is in the cache (compiled or compiling).
bool hasPaintShader(const PaintShaderKey& p_key);
// The variant of the key (cached for the run), and binding it (false when it failed to build:
// it is asked for again next time).
ShaderResource* getPaintShader(const PaintShaderKey& p_key);
bool bindPaintShader(ShaderResource* p_shader, const PaintShaderKey& p_key);
size_t paintShaderCacheSize();
// Requests the variant of the key and waits for it: false when it does not compile.
bool compilePaintShader(const PaintShaderKey& p_key);

class Stroke : public PaintStroke {
 public:
  Stroke();
  ~Stroke();
  Stroke(const Stroke&) = delete;
  Stroke& operator=(const Stroke&) = delete;
  // Everything but the two outputs.
  void copyFrom(const Stroke& p_other);

  // Queues a sample (the first one also sets the last placed position).
  void addSample(const StrokePoint& p_sample);
  // Places dabs for the queued samples (restart: all samples of the stroke again).
  void generateDabs(bool p_restart);
  // Draws pending dabs ("Stroke Portion").
  void renderPortion();
  // Drains, records the stroke on the target, redraws at full size when undersampled, resets.
  void finish();
  // full: clear every attachment; else keep the red channel of the opacity buffer.
  void resetBuffers(bool p_full);
  // Puts the seed back to the start-of-stroke value and resets.
  void restart();

  // Whether this is the painter's global stroke.
  bool isGlobal() const;
  cpr::Output outputs[2];
  // The seed the stroke's first dab rolls from (the saved seed at the last reset).
  uint32_t startSeed = 0;
};

// ---- state
struct Profile {
  struct Zone {
    std::string name;
    double cpuSeconds = 0.0;
    uint32_t calls = 0;
  };
  std::vector<Zone> zones;  // "Stroke Portion", "Precomposite Strokebuffer", "Paint Composite"
  uint32_t frames = 0;
};

struct State {
  SmartReference<Effect> targetEffect;
  int32_t channel = 2;
  bool initialized = false;
  bool strokeInProgress = false;
  bool previewMode = false;
  bool overlayMode = false;
  bool paintingRequested = false;
  bool resourcesAllocated = false;
  bool view3D = false;
  bool eraser = false;
  bool buttonErase = false;
  bool cursorOnSurface = false;
  bool profiling = false;
  uint8_t bufferIndex = 0;
  int32_t undersampling = 1;
  int32_t splotBudget = 3;
  float perSplotTime = 0.01f;
  float texelScale = 1.0f;
  float screenSizeFactor = 1.0f;
  int32_t framesSinceSample = 0;
  int32_t splotsDrawn = 0;
  int32_t budgetSplots = 0;  // splots drawn at the previous budget update
  double budgetTime = -1.0;  // clock at the previous budget update (-1: none yet)
  matrix projection = matrix::identity(), view = matrix::identity();
  bool viewFromCamera = false;  // the matrices are a camera's (a scene view was active)
  // Painted on the canvas, the stencil is seen through this matrix from the texture's -1..1
  // square (the canvas's view of the texture: its zoom and pan), at this view aspect (0: square).
  matrix canvasStencil = matrix::identity();
  float canvasAspect = 0.0f;
  const MaterialSurface* materialOverride = nullptr;
  bool compositeWanted = false, compositeActive = false, compositeReinit = false;
  BrushSettings currentBrush;
  // The project input map the CPU copy of the tangent-space normal map was made from.
  SmartReference<TextureResource> normalMapSource;
  // Paint meshes and their UV bounds (all zero: excluded for bad UVs).
  std::vector<SubMeshSceneObject*> paintMeshes;
  bool paintMeshesKnown = false;
  std::map<const SubMeshSceneObject*, Vector4> uvBounds;
  // Replay: the erase flag of the stroke being replayed (-1: none, the eraser state holds).
  int32_t replayErase = -1;
  // The UV box the current stroke has drawn into (boxed: the composite keeps to it; a stroke
  // drawn over whole meshes composites everything).
  bool strokeBoxed = true;
  float strokeBox[4] = {1, 1, 0, 0};
  // The part of it drawn or cleared since the last composite: the texels the next composite
  // has to redraw.
  float dirtyBox[4] = {1, 1, 0, 0};
  // Threads the caller asked for; the painter's output does not depend on it.
  int32_t threads = 1;
  Profile profile;
  std::vector<std::string> profileReport;  // the last report's lines
  // What the last finished global stroke did.
  struct LastStroke {
    size_t samples = 0, dabs = 0, splots = 0;
    bool recorded = false;
    std::vector<PaintDab> dabList;
  } lastStroke;
  // The editor's undo step for a finished stroke (none: no undo history, as in kvtool).
  std::function<void(const char*)> commitHook;
  std::string pendingUndoName;
  // The surface under the cursor (pickAtCursor) and the sub-mesh it lies on (none: off the
  // paint meshes).
  PaintSample cursorSample;
  SubMeshSceneObject* pickedSubMesh = nullptr;
  // The compensation map of a splot ("tUVLookup", 256 x 256, four floats per texel, in the
  // splot's unit footprint: rg added to the footprint point, b the depth of the surface nearest
  // the brush in the footprint's z, the largest, texels below it by more than 0.01 occluded).
  // Unset, or returning none, the neutral lookup (0, 0, -1e30, 1) changes nothing: no texel lies
  // below its depth. The sub-mesh limits the scope to it (contiguous-only brushes).
  std::function<const cpr::Texture*(const Splot&, const BrushSettings&, SubMeshSceneObject*)> renderCompensationMap;
  // The stickers pass of Sticker-aligned strokes (splots first..last of the list); unset, their
  // splots go through the paint stroke pass with the sticker vertex stage.
  std::function<void(Stroke&, const std::vector<Splot>&, const BrushSettings&, int32_t, int32_t)> drawStickers;
};

State& state();
Stroke& globalStroke();

// ---- set-up and target
void initialize();
// Drops every GPU resource of the painter (at shutdown).
void shutdown();
void setActiveEffect(Effect* p_effect, int32_t p_channel);
// The unit square's sub-meshes ("data/mesh/square8x.obj", loaded by initialize), painted on in
// preview mode.
const std::vector<SubMeshSceneObject*>& previewMeshes();
// The lookup the compensated splots read when no compensation map is given (1 x 1).
const cpr::Texture* neutralCompensationMap();
EffectPaint* targetPaintEffect();
LayerProject* getTargetProject();
bool targetHidden();
bool hasTarget();  // a target whose project exists and which is not hidden
void refreshPaintMeshes();
void invalidatePaintMeshes();
BrushSettings getBrushSettings();
BrushSettings getToolBrushSettings();
const MaterialSurface& getPaintMaterial();
bool usesFitToBrush();
float sizeUnit();
uint32_t paintChannelMask();
// The project's selection from an 8-bit image of the project's size; an all-zero image clears
// it. False (with r_error) for a size that differs from the project's.
bool setSelectionImage(const ImageHandle& p_image, std::string* r_error = nullptr);
// The target project's selection becomes the texture (one 8-bit channel of any size); a texture
// that holds no selected texel, or none, clears it. True when a non-empty selection was stored.
bool setSelectionMask(const SmartReference<TextureResource>& p_mask);
bool uvBoundsUsable();

// ---- stroke lifecycle
void beginStroke(Stroke& r_stroke, const BrushSettings& p_brush);
void processStroke(Stroke& r_stroke, bool p_drain);
void endStrokeAndCommit();
void updateFrame();
void replayStrokes();
void clearEffectStrokes();
void compositeActiveEffect(uint32_t p_channelMask);
// Erases the target paint layer through the project's selection (all of it without one) in the
// channels of the mask, refreshes the live composite and records the undo step "Erase
// Selection"; nothing without a paint layer as target, for a hidden one, during a stroke or for
// an empty mask. True when something was erased.
bool eraseSelection(uint32_t p_channelMask);
// One dab-placement walk over a window of four samples (path W1..W2).
void placeSegmentDabs(const StrokePoint* p_window, Stroke& r_stroke);

// ---- input: a 2D canvas point (UV) or a 3D surface sample
struct CanvasInputParams {
  uint32_t buttons = 1;
  float pressure = 1.0f;
  float tiltX = 0.0f, tiltY = 0.0f;
  float canvasU = 0.0f, canvasV = 0.0f;  // normalised canvas position
  bool skip = false;
};
void onCanvasPress(const CanvasInputParams& p_params);
void onCanvasDrag(const CanvasInputParams& p_params, bool p_noProcess);
// 3D: the surface sample is the caller's (the view's pick under the cursor).
void beginSurfaceStroke(const CanvasInputParams& p_params, const PaintSample& p_hit);
void onSurfaceDrag(const CanvasInputParams& p_params, const PaintSample& p_hit, bool p_noProcess);
// The same on a surface sample found from the 2D canvas (p_view3D false): the canvas handlers use
// them for the alignments other than UV.
void surfaceStrokeBegin(const CanvasInputParams& p_params, const PaintSample& p_hit, bool p_view3D);
void surfaceStrokeDrag(const CanvasInputParams& p_params, const PaintSample& p_hit, bool p_noProcess, bool p_view3D);
void onRelease();
// Hover: the surface under the cursor while no stroke is painted. p_hit is the view's pick (3D);
// null on the 2D canvas, where the paint meshes are queried at the canvas point. The picked
// sub-mesh is set on a hit and cleared otherwise; outside UV alignment cursorOnSurface follows.
void pickAtCursor(const CanvasInputParams& p_params, const PaintSample* p_hit);

// ---- splots and the stroke pass
std::vector<Splot> buildSplots(Stroke& r_stroke, bool p_firstPortion, float p_aspect);
void drawSplots(const std::vector<Splot>& p_splots, const BrushSettings& p_brush, int32_t p_first, int32_t p_last,
                bool p_scissor);
void bindBrushUniforms(const BrushSettings& p_brush, uint32_t p_flags);
void precompileShaders();
// The batches drawSplots forms of a splot list (sizes in order), for the sub-meshes given.
std::vector<int32_t> splotBatches(const std::vector<Splot>& p_splots, int32_t p_limit);

// ---- stroke buffers and composite
void allocateBuffers();
void releaseBuffers();
void ensureStrokeBuffers(int32_t p_index);
void clearStrokeBuffers();
// Zero over p_rect (bottom-left origin) of every colour attachment of p_output, through the
// painter's clear pass; false when that pass is not ready, the caller then clears it all.
bool zeroOutputRect(cpr::Output& p_output, const cpr::Rect& p_rect);
const cpr::Texture* precompositeStrokeBuffer();
void compositeStroke();
const cpr::Texture* flowBuffer(int32_t p_index);
// The painter's GPU memory in a project's report (category 6, each texture once): the stroke
// buffers, the precomposite, the brush's stencil and the live composite's snapshots.
void addMemoryUsage(ProjectMemoryReport& r_report);

}  // namespace LayerPainter
}  // namespace orvo
