/*
 * Turns a property's keys into positions on a graph and turns pointer movement back into key
 * edits. setRects settles the clip and the displayed value range, and nx and ny, which picking and
 * the tangent handles go through, depend on that range and on the timeline's selection, so layout
 * comes first. Selection calls change frameIndices and then rebuild keyframeIndices, and the edits
 * that walk those indices run checkInSync beforehand. The scaler path computes the mapped keys
 * once to look for a refusal and again to apply them. Edits write to the property's own key list.
 */
#include "editor/graphcurvedata.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "anim/animatedproperty.h"
#include "anim/animatedpropertyset.h"
#include "anim/timeline.h"
#include "core/actionnames.h"
#include "core/log.h"
#include "editor/materialpaletteselection.h"
#include "gui/guidraw.h"
#include "material/materialanimator.h"
#include "material/materialresource.h"
#include "resource/textureresource.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"

namespace orvo {

namespace {

// One row of the colour table, compared with the whole display name, case included.
struct NamedColor {
  const char* name;
  const char* label;  // null: the display name itself
  float r, g, b;
};

constexpr NamedColor kNamedColors[] = {
    {"Translation X", "Tx", 1.0f, 0.5f, 0.5f}, {"Translation Y", "Ty", 0.5f, 1.0f, 0.5f},
    {"Translation Z", "Tz", 0.5f, 0.5f, 1.0f}, {"Rotation X", "Rx", 0.0f, 1.0f, 1.0f},
    {"Rotation Y", "Ry", 1.0f, 0.0f, 1.0f},    {"Rotation Z", "Rz", 1.0f, 1.0f, 0.0f},
    {"Scale X", "Sx", 0.0f, 1.0f, 1.0f},       {"Scale Y", "Sy", 1.0f, 0.0f, 1.0f},
    {"Scale Z", "Sz", 1.0f, 1.0f, 0.0f},       {"R", nullptr, 1.0f, 0.1f, 0.1f},
    {"Red", nullptr, 1.0f, 0.1f, 0.1f},        {"G", nullptr, 0.1f, 1.0f, 0.1f},
    {"Green", nullptr, 0.1f, 1.0f, 0.1f},      {"B", nullptr, 0.1f, 0.1f, 1.0f},
    {"Blue", nullptr, 0.1f, 0.1f, 1.0f},       {"Alpha", nullptr, 1.0f, 1.0f, 1.0f},
};

// The colour of names whose hashed remainders sum to 0 (an empty name among them).
constexpr float kUnhashedGrey = 0.75f;

}  // namespace

// Indexed by the Image enum, so the order here must follow it. The array has IMAGE_COUNT slots: a
// name too many does not compile, but one too few leaves a null pointer in the last slot without
// an error.
const char* const GraphCurveData::kCurveImageNames[IMAGE_COUNT] = {
    "curveeditorboolon.tga",
    "curveeditorbooloff.tga",
    "curveeditorkeyframe.tga",
    "curveeditorkeyframeselected.tga",
    "curveeditorkeyframehighlighted.tga",
    "curveeditorkeyframeselectedhighlighted.tga",
    "curveeditorhorizontalmarker.tga",
    "curveeditorlineariconsmall.tga",
    "curveeditorsplineiconsmall.tga",
    "curveeditorstepiconsmall.tga",
    "curveeditorsplinebreakiconsmall.tga",
    "curveeditorcurvehandle.tga",
    "curveeditorcurvehandleclicked.tga",
    "curveeditorlinecolor.tga",
    "curveeditortimescalelinecolor.tga",
    "curveeditortimescaledpreview.tga",
    "curveeditorlocktrackoverlay.tga",
};

GraphCurveData::GraphCurveData(Scene& r_scene, const SceneObject& p_object, AnimatedProperty* p_property)
    : m_scene(&r_scene) {
  objectId = p_object.uid;
  isMaterialCurve = false;
  setUp(p_property);
}

GraphCurveData::GraphCurveData(Scene& r_scene, const MaterialResource& p_material, AnimatedProperty* p_property)
    : m_scene(&r_scene) {
  materialName = p_material.name() ? p_material.name() : "";
  objectId = 0;
  isMaterialCurve = true;
  setUp(p_property);
}

// Shared end of both constructors. A null property is accepted: it gets an empty label and the
// grey colour, and the methods that need keys test for it.
void GraphCurveData::setUp(AnimatedProperty* p_property) {
  property = p_property;
  labelAndColorFor(property ? property->displayName : std::string(), label, color);
  colorStripAlpha = 0.125f;
  displayMax = fittedMax = 50.0f;
  displayMin = fittedMin = -50.0f;
  cpr::BlendStateDesc blend;
  blend.blendEnable = 1;
  blend.srcColor = cpr::BLEND_SRC_ALPHA;
  blend.dstColor = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  // Alpha is weighted by ONE, not by itself, so the target's coverage adds up correctly: 0.125
  // drawn over 0.5 gives 0.125 + 0.5 * 0.875 = 0.5625.
  blend.srcAlpha = cpr::BLEND_ONE;
  blend.dstAlpha = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  stripBlend.create(blend);
  handles.inActive = handles.outActive = false;
}

void GraphCurveData::loadImages() {
  // The key image stands for the whole set: while its slot is empty, each call loads all the
  // images again.
  if (images[IMAGE_KEY]) return;
  for (uint32_t i = 0; i < IMAGE_COUNT; ++i) images[i] = loadControlImageClamped(kCurveImageNames[i]);
}

void GraphCurveData::labelAndColorFor(const std::string& p_displayName, std::string& r_label, float r_color[4]) {
  r_color[3] = 1.0f;
  for (const NamedColor& named : kNamedColors) {
    if (p_displayName != named.name) continue;
    r_label = named.label ? named.label : p_displayName;
    r_color[0] = named.r;
    r_color[1] = named.g;
    r_color[2] = named.b;
    return;
  }
  r_label = p_displayName;
  // Wrapping 32-bit arithmetic, done unsigned and read back signed.
  const uint32_t n = uint32_t(p_displayName.size());
  uint32_t sum = 0;
  // The index is squared, so the first character adds nothing and a one-letter name outside the
  // table comes out grey. The cast through int8_t makes bytes above 127 negative on every
  // platform, which keeps a name's colour the same whether char is signed or not.
  for (uint32_t i = 0; i < n; ++i) sum += uint32_t(int32_t(int8_t(p_displayName[i]))) * i * i * n;
  const int32_t s = int32_t(sum);
  const int32_t r0 = s % 255, r1 = int32_t(uint32_t(s) * 7u) % 255, r2 = int32_t(uint32_t(s) * 13u) % 255;
  const int32_t total = r0 + r1 + r2;
  if (total == 0) {
    r_color[0] = r_color[1] = r_color[2] = kUnhashedGrey;
    return;
  }
  // Scales the three remainders so that the channels add up to 2.25, an average of 0.75. For "AB"
  // the sum is 66 * 1 * 1 * 2 = 132, the remainders are 132, 159 and 186, and the colour is about
  // 0.62, 0.75, 0.88. A negative total makes g negative too, so the average stays positive.
  const float g = 0.75f / (float(total) / 765.0f) / 255.0f;
  r_color[0] = float(r0) * g;
  r_color[1] = float(r1) * g;
  r_color[2] = float(r2) * g;
}

// Looked up again on each call instead of being kept, so an object that can no longer be found
// gives null, not a stale pointer. A material curve follows the palette's current selection;
// materialName is not consulted. Callers must handle null.
AnimatedPropertySet* GraphCurveData::getPropertySet() const {
  if (isMaterialCurve) {
    MaterialResource* material = paletteSelectedMaterial();
    MaterialAnimator* animator = material ? material->getAnimator() : nullptr;
    return animator ? animator->getPropertySet() : nullptr;
  }
  SceneObject* object = m_scene ? m_scene->findObjectById(objectId) : nullptr;
  return object ? object->getPropertySet() : nullptr;
}

// Only an object that is found and carries the lock flag refuses edits. Material curves, and
// object curves whose object is not found, count as editable.
bool GraphCurveData::isEditable() const {
  if (isMaterialCurve || !m_scene) return true;
  const SceneObject* object = m_scene->findObjectById(objectId);
  return !object || !(object->flags & SOF_LOCKED);
}

const Timeline& GraphCurveData::timeline() const { return m_scene->timeline; }

// There is no separate type flag: a range of exactly 0 to 1 with step 1 is what makes a property a
// bool here. Changing any of the three turns it into an ordinary stepped or continuous property
// for fitting and editing.
bool GraphCurveData::isBoolProperty() const {
  return property && property->minimum == 0.0f && property->maximum == 1.0f && property->step == 1.0f;
}

float GraphCurveData::nx(double p_frame) const {
  const Timeline& t = timeline();
  const float fps = t.fps;
  // A sequence of one frame has a range of no width: the graph then spans one frame, so that its
  // key sits at the left edge and later keys beyond, instead of every key going to infinity or
  // NaN, none being drawn or picked.
  float span = float(t.selectedEnd) / fps - float(t.selectedStart) / fps;
  // Written as a negated comparison so that a NaN span also takes the one-frame width. With start
  // and end both 10, frame 10 maps to 0 and frame 11 to 1; with 30 to 90, frame 60 maps to 0.5.
  if (!(span > 0.0f)) span = 1.0f / fps;
  return (float(p_frame) / fps - float(t.selectedStart) / fps) / span;
}

float GraphCurveData::ny(double p_value) const { return float((p_value - double(displayMin)) / displaySpan()); }

// ---- Layout and range ----

void GraphCurveData::setRects(const GUIQuad& p_curveRect, bool p_fit, const GUIQuad& p_viewRect, bool p_hasAbove,
                              bool p_hasBelow, float p_valueZoom) {
  // 1.
  graphRect = p_curveRect;
  float top = p_curveRect.top(), bottom = p_curveRect.bottom();
  // 2.
  if (!p_hasAbove && top < p_viewRect.top()) top = p_viewRect.top();
  // With no curve above or below, the clip grows to the edge of the view, so the outermost curves
  // may draw past their own rectangle. Between neighbouring curves the clip stays at the shared
  // border. Y points up, so growing means a higher top and a lower bottom.
  if (!p_hasBelow && p_viewRect.bottom() <= bottom) bottom = p_viewRect.bottom();
  // Must be set before the fit below, because fitValueRange takes its sample count from this
  // rectangle's width. Left and right come from the view, not from the curve's rectangle.
  clipRect.setPositions(p_viewRect.left(), bottom, p_viewRect.right(), top);
  // 3.
  if (p_fit) fitValueRange(fittedMin, fittedMax);
  // 4. In double, held to the float range: the ends of a range near the float limits (or one
  //    zoomed out past them) would otherwise become infinities, and nothing would be drawn.
  const double centre = (double(fittedMax) + double(fittedMin)) / 2.0;
  // Zoom works about the middle of the fitted range: -50 to 50 at zoom 2 shows -25 to 25. The
  // fitted range itself is left alone, so changing the zoom does not accumulate. A zoom of 0 gives
  // a value that is not finite, and the displayed range then stays as it was.
  const double half = (double(fittedMax) - double(fittedMin)) / 2.0 / double(p_valueZoom);
  const double limit = double(std::numeric_limits<float>::max());
  if (std::isfinite(centre) && std::isfinite(half)) {
    displayMin = float(std::clamp(centre - half, -limit, limit));
    displayMax = float(std::clamp(centre + half, -limit, limit));
  }
}

void GraphCurveData::fitValueRange(float& r_min, float& r_max) const {
  // 1.
  const float keptMin = r_min, keptMax = r_max;
  r_min = r_max = 0.0f;
  if (clipRect.width() < 0.0f || !property) return;
  // In double: the span of keys near the float limits, and its margins, are past the float range.
  double lo = 0.0, hi = 0.0;
  if (isBoolProperty()) {
    // 2.
    hi = 2.0;
    // 0 and 1 then lie at one third and two thirds of the height, and no further margin is added.
    lo = -1.0;
  } else {
    // 3.
    const Timeline& t = timeline();
    const float start = float(t.selectedStart), end = float(t.selectedEnd);
    // About one sample per 8 units of clip width: 800 gives 101. The minimum of 2 keeps the
    // division by n - 1 below from being a division by zero. The evaluated curve is sampled, not
    // just its keys, so a spline swinging beyond its keys still fits.
    const uint32_t n = std::max<uint32_t>(2, uint32_t(clipRect.width() * 0.125f + 1.0f));
    const auto sample = [this](float p_frame) { return double(float(property->valueAt(p_frame))); };
    lo = hi = sample(start);
    for (uint32_t i = 0; i < n; ++i) {
      const double v = sample(start + (end - start) * float(i) / float(n - 1));
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    // 4.
    for (float frame : {start, end}) {
      const double v = sample(frame);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    // 5.
    if (lo == hi) {
      // A flat curve would give a range of no height, and ny divides by that height. A constant 5
      // becomes 4 to 6 here and 3.5 to 6.5 with the margin.
      hi += 1.0;
      lo -= 1.0;
    }
    const double m = (hi - lo) * 0.25;
    hi += m;
    lo -= m;
  }
  // 6. A range past the float range is held to it; one with infinities or NaN keeps the last.
  if (!std::isfinite(lo) || !std::isfinite(hi)) {
    r_min = keptMin;
    r_max = keptMax;
    return;
  }
  const double limit = double(std::numeric_limits<float>::max());
  r_min = float(std::clamp(lo, -limit, limit));
  r_max = float(std::clamp(hi, -limit, limit));
}

// ---- Selection ----

bool GraphCurveData::keyIndexAtFrame(uint32_t p_frame, uint32_t& r_index) const {
  if (!property) return false;
  const KeyFrame* keys = property->keys.keys();
  const uint32_t count = property->keys.getKeyFrameCount();
  // The binary search relies on the keys being sorted by rising frame. It finds the first key not
  // before p_frame, which is a match only if its frame is equal.
  const KeyFrame* found = std::lower_bound(keys, keys + count, p_frame,
                                           [](const KeyFrame& p_key, uint32_t p_f) { return p_key.frame < p_f; });
  if (found == keys + count || found->frame != p_frame) return false;
  r_index = uint32_t(found - keys);
  return true;
}

bool GraphCurveData::isFrameSelected(uint32_t p_frame) const {
  return std::find(frameIndices.begin(), frameIndices.end(), p_frame) != frameIndices.end();
}

std::vector<uint32_t> GraphCurveData::sortedSelectedFrames() const {
  std::vector<uint32_t> frames = frameIndices;
  std::sort(frames.begin(), frames.end());
  return frames;
}

bool GraphCurveData::selectedFrame(uint32_t p_index, uint32_t& r_frame) const {
  if (p_index >= frameIndices.size()) return false;
  r_frame = frameIndices[p_index];
  return true;
}

void GraphCurveData::clearSelection() {
  frameIndices.clear();
  keyframeIndices.clear();
}

// The frame must hold a key. If any selected frame has none, the refresh empties the entire
// selection, and the result is still true.
bool GraphCurveData::toggleFrameSelection(uint32_t p_frame) {
  const auto at = std::find(frameIndices.begin(), frameIndices.end(), p_frame);
  if (at != frameIndices.end()) frameIndices.erase(at);
  else frameIndices.push_back(p_frame);
  refreshKeyFrameIndices();
  return true;
}

void GraphCurveData::setFrameSelected(uint32_t p_frame, bool p_selected) {
  if (isFrameSelected(p_frame) != p_selected) toggleFrameSelection(p_frame);
}

void GraphCurveData::selectFrames(const std::vector<uint32_t>& p_frames) {
  // The set makes each membership test logarithmic and drops duplicates, both within p_frames and
  // against what is already selected.
  std::set<uint32_t> selected(frameIndices.begin(), frameIndices.end());
  for (uint32_t frame : p_frames)
    if (selected.insert(frame).second) frameIndices.push_back(frame);
  refreshKeyFrameIndices();
}

void GraphCurveData::toggleFrames(const std::vector<uint32_t>& p_frames) {
  std::set<uint32_t> selected(frameIndices.begin(), frameIndices.end());
  // A frame listed twice is toggled twice and ends as it began.
  for (uint32_t frame : p_frames)
    if (!selected.erase(frame)) selected.insert(frame);
  frameIndices.assign(selected.begin(), selected.end());
  refreshKeyFrameIndices();
}

bool GraphCurveData::selectedKnotKeyFrameIndex(uint32_t p_selectionIndex, uint32_t& r_keyIndex) const {
  if (p_selectionIndex >= frameIndices.size() || !keyIndexAtFrame(frameIndices[p_selectionIndex], r_keyIndex)) {
    logWarning("GraphCurveData::selectedKnotKeyFrameIndex bad selectedKnotIndex %i", int(p_selectionIndex));
    return false;
  }
  return true;
}

// Also sorts frameIndices, so both vectors come out in rising order, which
// dragSelectionWouldOverlap and scaledSelectedKeys count on. The order in which keys were picked
// is lost. One frame without a key clears the whole selection instead of leaving the vectors
// unequal.
bool GraphCurveData::refreshKeyFrameIndices() {
  keyframeIndices.clear();
  std::sort(frameIndices.begin(), frameIndices.end());
  for (uint32_t frame : frameIndices) {
    uint32_t index = 0;
    if (!keyIndexAtFrame(frame, index)) {
      logWarning("GraphCurveData::refreshKeyFrameIndices() - invalid selection");
      clearSelection();
      return false;
    }
    keyframeIndices.push_back(index);
  }
  return true;
}

// The reverse direction, for when the key indices are right and the frames must follow. A null
// property counts as having no keys, so any index then fails the bounds test before the key list
// is read.
bool GraphCurveData::refreshFrameIndices() {
  const uint32_t count = property ? property->keys.getKeyFrameCount() : 0;
  frameIndices.resize(keyframeIndices.size());
  for (size_t i = 0; i < keyframeIndices.size(); ++i) {
    if (keyframeIndices[i] >= count) {
      logWarning("GraphCurveData::refreshFrameIndices() - invalid selection");
      clearSelection();
      return false;
    }
    frameIndices[i] = property->keys.keys()[keyframeIndices[i]].frame;
  }
  return true;
}

void GraphCurveData::checkInSync(const char* p_who) {
  // The selected frames are what the user picked: key indices that no longer point at those
  // frames (a key was inserted or removed in front of them) are rebuilt from the frames.
  bool inSync = frameIndices.size() == keyframeIndices.size();
  const uint32_t count = property ? property->keys.getKeyFrameCount() : 0;
  for (size_t i = 0; inSync && i < keyframeIndices.size(); ++i)
    inSync = keyframeIndices[i] < count && property->keys.keys()[keyframeIndices[i]].frame == frameIndices[i];
  if (inSync) return;
  logWarning("GraphCurveData::%s keyframeIndices out of sync?", p_who);
  // The rebuild may end in an empty selection, in which case the callers' loops over
  // keyframeIndices do nothing.
  refreshKeyFrameIndices();
}

// ---- Editing ----

bool GraphCurveData::dragSelectionWouldOverlap(int32_t p_delta) {
  // A locked curve answers that the drag would overlap, so a caller that asks first refuses it.
  if (!isEditable()) return true;
  if (frameIndices.empty() || !property) return false;
  checkInSync("dragSelectionWouldOverlap");
  const KeyFrame* keys = property->keys.keys();
  const uint32_t count = property->keys.getKeyFrameCount();
  const int64_t frames = timeline().frameCount;
  for (size_t j = 0; j < keyframeIndices.size(); ++j) {
    const uint32_t k = keyframeIndices[j];
    if (k >= count) return true;
    // Signed 64-bit, so a key at frame 3 moved by -5 gives -2 and fails the range test, where
    // 32-bit unsigned arithmetic would wrap to a huge frame.
    const int64_t moved = int64_t(keys[k].frame) + p_delta;
    // 1.
    if (moved < 0 || moved >= frames) return true;
    // 2. Unselected neighbours stay; selected ones move along and are not compared.
    const bool comparePrevious = j == 0 ? k > 0 : (keyframeIndices[j - 1] != k && keyframeIndices[j - 1] != k - 1);
    if (comparePrevious && k > 0 && int64_t(keys[k - 1].frame) >= moved) return true;
    // 3.
    const bool last = j + 1 == keyframeIndices.size();
    const bool compareNext = last ? k + 1 < count : (keyframeIndices[j + 1] != k && keyframeIndices[j + 1] != k + 1);
    // Landing exactly on a neighbour counts as overlap. With keys at 10, 20 and 30 and the first
    // two selected, a move of +9 passes (20 becomes 29) and +10 is refused by the key at 30, while
    // 10 is never compared with 20.
    if (compareNext && k + 1 < count && moved >= int64_t(keys[k + 1].frame)) return true;
  }
  return false;
}

// Does no bounds or overlap test of its own: dragSelectionWouldOverlap must have returned false
// for the same delta. The keys then keep their order, so the key indices stay valid and only the
// frames need shifting.
bool GraphCurveData::shiftSelectionFrames(int32_t p_delta) {
  if (!isEditable() || !property) return false;
  checkInSync("shiftSelectionFrames");
  for (uint32_t index : keyframeIndices) {
    KeyFrame key = property->keys.getKeyFrame(index);
    key.frame = uint32_t(int64_t(key.frame) + p_delta);
    property->keys.overwriteKeyFrame(index, key);
  }
  for (uint32_t& frame : frameIndices) frame = uint32_t(int64_t(frame) + p_delta);
  return true;
}

// Rounding comes before clamping, so the result stays in range even when a limit is not a multiple
// of the step. With step 0.5, 1.3 becomes 1.5, and a range of 0 to 1 then holds it at 1. Equal
// minimum and maximum mean no range. A result that is not finite returns the input unchanged.
double GraphCurveData::validValue(double p_value) const {
  if (!property) return p_value;
  double value = p_value;
  // A bool or stepped property takes the nearest value it can hold, as its keys always have.
  if (isBoolProperty()) value = value >= 0.5 ? 1.0 : 0.0;
  else if (property->step != 0.0f) value = std::round(value / std::fabs(double(property->step))) * std::fabs(double(property->step));
  if (property->minimum != property->maximum)
    value = std::clamp(value, double(property->minimum), double(property->maximum));
  return std::isfinite(value) ? value : p_value;
}

bool GraphCurveData::shiftSelectionValues(float p_pixels) {
  if (!isEditable() || !property) return false;
  checkInSync("shiftSelectionValues");
  // Pixels to value units: a displayed span of 100 over a height of 200 makes 10 pixels worth 5.
  const double delta = displaySpan() / double(graphRect.height()) * double(p_pixels);
  const bool ranged = property->minimum != property->maximum;
  const auto clamped = [&](double p_value) {
    return ranged ? std::clamp(p_value, double(property->minimum), double(property->maximum)) : p_value;
  };
  bool changed = false;
  for (uint32_t index : keyframeIndices) {
    KeyFrame key = property->keys.getKeyFrame(index);
    double value = key.value;
    if (isBoolProperty()) {
      value = p_pixels > 0.0f ? 1.0 : 0.0;
    } else if (property->step == 0.0f) {
      value = clamped(value + delta);
    } else {
      // Whole steps in the pointer's direction, at least one for any movement.
      if (p_pixels == 0.0f) continue;
      const double step = std::fabs(double(property->step));
      // A delta of 5 with step 2 is 2.5 steps, rounded to 3, so the value moves by 6. The minimum
      // of one step lets a tiny movement still change a coarse property. The steps are added to
      // the current value, so a key lying off the step grid keeps its offset.
      const double steps = std::max(1.0, std::round(std::fabs(delta) / step));
      value = clamped(value + (p_pixels > 0.0f ? steps : -steps) * step);
    }
    if (!std::isfinite(value) || value == key.value) continue;
    key.value = value;
    if (property->keys.overwriteKeyFrame(index, key)) changed = true;
  }
  return changed;
}

bool GraphCurveData::setInterpolation(int32_t p_mode) {
  if (!isEditable() || !property) return false;
  if (p_mode < KEYFRAME_LINEAR || p_mode > KEYFRAME_SPLINE_BREAK) return false;
  checkInSync("setInterpolation");
  bool changed = false;
  for (uint32_t index : keyframeIndices)
    if (property->setKeyMode(index, p_mode)) changed = true;
  return changed;
}

void GraphCurveData::deleteSelectedKeyFrames() {
  if (!isEditable() || !property) return;
  // A copy, because the list is given away to the removal while frameIndices stays intact until
  // clearSelection.
  std::vector<uint32_t> frames = frameIndices;
  uint32_t absent = 0;
  property->keys.removeKeyFramesAt(std::move(frames), absent);
  for (uint32_t i = 0; i < absent; ++i)
    logWarning("PropertyCurveEditor::deleteSelectedKeyFrames invalid selection - bad knot index");
  clearSelection();
}

// Reads keyframeIndices as they stand and does not test property, so callers check for null and
// run checkInSync first. Nothing is written to the property, which lets the refusal tests use the
// same mapping as the edit.
std::vector<KeyFrame> GraphCurveData::scaledSelectedKeys() const {
  std::vector<KeyFrame> mapped;
  for (uint32_t index : keyframeIndices) {
    if (index >= property->keys.getKeyFrameCount()) continue;
    KeyFrame key = property->keys.getKeyFrame(index);
    double frame = double(key.frame);
    // A box without a frame span maps nothing: the key keeps its frame and value.
    const double before = key.value;
    if (scaler.scaleKeyFrame(key, frame) && key.value != before) key.value = validValue(key.value);
    uint32_t newFrame = Timeline::roundFramePosition(frame);
    // Squeezing the box can round several keys to one frame, where they would replace each other.
    // Each is pushed at least one frame past the one before: 10, 10, 10 becomes 10, 11, 12. Only
    // the last possible frame number cannot be raised.
    if (!mapped.empty() && mapped.back().frame >= newFrame)
      newFrame = mapped.back().frame == 0xFFFFFFFFu ? mapped.back().frame : mapped.back().frame + 1;
    key.frame = newFrame;
    mapped.push_back(key);
  }
  return mapped;
}

bool GraphCurveData::scaledKeysWouldOverwrite() {
  if (!isEditable() || !property || !scaler.isScaled()) return false;
  checkInSync("applyKeyFrameScaler");
  const std::vector<uint32_t> selected = sortedSelectedFrames();
  for (const KeyFrame& key : scaledSelectedKeys()) {
    uint32_t index = 0;
    // Landing on a selected key's frame is fine, because applyKeyFrameScaler removes all selected
    // keys before it inserts the mapped ones. The sorted copy is there for the binary search.
    if (keyIndexAtFrame(key.frame, index) && !std::binary_search(selected.begin(), selected.end(), key.frame))
      return true;
  }
  return false;
}

bool GraphCurveData::scaledKeysWouldLeaveSequence() {
  if (!isEditable() || !property || !scaler.isScaled()) return false;
  checkInSync("applyKeyFrameScaler");
  const uint32_t frames = timeline().frameCount;
  // Frames count from 0, so in a sequence of 100 frames 99 is accepted and 100 is not. Keys pushed
  // along to avoid sharing a frame are tested at their final place.
  for (const KeyFrame& key : scaledSelectedKeys())
    if (key.frame >= frames) return true;
  return false;
}

bool GraphCurveData::scaledKeysRefused() {
  // A key the user did not select is never overwritten by the selection scaled onto it, and
  // no key goes past the end of the sequence: the scaling is refused as such a drag is.
  if (scaledKeysWouldOverwrite()) {
    logWarning("GraphCurveData::applyKeyFrameScaler - scaled keyframes would replace keys that are not selected");
    return true;
  }
  if (scaledKeysWouldLeaveSequence()) {
    logWarning("GraphCurveData::applyKeyFrameScaler - scaled keyframes would pass the end of the sequence");
    return true;
  }
  return false;
}

void GraphCurveData::applyKeyFrameScaler() {
  if (!isEditable() || !property) return;
  // 1.
  if (!scaler.isScaled()) return;
  // Tested before the action is named and before any key is touched, so a refused scaling leaves
  // both as they were.
  if (scaledKeysRefused()) return;
  // 2.
  setPendingActionNameIfNone("Scale Keyframes");
  checkInSync("applyKeyFrameScaler");
  // 3.
  const std::vector<KeyFrame> mapped = scaledSelectedKeys();
  // 4.
  deleteSelectedKeyFrames();
  // 5.
  std::vector<uint32_t> frames;
  for (const KeyFrame& key : mapped) {
    // This call carries only value, frame and interpolation. The overwrite that follows copies the
    // rest of the key, including its spline weights, which would otherwise not be passed on.
    property->keys.setKeyFrame(key.value, key.frame, key.lerptype);
    uint32_t index = 0;
    if (keyIndexAtFrame(key.frame, index)) property->keys.overwriteKeyFrame(index, key);
    frames.push_back(key.frame);
  }
  // Selected only once every key is in: a frame without its key would make the refresh drop the
  // whole selection.
  selectFrames(frames);
  // 6.
  const KeyFrame* keys = property->keys.keys();
  for (uint32_t i = 1; i < property->keys.getKeyFrameCount(); ++i)
    if (keys[i - 1].frame >= keys[i].frame) logWarning("GraphCurveData::applyKeyFrameScaler - scaled keyframes out of order?");
}

// Succeeds only for a single selected spline key with a neighbour on both sides. On failure
// r_handles is left untouched, and on success its active flags are, so a handle being dragged
// stays active through a recomputation.
bool GraphCurveData::computeHandles(TangentHandleState& r_handles, bool p_weighted) const {
  if (!property || frameIndices.size() != 1) return false;
  uint32_t index = 0;
  if (!keyIndexAtFrame(frameIndices[0], index)) return false;
  const uint32_t count = property->keys.getKeyFrameCount();
  if (index == 0 || index + 1 >= count) return false;
  const KeyFrame& k = property->keys.keys()[index];
  if (k.lerptype != KEYFRAME_SPLINE && k.lerptype != KEYFRAME_SPLINE_BREAK) return false;
  const KeyFrame& p = property->keys.keys()[index - 1];
  const KeyFrame& q = property->keys.keys()[index + 1];
  const float u = nx(k.frame), m = ny(k.value);
  float inX = 0.0f, inY = 0.0f, outX = 0.0f, outY = 0.0f;
  if (k.lerptype == KEYFRAME_SPLINE) {
    // 1.
    inX = nx(p.frame) - nx(q.frame);
    // The tangent runs parallel to the line through the two neighbouring keys, whatever the key's
    // own value. Neighbours at 0.2 and 0.8 give an inward x of -0.6 and an outward x of 0.6. A
    // weight scales only the rise, never the run, so it changes the slope.
    inY = ny(p.value) - ny(q.value);
    outX = -inX;
    outY = -inY;
    if (p_weighted) {
      inY *= float(k.weighIn);
      outY *= float(k.weighOut);
    }
  } else {
    // 2.
    const Timeline& t = timeline();
    const float f = float(k.frame);
    // The two sides of a broken spline can differ, so each direction is read off the evaluated
    // curve one frame away from the key. The weights are already part of those values, and
    // p_weighted has no effect here.
    const float e = float(property->valueAt(f - 1.0f)), fv = float(property->valueAt(f)),
                g = float(property->valueAt(f + 1.0f));
    const float frames = std::max(1.0f, float(t.selectedEnd) - float(t.selectedStart));
    inX = -1.0f / frames;
    inY = float((double(e) - double(fv)) / displaySpan());
    outX = 1.0f / frames;
    outY = float((double(g) - double(fv)) / displaySpan());
  }
  // 3. 40 pixels from the key along each direction.
  const float w = graphRect.width(), h = graphRect.height();
  const auto place = [&](float p_dx, float p_dy, float& r_x, float& r_y) {
    const float length = std::sqrt((p_dx * w) * (p_dx * w) + (p_dy * h) * (p_dy * h));
    // Without a usable direction the handle sits on the key itself, avoiding a division by zero.
    if (!(length > 0.0f) || !std::isfinite(length)) {
      r_x = u;
      r_y = m;
      return;
    }
    // The length is in pixels while the offsets are normalised, which makes the result 40 pixels
    // for any shape of rectangle. In a 400 by 400 graph, an offset of (0.6, 0) is 240 pixels long
    // and becomes 0.1, or 40 pixels.
    r_x = u + p_dx / length * 40.0f;
    r_y = m + p_dy / length * 40.0f;
  };
  // 4.
  r_handles.keyIndex = index;
  r_handles.knotX = u;
  r_handles.knotY = m;
  place(inX, inY, r_handles.inX, r_handles.inY);
  place(outX, outY, r_handles.outX, r_handles.outY);
  return true;
}

bool GraphCurveData::dragHandle(float p_x, float p_y) {
  if (!isEditable() || !property || handles.keyIndex >= property->keys.getKeyFrameCount()) return false;
  if (!handles.inActive && !handles.outActive) return false;
  TangentHandleState plain = handles;
  // Recomputes the unweighted tangent as the reference for the new weight. It also confirms that
  // the handles still belong to the one selected key and that both neighbours exist, which the
  // reads at keyIndex - 1 and + 1 below rely on.
  if (!computeHandles(plain, false) || plain.keyIndex != handles.keyIndex) return false;
  KeyFrame key = property->keys.getKeyFrame(handles.keyIndex);
  const float t = nx(key.frame);
  // Positive when the pointer is left of the key. The inward handle must stay left and the outward
  // one right; at the key's own x the slope would be infinite.
  const float dx = t - p_x;
  // 1.
  if ((handles.inActive && dx < 0.0f) || (handles.outActive && dx > 0.0f) || std::fabs(dx) < 1e-7f) return false;
  const float knotY = ny(key.value);
  if (key.lerptype == KEYFRAME_SPLINE) {
    // 2.
    const float sp = (knotY - p_y) / dx;
    const float hx = handles.inActive ? plain.inX : plain.outX;
    const float hy = handles.inActive ? plain.inY : plain.outY;
    const float sh = (knotY - hy) / (t - hx);
    // The weight is the pointer's slope over the unweighted slope. With the key at (0.5, 0.5), its
    // plain handle at (0.4, 0.4) and the pointer at (0.4, 0.3), the slopes are 2 and 1 and the
    // weight is 2. A flat tangent stays flat under any weight, so 1 is used. Both sides get the
    // same weight, which keeps the curve smooth through the key.
    const double weight = knotY - hy == 0.0f || !std::isfinite(sh) || sh == 0.0f ? 1.0 : double(sp / sh);
    if (!std::isfinite(weight)) return false;
    key.weighIn = key.weighOut = weight;
  } else if (key.lerptype == KEYFRAME_SPLINE_BREAK) {
    // 3.
    // A spline-break weight is the tangent's rise over its side's segment (as the evaluation,
    // the interpolation change and the tangent reset read it): the pointer's slope per frame
    // times that segment's length in frames, so the curve leaves the key towards the pointer.
    const Timeline& tl = timeline();
    const double pointerValue = double(displayMin) + double(p_y) * displaySpan();
    const double pointerFrame =
        double(tl.selectedStart) + double(p_x) * (double(tl.selectedEnd) - double(tl.selectedStart));
    const KeyFrame* keys = property->keys.keys();
    const double span = handles.inActive ? double(key.frame) - double(keys[handles.keyIndex - 1].frame)
                                         : double(keys[handles.keyIndex + 1].frame) - double(key.frame);
    // For a key at frame 20 with value 5, the next key at 30 and the pointer at frame 22 and value
    // 6, the slope is 0.5 per frame, and over 10 frames the weight is 5. The other side's weight
    // is not changed.
    const double weight = (key.value - pointerValue) / (double(key.frame) - pointerFrame) * span;
    if (!std::isfinite(weight)) return false;
    if (handles.inActive) key.weighIn = weight;
    else key.weighOut = weight;
  } else {
    return false;
  }
  // 4.
  if (!property->keys.overwriteKeyFrame(handles.keyIndex, key)) return false;
  // The dragged handle is stored at the pointer, not at the 40-pixel distance computeHandles would
  // give it.
  if (handles.inActive) {
    handles.inX = p_x;
    handles.inY = p_y;
  } else {
    handles.outX = p_x;
    handles.outY = p_y;
  }
  return true;
}

// ---- Picking ----

bool GraphCurveData::hitKnot(float p_x, float p_y, uint32_t& r_frame, float p_radius) const {
  if (!property) return false;
  const float w = graphRect.width(), h = graphRect.height();
  for (uint32_t i = 0; i < property->keys.getKeyFrameCount(); ++i) {
    const KeyFrame& key = property->keys.keys()[i];
    // The radius is divided by width and height separately, so the target is a square in pixels
    // even though positions are normalised. When squares overlap, the earliest key in the list
    // wins.
    if (std::fabs(nx(key.frame) - p_x) <= p_radius / w && std::fabs(ny(key.value) - p_y) <= p_radius / h) {
      r_frame = key.frame;
      return true;
    }
  }
  return false;
}

bool GraphCurveData::hitCurve(float p_x, float p_y, float p_radius) const {
  if (!property) return false;
  const Timeline& t = timeline();
  const float fps = t.fps;
  // The inverse of nx for a range wider than one frame: over 30 to 90, a p_x of 0.5 gives frame
  // 60. The frame is not rounded, so the curve is tested between whole frames as well.
  const float frame =
      fps * (float(t.selectedStart) / fps + p_x * (float(t.selectedEnd) - float(t.selectedStart)) / fps);
  const double value = property->valueAt(frame);
  // Only the vertical distance counts, and half the radius is allowed each way: a radius of 8 in a
  // graph 200 high accepts 0.02, or 4 pixels, above or below the curve.
  return std::fabs(ny(value) - p_y) <= p_radius / graphRect.height() / 2.0f;
}

}  // namespace orvo
