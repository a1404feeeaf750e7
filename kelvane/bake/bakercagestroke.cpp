/*
 * Turns pointer events in a viewport into dabs of paint on the selected bake destination.
 * BakerCageStroke picks the colour kind, strength, entries and brush sphere, and hands each dab to
 * a BakerCagePainter, which passes it to the paint window. Press and drag share one paint routine,
 * release reads the result back and then starts the automatic bake, and hover only moves the brush
 * cursor. The cursor lives in the destination's paintCursor and the 3D brush in the stroke's
 * brushCenter and brushRadius. Input with Shift or Alt held is left alone by press, drag and
 * release.
 */
#include "bake/bakercagestroke.h"

#include <algorithm>
#include <cmath>

#include "bake/bakerdestinationsceneobject.h"
#include "bake/bakerpaintwindow.h"
#include "scene/fourcc.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

// The type code is checked before the static_cast, so a null selection or an object of another
// type gives null and callers need only that one test.
BakerDestinationSceneObject* destinationOf(SceneObject* p_selected) {
  if (!p_selected || p_selected->getTypeCode() != fourCC("BKDO")) return nullptr;
  return static_cast<BakerDestinationSceneObject*>(p_selected);
}

// Two values of the UV pair and size are used as signals by the callers: -1, -1 with a real size
// goes with the 3D brush, and four zeros mean no cursor at all.
void writeCursor(BakerDestinationSceneObject* p_destination, float p_u, float p_v, float p_size, float p_sharpness) {
  p_destination->paintCursor[0] = p_u;
  p_destination->paintCursor[1] = p_v;
  p_destination->paintCursor[2] = p_size;
  p_destination->paintCursor[3] = p_sharpness;
}

// Built on first use and shared by every stroke that was constructed without a painter of its own.
BakerCagePainter& editorPainter() {
  static BakerCagePainter s_painter;
  return s_painter;
}

}  // namespace

// ---- The editor's painter ----

BakerCagePainter::~BakerCagePainter() = default;

void BakerCagePainter::paintUV(float p_u, float p_v, float p_start, float p_end, int p_colorKind, int p_entry) {
  if (BakerPaintWindow* window = getBakerPaintWindow())
    window->paintStroke2D(p_u, p_v, 0.0f, 0.0f, p_start, p_end, p_colorKind, p_entry);
}

void BakerCagePainter::paintBrush3D(const float p_center[3], float p_radius, float p_sizeFactor, int p_colorKind,
                                    int p_entry) {
  BakerPaintWindow* window = getBakerPaintWindow();
  if (!window) return;
  // The centre and radius are not arguments of paintStroke3D, so they have to be in the window
  // before the call.
  std::copy(p_center, p_center + 3, window->brushCenter);
  window->brushRadius = p_radius;
  window->paintStroke3D(p_sizeFactor, p_colorKind, p_entry);
}

void BakerCagePainter::commitStroke(BakerDestinationSceneObject*) {
  if (BakerPaintWindow* window = getBakerPaintWindow()) window->readBack();
}

void BakerCagePainter::begin(int p_which, BakerDestinationSceneObject* p_destination) {
  if (p_destination) p_destination->openMapEditor(p_which);
}

void BakerCagePainter::finish(BakerDestinationSceneObject* p_destination) {
  if (p_destination) p_destination->autoBake();
}

bool BakerCagePainter::editorVisible() const { return isBakerPaintWindowVisible(); }

// With no window the answer is 1, which paint() and hover() both take as the 3D brush.
int BakerCagePainter::brushMode() const {
  const BakerPaintWindow* window = getBakerPaintWindow();
  return window ? window->getViewportBrushMode() : 1;
}

float BakerCagePainter::brushSize() const {
  const BakerPaintWindow* window = getBakerPaintWindow();
  return window ? window->brushSize : 0.015625f;
}

float BakerCagePainter::brushSharpness() const {
  const BakerPaintWindow* window = getBakerPaintWindow();
  return window ? window->brushSharpness : 0.9f;
}

// An entry without a material matches whatever was hit, even nothing, and is reported as -1
// instead of its index. With entries {material A, no material, material B} and a hit on B the
// result is {-1, 2}.
std::vector<int> BakerCagePainter::entriesFor(const SubMeshSceneObject* p_hit) const {
  std::vector<int> matching;
  const BakerPaintWindow* window = getBakerPaintWindow();
  if (!window) return matching;
  for (size_t i = 0; i < window->entries.size(); ++i) {
    const BakerPaintEntry& entry = window->entries[i];
    if (!entry.material) matching.push_back(-1);
    else if (p_hit && entry.material == p_hit->getMaterial()) matching.push_back(int(i));
  }
  return matching;
}

// -2 means that nothing matched, which keeps it apart from -1, the entry without a material.
int BakerCagePainter::entryFor(const SubMeshSceneObject* p_hit) const {
  const std::vector<int> matching = entriesFor(p_hit);
  return matching.empty() ? -2 : matching.front();
}

// ---- The tools' strokes ----

uint32_t BakerCageStroke::lastActivated = 0;

float bakerBrushRadiusAt(float p_distance, float p_brushSize) {
  // A negative or non-finite size is no brush: its power would be NaN or fill the whole view,
  // and the guide's brush matrix must stay invertible.
  if (!std::isfinite(p_brushSize) || p_brushSize <= 0.0f) return 0.0f;
  // The size sets an angle of view, capped at 90 degrees, and half of it gives the radius. Size 1
  // gives 90 degrees and a radius of about 0.707 times the distance; size 0.015625 gives about 4.9
  // degrees, so a radius near 0.43 at distance 10.
  const float degrees = std::min(std::pow(p_brushSize, 0.7f) * 90.0f, 90.0f);
  return p_distance * std::sin(degrees * 0.5f * 3.14159265358979f / 180.0f);
}

BakerCageStroke::BakerCageStroke(int p_which, BakerCagePainter* p_painter)
    : m_which(p_which), m_painter(p_painter ? p_painter : &editorPainter()) {}

uint32_t BakerCageStroke::typeCode() const { return m_which == 0 ? fourCC("BAKO") : fourCC("BAKS"); }

void BakerCageStroke::resetBrush() {
  // Puts the brush sphere far outside any scene, while the radius stays at 1 and not 0.
  std::fill(brushCenter, brushCenter + 3, -1e20f);
  brushRadius = 1.0f;
}

// The destination is written to during a drag, so it must not be null; press and drag check it
// first.
bool BakerCageStroke::paint(const BakerStrokeInput& p_input, BakerDestinationSceneObject* p_destination, bool p_drag) {
  // 2.-3.
  const int colorKind = p_input.pointerKind == 2 ? 2 : (p_input.modifiers & kBakerStrokeCtrl) ? 1 : 0;
  // Pointer kind 0 paints at full strength and its pressure values are ignored.
  const float start = p_input.pointerKind == 0 ? 1.0f : p_input.pressure[0];
  const float end = p_input.pointerKind == 0 ? 1.0f : p_input.pressure[1];
  if (!p_input.hitSubMesh) return false;
  const std::vector<int> entries = m_painter->entriesFor(p_input.hitSubMesh);
  // A press dabs the first matching entry only, a drag all of them; with no match both give 0
  // dabs.
  const size_t dabs = p_drag ? entries.size() : std::min<size_t>(entries.size(), 1);
  const float size = m_painter->brushSize(), sharpness = m_painter->brushSharpness();
  const bool uvMode = m_painter->brushMode() == 0;
  if (!uvMode) {
    // 5. "3D Paint": the brush sphere at the hit point covering a fixed angle of view.
    std::copy(p_input.point, p_input.point + 3, brushCenter);
    brushRadius = bakerBrushRadiusAt(p_input.distance, size);
  }
  for (size_t i = 0; i < dabs; ++i) {
    const int entry = entries[i];
    // The drag's brush cursor goes before each dab: the UV under the cursor, or none for the 3D
    // brush.
    if (p_drag) {
      if (uvMode) writeCursor(p_destination, p_input.uv[0], p_input.uv[1], size, sharpness);
      else writeCursor(p_destination, -1.0f, -1.0f, size, sharpness);
    }
    // 4. "UV Paint": one dab per event, not joined to the last.
    if (uvMode) m_painter->paintUV(p_input.uv[0], p_input.uv[1], start, end, colorKind, entry);
    else m_painter->paintBrush3D(brushCenter, brushRadius, end, colorKind, entry);
  }
  return !entries.empty();
}

bool BakerCageStroke::press(const BakerStrokeInput& p_input, SceneObject* p_selected) {
  // 1.
  if (p_input.modifiers & (kBakerStrokeShift | kBakerStrokeAlt)) return false;
  if (p_input.button != 0) return false;
  BakerDestinationSceneObject* destination = destinationOf(p_selected);
  // A press that hits nothing still answers true while the paint window is visible.
  const bool painted = destination && paint(p_input, destination, false);
  // 6.
  return painted || m_painter->editorVisible();
}

bool BakerCageStroke::drag(const BakerStrokeInput& p_input, SceneObject* p_selected) {
  if (p_input.modifiers & (kBakerStrokeShift | kBakerStrokeAlt)) return false;
  BakerDestinationSceneObject* destination = destinationOf(p_selected);
  return destination && paint(p_input, destination, true);
}

void BakerCageStroke::release(const BakerStrokeInput& p_input, SceneObject* p_selected) {
  // 7.
  if (p_input.modifiers & (kBakerStrokeShift | kBakerStrokeAlt)) return;
  if (!m_painter->editorVisible()) return;
  BakerDestinationSceneObject* destination = destinationOf(p_selected);
  // The read-back comes before the bake is started, and happens even when no destination is
  // selected.
  m_painter->commitStroke(destination);
  if (destination) m_painter->finish(destination);
}

void BakerCageStroke::hover(const BakerStrokeInput& p_input, SceneObject* p_selected) {
  // 8.
  BakerDestinationSceneObject* destination = destinationOf(p_selected);
  if (!destination) return;
  if (!m_painter->editorVisible()) {
    resetBrush();
    writeCursor(destination, 0.0f, 0.0f, 0.0f, 0.0f);
    return;
  }
  const float size = m_painter->brushSize(), sharpness = m_painter->brushSharpness();
  if (m_painter->brushMode() == 1) {
    if (!p_input.hitSubMesh) {
      resetBrush();
      return;
    }
    std::copy(p_input.point, p_input.point + 3, brushCenter);
    brushRadius = bakerBrushRadiusAt(p_input.distance, size);
    writeCursor(destination, -1.0f, -1.0f, size, sharpness);
    return;
  }
  if (p_input.hitSubMesh) writeCursor(destination, p_input.uv[0], p_input.uv[1], size, sharpness);
  else writeCursor(destination, 0.0f, 0.0f, 0.0f, 0.0f);
}

void BakerCageStroke::activate(bool p_active, SceneObject* p_selected) {
  const uint32_t code = typeCode();
  // lastActivated is shared by all strokes, so the window opens when the tool changes, not when
  // the same tool is activated again. If the user closes it and reactivates that tool, it stays
  // closed; switching to the other tool opens it.
  if (p_active && code != lastActivated && !m_painter->editorVisible()) showBakerPaintWindow();
  active = p_active;
  if (!p_active) return;
  lastActivated = code;
  if (BakerDestinationSceneObject* destination = destinationOf(p_selected)) m_painter->begin(m_which, destination);
}

}  // namespace orvo
