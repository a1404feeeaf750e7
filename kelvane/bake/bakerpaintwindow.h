// BakerPaintWindow ("bakepainter"): the Baker Map Editor. It holds the maps one bake destination
// loaded into it (one entry per texture set), the brush, and the painting of dabs into them:
// circular dabs in UV (canvas strokes and the viewport's "UV Paint" mode), a 3D brush sphere
// projected through the destination's meshes into UV ("3D Paint" mode), and the stroke mask
// that records where the 3D brush went since the last bake. Every committed edit (end of a
// stroke, clear, resize) reads the painted pixels back into the maps and calls the change
// callback (the destination's auto-bake).
//
// Painting runs on the GPU into each entry's texture (a render target made from the map, the
// map's rows in texture row order): the UV dab program (data/shader/editor/paint.*), the 3D
// brush (paint3d.*) into an 8-bit scratch target, added to the stroke mask (strokecomposite)
// and blended into the map (paintcomposite), and the canvas with the UV wireframe (uvoverlay).
// readBack copies the texture into the map. Without a GPU device nothing is painted.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bake/bakerpaintimageref.h"
#include "cpr/render.h"
#include "gui/autowindow.h"
#include "image/image.h"
#include "material/materialresource.h"
#include "resource/textureresource.h"

namespace orvo {

class BakerPaintSurface;
class Scene;

// One loaded map: its texture, its holder, the set's name and material (both empty when the
// destination edits a single set). Copies share the references.
struct BakerPaintEntry {
  SmartReference<TextureResource> texture;
  SmartReference<BakerPaintImageRef> map;
  std::string setName;
  SmartReference<MaterialResource> material;
};

// Brush sizes: dab diameter in UV units (a fraction of the map side).
constexpr float kBakerBrushSizeMin = 0.001953125f;
constexpr float kBakerBrushSizeMax = 0.125f;
// Map sides the size fields and the spinner accept.
constexpr uint32_t kBakerMapSideMin = 64;
constexpr uint32_t kBakerMapSideMax = 8192;

// The weight of a dab of diameter p_size and edge sharpness p_sharpness at a distance from its
// centre: 1 inside sharpness x size / 2, falling with a smoothstep to 0 at size / 2.
float bakerDabWeight(float p_distance, float p_size, float p_sharpness);

class BakerPaintWindow : public AutoWindow {
 public:
  BakerPaintWindow();
  ~BakerPaintWindow() override;

  // Lays the controls out, then gives the canvas the window's width and the room below the
  // controls, 8 units in from the edges.
  void setQuad(const GUIQuad& p_quad) override;
  void requestLayout() override;

  // Loading.
  void setEntries(const std::vector<BakerPaintEntry>& p_entries);
  void setEntry(size_t p_index);
  // Drops every entry, the destination, the paint cursor, the callback and the stroke mask.
  void clear();
  void setObjectId(uint64_t p_id) { objectId = p_id; }
  void setScene(Scene* p_scene) { scene = p_scene; }
  void setBrushColor(float p_r, float p_g, float p_b);
  void setFillColor(float p_r, float p_g, float p_b, float p_a);
  SmartReference<BakerPaintImageRef> getCurrentMap() const;
  int getViewportBrushMode() const { return viewportBrushMode; }
  const BakerPaintEntry* currentEntry() const;

  // Paint cursor of the loaded destination: (u, v, brush size, brush sharpness).
  void setPaintCursor(float* p_cursor);
  void updatePaintCursor(float p_u, float p_v);
  void clearPaintCursor();

  // Copies the painted pixels into the maps; false when no entry has a map.
  bool readBack();
  // Fills the current map with the fill colour, reads back and calls the change callback.
  bool clearCanvas();
  // Resamples the current map to mapWidth x mapHeight (clamped to 64..8192 a side); a map whose
  // memory cannot be had keeps the old map. Reads back and calls the change callback.
  bool resizeMap();
  void pickColor(float p_u, float p_v);
  // The canvas stroke's end: read back, the change callback, the undo label.
  void commitStroke();

  // Dabs along a segment in UV (u - t du, v - t dv for t = 1/n .. 1, a quarter of the brush size
  // apart); p_entry -1 paints the current entry. Returns the dabs painted.
  uint32_t paintStroke2D(float p_u, float p_v, float p_du, float p_dv, float p_startSize, float p_endSize,
                         int p_colorKind, int p_entry);
  // One dab of the brush sphere (brushCenter, brushRadius times p_sizeFactor) through the
  // destination's sub-meshes into UV; p_entry >= 0 paints only that set's material.
  bool paintStroke3D(float p_sizeFactor, int p_colorKind, int p_entry);
  // The stroke mask (8-bit coverage added up since the last reset, in the map's row order), null
  // while empty.
  SmartReference<TextureResource> getStrokeMask() const;
  void resetStrokeMask();
  // The 3D brush cone in degrees: min(size^0.7 x 90, 90).
  float brushAngle() const;

  // Controls and input. Typed characters are the brush keys; Ctrl+"[" and Ctrl+"]" arrive as
  // key presses.
  bool onKeyDown(const Input& p_input) override;
  void onTextInput(const char* p_text) override;
  // The frame holding the window closes: "Close Baker Map Editor" names the undo step unless a
  // name is pending.
  void onDetach() override;
  void rebuildControls();
  void stepSizeSpinner(int32_t p_value);
  // A key press: "[" / "]" (sharpness with Ctrl, else size), digits set the flow.
  bool handleKey(char p_key, bool p_ctrl);
  void zoomAt(float p_wheel, float p_cursorU, float p_cursorV);
  void panBy(float p_du, float p_dv);

  // The canvas as drawn: the current map in grey through the view (zoom, pan) with the UV
  // wireframe of the destination's sub-meshes over it (none for cage sub-meshes, only the
  // current set's in multi-set editing), into an offscreen target read back as a BGRA8 image
  // of p_width x p_height, row 0 at v = 0 as maps are. Empty without a GPU device.
  ImageHandle drawCanvas(uint32_t p_width, uint32_t p_height);
  // The UV wireframe of the canvas drawn into p_viewport (pixels, from the bottom left) of the
  // current output through the view.
  void drawUVOverlay(const cpr::Rect& p_viewport);

  std::vector<BakerPaintEntry> entries;
  size_t currentIndex = 0;
  std::function<void()> changeCallback;
  Scene* scene = nullptr;
  uint64_t objectId = 0;
  int mapKind = -1;  // the maps of objectId shown: 0 offset, 1 skew (openMapEditor)
  bool singleChannel = false;
  float brushColor[3] = {0.0f, 0.0f, 0.0f};
  float fillColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float brushSize = 0.015625f;
  float brushFlow = 0.5f;
  float brushSharpness = 0.9f;
  int viewportBrushMode = 1;  // 0 "UV Paint", 1 "3D Paint"
  uint32_t mapWidth = 512;
  uint32_t mapHeight = 512;
  int32_t lastSpinnerValue = 0;
  float* paintCursor = nullptr;
  float zoom = 1.0f;
  float panU = 0.0f;
  float panV = 0.0f;
  // The brush sphere the viewport tools keep (world space); position "none" is -1e20.
  float brushCenter[3] = {-1e20f, -1e20f, -1e20f};
  float brushRadius = 1.0f;
  // Whether the window is shown (the frame manager's state where there is one).
  bool shown = false;
  // Dabs painted since the count was last taken (scripts and tests).
  uint32_t dabCount = 0;
  // The canvas, made with the window.
  SmartReference<BakerPaintSurface> canvas;

 private:
  struct Gpu;
  // The entry a dab call paints: p_entry, or the current one for -1; null without a texture.
  BakerPaintEntry* targetOf(int p_entry);
  void colorOf(int p_colorKind, float r_color[3]) const;
  // The programs and states of the passes, made on first use; null without a GPU device.
  Gpu* gpuState();
  // Binds currentTarget to the current entry's texture (nothing without one).
  void bindCurrentTarget();
  // The output a dab call draws into: currentTarget for the current entry (p_entry -1), else
  // r_temporary made over the entry's texture; null when neither can be had.
  cpr::Output* dabTarget(BakerPaintEntry& r_entry, int p_entry, Gpu& r_gpu, cpr::Output& r_temporary);
  // Copies one entry's texture into its map (the rows flipped into the map's order).
  bool readBackEntry(BakerPaintEntry& r_entry);
  // Destroys currentTarget (before the texture it is bound to goes or is rebuilt).
  void dropCurrentTarget();
  void placeCanvas();
  // The wireframe pass inside a pass scope, into the current output and viewport.
  void drawWireframe();
  // Drops the scratch and mask targets and the current target.
  void releaseTargets();

  std::unique_ptr<Gpu> m_gpu;
};

// The process-wide map editor ("bakepainter"), null until the editor registers one. Not
// owning: whoever made the window keeps it; its destructor unsets it.
BakerPaintWindow* getBakerPaintWindow();
void setBakerPaintWindow(BakerPaintWindow* p_window);
// Where the frame manager answers for the window: whether it is visible and showing it; and
// where a requested tool code goes (the tool bar's pending tool). Defaults: the window's own
// shown flag, and a stored code.
struct BakerPaintWindowHooks {
  std::function<bool()> isVisible;
  std::function<void()> show;
  std::function<void(uint32_t)> requestTool;
};
void setBakerPaintWindowHooks(const BakerPaintWindowHooks& p_hooks);
bool isBakerPaintWindowVisible();
void showBakerPaintWindow();
void requestBakerTool(uint32_t p_code);
// The last code requested without a tool request hook (0 none).
uint32_t lastRequestedBakerTool();

}  // namespace orvo
