// BakerCageStroke: what the Baker Offset ("BAKO") and Baker Skew ("BAKS") viewport tools do with
// their input, as calls on a BakerCagePainter. The tool classes hold one and hand it each event
// with the viewport's pick already made (the destination's sub-mesh under the cursor, its
// texture coordinate, and the surface point with its distance along the pick ray).
//
// BakerCagePainter's default forwards to the Baker Map Editor ("bakepainter"); scripts and tests
// put a recording painter in its place.
#pragma once

#include <cstdint>
#include <vector>

namespace orvo {

class BakerDestinationSceneObject;
class SceneObject;
class SubMeshSceneObject;

// Modifier bits of a viewport input event.
constexpr uint32_t kBakerStrokeShift = 1;
constexpr uint32_t kBakerStrokeCtrl = 2;
constexpr uint32_t kBakerStrokeAlt = 4;

struct BakerStrokeInput {
  int button = 0;
  uint32_t modifiers = 0;
  int pointerKind = 0;  // 0 mouse (no pressure), 2 eraser end of a pen, others pens and touch
  float pressure[2] = {1.0f, 1.0f};  // earlier and current
  // The pick on the destination's sub-meshes; hitSubMesh null for a miss.
  SubMeshSceneObject* hitSubMesh = nullptr;
  float uv[2] = {0.0f, 0.0f};
  float point[3] = {0.0f, 0.0f, 0.0f};
  float distance = 0.0f;
};

class BakerCagePainter {
 public:
  virtual ~BakerCagePainter();
  // One UV dab (zero movement) with the two size factors, colour kind and entry (-1 current).
  virtual void paintUV(float p_u, float p_v, float p_start, float p_end, int p_colorKind, int p_entry);
  // One dab of the brush sphere (centre, radius) through the destination's meshes.
  virtual void paintBrush3D(const float p_center[3], float p_radius, float p_sizeFactor, int p_colorKind,
                            int p_entry);
  // The stroke's end: read the painted maps back into memory.
  virtual void commitStroke(BakerDestinationSceneObject* p_destination);
  // The tool's activation loads that kind of map (0 offset, 1 skew) on the destination.
  virtual void begin(int p_which, BakerDestinationSceneObject* p_destination);
  // After a committed stroke: the destination takes the painted map (its auto-bake updates the
  // bake preview and resets the editor's stroke mask).
  virtual void finish(BakerDestinationSceneObject* p_destination = nullptr);

  // What the editor answers: visible, brush mode (0 "UV Paint", 1 "3D Paint"), brush size and
  // sharpness, and the entries a sub-mesh's material paints in the editor's order: each set
  // whose material is the hit's, and -1 for a set without material (it paints the current
  // entry). entryFor is the first of them, -2 for none.
  virtual bool editorVisible() const;
  virtual int brushMode() const;
  virtual float brushSize() const;
  virtual float brushSharpness() const;
  virtual std::vector<int> entriesFor(const SubMeshSceneObject* p_hit) const;
  int entryFor(const SubMeshSceneObject* p_hit) const;
};

class BakerCageStroke {
 public:
  // p_which: 0 the offset tool, 1 the skew tool. The painter is not owned (null: the editor's).
  explicit BakerCageStroke(int p_which, BakerCagePainter* p_painter = nullptr);

  uint32_t typeCode() const;
  // p_selected: the single selected object, or null when zero or several are selected.
  bool press(const BakerStrokeInput& p_input, SceneObject* p_selected);
  bool drag(const BakerStrokeInput& p_input, SceneObject* p_selected);
  void release(const BakerStrokeInput& p_input, SceneObject* p_selected);
  void hover(const BakerStrokeInput& p_input, SceneObject* p_selected);
  void activate(bool p_active, SceneObject* p_selected);

  // The brush sphere for the viewport guide; "none" is -1e20 on each axis.
  float brushCenter[3] = {-1e20f, -1e20f, -1e20f};
  float brushRadius = 1.0f;
  bool active = false;

  // The code of the baker tool activated last in this run (0 none).
  static uint32_t lastActivated;

 private:
  // A press paints the first matching entry, a drag every matching one.
  bool paint(const BakerStrokeInput& p_input, BakerDestinationSceneObject* p_destination, bool p_drag);
  void resetBrush();

  int m_which;
  BakerCagePainter* m_painter;
};

// The brush sphere's radius for a hit at distance t: t sin(a / 2), a = min(size^0.7 x 90, 90)
// degrees, so the brush covers a fixed angle of view.
float bakerBrushRadiusAt(float p_distance, float p_brushSize);

}  // namespace orvo
