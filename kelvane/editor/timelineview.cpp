#include "editor/timelineview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "anim/animatedproperty.h"
#include "core/actionnames.h"
#include "anim/timeline.h"
#include "cpr/mat.h"
#include "editor/materialpaletteselection.h"
#include "editor/textureimagesize.h"
#include "gui/guidraw.h"
#include "gui/input.h"
#include "gui/textdraw.h"
#include "gui/textlayout.h"
#include "material/materialanimator.h"
#include "material/materialresource.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"

namespace orvo {

namespace {

void sortUnique(std::vector<uint32_t>& r_frames) {
  std::sort(r_frames.begin(), r_frames.end());
  r_frames.erase(std::unique(r_frames.begin(), r_frames.end()), r_frames.end());
}

void collectKeys(const AnimatedPropertySet* p_set, std::vector<uint32_t>& r_frames) {
  if (!p_set) return;
  for (uint32_t i = 0; i < p_set->getAnimatedPropertyCount(); ++i) {
    const AnimatedProperty* property = p_set->getAnimatedProperty(i);
    if (!property) continue;
    const uint32_t count = property->keys.getKeyFrameCount();
    for (uint32_t k = 0; k < count; ++k) r_frames.push_back(property->keys.keys()[k].frame);
  }
}

}  // namespace

TimelineView::TimelineView() {
  background = loadControlImageClamped("animationtimelineviewframe.tga");
  border = loadControlImageClamped("animationtimelineviewframeborder.tga");
  frameTick = loadControlImageClamped("animationtimelineviewframesmarker.tga");
  secondTick = loadControlImageClamped("animationtimelineviewsecondsmarker.tga");
  keyedMark = loadControlImageClamped("animationtimelineviewkeyedframesmarker.tga");
  selectedMark = loadControlImageClamped("animationtimelineviewselectedkeyedframesmarker.tga");
  frameMarker = loadControlImageClamped("animationtimelineviewframemarker.tga");
  frameInterval = loadControlImageClamped("animationtimelineviewframeinterval.tga");
}

TimelineView::~TimelineView() = default;

void TimelineView::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  r_width = text.empty() ? 0.0f : 2.0f * measureTextWidth(textStyle, text.c_str());
  r_height = imageHeight(background);
  r_stretchX = true;
  r_stretchY = false;
}

uint32_t TimelineView::firstFrame() const {
  if (!scene || wholeSequence) return 0;
  return scene->timeline.selectedStart;
}

uint32_t TimelineView::endFrame() const {
  if (!scene) return 1;
  return wholeSequence ? scene->timeline.frameCount : scene->timeline.selectedEnd + 1;
}

uint32_t TimelineView::frameAt(float p_x) const {
  const float w = quad.width();
  const uint32_t first = firstFrame(), end = endFrame();
  const double n = end > first ? double(end - first) : 1.0;
  const double u = w > 0.0f ? std::clamp(double(p_x) / double(w), 0.0, 1.0) : 0.0;
  // In double: past frame 16777216 a float sum skips frames, so a click on the strip of a range
  // that far in could not pick every other frame of it.
  return uint32_t(std::min(u * n + double(first), 4294967295.0));
}

float TimelineView::scalerX(int32_t p_frame) const {
  const uint32_t first = firstFrame(), end = endFrame();
  const float n = end > first ? float(end - first) : 1.0f;
  return std::floor((quad.width() - 2.0f) * float(p_frame - int32_t(first)) / n) + 1.0f;
}

uint32_t TimelineView::tickStep(float p_width, uint32_t p_frames) {
  if (p_frames == 0 || p_width <= 0.0f) return 1;
  uint32_t step = 1;
  while (float(step) * p_width / float(p_frames) < 4.0f && step < 0x80000000u) step *= 2;
  return step;
}

float TimelineView::secondStep(float p_width, float p_seconds) {
  if (p_seconds <= 0.0f || p_width <= 0.0f) return 1.0f;
  float step = 1.0f;
  bool byTwo = true;
  while (step * p_width / p_seconds < 48.0f && step < 1e30f) {
    step *= byTwo ? 2.0f : 5.0f;
    byTwo = !byTwo;
  }
  return step;
}

std::string TimelineView::timeLabel(const Timeline& p_timeline) {
  // In 64-bit whole numbers: at a low frame rate a sequence's times pass what an int holds (the
  // last of 4294967295 frames at 0.01 fps lies 4.3e11 s in), and the label came out as
  // "-35791394:-2147483648.4294967295".
  const double t = std::max(0.0, double(p_timeline.getCurrentTime()));
  const int64_t whole = t < 9e15 ? int64_t(t) : int64_t(9e15);
  const int64_t minutes = whole / 60;
  const int64_t seconds = int64_t(t - double(minutes * 60));
  const double base = std::floor(double(float(seconds + minutes * 60) * p_timeline.usableFps()));
  const uint64_t inSecond = base < double(p_timeline.frame) ? uint64_t(double(p_timeline.frame) - base) + 1 : 1;
  char label[96];
  std::snprintf(label, sizeof(label), "%lld:%02lld.%02llu", (long long)minutes, (long long)seconds,
                (unsigned long long)inSecond);
  return label;
}

std::string TimelineView::secondLabel(double p_seconds) {
  // Whole seconds in 64 bits: a long sequence at a low frame rate has markers past what an int
  // holds, which read as "-2147483648s".
  const double s = std::clamp(std::floor(p_seconds), 0.0, 9e15);
  char label[32];
  std::snprintf(label, sizeof(label), "%llds", (long long)s);
  return label;
}

void TimelineView::refreshKeyedFrames() {
  keyedFrames.clear();
  if (scene && scene->root) {
    std::vector<SceneObject*> stack{scene->root.get()};
    while (!stack.empty()) {
      SceneObject* object = stack.back();
      stack.pop_back();
      collectKeys(object->getPropertySet(), keyedFrames);
      for (const SmartReference<SceneObject>& child : object->getChildren()) stack.push_back(child.get());
    }
  }
  // The keys of the material the Materials window shows, as the Keyframes window lists it.
  if (MaterialResource* material = scene ? paletteSelectedMaterial() : nullptr)
    if (MaterialAnimator* animator = material->getAnimator()) collectKeys(animator->getPropertySet(), keyedFrames);
  if (extraKeyedFramesSource) extraKeyedFramesSource(keyedFrames);
  sortUnique(keyedFrames);
  refreshSelectedKeyFrames();
  if (onKeyedFramesChanged) onKeyedFramesChanged();
}

void TimelineView::refreshSelectedKeyFrames() {
  selectedKeyFrames.clear();
  if (selectedKeyFramesSource) selectedKeyFramesSource(selectedKeyFrames);
  sortUnique(selectedKeyFrames);
}

// Keys past the sequence's last frame (left there by a shorter frame count or length) are no
// frame to go to: the timeline would stand on a frame the sequence does not have.
uint32_t TimelineView::nextKeyedFrame(uint32_t p_frame) const {
  auto it = std::upper_bound(keyedFrames.begin(), keyedFrames.end(), p_frame);
  if (it == keyedFrames.end() || (scene && *it >= scene->timeline.frameCount)) return p_frame;
  return *it;
}

uint32_t TimelineView::previousKeyedFrame(uint32_t p_frame) const {
  const uint32_t below = scene ? std::min(p_frame, scene->timeline.frameCount) : p_frame;
  auto it = std::lower_bound(keyedFrames.begin(), keyedFrames.end(), below);
  return it == keyedFrames.begin() ? p_frame : *(it - 1);
}

void TimelineView::readModifiers(const Input& p_input) {
  const bool shift = p_input.keys[Input::KEY_SHIFT].down != 0;
  if (shiftHeld && !shift) timeScaler.reset();
  shiftHeld = shift;
  ctrlHeld = p_input.keys[Input::KEY_CTRL].down != 0;
}

void TimelineView::moveTo(float p_x) {
  if (!scene) return;
  scene->timeline.setCurrentFrame(frameAt(p_x));
}

void TimelineView::onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) {
  if (!enabled || !scene) return;
  readModifiers(p_input);
  toParentLocal(p_x, p_y);
  const float x = p_x - quad.left();
  if (!shiftHeld) {
    moveTo(x);
    if (p_button == LEFT) {
      scrubbing = true;
      // Ctrl and a second click on a keyed frame select the keys there in the curve editor.
      const uint32_t frame = frameAt(x);
      // Timed by the events' own times, so that a slow pass neither splits nor makes a double click.
      const bool second = p_input.pressTime(LEFT) - doubleClickStart < kDoubleClickWindow;
      if (second && ctrlHeld && onSelectKeysAtFrame &&
          std::binary_search(keyedFrames.begin(), keyedFrames.end(), frame))
        onSelectKeysAtFrame(frame);
    }
    return;
  }
  timeScaler.press(int32_t(frameAt(x)));
  uint32_t first = 0, last = 0;
  scene->getKeyFrameRange(first, last);
  timeScaler.firstKeyedFrame = int32_t(std::min<uint32_t>(first, 0x7FFFFFFF));
  timeScaler.lastKeyedFrame = last;
}

void TimelineView::onMouseMove(float p_x, float p_y, float, float, const Input& p_input) {
  readModifiers(p_input);
  if (scrubbing || !shiftHeld) return;
  toParentLocal(p_x, p_y);
  timeScaler.hoverTest([this](int32_t p_frame) { return scalerX(p_frame); }, int32_t(frameAt(p_x - quad.left())));
}

void TimelineView::onMouseDrag(MouseButton, float p_x, float p_y, float, float, const Input& p_input) {
  if (!scene) return;
  readModifiers(p_input);
  toParentLocal(p_x, p_y);
  const float x = p_x - quad.left();
  if (timeScaler.isDragging()) timeScaler.drag(int32_t(frameAt(x)));
  if (!shiftHeld) moveTo(x);
}

void TimelineView::onMouseUp(MouseButton p_button, float, float, const Input& p_input) {
  if (p_button != LEFT) return;
  doubleClickTimer = kDoubleClickWindow;
  doubleClickStart = p_input.releaseTime(LEFT);
  scrubbing = false;
  // A stretch of time moves keys as the Keyframes window's scaler box does; named before it runs,
  // as a sequence it lengthens or shortens may move the current frame.
  if (scene && timeScaler.isDragging() && timeScaler.hasMoved()) setPendingActionNameIfNone("Scale Keyframes");
  if (scene && timeScaler.applyTimeScale(*scene)) {
    if (onTimeScaled) onTimeScaled();
    refreshKeyedFrames();
    // The keys moved under the current frame: the scene shows their values there now.
    scene->animateToCurrentFrame();
  }
}

void TimelineView::animateSelf() {
  if (hovered && doubleClickTimer > 0.0f) doubleClickTimer = std::max(0.0f, doubleClickTimer - 1.0f / 60.0f);
}

void TimelineView::drawSelf() {
  GUIDraw::drawSkin(border.get(), quad);
  if (!scene) return;
  const Timeline& timeline = scene->timeline;
  const float left = quad.left() + 1.0f, bottom = quad.bottom() + 1.0f;
  const float w = std::max(0.0f, quad.width() - 2.0f), h = std::max(0.0f, quad.height() - 2.0f);
  const float top = bottom + h;
  const GUIQuad inner = GUIQuad::rect(left, bottom, left + w, top);
  GUIDraw::drawSkin(background.get(), inner);
  const uint32_t first = firstFrame(), end = endFrame();
  const float n = end > first ? float(end - first) : 1.0f;
  const float D = w;
  GUIDraw::setBlendMode(1);
  // The time scaler's region.
  if (timeScaler.targetEnd >= 0) {
    GUIRect area;
    area.x = uint32_t(std::max(0.0f, left));
    area.y = uint32_t(std::max(0.0f, bottom));
    area.width = uint32_t(w);
    area.height = uint32_t(h);
    timeScaler.draw(area, quad.left() + scalerX(timeScaler.targetStart), quad.left() + scalerX(timeScaler.targetEnd));
  }
  auto xOf = [&](double p_frame) { return float(std::floor((p_frame - double(first)) * D / n)); };
  // The ticks, keyed-frame marks and seconds, shifted by p_shift pixels.
  auto markers = [&](float p_shift) {
    const float l = left + p_shift;
    auto bar = [&](const SmartReference<TextureResource>& p_image, float p_x0, float p_x1) {
      if (!p_image) return;
      const float ih = imageHeight(p_image);
      GUIDraw::drawSkin(p_image.get(), GUIQuad::rect(l + p_x0, top - ih, l + p_x1, top));
    };
    // Frame ticks.
    const uint32_t g = tickStep(D, end - first);
    for (uint64_t f = first; f < end; f += g) bar(frameTick, xOf(double(f)) + 0.5f - 0.5f, xOf(double(f)) + 1.0f);
    // Keyed frames, the selected ones over them. The lists are sorted and positions whole
    // pixels, so the frames sharing a pixel column follow each other and give one bar: a
    // sequence keyed on each of a million frames draws a bar a column, not a bar a frame.
    for (const auto* list : {&keyedFrames, &selectedKeyFrames}) {
      const SmartReference<TextureResource>& image = list == &keyedFrames ? keyedMark : selectedMark;
      const auto from = std::lower_bound(list->begin(), list->end(), first);
      float lastX0 = 0.0f, lastX1 = 0.0f;
      bool drawn = false;
      for (auto it = from; it != list->end() && uint64_t(*it) < end; ++it) {
        const uint32_t k = *it;
        float x0 = xOf(double(k)) + 1.5f, x1 = xOf(double(k) + 1.0) + 1.5f;
        if (x1 - x0 < imageWidth(image)) x1 = x0 + imageWidth(image);
        if (drawn && x0 == lastX0 && x1 == lastX1) continue;
        bar(image, x0, x1);
        lastX0 = x0, lastX1 = x1, drawn = true;
      }
    }
    // Seconds with their labels.
    const float fps = timeline.usableFps();
    const float s0 = float(first) / fps, s1 = float(end) / fps, T = s1 - s0;
    if (T > 0.0f) {
      const float v = secondStep(D, T);
      TextStyle style = textStyle;
      for (double s = std::ceil(s0 / v) * v; s <= s1; s += v) {
        const float x = std::floor(float((s - s0) * D / T));
        bar(secondTick, x, x + 1.0f);
        cpr::Mat::push();
        cpr::Mat::translate2D(l + x + 2.0f, bottom + 9.0f);
        drawFormattedText(style, "%s", secondLabel(s).c_str());
        cpr::Mat::pop();
      }
    }
  };
  markers(0.0f);
  // While a scaler handle is dragged off its source frame, the part outside the region is drawn
  // again, clipped and moved by that end's displacement: the shift the release will apply.
  if (timeScaler.isDragging()) {
    auto shifted = [&](float p_x0, float p_x1, int32_t p_frames) {
      if (p_frames == 0 || p_x1 <= p_x0) return;
      float rx = p_x0, ry = bottom;
      if (parent) toRoot(parent, rx, ry);
      GUIRect clip;
      clip.x = uint32_t(std::max(0.0f, rx));
      clip.y = uint32_t(std::max(0.0f, ry));
      clip.width = uint32_t(p_x1 - p_x0);
      clip.height = uint32_t(h);
      GUIDraw::pushScissor(clip, true);
      const float shift = float(p_frames) * D / n;
      GUIDraw::drawSkin(background.get(), GUIQuad::rect(left + shift, bottom, left + w + shift, top));
      markers(shift);
      GUIDraw::popScissor();
    };
    if (timeScaler.dragLeft)
      shifted(left, quad.left() + scalerX(timeScaler.targetStart), timeScaler.targetStart - timeScaler.sourceStart);
    if (timeScaler.dragRight)
      shifted(quad.left() + scalerX(timeScaler.targetEnd), left + w, timeScaler.targetEnd - timeScaler.sourceEnd);
  }
  // The current frame and its time label.
  const float fx = xOf(double(timeline.frame)) + 1.5f, cx = xOf(double(timeline.frame) + 1.0) + 1.5f;
  if (frameMarker) {
    const float mw = imageWidth(frameMarker);
    GUIDraw::drawSkin(frameMarker.get(), GUIQuad::rect(left + fx - mw / 2.0f, bottom, left + fx + mw / 2.0f, top));
    if (frameInterval && cx - mw / 2.0f > fx)
      GUIDraw::drawSkin(frameInterval.get(), GUIQuad::rect(left + fx, bottom, left + cx - mw / 2.0f, top));
  }
  const std::string label = timeLabel(timeline);
  TextStyle style = textStyle;
  style.setColor(0.85f, 0.85f, 0.85f, 1.0f);
  const float lw = measureTextWidth(style, label.c_str());
  const float lx = cx + lw + 4.0f > w ? cx - lw - 4.0f : cx + 1.0f;
  cpr::Mat::push();
  cpr::Mat::translate2D(left + lx, bottom - 2.0f);
  drawFormattedText(style, "%s", label.c_str());
  cpr::Mat::pop();
}

}  // namespace orvo
