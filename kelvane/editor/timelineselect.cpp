/*
 * Draws the timeline's playback range on a track and turns mouse presses and drags into changes of
 * it. A press picks one of three drag modes through partAt(), and drags then edit the float range
 * and report it through changed(). Drawing and hit testing read the timeline's own selected frames
 * when there is one, so an edit shows only once the owner has applied it there. Cursor changes go
 * onto a shared stack, and the control counts its own pushes so that it takes back just those.
 */
#include "editor/timelineselect.h"

#include <algorithm>
#include <cmath>

#include "anim/timeline.h"
#include "core/actionnames.h"
#include "core/cursor.h"
#include "editor/textureimagesize.h"
#include "gui/guidraw.h"

namespace orvo {

namespace {

constexpr int kHandCursor = 3;
constexpr int kResizeCursor = 4;

// Centres the image on p_x, with its left edge floored to a whole pixel: 7 wide at 50 runs from 46
// to 53. A p_height of 0 keeps the image's own height, and a positive one stretches it.
void drawCentred(const SmartReference<TextureResource>& p_image, float p_x, float p_bottom, float p_height) {
  if (!p_image) return;
  const float w = imageWidth(p_image), h = p_height > 0.0f ? p_height : imageHeight(p_image);
  GUIDraw::drawSkin(p_image.get(), GUIQuad::rect(std::floor(p_x - w / 2.0f), p_bottom, std::floor(p_x - w / 2.0f) + w,
                                                  p_bottom + h));
}

}  // namespace

TimelineSelect::TimelineSelect() {
  trackImage = loadControlImageClamped("animationtimelineselectorframe.tga");
  rangeImage = loadControlImageClamped("animationtimelineselectorrange.tga");
  secondImage = loadControlImageClamped("animationtimelineselectorsecondsmarker.tga");
  timeImage = loadControlImageClamped("animationtimelineviewframemarker.tga");
  leftHandle = loadControlImageClamped("animationtimelineselectorlefthandle.tga");
  rightHandle = loadControlImageClamped("animationtimelineselectorrighthandle.tga");
  leftHandleClicked = loadControlImageClamped("animationtimelineselectorlefthandleclicked.tga");
  rightHandleClicked = loadControlImageClamped("animationtimelineselectorrighthandleclicked.tga");
}

// A control destroyed while hovered would otherwise leave its cursor on the stack.
TimelineSelect::~TimelineSelect() { popPushed(); }

float TimelineSelect::halfHandle(bool p_right) const {
  return std::floor(imageWidth(p_right ? rightHandle : leftHandle) / 2.0f);
}

// Expects the quad from the layout. Handing back this control's own quad would widen it a second
// time.
void TimelineSelect::setQuad(const GUIQuad& p_quad) {
  GUIQuad widened = p_quad;
  widened.setPositions(p_quad.left() - halfHandle(false), p_quad.bottom(), p_quad.right() + halfHandle(true), p_quad.top());
  Control::setQuad(widened);
}

void TimelineSelect::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  r_width = 64.0f;
  r_height = imageHeight(trackImage);
  r_stretchX = true;
  r_stretchY = false;
}

void TimelineSelect::setRange(float p_start, float p_end) {
  rangeStart = p_start;
  rangeEnd = std::min(p_end, maxValue);
}

float TimelineSelect::trackLeft() const { return halfHandle(false) + 1.0f; }
float TimelineSelect::trackRight() const { return quad.width() - halfHandle(true) - 1.0f; }

// With 100 frames over a 500 pixel span, 4 pixel half handles and frames 10 to 19 selected, g is
// 50 and h is 100. So x from 46 up to 54 is the left handle, 54 to 96 the span, and above 96 up to
// 104 the right handle. Where the handles overlap on a short range, the left one wins because it
// is tested first.
TimelineSelect::Part TimelineSelect::partAt(float p_x) const {
  const float hl = halfHandle(false), hr = halfHandle(true);
  const float frames = framesShown();
  const float start = timeline ? float(timeline->selectedStart) : rangeStart;
  const float end = timeline ? float(timeline->selectedEnd) : rangeEnd;
  const float span = quad.width() - hl - hr;
  const float g = std::floor(start * span / frames), h = std::floor((end + 1.0f) * span / frames);
  const float x = p_x - hl;
  if (x < g - hl) return BEFORE_RANGE;
  if (x > h + hr) return AFTER_RANGE;
  if (x < g + hl) return LEFT_HANDLE;
  if (x > h - hr) return RIGHT_HANDLE;
  return SPAN;
}

// Never below 1, as callers divide by it. Bounds count inclusively: 0 to 99 gives 100 frames.
float TimelineSelect::framesShown() const {
  return timeline ? float(std::max<uint32_t>(timeline->frameCount, 1)) : std::max(maxValue - minValue + 1.0f, 1.0f);
}

// Over the track as it is drawn: the column of frame f, from floor(f * T / frames) on, gives f
// (the widened edges that hold the half handles lie outside it).
float TimelineSelect::valueAt(float p_x) const {
  // The result is not clamped, so an x beside the track gives a value outside the bounds.
  const float track = trackRight() - trackLeft();
  return track > 0.0f ? (p_x - trackLeft()) / track * framesShown() + minValue : minValue;
}

std::vector<float> TimelineSelect::secondTicks() const {
  std::vector<float> ticks;
  if (!timeline) return ticks;
  const float track = trackRight() - trackLeft();
  const float seconds = float(timeline->frameCount) / timeline->usableFps();
  // Compared before it is made whole: a long sequence at a low frame rate lasts more seconds
  // than an int holds.
  const float length = std::isfinite(timeline->length) ? std::floor(timeline->length) : 0.0f;
  // Less than one pixel per second gives no ticks, which also keeps the count below no more than
  // the track's width in pixels.
  if (!(length >= 1.0f) || seconds <= 0.0f || track / length < 1.0f) return ticks;
  const int count = int(length);
  // 100 frames at 25 fps last 4 seconds, so on a 500 pixel track a length of 4 puts ticks at 0,
  // 125, 250 and 375.
  for (int i = 0; i < count; ++i) ticks.push_back(std::floor(float(i) * track / seconds));
  return ticks;
}

void TimelineSelect::changed() {
  // Holds a reference so that the control outlives a handler that releases it.
  SmartReference<Control> keep(this);
  if (onChange) onChange(this);
}

void TimelineSelect::popPushed() {
  for (; pushedCursors > 0; --pushedCursors) popCursor();
}

void TimelineSelect::onMouseDown(MouseButton, float p_x, float p_y, const Input&) {
  if (!enabled) return;
  toParentLocal(p_x, p_y);
  const float x = p_x - quad.left();
  const Part part = partAt(x);
  dragStart = part == LEFT_HANDLE || part == BEFORE_RANGE;
  dragEnd = part == RIGHT_HANDLE || part == AFTER_RANGE;
  dragBody = part == SPAN;
  const float v = valueAt(x);
  // The end on the pressed side jumps to the pointer at once, while a press on the span only arms
  // the drag and leaves the range as it is.
  if (dragStart) {
    rangeStart = v;
    clampEndToMax();
  } else if (dragEnd) {
    rangeEnd = std::min(v, maxValue);
  }
  changed();
}

void TimelineSelect::onMouseUp(MouseButton, float, float, const Input&) {
  if (pushedCursors > 0) {
    popCursor();
    --pushedCursors;
  }
  dragStart = dragEnd = dragBody = false;
}

void TimelineSelect::onMouseDrag(MouseButton, float p_x, float p_y, float p_dx, float, const Input&) {
  toParentLocal(p_x, p_y);
  const float v = valueAt(p_x - quad.left());
  // A value too near the other end is ignored, not clamped, so the handle stays at the last
  // accepted one: with the end at 20 and a gap of 2, 17.9 is taken and 18 is not.
  if (dragStart && v < rangeEnd - minGap) {
    rangeStart = std::max(v, minValue);
    // Named ahead of changed(), so that the name is already pending when the owner's handler runs.
    setPendingActionNameIfNone("Set Playback Start");
    changed();
  } else if (dragEnd && v > rangeStart + minGap) {
    rangeEnd = std::min(v, maxValue);
    setPendingActionNameIfNone("Set Playback End");
    changed();
  } else if (dragBody && trackRight() > trackLeft()) {
    float d = p_dx / (trackRight() - trackLeft()) * framesShown();
    // The step is cut, not the ends, so the range keeps its length at the border: 10 to 20 moved
    // by -15 with a minimum of 0 gets d = -10 and becomes 0 to 10.
    if (rangeStart + d < minValue) d = minValue - rangeStart;
    if (rangeEnd + d > maxValue) d = maxValue - rangeEnd;
    rangeStart += d;
    rangeEnd += d;
    setPendingActionNameIfNone("Adjust Playback Region");
    changed();
  }
}

void TimelineSelect::onMouseMove(float p_x, float p_y, float, float, const Input&) {
  toParentLocal(p_x, p_y);
  const Part part = partAt(p_x - quad.left());
  // The previous cursor comes off before the new one goes on, so repeated moves don't pile up
  // entries.
  if (pushedCursors > 0) {
    popCursor();
    --pushedCursors;
  }
  if (cursorDepth() < kCursorStackSize && pushCursor(part == LEFT_HANDLE || part == RIGHT_HANDLE ? kResizeCursor : kHandCursor))
    ++pushedCursors;
}

void TimelineSelect::setHovered(bool p_hovered) {
  const bool was = hovered;
  Control::setHovered(p_hovered);
  // Acts only when the hover state changes, since a repeated call would push another cursor.
  if (p_hovered && !was) {
    if (cursorDepth() < kCursorStackSize && pushCursor(kResizeCursor)) ++pushedCursors;
  } else if (!p_hovered && was) {
    popPushed();
  }
}

void TimelineSelect::drawSelf() {
  if (!timeline) return;
  const float left = quad.left() + trackLeft(), bottom = quad.bottom(), top = quad.top();
  const float track = trackRight() - trackLeft();
  const float frames = float(std::max<uint32_t>(timeline->frameCount, 1));
  // 1-2. The track and the range.
  GUIDraw::drawSkin(trackImage.get(), GUIQuad::rect(left, bottom, left + track, top));
  const float x0 = left + std::floor(float(timeline->selectedStart) * track / frames);
  // selectedEnd is inclusive, hence the + 1: frames 0 to 99 of 100 reach the track's right end.
  const float x1 = left + std::floor(float(timeline->selectedEnd + 1) * track / frames);
  GUIDraw::drawSkin(rangeImage.get(), GUIQuad::rect(x0, bottom, x1, top));
  // 3. The handles, centred on the range's ends and on the track's height.
  const SmartReference<TextureResource>& l = dragStart && leftHandleClicked ? leftHandleClicked : leftHandle;
  const SmartReference<TextureResource>& r = dragEnd && rightHandleClicked ? rightHandleClicked : rightHandle;
  const float middle = (bottom + top) / 2.0f;
  drawCentred(l, x0, std::floor(middle - imageHeight(l) / 2.0f), 0.0f);
  drawCentred(r, x1, std::floor(middle - imageHeight(r) / 2.0f), 0.0f);
  // 4. Seconds.
  for (float x : secondTicks()) drawCentred(secondImage, left + x, std::floor(middle - imageHeight(secondImage) / 2.0f), 0.0f);
  // 5. The current time.
  const float seconds = frames / timeline->usableFps();
  // Placed by time, not by frame: 1 second into 4 stands at a quarter of the track. The marker is
  // stretched to the control's full height.
  if (seconds > 0.0f) drawCentred(timeImage, left + std::floor(timeline->getCurrentTime() * track / seconds), bottom, top - bottom);
}

}  // namespace orvo
