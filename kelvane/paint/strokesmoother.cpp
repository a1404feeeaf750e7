// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/strokesmoother.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "paint/catmullrom.h"
#include "renderer/quickdraw.h"

namespace orvo {

namespace {

// Turns the pointer moves of a stroke into closely spaced, smoothed points and passes them to the
// callback of the view they lie in. beginStroke seeds the state at the press; moveTo drags a lazy
// point behind the cursor, averages its recent positions and lays a straight run or a spline
// segment to the result. Both kinds of run end in emitPoint, which measures each point against
// lastEmitted. The spline runs one point behind its input, so tick catches up when the pointer
// rests and endStroke lays the remainder.
constexpr uint32_t kSceneView = controlCode("VPSC");
constexpr uint32_t kCanvasView = controlCode("VPCV");
// Points and curve evaluations per run are bounded, so that a wild coordinate cannot stall the
// frame (a million steps is far past any view).
constexpr float kMostSteps = 1048576.0f;

float length3(const StrokeSmoother::Point& p_a, const StrokeSmoother::Point& p_b) {
  const float dx = p_a[0] - p_b[0], dy = p_a[1] - p_b[1], dz = p_a[2] - p_b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

StrokeSmoother::StrokeSmoother() {
  // The tool's own settings; strokes run with the brush's block, copied in at their start.
  settings.averageCount = 5;
  settings.laziness = 10;
  settings.curvePercent = 100;
  settings.stepPixels = 10;
}

void StrokeSmoother::clearWindows() {
  history.clear();
  window.clear();
}

// The press is only recorded here as the start of the rope, the mean and the curve; no callback
// runs for it. An event of the ignored kind returns before anything is touched, so a running
// stroke goes on.
void StrokeSmoother::beginStroke(const StrokeInputEvent& p_event) {
  if (p_event.kind == kIgnoredKind) return;
  idleFrames = 0;
  idleTime = 0.0f;
  moved = 0;
  emitted.clear();
  raw.clear();
  clearWindows();
  lastInput = p_event;
  lastEmitted = p_event;
  lazyPoint = {p_event.x, p_event.y, 0.0f, 0.0f};
  active = 1;
  history.push_back(lazyPoint);
  window.push_back(lazyPoint);
  emitted.push_back(lazyPoint);
}

void StrokeSmoother::moveTo(const StrokeInputEvent& p_event) {
  moved = 1;
  idleFrames = 0;
  idleTime = 0.0f;
  raw.push_back({p_event.x, p_event.y, 0.0f, 0.0f});
  // Points taken in another view or with another button must not enter the mean or the curve of
  // this one.
  if (p_event.kind != lastInput.kind || p_event.view != lastInput.view) clearWindows();
  lastInput = p_event;
  if (settings.averageCount == 1 && settings.laziness == 0 && settings.curvePercent == 0) {
    emitStraight(p_event.x, p_event.y);
    return;
  }
  const Point cursor = {p_event.x, p_event.y, 0.0f, 0.0f};
  Point d = {lazyPoint[0] - cursor[0], lazyPoint[1] - cursor[1], lazyPoint[2], lazyPoint[3]};
  const float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // A negative length (a typed value, or one read from a preset) is no rope: scaled by it the
  // rope's end would land ahead of the cursor and swing from side to side.
  const float rope = std::max(0.0f, float(settings.laziness));
  // While the cursor stays within the rope's length the lazy point rests and nothing is emitted.
  if (rope >= distance) return;
  if (distance > 0.0f)
    for (int i = 0; i < 3; ++i) d[i] *= rope / distance;
  // With the lazy point at x 0, the cursor at 100 and a rope of 10, d is scaled from -100 to -10
  // and the lazy point moves to 90.
  lazyPoint = {cursor[0] + d[0], cursor[1] + d[1], cursor[2] + d[2], cursor[3] + d[3]};
  Point target = lazyPoint;
  if (settings.averageCount > 1) {
    // The mean of the newest averageCount lazy points, this one included.
    history.insert(history.begin(), lazyPoint);
    // averageCount is at least 2 here, so the cast cannot wrap a negative setting to a huge size.
    if (history.size() > size_t(settings.averageCount)) history.resize(size_t(settings.averageCount));
    target = {0.0f, 0.0f, 0.0f, 0.0f};
    // The divisor is the number of points held, not averageCount: early in a stroke, a press at 0
    // and a lazy point at 90 give 45.
    for (const Point& p : history)
      for (int i = 0; i < 4; ++i) target[i] += p[i] / float(history.size());
  }
  if (settings.curvePercent > 0)
    emitSpline(target);
  else
    emitStraight(target[0], target[1]);
}

void StrokeSmoother::moveFromPointerRecord(const StrokePointerRecord& p_record) {
  if (!active) return;
  StrokeInputEvent event;
  event.view = p_record.view;
  event.x = p_record.x;
  event.y = p_record.y;
  event.kind = p_record.kind;
  std::copy(p_record.pen, p_record.pen + 4, event.pen);
  event.flags = p_record.flags;
  moveTo(event);
}

void StrokeSmoother::endStroke(const StrokeInputEvent& p_event) {
  if (p_event.kind == kIgnoredKind) return;
  if (active && !raw.empty()) {
    // The release is the stroke's last cursor position, and the curve runs one point behind
    // the rope: without laying its last segment the stroke would stop short of the lazy point
    // by the whole last move (a press, one move and a release painted the press only). A
    // stroke that was never moved (a press that only adjusts something) lays nothing.
    if (p_event.view == lastInput.view && p_event.kind == lastInput.kind &&
        (p_event.x != lastInput.x || p_event.y != lastInput.y))
      moveTo(p_event);
    // Feeding the newest point in a second time moves it from the curve's outer control point to
    // its segment end, so the pending segment is laid up to it.
    if (settings.curvePercent > 0 && !window.empty()) emitSpline(window.front());
  }
  clearWindows();
  lastInput = p_event;
  lastEmitted = p_event;
  active = 0;
}

StrokeInputEvent StrokeSmoother::eventOf(const StrokeSample& p_sample) {
  static_assert(sizeof(PointerSample) == sizeof(StrokeInputEvent::pen) + sizeof(StrokeInputEvent::flags),
                "the pen state and flags hold a pointer state whole");
  StrokeInputEvent event;
  // Paint views are controls.
  event.view = static_cast<Control*>(const_cast<void*>(p_sample.view));
  event.x = p_sample.x;
  event.y = p_sample.y;
  // Button 2 maps to the kind that beginStroke, resetToInput and endStroke turn away.
  event.kind = p_sample.button == 2 ? kIgnoredKind : int32_t(p_sample.button);
  const auto* pointer = reinterpret_cast<const unsigned char*>(&p_sample.pointer);
  // The pointer state is split by byte position, its leading bytes into pen and the rest into
  // flags, so the order of its fields matters as well as the total size asserted above.
  std::memcpy(event.pen, pointer, sizeof(event.pen));
  std::memcpy(&event.flags, pointer + sizeof(event.pen), sizeof(event.flags));
  return event;
}

void StrokeSmoother::beginStroke(const StrokeInput& p_input, const LazyMouseSettings& p_settings) {
  settings = p_settings;
  beginStroke(eventOf(StrokeSample::fromSceneInput(p_input)));
}

// Moves the anchors to the input without emitting. With active cleared, moveFromPointerRecord does
// nothing until the next beginStroke.
void StrokeSmoother::resetToInput(const StrokeInput& p_input) {
  const StrokeInputEvent event = eventOf(StrokeSample::fromSceneInput(p_input));
  if (event.kind == kIgnoredKind) return;
  clearWindows();
  lastInput = event;
  lastEmitted = event;
  active = 0;
}

int32_t StrokeSmoother::tick(float p_seconds) {
  ++idleFrames;
  idleTime += p_seconds;
  // A rest needs more than one tick as well as more than a quarter second, so a single long frame
  // does not pass for one.
  if (!active || !moved || idleFrames <= 1 || !(idleTime > 0.25f)) return idleFrames;
  if (settings.curvePercent > 0 && window.size() >= 4 && length3(window[0], window[1]) > 0.1f) {
    const Point newest = window[0];
    // The newest point is pulled 5% back and then added again whole, so the two stay distinct.
    // With x 100 after 80, the segment from 80 to 99 is laid now and 99 to 100 remains for the
    // next call.
    for (int i = 0; i < 4; ++i) window[0][i] = 0.95f * newest[i] + 0.05f * window[1][i];
    emitSpline(newest);
  }
  // One catch-up per rest; the next moveTo arms it again.
  moved = 0;
  return idleFrames;
}

void StrokeSmoother::emitStraight(float p_x, float p_y) {
  // Copied before the loop, because emitPoint moves lastEmitted with each point.
  const float px = lastEmitted.x, py = lastEmitted.y;
  const float ex = p_x - px, ey = p_y - py;
  const float e = std::sqrt(ex * ex + ey * ey);
  if (!(e > 0.0f) || !std::isfinite(e)) return;
  const float pitch = step();
  // A length of 25 at a pitch of 10 gives 3 points, at 10, 20 and 25; the last one is pinned to
  // the end and closes the batch.
  const int64_t n = int64_t(std::min(std::ceil(e / pitch), kMostSteps));
  for (int64_t i = 1; i <= n; ++i) {
    const float f = i == n ? 1.0f : std::min(float(i) * pitch, e) / e;
    emitPoint(px + ex * f, py + ey * f, i == n);
  }
}

void StrokeSmoother::emitSpline(const Point& p_point) {
  window.insert(window.begin(), p_point);
  if (window.size() > 4) window.resize(4);
  // Newest first; missing older points repeat the oldest one held. The segment laid runs from
  // entry 2 to entry 1, with entry 0 only shaping its end, so the first segment with any length
  // appears at the third point.
  auto entry = [this](size_t p_index) { return window[std::min(p_index, window.size() - 1)]; };
  emitSegment(entry(3), entry(2), entry(1), entry(0));
}

void StrokeSmoother::emitSegment(Point p_p0, Point p_p1, Point p_p2, Point p_p3) {
  const float s = float(settings.curvePercent) * 0.01f;
  for (int i = 0; i < 4; ++i) {
    // Draws the outer control points towards the segment's ends: at 50 percent a p_p0 of 80 beside
    // a p_p1 of 100 becomes 90, and at 0 they coincide.
    p_p0[i] = p_p1[i] + (p_p0[i] - p_p1[i]) * s;
    p_p3[i] = p_p2[i] + (p_p3[i] - p_p2[i]) * s;
  }
  const float b = length3(p_p2, p_p1);
  if (!(b > 0.0f) || !std::isfinite(b)) return;
  const float b2 = b * b;
  // Centripetal Catmull-Rom divides by knot gaps that come from the distances between neighbours.
  // An outer point almost on its neighbour is therefore pushed outwards along the segment by 1 /
  // b, which is 0.05 for a length of 20.
  if (length3(p_p1, p_p0) < 0.1f)
    for (int i = 0; i < 4; ++i) p_p0[i] -= (p_p2[i] - p_p1[i]) / b2;
  if (length3(p_p3, p_p2) < 0.1f)
    for (int i = 0; i < 4; ++i) p_p3[i] += (p_p2[i] - p_p1[i]) / b2;
  const float pitch = step();
  // About ten evaluations per pitch: a length of 100 at pitch 10 gives u = 0.01. The lower bound
  // limits the loop for huge lengths.
  const float u = std::max((1.0f / b) * pitch / 10.0f, 1.0f / kMostSteps);
  float sum = 0.0f;
  Point previous = p_p1;
  for (int32_t k = 1; float(k) * u < 1.0f; ++k) {
    const Point p = centripetalCatmullRomPoint(p_p0, p_p1, p_p2, p_p3, float(k) * u);
    sum += length3(p, previous);
    if (sum >= pitch) {
      emitPoint(p[0], p[1], false);
      // The overshoot is carried over, so spacing errors do not add up along the segment.
      sum -= pitch;
    }
    previous = p;
  }
  // The segment's end is emitted whatever the remaining distance, so the next segment starts from
  // a point already laid.
  emitPoint(p_p2[0], p_p2[1], true);
}

void StrokeSmoother::emitPoint(float p_x, float p_y, bool p_batchEnd) {
  Control* view = lastInput.view;
  if (!view) return;
  const uint32_t code = view->typeCode();
  if (code != kSceneView && code != kCanvasView) return;
  StrokePointerRecord record;
  record.view = view;
  record.x = p_x;
  record.y = p_y;
  record.windowX = p_x;
  record.windowY = p_y;
  Control::toRoot(view, record.windowX, record.windowY);
  // Taken before lastEmitted is overwritten below. That state is updated before the callback runs,
  // so the callback finds it current.
  record.dx = p_x - lastEmitted.x;
  record.dy = p_y - lastEmitted.y;
  record.kind = lastInput.kind;
  std::copy(lastEmitted.pen, lastEmitted.pen + 4, record.pen);
  record.flags = lastEmitted.flags;
  lastEmitted.view = view;
  lastEmitted.x = p_x;
  lastEmitted.y = p_y;
  lastEmitted.kind = record.kind;
  emitted.push_back({p_x, p_y, 0.0f, 0.0f});
  const Function<void(const StrokePointerRecord&, bool)>& callback = code == kSceneView ? sceneCallback : canvasCallback;
  if (!callback.empty()) callback(record, p_batchEnd);
}

void StrokeSmoother::drawGuide(const Control* p_view) const {
  if (!p_view || p_view != lastEmitted.view || !active || settings.laziness <= 0) return;
  const float dark[4] = {0.1f, 0.05f, 0.0f, 1.0f}, light[4] = {0.7f, 0.6f, 0.3f, 1.0f};
  const float rope = float(settings.laziness);
  const float lx = lazyPoint[0], ly = lazyPoint[1], cx = lastInput.x, cy = lastInput.y;
  QuickDraw draw(QuickDraw::Screen);
  float originX = 0.0f, originY = 0.0f;
  Control::toRoot(p_view, originX, originY);
  // The points are in the view's own coordinates, so drawing is shifted by the view's origin in
  // the root.
  draw.translate(originX, originY);
  draw.depthMode = 0;
  draw.size = 1.0f;
  draw.setColor(dark[0], dark[1], dark[2], dark[3]);
  // Each shape is drawn dark first, one unit larger or offset, then light on top, which leaves a
  // dark edge that shows on bright backgrounds.
  draw.drawCircle2D(lx, ly, rope + 1.0f);
  draw.setColor(light[0], light[1], light[2], light[3]);
  draw.drawCircle2D(lx, ly, rope);
  draw.size = 8.0f;
  draw.setColor(dark[0], dark[1], dark[2], dark[3]);
  draw.begin(QuickDraw::Points);
  draw.addVertex(lx - 1.0f, ly - 1.0f, 0.0f);
  draw.end();
  draw.setColor(light[0], light[1], light[2], light[3]);
  draw.begin(QuickDraw::Points);
  draw.addVertex(lx, ly, 0.0f);
  draw.end();
  draw.size = 2.0f;
  draw.setColor(dark[0], dark[1], dark[2], dark[3]);
  draw.begin(QuickDraw::Lines);
  draw.addVertex(lx - 1.0f, ly - 1.0f, 0.0f);
  draw.addVertex(cx - 1.0f, cy - 1.0f, 0.0f);
  draw.end();
  draw.setColor(light[0], light[1], light[2], light[3]);
  draw.begin(QuickDraw::Lines);
  draw.addVertex(lx, ly, 0.0f);
  draw.addVertex(cx, cy, 0.0f);
  draw.end();
}

}  // namespace orvo
