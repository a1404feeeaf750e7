/*
 * Shows the key frames of animated properties as curves over the timeline's selected range and
 * lets the user edit them. Zoom and pan place one graph, which the curves share or split into
 * rows; drawing, picking and dragging all go through the same geometry methods. Edits change keys
 * in the curves, and postChange then poses the scene from them, while resetScalers fits the
 * scaling boxes to the selected keys. animateSelf renews the rows' rectangles and the boxes on
 * each pass, so picking works with the state of the last pass. Material curves follow the material
 * selected in the palette.
 */
#include "editor/propertycurveeditor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "anim/animatedproperty.h"
#include "anim/animatedpropertyset.h"
#include "anim/propertygroup.h"
#include "anim/timeline.h"
#include "core/actionnames.h"
#include "cpr/render.h"
#include "core/log.h"
#include "core/numbertext.h"
#include "editor/animatedpropertyeditor.h"
#include "editor/materialpaletteselection.h"
#include "editor/propertyexplorercontrol.h"
#include "editor/timelineeditor.h"
#include "editor/timelineview.h"
#include "editor/timescaler.h"
#include "gui/contexttextbox.h"
#include "gui/guiclock.h"
#include "gui/guidraw.h"
#include "gui/input.h"
#include "gui/textlayout.h"
#include "gui/windowregistry.h"
#include "material/materialanimator.h"
#include "material/materialresource.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"

namespace orvo {

namespace {

// The view's zoom stays between these: beyond them the zoomed graph's size is no longer a
// finite float (and neither is any position on it), and zooming back would not bring it back.
constexpr float kMaxZoom = 1.0e4f;
// Zoom is a divisor wherever the view pans, so it must stay above zero. The floor is needed
// because clampView's own lower limit is 0 when the selected range is a single frame.
constexpr float kZoomFloor = 1.0e-6f;

constexpr int32_t kKeyMinus = 10;
constexpr int32_t kKeyEquals = 11;
constexpr int32_t kKeyInsert = 22;
constexpr int32_t kKeyHome = 24;
// Relies on the letters having consecutive codes: C lies 2 after A, and V 21.
constexpr int32_t kKeyC = Input::KEY_A + ('C' - 'A');
constexpr int32_t kKeyV = Input::KEY_A + ('V' - 'A');
// The order must match the REPEAT_ indices, since held and repeatTimers are filled by position in
// this table and read by those names.
const int32_t kRepeatKeyCodes[PropertyCurveEditor::kRepeatKeys] = {Input::KEY_UP,    Input::KEY_DOWN, Input::KEY_LEFT,
                                                                   Input::KEY_RIGHT, kKeyEquals,      kKeyMinus};

// Any other modifier makes this false, so Ctrl+Shift+C is not taken for Ctrl+C.
bool ctrlOnly(const Input& p_input) {
  return p_input.keys[Input::KEY_CTRL].down && !p_input.keys[Input::KEY_SHIFT].down &&
         !p_input.keys[Input::KEY_ALT].down && !p_input.keys[Input::KEY_CMD].down;
}

float imageWidth(const SmartReference<TextureResource>& p_image, float p_fallback) {
  return p_image ? float(p_image->desc().width) : p_fallback;
}

float imageHeight(const SmartReference<TextureResource>& p_image, float p_fallback) {
  return p_image ? float(p_image->desc().height) : p_fallback;
}

// Without an image the quad is a flat colour. It is flushed at once because the next quad may bind
// another image, which makes each call a draw of its own; loops that call this keep their number
// of quads down.
void drawQuad(TextureResource* p_image, float p_x0, float p_y0, float p_x1, float p_y1, float p_r = 1.0f,
              float p_g = 1.0f, float p_b = 1.0f, float p_a = 1.0f) {
  GUIDraw::bindProgram(p_image ? &p_image->texture() : nullptr, 0);
  GUIQuad q = GUIQuad::rect(p_x0, p_y0, p_x1, p_y1);
  q.setColour(p_r, p_g, p_b, p_a);
  GUIDraw::addQuad(q);
  GUIDraw::flush();
}

bool labelIs(const std::string& p_label, const char* p_short, const char* p_long) {
  return p_label == p_short || p_label == p_long;
}

}  // namespace

// Listed in the order of the IMAGE_ indices, by which loadImages stores them.
const char* const PropertyCurveEditor::kImageNames[IMAGE_COUNT] = {
    "curveeditorframe.tga",           "curveeditorframeborder.tga",           "curveeditorsecondsmarker.tga",
    "curveeditorframesmarker.tga",    "curveeditorplaybackline.tga",          "curveeditortimestretchbackground.tga",
    "curveeditoremptybackground.tga", "curveeditoroutofboundsoverlay.tga",    "curveeditortimescalelinebackgroundmask.tga",
};

PropertyCurveEditor::PropertyCurveEditor(std::function<Scene*()> p_sceneSource) : sceneSource(std::move(p_sceneSource)) {
  // Ordinary alpha blending for the colours. The alpha channel takes the source unscaled, so that
  // drawing half-transparent curves does not thin out the coverage of the target. Used only around
  // the drawing of the curves.
  cpr::BlendStateDesc blend;
  blend.blendEnable = 1;
  blend.srcColor = cpr::BLEND_SRC_ALPHA;
  blend.dstColor = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  blend.srcAlpha = cpr::BLEND_ONE;
  blend.dstAlpha = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  curveBlend.create(blend);
}

PropertyCurveEditor::~PropertyCurveEditor() {
  // The box's Return callback points at this editor, so the box must not stay behind in its
  // parent.
  if (editBox) editBox->removeFromParent();
}

void PropertyCurveEditor::loadImages() {
  // The frame image stands for the whole set, so the images are loaded on the first draw and kept.
  if (images[IMAGE_FRAME]) return;
  for (uint32_t i = 0; i < IMAGE_COUNT; ++i) images[i] = loadControlImageSRGB(kImageNames[i]);
}

float PropertyCurveEditor::lineHeight() const {
  const float h = textStyle.getLineHeight();
  return h > 0.0f ? h : 12.0f;
}

// In a window the width follows the window, less 300, and the height is that of the frame image.
// Until the images are loaded the height is 20 text lines, 240 with the fallback line height of
// 12.
void PropertyCurveEditor::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  r_height = std::floor(lineHeight() * 20.0f);
  r_width = 2.0f * measureTextWidth(textStyle, getText() ? getText() : "");
  if (window) {
    r_width = window->getQuad().width() - 300.0f;
    r_height = imageHeight(images[IMAGE_FRAME], r_height);
  }
  r_stretchX = true;
  r_stretchY = false;
}

// Looked up by name on every call, since the timeline window may come and go. Null when it is not
// there or has no view.
TimelineView* PropertyCurveEditor::timelineView() const {
  auto* timeline = dynamic_cast<TimelineEditor*>(WindowRegistry::findWindow("timeline"));
  return timeline ? timeline->getView() : nullptr;
}

void PropertyCurveEditor::refreshKeyedFrames() {
  if (TimelineView* view = timelineView()) view->refreshKeyedFrames();
}

void PropertyCurveEditor::refreshSelectedKeyFrames() {
  if (TimelineView* view = timelineView()) view->refreshSelectedKeyFrames();
}

// ---- Curves ----

GraphCurveData* PropertyCurveEditor::getCurve(uint32_t p_index) const {
  if (p_index >= curves.size()) {
    logWarning("PropertyCurveEditor::getCurve invalid index %i exceeds %i", int(p_index), int(curves.size()));
    return nullptr;
  }
  return curves[p_index].get();
}

GraphCurveData* PropertyCurveEditor::findCurve(const AnimatedProperty* p_property) const {
  for (const auto& curve : curves)
    if (curve->property == p_property) return curve.get();
  return nullptr;
}

// During a batch the set answers instead of a search through the list, which keeps adding many
// curves from growing with the square of their number.
bool PropertyCurveEditor::hasCurveFor(const AnimatedProperty* p_property) const {
  return m_batching ? m_batchProperties.count(p_property) != 0 : findCurve(p_property) != nullptr;
}

void PropertyCurveEditor::curvesAdded() {
  // endCurveBatch does this work once for the whole batch.
  if (m_batching) return;
  resetScalers();
  refreshKeyedFrames();
}

// A property that already has a curve is not added twice. The boxes and the timeline's marks are
// refreshed either way, unless a batch is open.
void PropertyCurveEditor::addObjectCurve(AnimatedProperty* p_property, const SceneObject& p_object) {
  Scene* s = scene();
  if (s && p_property && !hasCurveFor(p_property)) {
    curves.emplace_back(new GraphCurveData(*s, p_object, p_property));
    if (m_batching) m_batchProperties.insert(p_property);
  }
  curvesAdded();
}

void PropertyCurveEditor::addMaterialCurve(AnimatedProperty* p_property, const MaterialResource& p_material) {
  Scene* s = scene();
  if (s && p_property && !hasCurveFor(p_property)) {
    curves.emplace_back(new GraphCurveData(*s, p_material, p_property));
    if (m_batching) m_batchProperties.insert(p_property);
  }
  curvesAdded();
}

void PropertyCurveEditor::beginCurveBatch() {
  m_batching = true;
  m_batchProperties.clear();
  // The curves already shown go into the set as well, or the batch would add them a second time.
  for (const auto& curve : curves) m_batchProperties.insert(curve->property);
}

void PropertyCurveEditor::endCurveBatch() {
  m_batching = false;
  m_batchProperties.clear();
  resetScalers();
  refreshKeyedFrames();
}

void PropertyCurveEditor::clearCurves() {
  curves.clear();
  resetScalers();
  refreshKeyedFrames();
}

// ---- Selection ----

void PropertyCurveEditor::selectAll(bool p_select, bool p_onlyInRange) {
  Scene* s = scene();
  for (const auto& curve : curves) {
    // Every curve is cleared before anything is selected, so the new selection replaces the old
    // one. Deselecting ends here and therefore works without a scene.
    curve->clearSelection();
    if (!p_select || !curve->property || !s) continue;
    const KeyFrameSequence& keys = curve->property->keys;
    std::vector<uint32_t> frames;
    for (uint32_t k = 0; k < keys.getKeyFrameCount(); ++k) {
      const uint32_t frame = keys.keys()[k].frame;
      // Both ends of the range count as inside: with 10 to 20 selected, a key at 20 is taken and
      // one at 21 is not.
      if (p_onlyInRange && (frame < s->timeline.selectedStart || frame > s->timeline.selectedEnd)) continue;
      frames.push_back(frame);
    }
    curve->selectFrames(frames);
  }
  resetScalers();
  refreshSelectedKeyFrames();
}

void PropertyCurveEditor::selectKeysAtFrame(uint32_t p_frame) {
  Scene* s = scene();
  if (!s) return;
  std::vector<SceneObject*> objects;
  s->visitSceneObjects([&](SceneObject& r_object) { objects.push_back(&r_object); });
  // The shown curves by property, and the new ones added as one batch: a plugin keying a
  // thousand objects one by one (each call selecting the keys of every object at the frame)
  // searched the growing list of curves for every keyed property and refitted every box for
  // every curve it added, and took minutes.
  std::unordered_map<const AnimatedProperty*, GraphCurveData*> shown;
  shown.reserve(curves.size());
  for (const auto& curve : curves) shown.emplace(curve->property, curve.get());
  const size_t shownBefore = curves.size();
  beginCurveBatch();
  for (SceneObject* object : objects) {
    AnimatedPropertySet* set = object->getPropertySet();
    if (!set) continue;
    for (uint32_t i = 0; i < set->getAnimatedPropertyCount(); ++i) {
      AnimatedProperty* property = set->getAnimatedProperty(i);
      if (!property) continue;
      // Keys are in frame order.
      const KeyFrame* first = property->keys.keys();
      const KeyFrame* end = first + property->keys.getKeyFrameCount();
      // Finds the first key not before the frame. With keys at 5, 10 and 20, frame 10 stops at the
      // second key and frame 12 at the third, which the next line then rejects.
      const KeyFrame* at = std::lower_bound(first, end, p_frame,
                                            [](const KeyFrame& p_key, uint32_t p_at) { return p_key.frame < p_at; });
      if (at == end || at->frame != p_frame) continue;
      // A property not in the map gets a null entry here. As curve is a reference into the map,
      // the assignment below also records the new curve for its property.
      GraphCurveData*& curve = shown[property];
      if (!curve) {
        if (window && window->getExplorer()) window->getExplorer()->selectAnimatedPropertyEntry(property);
        const size_t before = curves.size();
        addObjectCurve(property, *object);
        // Only a list that has grown has the new curve at its end; otherwise the last one belongs
        // to some other property.
        if (curves.size() > before) curve = curves.back().get();
      }
      // Tested first because a toggle would deselect a key that is already selected.
      if (curve && !curve->isFrameSelected(p_frame)) curve->toggleFrameSelection(p_frame);
    }
  }
  // With curves added, ending the batch also fits the boxes and refreshes the timeline. With none
  // added, only the batch state is put back and that work is saved.
  if (curves.size() != shownBefore) {
    endCurveBatch();
  } else {
    m_batching = false;
    m_batchProperties.clear();
  }
  refreshSelectedKeyFrames();
  if (window) window->refreshInterpolationButtons();
}

uint32_t PropertyCurveEditor::selectionCount() const {
  uint32_t n = 0;
  for (const auto& curve : curves) n += curve->selectionCount();
  return n;
}

void PropertyCurveEditor::refreshFrameIndices() {
  for (const auto& curve : curves) curve->refreshFrameIndices();
}

void PropertyCurveEditor::refreshKeyFrameIndices() {
  for (const auto& curve : curves) curve->refreshKeyFrameIndices();
}

// False while keys are selected and Ctrl or Alt is held, because the arrow keys then move keys or
// the view in this editor.
bool PropertyCurveEditor::timelineKeysFree() const { return !(selectionCount() > 0 && (ctrlHeld || altHeld)); }

// ---- Editing ----

void PropertyCurveEditor::setInterpolation(int32_t p_mode) {
  bool changed = false;
  // The call stands before the || so that it runs for every curve; the other way round, the first
  // change would stop the remaining curves from being set.
  for (const auto& curve : curves) changed = curve->setInterpolation(p_mode) || changed;
  if (changed) postChange();
}

void PropertyCurveEditor::addKeyAtCurrentFrame() {
  setPendingActionNameIfNone("Add Keyframe");
  Scene* s = scene();
  if (!s) return;
  for (const auto& curve : curves) {
    if (!curve->isEditable() || !curve->property || curve->property->locked) continue;
    // The key takes the value the property has now, so the object does not jump, and the
    // interpolation the property uses for new keys.
    curve->property->keys.setKeyFrame(curve->property->get(), s->timeline.frame, curve->property->defaultKeyMode);
  }
  // Keys were inserted, none moved: the selected frames stay, their key indices may not.
  refreshKeyFrameIndices();
  postChange();
}

void PropertyCurveEditor::deleteSelectedKeyFrames() {
  for (const auto& curve : curves) curve->deleteSelectedKeyFrames();
  resetScalers();
  setPendingActionNameIfNone("Delete Keyframe");
  // The objects are posed again from the keys that are left (this also refreshes the
  // timeline's key marks), as after every other key edit.
  postChange();
  if (window) window->refreshInterpolationButtons();
}

bool PropertyCurveEditor::wouldOverlap(int32_t p_delta) {
  if (p_delta == 0) return false;
  for (const auto& curve : curves)
    if (curve->dragSelectionWouldOverlap(p_delta)) return true;
  return false;
}

// All or nothing: if one curve's keys would land on others, no curve moves, and the selected keys
// keep their distances across curves.
void PropertyCurveEditor::moveSelectedFrames(int32_t p_delta) {
  if (wouldOverlap(p_delta)) return;
  for (const auto& curve : curves) curve->shiftSelectionFrames(p_delta);
}

bool PropertyCurveEditor::shiftSelectedValues(float p_pixels) {
  if (p_pixels == 0.0f) return false;
  bool changed = false;
  // The pixel distance goes to each curve, which turns it into its own values, so curves with
  // different value ranges move equally far on screen.
  for (const auto& curve : curves) changed = curve->shiftSelectionValues(p_pixels) || changed;
  return changed;
}

void PropertyCurveEditor::copySelectedKeys() { copyKeyframeTracks(clipboardTracks, *this); }

void PropertyCurveEditor::pasteKeys() {
  pasteKeyframeTracks(clipboardTracks, *this);
  refreshKeyFrameIndices();
  postChange();
}

bool PropertyCurveEditor::anyScalerDragging() const {
  // While the group box is active the curves' own boxes only follow it, so it alone can be
  // dragged.
  if (multiScalerActive) return multiScaler.isDragging();
  for (const auto& curve : curves)
    if (curve->scaler.isDragging()) return true;
  return false;
}

void PropertyCurveEditor::applyScalers() {
  bool applied = false;
  // The boxes scale together: when one curve's keys would land on keys that are not selected,
  // or past the end of the sequence, no curve is scaled.
  for (const auto& curve : curves) {
    // Two passes: every curve is checked before the first one is changed, since a refusal found
    // halfway would leave some curves scaled and others not.
    if (curve->selectionCount() == 0) continue;
    if ((multiScalerActive || curve->scaler.isScaled()) && curve->scaledKeysRefused()) {
      resetScalers();
      return;
    }
  }
  for (const auto& curve : curves) {
    if (curve->selectionCount() == 0) continue;
    if (multiScalerActive || curve->scaler.isScaled()) {
      curve->applyKeyFrameScaler();
      applied = true;
    }
  }
  resetScalers();
  if (applied) postChange();
}

// Drops any scaling that was not applied and fits the boxes to the selected keys again. Call it
// after the selection, the keys or the view change. It must not run during a drag of a box, or the
// drag would be lost; animateSelf checks for that.
void PropertyCurveEditor::resetScalers() {
  // 1.
  multiScaler.reset();
  multiScalerActive = false;
  Scene* s = scene();
  if (!s) return;
  // 2.
  const GUIQuad graph = graphArea();
  uint32_t withBox = 0;
  for (const auto& curve : curves) {
    if (!curve->scaler.fitToSelection(*curve, s->timeline, graph, s->timeline.selectedStart, s->timeline.selectedEnd))
      continue;
    const KeyFrameScaler& box = curve->scaler;
    // The first box is copied and later ones are merged into it. Merging into the empty group box
    // would drag its edges to zero. Boxes over frames 10 to 40 and 30 to 80 give a group box over
    // 10 to 80.
    if (withBox == 0) {
      multiScaler.fittedBox = box.fittedBox;
      multiScaler.minFrame = box.minFrame;
      multiScaler.maxFrame = box.maxFrame;
      multiScaler.minValue = box.minValue;
      multiScaler.maxValue = box.maxValue;
    } else {
      const GUIQuad& a = multiScaler.fittedBox;
      multiScaler.fittedBox = GUIQuad::rect(std::min(a.left(), box.fittedBox.left()), std::min(a.bottom(), box.fittedBox.bottom()),
                                            std::max(a.right(), box.fittedBox.right()), std::max(a.top(), box.fittedBox.top()));
      multiScaler.minFrame = std::min(multiScaler.minFrame, box.minFrame);
      multiScaler.maxFrame = std::max(multiScaler.maxFrame, box.maxFrame);
      multiScaler.minValue = std::min(multiScaler.minValue, box.minValue);
      multiScaler.maxValue = std::max(multiScaler.maxValue, box.maxValue);
    }
    ++withBox;
  }
  // A current box equal to the fitted one means that nothing is scaled yet.
  multiScaler.currentBox = multiScaler.fittedBox;
  // 3.
  if (withBox > 1) multiScalerActive = true;
  else multiScaler.reset();
  // 4. The boxes are in the control's parent space, as the pointer is taken here.
  float x = pointerRoot[0], y = pointerRoot[1];
  toParentLocal(x, y);
  if (multiScalerActive) {
    multiScaler.hitTest(x, y);
  } else {
    for (const auto& curve : curves)
      if (curve->selectionCount() && curve->scaler.hasBox() && curve->scaler.hitTest(x, y)) break;
  }
}

// Brings the scene in line with the edited keys at the current frame. Each object is posed once,
// however many of its curves are shown, and the selected material's animator runs at most once.
void PropertyCurveEditor::postChange() {
  Scene* s = scene();
  // 1.
  MaterialResource* material = paletteSelectedMaterial();
  std::vector<SceneObject*> objects;
  bool materialDone = false;
  for (const auto& curve : curves) {
    if (curve->isMaterialCurve) {
      if (!material || materialDone || !s) continue;
      // One run of the animator covers the whole material, so its further curves are skipped.
      materialDone = true;
      if (MaterialAnimator* animator = material->getAnimator()) animator->applyTimeline(s->timeline, true);
      continue;
    }
    SceneObject* object = s ? s->findObjectById(curve->objectId) : nullptr;
    if (object && std::find(objects.begin(), objects.end(), object) == objects.end()) objects.push_back(object);
  }
  // 2.
  for (SceneObject* object : objects)
    if (AnimatedPropertySet* set = object->getPropertySet()) set->applyAtFrame(float(s->timeline.frame));
  // Raised only when an object was posed.
  if (s && !objects.empty()) ++s->generation;
  // 3.
  refreshKeyedFrames();
}

// ---- View ----

void PropertyCurveEditor::resetView() {
  zoom = 1.0f;
  panX = panY = 0.0f;
}

void PropertyCurveEditor::clampView() {
  Scene* s = scene();
  if (!s) return;
  // The lower zoom limit computed next is the share of the sequence that the range covers: a range
  // from 0 to 50 in a sequence of 100 frames gives 0.5.
  const Timeline& t = s->timeline;
  // 1.
  minZoom = t.frameCount ? float(t.selectedEnd - t.selectedStart) / float(t.frameCount) : 0.01f;
  // 2.
  const GUIQuad inner = innerArea(), graph = graphArea();
  // Stops an empty strip from opening at the left. Put into graphArea, this pan makes (w - W) / 2
  // + W * panX come to zero, so the graph starts exactly at the inner area's left edge.
  if (graph.left() > inner.left() && graph.width() > 0.0f) panX = 0.5f - inner.width() / (2.0f * graph.width());
  // 3.
  if (zoom < minZoom || !(zoom >= kZoomFloor)) {
    // The negated comparison above also catches a zoom that is not a number, so such a value ends
    // here and not in the geometry.
    zoom = std::max(minZoom, kZoomFloor);
    panX = panY = 0.0f;
  }
  if (zoom > kMaxZoom) zoom = kMaxZoom;
  if (!std::isfinite(panX) || !std::isfinite(panY)) panX = panY = 0.0f;
}

// ---- Geometry ----

GUIQuad PropertyCurveEditor::innerArea() const {
  // The control less its side margins. It does not move with zoom or pan, so it serves as the clip
  // area and as the frame for measuring drags.
  return GUIQuad::rect(quad.left() + leftMargin, quad.bottom(), quad.right() - rightMargin, quad.top());
}

// The whole selected range as placed by zoom and pan. At zoom 2 without pan, an inner area from 0
// to 400 gives a graph from -200 to 600, so the centre stays put. A pan is a share of the zoomed
// size: 0.25 moves that graph right by 200.
GUIQuad PropertyCurveEditor::graphArea() const {
  const GUIQuad inner = innerArea();
  const float w = inner.width(), h = inner.height();
  const float W = w * zoom, H = h * zoom;
  const float left = inner.left() + (w - W) / 2.0f + W * panX;
  const float bottom = inner.bottom() + (h - H) / 2.0f + H * panY;
  return GUIQuad::rect(left, bottom, left + W, bottom + H);
}

// Rows are counted from the top while y grows upwards. With three curves in a graph from 0 to 300,
// curve 0 gets 200 to 300 and curve 2 gets 0 to 100. Overlapped curves all get the whole graph.
GUIQuad PropertyCurveEditor::curveRow(uint32_t p_index) const {
  const GUIQuad graph = graphArea();
  const uint32_t n = curveCount();
  if (overlapped || n == 0) return graph;
  const float band = graph.height() / float(n);
  const float bottom = graph.bottom() + float(n - 1 - p_index) * band;
  return GUIQuad::rect(graph.left(), bottom, graph.right(), bottom + band);
}

// Here every frame is a cell with a width of its own, so the right edge is the end of the last
// frame: frames 0 to 99 at 25 frames a second span 0 to 4 seconds. curveX differs, as it puts the
// last frame itself on the right edge.
double PropertyCurveEditor::cellTimeAt(float p_x) const {
  Scene* s = scene();
  if (!s) return 0.0;
  const Timeline& t = s->timeline;
  const double fps = t.usableFps();
  const double t0 = double(t.selectedStart) / fps, t1 = double(t.selectedEnd + 1) / fps;
  const GUIQuad graph = graphArea();
  if (graph.width() <= 0.0f) return t0;
  return t0 + double(p_x - graph.left()) / double(graph.width()) * (t1 - t0);
}

// The inverse of cellTimeAt. Both must use the same end of range, or the playhead would be picked
// beside the place where its time lies.
float PropertyCurveEditor::cellX(double p_seconds) const {
  Scene* s = scene();
  if (!s) return 0.0f;
  const Timeline& t = s->timeline;
  const double fps = t.usableFps();
  const double t0 = double(t.selectedStart) / fps, t1 = double(t.selectedEnd + 1) / fps;
  const GUIQuad graph = graphArea();
  return graph.left() + float((p_seconds - t0) / (t1 - t0)) * graph.width();
}

uint32_t PropertyCurveEditor::frameAtPointer(float p_rootX) const {
  Scene* s = scene();
  if (!s) return 0;
  float x = p_rootX, y = 0.0f;
  toParentLocal(x, y);
  const double t = cellTimeAt(x);
  // Written so that a time that is not a number also gives frame 0.
  if (!(t > 0.0)) return 0;
  // Rounds to the nearest frame: 1.99 seconds at 25 frames a second is 49.75 and gives 50. The
  // upper limit on the next line is needed because converting a larger value to uint32_t is
  // undefined.
  const double f = std::floor(t * double(s->timeline.usableFps()) + 0.5);
  return f >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(f);
}

float PropertyCurveEditor::curveX(double p_frame) const {
  Scene* s = scene();
  if (!s) return 0.0f;
  const Timeline& t = s->timeline;
  const GUIQuad graph = graphArea();
  // At least 1, so that a range of a single frame does not divide by zero. The conversion to
  // double comes first, so the subtraction cannot wrap around.
  const double span = std::max(1.0, double(t.selectedEnd) - double(t.selectedStart));
  const double nx = (p_frame - double(t.selectedStart)) / span;
  return graph.left() + float(nx) * graph.width();
}

// Measures in the fixed inner area, where 0 to 1 is what the user sees. Points outside give values
// below 0 or above 1; callers that need a limit clamp them.
void PropertyCurveEditor::innerNormalised(float p_rootX, float p_rootY, float& r_x, float& r_y) const {
  float x = p_rootX, y = p_rootY;
  toParentLocal(x, y);
  const GUIQuad inner = innerArea();
  r_x = inner.width() > 0.0f ? (x - inner.left()) / inner.width() : 0.0f;
  r_y = inner.height() > 0.0f ? (y - inner.bottom()) / inner.height() : 0.0f;
}

// Measures in the zoomed and panned graph, where 0 to 1 is the whole selected range. Knots, curves
// and handles are tested in these units.
void PropertyCurveEditor::graphNormalised(float p_rootX, float p_rootY, float& r_x, float& r_y) const {
  float x = p_rootX, y = p_rootY;
  toParentLocal(x, y);
  const GUIQuad graph = graphArea();
  r_x = graph.width() > 0.0f ? (x - graph.left()) / graph.width() : 0.0f;
  r_y = graph.height() > 0.0f ? (y - graph.bottom()) / graph.height() : 0.0f;
}

uint32_t PropertyCurveEditor::rowOf(float p_y, float& r_curveY) const {
  const uint32_t n = curveCount();
  if (n == 0) {
    r_curveY = p_y;
    return 0;
  }
  // The inverse of curveRow. With three curves, y = 0.5 gives band 1 from the bottom, r_curveY =
  // (0.5 - 1/3) * 3 = 0.5 and the index 3 - 1 - 1 = 1. The clamp keeps points above or below the
  // graph in the outer rows.
  float r = std::trunc(float(n) * p_y);
  r = std::min(std::max(r, 0.0f), float(n - 1));
  r_curveY = (p_y - r / float(n)) * float(n);
  return n - 1 - uint32_t(r);
}

void PropertyCurveEditor::updatePointer(float p_rootX, float p_rootY) {
  // The root position is kept besides the local one because the view may change under a resting
  // pointer; hit tests convert it afresh.
  pointerRoot[0] = p_rootX;
  pointerRoot[1] = p_rootY;
  pointerLocal[0] = p_rootX;
  pointerLocal[1] = p_rootY;
  toLocal(this, pointerLocal[0], pointerLocal[1]);
  hoverFrame = int64_t(frameAtPointer(p_rootX));
}

// ---- Per-frame update ----

void PropertyCurveEditor::animateSelf() {
  Scene* s = scene();
  const double now = guiCurrentTime();
  // The first pass has no earlier tick and counts as no time, so a key held at that moment does
  // not fire at once.
  const float dt = m_lastTick < 0.0 ? 0.0f : float(now - m_lastTick);
  m_lastTick = now;
  // 1. Material curves that no longer match the selected material's set.
  MaterialResource* material = paletteSelectedMaterial();
  // Null without a selected material or without its animator; the check below then leaves the
  // material curves alone.
  AnimatedPropertySet* materialSet = material && material->getAnimator() ? material->getAnimator()->getPropertySet() : nullptr;
  bool outOfSync = false;
  for (const auto& curve : curves) {
    if (!curve->isMaterialCurve || !materialSet) continue;
    if (!materialSet->containsProperty(curve->property)) {
      logWarning("PropertyCurveEditor::animateSelf - graph curve data out of sync? - refreshing UI");
      outOfSync = true;
    }
  }
  if (outOfSync) {
    if (window && window->getExplorer() && s) window->getExplorer()->rebuildEntries(*s);
    // The rest of the pass would work on curves that no longer match, so it waits for the next
    // one.
    return;
  }
  // 2.
  runTimers(dt, hasFocus(true));
  if (!s) return;
  // 3.
  const bool fit = window ? window->autofit : true;
  const GUIQuad inner = innerArea();
  for (uint32_t i = 0; i < curveCount(); ++i) {
    // Renewed on every pass, as size, zoom, pan and the number of curves may have changed since.
    // The two flags tell a curve whether it has a neighbour above and below.
    curves[i]->setRects(curveRow(i), fit, inner, i > 0 && !overlapped, i + 1 < curveCount() && !overlapped, valueZoom);
  }
  // 4.
  if (!anyScalerDragging()) resetScalers();
}

void PropertyCurveEditor::runTimers(float p_seconds, bool p_focused) {
  // 1.
  if (p_focused) {
    doubleClickTimer -= p_seconds;
    // The Up timer runs only here; the loop further down starts at REPEAT_DOWN so as not to count
    // Up twice.
    if (held[REPEAT_UP]) repeatTimers[REPEAT_UP] += p_seconds;
  } else {
    // Without focus the release of a key or button may go elsewhere, so everything held is dropped
    // here; a key could otherwise repeat without end.
    ctrlHeld = shiftHeld = altHeld = false;
    for (bool& h : held) h = false;
    leftDown = rightDown = middleDown = false;
  }
  // 2.
  for (int i = REPEAT_DOWN; i < kRepeatKeys; ++i)
    if (held[i]) repeatTimers[i] += p_seconds;
  // A key fires when its timer reaches repeatInterval and then gives back a tenth of a second, so
  // it goes on about ten times a second while held. It fires at most once per pass, however long
  // the pass took.
  auto fires = [this](int p_key) {
    if (!held[p_key] || repeatTimers[p_key] < repeatInterval) return false;
    repeatTimers[p_key] -= 0.1f;
    return true;
  };
  // 3.
  if (selectionCount() > 0 && ctrlHeld) {
    const float step = shiftHeld ? 10.0f : 1.0f;
    bool changed = false;
    if (fires(REPEAT_UP)) changed = shiftSelectedValues(step) || changed;
    if (fires(REPEAT_DOWN)) changed = shiftSelectedValues(-step) || changed;
    if (fires(REPEAT_LEFT)) {
      // A move that would overlap other keys leaves them where they are.
      moveSelectedFrames(-int32_t(step));
      changed = true;
    }
    if (fires(REPEAT_RIGHT)) {
      moveSelectedFrames(int32_t(step));
      changed = true;
    }
    if (changed) {
      setPendingActionNameIfNone("Adjust Keyframe");
      resetScalers();
      postChange();
    }
    // Ctrl with a selection belongs to the keys, so holding Alt as well does not pan the view.
    return;
  }
  // 4.
  if (altHeld) {
    // graphArea multiplies the pan by the zoomed size, so dividing by the zoom makes a step one
    // tenth of the visible area at any zoom.
    if (fires(REPEAT_UP)) panY += 0.1f / zoom;
    if (fires(REPEAT_DOWN)) panY -= 0.1f / zoom;
    if (fires(REPEAT_LEFT)) {
      panX -= 0.1f / zoom;
      clampView();
    }
    if (fires(REPEAT_RIGHT)) {
      panX += 0.1f / zoom;
      clampView();
    }
    if (fires(REPEAT_EQUALS)) {
      zoom *= zoomStep;
      clampView();
    }
    if (fires(REPEAT_MINUS)) {
      zoom /= zoomStep;
      clampView();
    }
  }
}

void PropertyCurveEditor::processKeyboard(const Input& p_input) {
  const bool plain = p_input.noModifierDown();
  // 1.
  for (int i = 0; i < kRepeatKeys; ++i) {
    const KeyState& key = p_input.keys[kRepeatKeyCodes[i]];
    // A press starts the timer at 0.4 seconds, and a key that is up rests at -1. An arrow pressed
    // without a modifier is put back to -1 as well, so it has to be held longer before it can
    // repeat.
    if (key.pressed) repeatTimers[i] = 0.4f;
    else if (!key.down) repeatTimers[i] = -1.0f;
    if (i <= REPEAT_RIGHT && key.pressed && plain) repeatTimers[i] = -1.0f;
  }
  // 2.
  ctrlHeld = p_input.keys[Input::KEY_CTRL].down != 0;
  shiftHeld = p_input.keys[Input::KEY_SHIFT].down != 0;
  altHeld = p_input.keys[Input::KEY_ALT].down != 0;
  for (int i = 0; i < kRepeatKeys; ++i) held[i] = p_input.keys[kRepeatKeyCodes[i]].down != 0;
  // 3.
  const KeyState& ctrl = p_input.keys[Input::KEY_CTRL];
  // Pressing or releasing Ctrl frees a drag that was held to one axis, so the next movement
  // chooses again.
  if (ctrl.pressed || ctrl.released) frameDragEnabled = valueDragEnabled = true;
  if (ctrl.pressed) {
    // Remembers what lay under the pointer when Ctrl went down. Over a selected key this becomes
    // false, and a click then keeps the key selected for dragging; anywhere else a Ctrl+click on a
    // key toggles it.
    uint32_t c = 0;
    uint32_t frame = 0;
    ctrlPickUnselected = !(knotAtPointer(c, frame) && curves[c]->isFrameSelected(frame));
  }
  // 4.
  if (p_input.keys[Input::KEY_SHIFT].released) {
    frameDragEnabled = valueDragEnabled = true;
    if (TimelineView* view = timelineView()) view->timeScaler.reset();
  }
}

void PropertyCurveEditor::setFocused(bool p_focused) {
  ValueTracker::setFocused(p_focused);
  if (!p_focused) {
    // The same reset as in runTimers, done at once so that nothing stays held until the next pass.
    ctrlHeld = shiftHeld = altHeld = false;
    for (bool& h : held) h = false;
    leftDown = rightDown = middleDown = false;
  }
}

// ---- Picking ----

bool PropertyCurveEditor::knotAtPointer(uint32_t& r_curve, uint32_t& r_frame) const {
  if (curves.empty()) return false;
  float x = 0.0f, y = 0.0f;
  graphNormalised(pointerRoot[0], pointerRoot[1], x, y);
  if (overlapped) {
    // Where knots of several curves lie on each other, the first curve in the list wins.
    for (uint32_t i = 0; i < curveCount(); ++i)
      if (curves[i]->hitKnot(x, y, r_frame, knotPickRadius)) {
        r_curve = i;
        return true;
      }
    return false;
  }
  float cy = 0.0f;
  // With separate rows only the curve under the pointer is tested, in its row's own 0 to 1. A knot
  // near a border is therefore not found from the neighbouring row.
  const uint32_t i = rowOf(y, cy);
  if (!curves[i]->hitKnot(x, cy, r_frame, knotPickRadius)) return false;
  r_curve = i;
  return true;
}

GraphCurveData* PropertyCurveEditor::curveAtPointer(float p_radius) const {
  if (curves.empty()) return nullptr;
  float x = 0.0f, y = 0.0f;
  graphNormalised(pointerRoot[0], pointerRoot[1], x, y);
  if (overlapped) {
    for (const auto& curve : curves)
      if (curve->hitCurve(x, y, p_radius)) return curve.get();
    return nullptr;
  }
  float cy = 0.0f;
  const uint32_t i = rowOf(y, cy);
  return curves[i]->hitCurve(x, cy, p_radius) ? curves[i].get() : nullptr;
}

bool PropertyCurveEditor::pressHandle(float p_x, float p_y) {
  float x = 0.0f, y = 0.0f;
  graphNormalised(p_x, p_y, x, y);
  const uint32_t n = curveCount();
  for (uint32_t i = 0; i < n; ++i) {
    GraphCurveData& curve = *curves[i];
    if (!curve.isEditable() || !curve.computeHandles(curve.handles, true)) continue;
    // Turns the graph's y into the row's own 0 to 1. For the upper of two curves, y = 0.75 gives 2
    // * 0.75 - 1 = 0.5, the middle of its row. This must agree with curveRow.
    const float cy = overlapped ? y : float(n) * y - float(n - 1 - i);
    // The pick radius is in pixels, while handles are kept in shares of the row. Dividing by the
    // row's size makes the target equally large on screen at any zoom.
    const float W = curve.graphRect.width(), H = curve.graphRect.height();
    if (W <= 0.0f || H <= 0.0f) continue;
    curve.handles.inActive =
        std::fabs(curve.handles.inX - x) <= knotPickRadius / W && std::fabs(curve.handles.inY - cy) <= knotPickRadius / H;
    curve.handles.outActive =
        std::fabs(curve.handles.outX - x) <= knotPickRadius / W && std::fabs(curve.handles.outY - cy) <= knotPickRadius / H;
    if ((curve.handles.inActive || curve.handles.outActive) && curve.dragHandle(x, cy)) return true;
  }
  return false;
}

// Besides answering, this sets playheadDrag, which onMouseDown and onMouseDrag go by. An early
// return leaves it false.
bool PropertyCurveEditor::hitPlaybackLine(float p_x, float p_y) {
  Scene* s = scene();
  playheadDrag = false;
  if (!s) return false;
  float x = 0.0f, y = 0.0f;
  graphNormalised(p_x, p_y, x, y);
  const GUIQuad graph = graphArea();
  if (graph.width() <= 0.0f) return false;
  const float lineX = (cellX(s->timeline.getCurrentTime()) - graph.left()) / graph.width();
  playheadDrag = std::fabs(lineX - x) <= playheadPickRadius / graph.width();
  return playheadDrag;
}

// ---- Mouse ----

void PropertyCurveEditor::onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) {
  Scene* s = scene();
  const bool ctrl = p_input.keys[Input::KEY_CTRL].down, shift = p_input.keys[Input::KEY_SHIFT].down,
             alt = p_input.keys[Input::KEY_ALT].down;
  // 1.
  updatePointer(p_x, p_y);
  // dragAnchor stays where the press was and is the point a zoom drag works around. dragStart
  // moves along while the view is panned or zoomed.
  dragAnchor[0] = pointerLocal[0];
  dragAnchor[1] = pointerLocal[1];
  innerNormalised(p_x, p_y, dragStart[0], dragStart[1]);
  dragCurrent[0] = dragStart[0];
  dragCurrent[1] = dragStart[1];
  appliedFrameOffset = 0;
  if (p_button == LEFT) leftDown = true;
  if (p_button == RIGHT) rightDown = true;
  if (p_button == MIDDLE) middleDown = true;
  // 2.
  if (p_button == RIGHT && !ctrl && !shift && !alt && s) s->timeline.setCurrentFrame(frameAtPointer(p_x));
  // 3.
  float bx = p_x, by = p_y;
  // The scaler boxes are kept in the parent's space. They get the press before knots and curves
  // do, and taking it returns with leftPressInGraph unset, so the drag cannot also move keys.
  toParentLocal(bx, by);
  if (multiScalerActive) {
    multiScaler.hitTest(bx, by);
    if (multiScaler.beginDrag(bx, by)) return;
  } else {
    for (const auto& curve : curves)
      if (curve->selectionCount() && curve->scaler.hasBox() && curve->scaler.hitTest(bx, by) &&
          curve->scaler.beginDrag(bx, by))
        return;
  }
  // 4.
  if (p_button == LEFT && !alt) {
    leftPressInGraph = true;
    if (!openValueTextBox(p_x, p_y)) {
      rubberBandActive = playheadDrag = false;
      uint32_t c = 0;
      uint32_t frame = 0;
      if (knotAtPointer(c, frame)) {
        // A Ctrl+click toggles only if Ctrl went down away from a selected key. Over a selected
        // one it starts a drag with both axes open, until the first movement picks one.
        if (ctrl) {
          if (ctrlPickUnselected) {
            curves[c]->toggleFrameSelection(frame);
            refreshSelectedKeyFrames();
          } else {
            frameDragEnabled = valueDragEnabled = true;
          }
        } else if (!curves[c]->isFrameSelected(frame)) {
          // Pressing an unselected key makes it the whole selection. A key that is already
          // selected changes nothing, so that a group can be dragged by any of its keys.
          selectAll(false, false);
          curves[c]->setFrameSelected(frame, true);
          refreshSelectedKeyFrames();
        }
      } else if (!pressHandle(p_x, p_y)) {
        bool added = false;
        GraphCurveData* curve = curveAtPointer(curvePickRadius);
        if (curve && curve->isEditable()) {
          // Cleared so that a key added by a double click is the only one selected on this curve.
          curve->clearSelection();
          // Timed by the events' own times, so that a slow pass neither splits nor makes a double click.
          const bool second = p_input.pressTime(LEFT) - doubleClickStart < kDoubleClickWindow;
          // A double click on the curve's extension past the end of the sequence (the view
          // panned beyond it) adds no key: the key went to a frame the sequence does not have,
          // where no key move could reach it.
          const bool inSequence = s && frameAtPointer(p_x) < s->timeline.frameCount;
          if (second && curve->property && inSequence) {
            // The key gets the curve's value at that frame, not the height of the pointer, so the
            // curve still passes through the same value there.
            const uint32_t at = frameAtPointer(p_x);
            curve->property->keys.setKeyFrame(curve->property->valueAt(float(at)), at, curve->property->defaultKeyMode);
            curve->setFrameSelected(at, true);
            setPendingActionNameIfNone("Add Keyframe");
            postChange();
            added = true;
          }
        }
        hitPlaybackLine(p_x, p_y);
        if (!playheadDrag && !added) {
          // Ctrl keeps the selection, which lets the rubber band toggle keys against it.
          if (!ctrl) selectAll(false, false);
          rubberBandActive = true;
        }
      }
    }
  }
  // 5.
  if (window) window->refreshInterpolationButtons();
}

void PropertyCurveEditor::onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy,
                                      const Input& p_input) {
  Scene* s = scene();
  const bool alt = p_input.keys[Input::KEY_ALT].down, ctrl = p_input.keys[Input::KEY_CTRL].down;
  // 1.
  updatePointer(p_x, p_y);
  float nx = 0.0f, ny = 0.0f;
  innerNormalised(p_x, p_y, nx, ny);
  // 2.
  if (alt && p_button == RIGHT) {
    // Divided by the zoom, the graph moves exactly as far as the pointer. dragStart is then moved
    // on, because each event must add only its own part of the way.
    panX += (nx - dragStart[0]) / zoom;
    panY += (ny - dragStart[1]) / zoom;
    dragStart[0] = nx;
    dragStart[1] = ny;
  } else if (alt && p_button == MIDDLE) {
    const float d = ny - dragStart[1];
    // The pan follows the anchor's distance from the centre, and an anchor in the centre leaves it
    // alone. At zoom 1, an anchor at three quarters of the width and d = 0.2 give (0.5 - 0.75) *
    // 0.2 = -0.05.
    const float ax = (0.5f - dragAnchor[0] / std::max(1.0f, quad.width())) * d;
    const float ay = (0.5f - dragAnchor[1] / std::max(1.0f, quad.height())) * d;
    if (d > 0.0f) panX += ax / zoom, panY += ay / zoom;
    zoom = zoom * (1.0f + d);
    if (d < 0.0f) panX += ax / zoom, panY += ay / zoom;
    dragStart[0] = nx;
    dragStart[1] = ny;
    clampView();
  }
  // 3.
  dragCurrent[0] = nx;
  dragCurrent[1] = ny;
  // 4.
  if (ctrl && frameDragEnabled == valueDragEnabled) {
    // With Ctrl held, the larger part of the first movement decides whether frames or values are
    // dragged. Equal parts decide nothing, so both flags stay equal and the next event is asked
    // again.
    if (std::fabs(p_dx) > std::fabs(p_dy)) {
      frameDragEnabled = true;
      valueDragEnabled = false;
    } else if (std::fabs(p_dy) > std::fabs(p_dx)) {
      frameDragEnabled = false;
      valueDragEnabled = true;
    }
  }
  // 5.
  if (p_button == RIGHT || p_button == MIDDLE) {
    // Panning and zooming move the graph under the boxes, so they are fitted again. Returning here
    // keeps the right and middle buttons from editing keys.
    resetScalers();
    return;
  }
  // 6.
  float bx = p_x, by = p_y;
  toParentLocal(bx, by);
  if (multiScalerActive && multiScaler.isDragging()) {
    // The distances run from the pointer to the start of the drag, as in the single boxes below.
    multiScaler.drag(multiScaler.dragStart[0] - bx, multiScaler.dragStart[1] - by, alt);
    const GUIQuad& a = multiScaler.fittedBox;
    const GUIQuad& c = multiScaler.currentBox;
    // An axis the drag left as it was maps each box onto itself exactly: the float map could
    // move an edge by a rounding step, and a box so moved rescales its keys' values.
    const bool sameX = c.left() == a.left() && c.right() == a.right();
    const bool sameY = c.bottom() == a.bottom() && c.top() == a.top();
    auto mapX = [&](float p_v) {
      // Maps an edge from the fitted group box to the current one. If the group box goes from 100
      // to 200 out to 100 to 300, an edge at 150 lands at 100 + 0.5 * 200 = 200. A box without
      // width is left as it is.
      return !sameX && a.width() != 0.0f ? c.left() + (p_v - a.left()) / a.width() * c.width() : p_v;
    };
    auto mapY = [&](float p_v) {
      return !sameY && a.height() != 0.0f ? c.bottom() + (p_v - a.bottom()) / a.height() * c.height() : p_v;
    };
    for (const auto& curve : curves) {
      if (!curve->scaler.hasBox()) continue;
      const GUIQuad& f = curve->scaler.fittedBox;
      // Always worked out from the fitted box, so rounding does not add up over the events of a
      // drag.
      curve->scaler.currentBox = GUIQuad::rect(mapX(f.left()), mapY(f.bottom()), mapX(f.right()), mapY(f.top()));
    }
    refreshKeyedFrames();
    return;
  }
  for (const auto& curve : curves)
    if (curve->scaler.isDragging()) {
      curve->scaler.drag(curve->scaler.dragStart[0] - bx, curve->scaler.dragStart[1] - by, alt);
      return;
    }
  // Set only by a left press without Alt that no scaler box took, so other drags end here.
  if (!leftPressInGraph) return;
  // 7.
  bool handleGrabbed = false;
  float gx = 0.0f, gy = 0.0f;
  graphNormalised(p_x, p_y, gx, gy);
  const uint32_t n = curveCount();
  for (uint32_t i = 0; i < n; ++i) {
    GraphCurveData& curve = *curves[i];
    // A handle belongs to a single selected key. Its flag is set by pressHandle and cleared on
    // release.
    if (curve.selectionCount() != 1 || !(curve.handles.inActive || curve.handles.outActive)) continue;
    handleGrabbed = true;
    const float cy = overlapped ? gy : float(n) * gy - float(n - 1 - i);
    if (curve.dragHandle(gx, cy)) {
      // A tangent pulled by its handle is a key edit like a key dragged.
      setPendingActionNameIfNone("Adjust Keyframe");
      postChange();
    }
  }
  // A grabbed handle keeps the drag even when it did not change anything, or the key itself would
  // start to move.
  if (handleGrabbed) return;
  // 8.
  if (rubberBandActive) return;
  // 9.
  if (!playheadDrag) {
    if (selectionCount() > 0 && dragSelectedKeys(p_dy)) {
      resetScalers();
      postChange();
    }
    return;
  }
  // 10.
  if (s) {
    float x = p_x, y = p_y;
    toParentLocal(x, y);
    s->timeline.setCurrentFrame(Timeline::roundFrame(float(cellTimeAt(x)), s->timeline.usableFps()));
    // The playhead has moved, so the scene is marked as changed, though no key was.
    ++s->generation;
  }
}

// Moves the selected keys by one mouse event: in value by its vertical distance, in frames by the
// whole way since the press. When both axes are open, a change in value comes first and the frames
// are left for an event that changes no value.
bool PropertyCurveEditor::dragSelectedKeys(float p_dy) {
  Scene* s = scene();
  bool moved = false;
  // 1.
  if (valueDragEnabled) moved = shiftSelectedValues(p_dy);
  // 2.
  if (frameDragEnabled && !moved && s) {
    // The way so far in frames: half the inner width at zoom 2 over a range of 100 frames is 0.5 /
    // 2 * 100 = 25. Counting from the press, not the last event, keeps slow drags from losing
    // parts of frames.
    const float x = (dragCurrent[0] - dragStart[0]) / zoom * float(s->timeline.selectedEnd - s->timeline.selectedStart);
    int32_t step = int32_t(std::trunc(x)) - appliedFrameOffset;
    // When the pointer crosses its starting point with one frame applied, the keys first go back
    // just that frame. With x = -3.2 the step is -1, not -4, and the next event carries on from
    // zero.
    if (x <= 0.0f && appliedFrameOffset == 1) step = -1;
    if (x >= 0.0f && appliedFrameOffset == -1) step = 1;
    // The longest move towards step that overlaps nothing. A move that overlaps stays
    // overlapping when lengthened, so the longest free one is found by halving, not by trying
    // each shorter step in turn (a drag over a long sequence tried thousands of steps, each
    // over every selected key).
    if (step != 0 && wouldOverlap(step)) {
      const int32_t sign = step > 0 ? 1 : -1;
      // free is a distance known to work and blocked one known not to. For a step of 8 with room
      // for 3, the tests at 4, 2 and 3 end with free = 3 and blocked = 4. The 64-bit type leaves
      // room for the negated step.
      int64_t free = 0, blocked = int64_t(step) * sign;
      while (blocked - free > 1) {
        const int64_t middle = free + (blocked - free) / 2;
        if (wouldOverlap(int32_t(middle * sign))) blocked = middle;
        else free = middle;
      }
      step = int32_t(free * sign);
    }
    if (step != 0) {
      // Counts what was really moved, so the part that was blocked is tried again with the next
      // event.
      appliedFrameOffset += step;
      for (const auto& curve : curves) curve->shiftSelectionFrames(step);
      moved = true;
    }
  }
  // 3.
  setPendingActionNameIfNone("Adjust Keyframe");
  return moved;
}

void PropertyCurveEditor::onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) {
  (void)p_x;
  (void)p_y;
  if (p_button == RIGHT) {
    // Selecting and scaling belong to the left button; the others only drop their flag.
    rightDown = false;
    return;
  }
  if (p_button == MIDDLE) {
    middleDown = false;
    return;
  }
  // 1.
  doubleClickTimer = kDoubleClickWindow;
  // A double click is measured from this release to the next press.
  doubleClickStart = p_input.releaseTime(LEFT);
  // 2.
  if (rubberBandActive) applyRubberBand();
  // 3.
  rubberBandActive = playheadDrag = leftPressInGraph = false;
  // Cleared only after the rubber band was applied above, and before the scalers are. A flag left
  // set would let the next drag pull a handle that was not pressed.
  for (const auto& curve : curves) curve->handles.inActive = curve->handles.outActive = false;
  leftDown = false;
  frameDragEnabled = valueDragEnabled = true;
  // 4.
  applyScalers();
  // The rubber band and the scaler boxes change the selection and its keys after the press.
  if (window) window->refreshInterpolationButtons();
}

void PropertyCurveEditor::applyRubberBand() {
  Scene* s = scene();
  if (!s) return;
  const GUIQuad inner = innerArea(), graph = graphArea();
  // The corners are held to the inner area, so keys scrolled out of sight beside it cannot be
  // caught by a drag that leaves the control.
  auto clamp01 = [](float v) { return std::min(1.0f, std::max(0.0f, v)); };
  auto toGraphX = [&](float p_n) {
    const float x = inner.left() + clamp01(p_n) * inner.width();
    return graph.width() > 0.0f ? (x - graph.left()) / graph.width() : 0.0f;
  };
  auto toGraphY = [&](float p_n) {
    const float y = inner.bottom() + clamp01(p_n) * inner.height();
    return graph.height() > 0.0f ? (y - graph.bottom()) / graph.height() : 0.0f;
  };
  // Sorted, so the rectangle works in whichever direction it was drawn.
  const float x0 = std::min(toGraphX(dragStart[0]), toGraphX(dragCurrent[0]));
  const float x1 = std::max(toGraphX(dragStart[0]), toGraphX(dragCurrent[0]));
  const float y0 = std::min(toGraphY(dragStart[1]), toGraphY(dragCurrent[1]));
  const float y1 = std::max(toGraphY(dragStart[1]), toGraphY(dragCurrent[1]));
  for (const auto& curve : curves) {
    if (!curve->property) continue;
    const KeyFrameSequence& keys = curve->property->keys;
    const uint32_t count = keys.getKeyFrameCount();
    std::vector<uint32_t> inside;
    for (uint32_t k = 0; k < count; ++k) {
      const KeyFrame& key = keys.keys()[k];
      const float kx = curve->nx(double(key.frame));
      const float ky = curve->ny(key.value);
      // A key's height is a share of its row, the rectangle's a share of the graph. In the upper
      // of two rows a key at 0.5 lies at 0.75 of the graph.
      float gy = ky;
      if (!overlapped && graph.height() > 0.0f)
        gy = (curve->graphRect.bottom() + ky * curve->graphRect.height() - graph.bottom()) / graph.height();
      if (x0 <= kx && kx <= x1 && y0 <= gy && gy <= y1) inside.push_back(key.frame);
    }
    // Keys inside change their state. Without Ctrl the press has emptied the selection, so this
    // selects them; with Ctrl, keys already selected drop out.
    curve->toggleFrames(inside);
  }
  refreshSelectedKeyFrames();
}

void PropertyCurveEditor::onMouseMove(float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) {
  (void)p_dx;
  (void)p_dy;
  (void)p_input;
  updatePointer(p_x, p_y);
  innerNormalised(p_x, p_y, dragCurrent[0], dragCurrent[1]);
  // While the left button is down the highlight stays on the part being dragged.
  if (!leftDown) {
    float bx = p_x, by = p_y;
    toParentLocal(bx, by);
    if (multiScalerActive) {
      multiScaler.hitTest(bx, by);
    } else {
      for (const auto& curve : curves)
        if (curve->selectionCount() && curve->scaler.hasBox() && curve->scaler.hitTest(bx, by)) break;
    }
  }
}

bool PropertyCurveEditor::onMouseWheel(float p_delta, const Input& p_input) {
  (void)p_input;
  if (p_delta == 0.0f) return true;
  const float old = zoom;
  const float next = std::min(kMaxZoom, p_delta > 0.0f ? zoom * zoomStep : zoom / zoomStep);
  // At the largest zoom a further step in neither zooms nor moves the view.
  if (!(next > 0.0f) || next == old) return true;
  // Relative change of the zoom: going from 1 to 1.25 gives 0.25. With the pointer at a quarter of
  // the width, panX then grows by (0.5 - 0.25) * 0.25 = 0.0625, so the view leans towards the
  // pointer.
  const float c = (next - old) / old;
  const float ax = (0.5f - pointerLocal[0] / std::max(1.0f, quad.width())) * c;
  const float ay = (0.5f - pointerLocal[1] / std::max(1.0f, quad.height())) * c;
  const float by = p_delta > 0.0f ? old : next;
  panX += ax / by;
  panY += ay / by;
  zoom = next;
  // Comes last, since it may replace both the zoom and the pan just worked out.
  clampView();
  return true;
}

// ---- Keys ----

bool PropertyCurveEditor::resetTangents() {
  bool changed = false;
  for (const auto& curve : curves) {
    // Used only to learn which key the handles belong to; the curve's own handle state is not
    // touched.
    TangentHandleState state;
    if (!curve->isEditable() || !curve->property || !curve->computeHandles(state, false)) continue;
    KeyFrameSequence& keys = curve->property->keys;
    const uint32_t index = state.keyIndex;
    if (index >= keys.getKeyFrameCount()) continue;
    KeyFrame key = keys.getKeyFrame(index);
    if (key.lerptype == KEYFRAME_SPLINE) {
      key.weighIn = key.weighOut = 1.0;
      changed = keys.overwriteKeyFrame(index, key) || changed;
    } else if (key.lerptype == KEYFRAME_SPLINE_BREAK) {
      // The key is made a smooth spline for a moment, with both weights at 1, so that the curve
      // around it can be measured. It has to be written back before valueAt is asked, as that
      // reads the stored keys.
      key.lerptype = KEYFRAME_SPLINE;
      key.weighIn = key.weighOut = 1.0;
      keys.overwriteKeyFrame(index, key);
      const float f = float(key.frame);
      // The rise per frame, from two samples that lie 0.02 frames apart around the key.
      const double slope = (curve->property->valueAt(f + 0.01f) - curve->property->valueAt(f - 0.01f)) / 0.02;
      const uint32_t n = keys.getKeyFrameCount();
      key.lerptype = KEYFRAME_SPLINE_BREAK;
      // Each weight is the slope times the distance to the neighbour on that side: a slope of 0.5
      // with neighbours 10 frames before and 4 after gives 5 and 2. The first or last key has no
      // neighbour there and takes the slope alone.
      key.weighIn = index > 0 ? (double(key.frame) - double(keys.keys()[index - 1].frame)) * slope : slope;
      key.weighOut = index + 1 < n ? (double(keys.keys()[index + 1].frame) - double(key.frame)) * slope : slope;
      keys.overwriteKeyFrame(index, key);
      changed = true;
    }
  }
  return changed;
}

bool PropertyCurveEditor::onKeyDown(const Input& p_input) {
  Scene* s = scene();
  const bool plain = p_input.noModifierDown(), ctrl = ctrlOnly(p_input);
  // Asks for the press alone. While a key stays down, processKeyboard and runTimers repeat it.
  auto pressed = [&](int32_t p_key) { return p_input.keys[p_key].pressed != 0; };
  bool used = false, changed = false;
  if (pressed(Input::KEY_DELETE) && plain) {
    deleteSelectedKeyFrames();
    used = true;
  } else if (pressed(kKeyInsert) && plain) {
    addKeyAtCurrentFrame();
    used = true;
  } else if (pressed(Input::KEY_ESCAPE) && plain) {
    selectAll(false, false);
    used = true;
  } else if (pressed(Input::KEY_A) && ctrl) {
    selectAll(true, true);
    used = true;
  } else if (pressed(kKeyC) && ctrl) {
    copySelectedKeys();
    used = true;
  } else if (pressed(kKeyV) && ctrl) {
    pasteKeys();
    used = true;
  } else if (pressed(Input::KEY_LEFT) && plain) {
    if (s) s->timeline.stepFrame(-1);
    used = true;
  } else if (pressed(Input::KEY_RIGHT) && plain) {
    if (s) s->timeline.stepFrame(1);
    used = true;
  } else if (pressed(Input::KEY_UP) && ctrl) {
    // The steps set changed instead of posting themselves, so the shared code below names the undo
    // step and poses the scene once.
    changed = shiftSelectedValues(1.0f);
    used = true;
  } else if (pressed(Input::KEY_DOWN) && ctrl) {
    changed = shiftSelectedValues(-1.0f);
    used = true;
  } else if (pressed(kKeyHome) && plain) {
    changed = resetTangents();
    used = true;
  }
  if (changed) {
    // Ctrl+Up/Down and Home reshape the selected keys as a drag of them does.
    setPendingActionNameIfNone("Adjust Keyframe");
    postChange();
  }
  // Ctrl+A, Escape, Del, Ins and Ctrl+V change the selection or the keys under it.
  if (used && window) window->refreshInterpolationButtons();
  return used;
}

// ---- Floating value entry ----

bool PropertyCurveEditor::openValueTextBox(float p_x, float p_y) {
  if (!showValues) return false;
  // 1. Control-local, raised by 1.5 lines.
  float px = p_x, py = p_y;
  toLocal(this, px, py);
  const float lh = lineHeight();
  // The text stands above its knot, so the pointer is moved to where the test below expects it.
  py += 1.5f * lh;
  // 2.
  for (uint32_t c = 0; c < curveCount(); ++c) {
    GraphCurveData& curve = *curves[c];
    if (!curve.property) continue;
    for (uint32_t i = 0; i < curve.selectionCount(); ++i) {
      uint32_t index = 0;
      if (!curve.selectedKnotKeyFrameIndex(i, index)) continue;
      const KeyFrame key = curve.property->keys.getKeyFrame(index);
      const float nx = curve.nx(double(key.frame)), ny = curve.ny(key.value);
      // A key outside its row's range shows no text that could be clicked.
      if (nx < 0.0f || nx > 1.0f || ny < 0.0f || ny > 1.0f) continue;
      const float kx = curve.graphRect.left() + nx * curve.graphRect.width() - quad.left();
      const float ky = curve.graphRect.bottom() + ny * curve.graphRect.height() - quad.bottom();
      char text[64];
      // Three decimals and three zeros are as wide as the six decimals the box will show: 1.5 is
      // measured as 1.500000.
      std::snprintf(text, sizeof(text), "%.3f000", key.value);
      const float w = measureTextWidth(textStyle, text);
      // The text begins 8 units to the right of the knot and is one line high.
      if (px < kx + 8.0f || px > kx + 8.0f + w || py < ky || py > ky + lh) continue;
      // The curve and the frame are remembered instead of a pointer to the key, because keys may
      // be added or deleted while the box is open. getEntryFromFloatingTextBox looks the key up
      // again.
      editBoxCurve = int32_t(c);
      editBoxFrame = int64_t(key.frame);
      std::snprintf(text, sizeof(text), "%f", key.value);
      // Only one box is open at a time; an earlier one goes without its text being applied.
      if (editBox) editBox->removeFromParent();
      editBox = new ContextTextBox();
      // Return's commit shortens a number's text to four digits for display (1.23456 shows as
      // 1.235); the key takes the text as typed, which the box hands over here.
      auto typed = std::make_shared<std::string>(text);
      editBox->bindStringLambda([typed]() { return *typed; }, [typed](std::string p_text) { *typed = std::move(p_text); });
      editBox->setText(text);
      editBox->onEnter = [this, typed](Control*) {
        getEntryFromFloatingTextBox(typed->c_str());
        if (editBox) {
          // This reference keeps the box alive while its own callback is still running. The member
          // is cleared first, so that the editor no longer points at a box on its way out.
          SmartReference<ContextTextBox> box = editBox;
          editBox = nullptr;
          box->removeFromParent();
        }
      };
      editBox->openAt(kx + 5.0f, ky - (1.5f * lh - 1.0f), this);
      return true;
    }
  }
  // 3.
  return false;
}

void PropertyCurveEditor::getEntryFromFloatingTextBox(const char* p_text) {
  // The list of curves may have become shorter since the box was opened.
  if (editBoxCurve < 0 || uint32_t(editBoxCurve) >= curveCount()) {
    logWarning("PropertyCurveEditor::getEntryFromFloatingTextBox curve index %i exceeds %i", int(editBoxCurve),
               int(curveCount()));
    return;
  }
  GraphCurveData& curve = *curves[uint32_t(editBoxCurve)];
  // A locked object's keys stay as they are, as with every other edit of its curve.
  if (!curve.isEditable()) return;
  KeyFrameSequence* keys = curve.property ? &curve.property->keys : nullptr;
  uint32_t index = 0;
  bool found = false;
  // Searches by frame, since the key's index may have changed in the meantime. A key moved or
  // deleted is not found and nothing is written.
  for (uint32_t k = 0; keys && k < keys->getKeyFrameCount() && !found; ++k)
    if (int64_t(keys->keys()[k].frame) == editBoxFrame) {
      index = k;
      found = true;
    }
  if (!found) {
    logWarning("PropertyCurveEditor::getEntryFromFloatingTextBox knot frame index %lld not found",
               static_cast<long long>(editBoxFrame));
    return;
  }
  // Text without a number sets 0. A number is held to the property's range when it has one; a
  // property without a range refuses a value that no float holds (1e39, "inf", "nan") and keeps
  // its key, which would otherwise drive the object to infinity or lose its value for 0.
  double value = 0.0;
  // Equal limits mean that the property has no range.
  const bool ranged = curve.property && curve.property->minimum != curve.property->maximum;
  if (p_text && readTypedNumber(p_text, value)) {
    if (ranged && !readTypedNumberInRange(p_text, double(curve.property->minimum),
                                          double(curve.property->maximum), value))
      return;
    float single = 0.0f;
    if (!ranged && !readTypedFloat(p_text, single)) return;
  } else {
    value = 0.0;
  }
  KeyFrame key = keys->getKeyFrame(index);
  // The curve has the last word on the value before it is stored.
  key.value = curve.validValue(value);
  // The object shows the typed value at once, as after every other key edit, and the step is
  // named as a key dragged to that value would be.
  if (keys->overwriteKeyFrame(index, key)) {
    setPendingActionNameIfNone("Adjust Keyframe");
    postChange();
  }
}

// ---- Drawing ----

bool PropertyCurveEditor::isColorSet() const {
  // True when the curves are the three or four channels of one colour. drawSelf passes the answer
  // to the curves.
  const uint32_t n = curveCount();
  if (n != 3 && n != 4) return false;
  // With three curves there is no alpha to wait for, so it counts as found.
  bool r = false, g = false, b = false, a = n == 3;
  const PropertyGroup* group = nullptr;
  for (uint32_t i = 0; i < n; ++i) {
    const GraphCurveData& curve = *curves[i];
    AnimatedPropertySet* set = curve.getPropertySet();
    const PropertyGroup* own = set ? set->findGroupOfProperty(curve.property) : nullptr;
    // All the curves must belong to the same group: an R of one colour and a G of another are no
    // set.
    if (!own || (group && own != group)) return false;
    group = own;
    if (labelIs(curve.label, "R", "Red")) r = true;
    else if (labelIs(curve.label, "G", "Green")) g = true;
    else if (labelIs(curve.label, "B", "Blue")) b = true;
    else if (n == 4 && labelIs(curve.label, "A", "Alpha")) a = true;
    else return false;
  }
  // A channel that appears twice leaves another one missing, so R, R and B fail here.
  return r && g && b && a;
}

void PropertyCurveEditor::drawSelf() {
  Scene* s = scene();
  loadImages();
  const GUIQuad inner = innerArea(), graph = graphArea();
  // Clipped to the inner area in root space.
  float cx0 = inner.left(), cy0 = inner.bottom();
  // The quads are in the parent's space, while the clip rectangle is in the root's.
  if (parent) toRoot(parent, cx0, cy0);
  GUIRect clip;
  // Limited to zero before the conversion, since a negative float has no uint32_t value.
  clip.x = uint32_t(std::max(0.0f, cx0));
  clip.y = uint32_t(std::max(0.0f, cy0));
  clip.width = uint32_t(std::max(0.0f, inner.width()));
  clip.height = uint32_t(std::max(0.0f, inner.height()));
  GUIDraw::pushScissor(clip, true);
  // 1.
  GUIDraw::drawSkin(images[IMAGE_FRAME_BORDER].get(), graph);
  GUIDraw::drawSkin(images[IMAGE_FRAME].get(), quad);
  if (!s) {
    // Every way out has to undo the push above, or later controls would be clipped to this one.
    GUIDraw::popScissor();
    return;
  }
  const Timeline& t = s->timeline;
  const float fps = t.usableFps();
  const float top = inner.top(), bottom = inner.bottom();
  auto mapped = [&](double p_frame) {
    const double span = double(t.selectedEnd) - double(t.selectedStart);
    return span > 0.0 ? float((p_frame - double(t.selectedStart)) / span) : 0.0f;
  };
  // Leaves a margin of one unit on both sides, so markers at either end of the range lie inside
  // the graph.
  auto lineX = [&](float p_nx) { return graph.left() + 1.0f + (graph.width() - 2.0f) * p_nx; };
  // 2. Frame markers: the frames of the range that the inner area shows, at most about two a
  // pixel column, so that a sequence of millions of frames draws no more quads than one of a
  // few hundred (a marker per frame there would fill the columns anyway).
  {
    // The range may reach past the sequence, but markers stop at its last frame.
    const double first = double(t.selectedStart), last = std::min(double(t.selectedEnd), double(t.frameCount) - 1.0);
    const double span = double(t.selectedEnd) - double(t.selectedStart);
    const double pixels = double(graph.width()) - 2.0;
    // A range of one frame has no width to divide by; its single marker stands at the left edge.
    if (span <= 0.0 || pixels <= 0.0) {
      if (t.frameCount > 0 && last >= first) {
        const float x = lineX(mapped(first));
        drawQuad(images[IMAGE_FRAMES_MARKER].get(), x, bottom, x + 1.0f, top);
      }
    } else if (last >= first) {
      const double perFrame = pixels / span;
      // The first and last frame in view, worked out from the inner area's edges, so a deep zoom
      // does not walk through the frames outside it. With 1000 pixels for 4000 frames the step
      // below becomes 4.
      const double from = std::max(first, std::floor(first + (double(inner.left()) - double(graph.left()) - 1.0) / perFrame));
      const double to = std::min(last, std::ceil(first + (double(inner.right()) - double(graph.left()) - 1.0) / perFrame));
      // Markers a pixel wide, at most a pixel apart: every column still shows one.
      const double step = perFrame >= 1.0 ? 1.0 : std::max(1.0, std::floor(1.0 / perFrame));
      // Multiples of the step stay put while the view pans.
      for (double f = std::ceil(from / step) * step; f <= to; f += step) {
        const float nx = mapped(f);
        if (nx < 0.0f || nx > 1.0f) continue;
        const float x = lineX(nx);
        drawQuad(images[IMAGE_FRAMES_MARKER].get(), x, bottom, x + 1.0f, top);
      }
    }
  }
  // 3. Value markers.
  for (uint32_t i = 0; i < curveCount(); ++i) {
    // Overlapped curves share one rectangle, so only the first one's markers are drawn; the others
    // would lie on top.
    if (overlapped && i > 0) break;
    curves[i]->drawValueMarkers(*this, inner, textStyle);
  }
  // 4. Second markers.
  const double span = double(t.selectedEnd) - double(t.selectedStart);
  if (span > 0.0 && graph.width() > 0.0f) {
    const double t0 = double(t.selectedStart) / fps, t1 = double(t.selectedEnd) / fps;
    // The times at the left and right edges of the inner area, which may lie outside the selected
    // range when the view is panned.
    const double tl = t0 + double(inner.left() - graph.left()) / graph.width() * (t1 - t0);
    const double tr = t0 + double(inner.right() - graph.left()) / graph.width() * (t1 - t0);
    const float mw = imageWidth(images[IMAGE_SECONDS_MARKER], 1.0f);
    const int64_t count = int64_t(std::trunc(tr - tl)) + 1;
    // As for the frames: where seconds lie closer than a pixel, markers at most a pixel apart.
    const int64_t columns = std::max<int64_t>(1, int64_t(inner.width()));
    // 5000 seconds over 1000 columns give a stride of 5, so the number of quads stays near the
    // number of columns.
    const int64_t stride = count > columns ? std::max<int64_t>(1, count / columns) : 1;
    for (int64_t i = 0; i <= count && tr > tl; i += stride) {
      // Cut down to a whole second, so markers stay on full seconds while the view pans. Seconds
      // before zero are left out.
      const double sec = std::trunc(tl + double(i));
      if (sec < 0.0) continue;
      const float x = inner.left() + inner.width() * float((sec - tl) / (tr - tl));
      // Inside the selected range the marker image is used, outside it a faint black line.
      if (double(t.selectedStart) / fps <= tl + double(i) && sec <= double(t.selectedEnd) / fps)
        drawQuad(images[IMAGE_SECONDS_MARKER].get(), x - mw / 2.0f, bottom, x + mw / 2.0f, top, 1, 1, 1, 0.2f);
      else
        drawQuad(nullptr, x - mw / 2.0f, bottom, x + mw / 2.0f, top, 0, 0, 0, 0.2f);
    }
  }
  // 5. The playback line.
  {
    const float nx = mapped(double(t.frame));
    if (nx >= 0.0f && nx <= 1.0f) {
      const float x = lineX(nx), w = imageWidth(images[IMAGE_PLAYBACK_LINE], 1.0f);
      drawQuad(images[IMAGE_PLAYBACK_LINE].get(), x - w / 2.0f, bottom, x + w / 2.0f, top);
    }
  }
  // 6. The curves.
  const bool colorSet = isColorSet();
  // Set directly on the renderer for the curves alone; the blend mode set after the loop ends its
  // use.
  cpr::Render::setBlendState(&curveBlend);
  for (const auto& curve : curves) curve->drawClipped(*this, quad, textStyle, showValues, colorSet);
  GUIDraw::setBlendMode(1);
  // 7. Row separators.
  if (!overlapped) {
    for (uint32_t i = 0; i < curveCount(); ++i) {
      const GUIQuad row = curveRow(i);
      // Rows scrolled out of the control are skipped.
      if (row.top() < quad.bottom() || row.bottom() > quad.top()) continue;
      // Neighbouring rows each draw one unit at their common border, so the line is two units
      // thick. The top of the first row and the bottom of the last get none.
      if (i > 0 && row.top() <= quad.top()) drawQuad(nullptr, inner.left(), row.top() - 1.0f, inner.right(), row.top(), 0, 0, 0, 1);
      if (i + 1 < curveCount() && row.bottom() >= quad.bottom())
        drawQuad(nullptr, inner.left(), row.bottom(), inner.right(), row.bottom() + 1.0f, 0, 0, 0, 1);
    }
  }
  // 8. Out-of-range shading (cell mapping).
  {
    // Times before zero and beyond the sequence's length are shaded first, then the strips beside
    // the graph. The mapping by cells keeps the last frame's full width clear.
    const double tl = cellTimeAt(inner.left()), tr = cellTimeAt(inner.right());
    if (tl < 0.0) drawQuad(images[IMAGE_EMPTY].get(), inner.left(), bottom, std::min(inner.right(), cellX(0.0)), top);
    if (tr > double(t.length)) drawQuad(images[IMAGE_EMPTY].get(), std::max(inner.left(), cellX(double(t.length))), bottom, inner.right(), top);
    if (graph.left() > inner.left())
      drawQuad(images[IMAGE_OUT_OF_BOUNDS].get(), inner.left(), bottom, graph.left(), top);
    if (graph.right() < inner.right())
      drawQuad(images[IMAGE_OUT_OF_BOUNDS].get(), graph.right(), bottom, inner.right(), top);
  }
  // 9. The rubber band.
  if (rubberBandActive) {
    // The drag is kept in shares of the inner area, so the outline is clamped to it, just as
    // applyRubberBand clamps the selection.
    auto clamp01 = [](float v) { return std::min(1.0f, std::max(0.0f, v)); };
    const float x0 = inner.left() + clamp01(std::min(dragStart[0], dragCurrent[0])) * inner.width();
    const float x1 = inner.left() + clamp01(std::max(dragStart[0], dragCurrent[0])) * inner.width();
    const float y0 = inner.bottom() + clamp01(std::min(dragStart[1], dragCurrent[1])) * inner.height();
    const float y1 = inner.bottom() + clamp01(std::max(dragStart[1], dragCurrent[1])) * inner.height();
    GUIDraw::bindProgram(nullptr, 0);
    GUIDraw::addRectOutline(GUIQuad::rect(x0, y0, x1, y1), 2.0f, 1, 1, 1, 0.5f);
    GUIDraw::flush();
  }
  // 10. The time scaler's preview.
  if (TimelineView* view = timelineView()) {
    const TimeScaler& scaler = view->timeScaler;
    // A target of -1 means that no time range is being scaled. The mask appears only when the
    // target differs from the source.
    if (scaler.targetStart != -1) {
      if (scaler.targetStart != scaler.sourceStart || scaler.targetEnd != scaler.sourceEnd)
        drawQuad(images[IMAGE_TIME_SCALE_MASK].get(), inner.left(), bottom, inner.right(), top);
      if (scaler.targetEnd != -1) {
        const float x0 = cellX(double(scaler.targetStart) / fps), x1 = cellX(double(scaler.targetEnd) / fps);
        drawQuad(images[IMAGE_TIME_STRETCH].get(), x0, bottom, x1, top);
        // The same image is laid over both ends again, two units wide, which makes the borders of
        // the range stand out.
        drawQuad(images[IMAGE_TIME_STRETCH].get(), x0, bottom, x0 + 2.0f, top);
        drawQuad(images[IMAGE_TIME_STRETCH].get(), x1 - 2.0f, bottom, x1, top);
      }
      for (uint32_t i = 0; i < curveCount(); ++i) {
        const GUIQuad row = curveRow(i);
        if (row.top() < quad.bottom() || row.bottom() > quad.top()) continue;
        // Shows where the keys would land; the keys themselves are not changed by drawing.
        curves[i]->drawTimeScalePreview(scaler.sourceStart, scaler.sourceEnd, scaler.targetStart, scaler.targetEnd, inner);
      }
    }
  }
  // 11. The keyframe scaler boxes.
  const bool multiDrawn = multiScalerActive && multiScaler.hasBox();
  // The group box replaces the curves' own boxes, while each curve still draws the preview of its
  // scaled keys.
  if (multiDrawn) multiScaler.draw();
  for (uint32_t i = 0; i < curveCount(); ++i) {
    GraphCurveData& curve = *curves[i];
    const GUIQuad row = curveRow(i);
    if (!curve.selectionCount() || row.top() < quad.bottom() || row.bottom() > quad.top() || !curve.scaler.hasBox())
      continue;
    if (!multiDrawn) curve.scaler.draw();
    curve.drawScalerPreview(inner);
  }
  GUIDraw::popScissor();
}

}  // namespace orvo
