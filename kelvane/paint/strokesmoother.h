// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// StrokeSmoother: the lazy mouse between a view's pointer events and the painter. The painted
// point trails the cursor on a rope of `laziness` pixels; the trailing points are joined by a
// centripetal Catmull-Rom curve that runs one point behind the rope, and points are emitted
// along it every `stepPixels` pixels. With no rope, no averaging and no curve the cursor path
// is cut straight into steps.
//
//   beginStroke ─> moveTo* (rope pulled, curve segment emitted) ─> endStroke (last segment laid)
//                    tick once per frame: after a pause of 0.25 s the curve catches up once
//
// Emitted points go to sceneCallback for scene viewports ("VPSC") and to canvasCallback for
// canvas views ("VPCV"), each call with a flag set on the last point of a batch; other views get
// nothing. Positions are the view's own pixels; records also carry window positions (the view's
// and its ancestors' origins added). Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/function.h"
#include "gui/control.h"
#include "layers/strokesample.h"
#include "paint/lazymousesettings.h"

namespace orvo {

// One pointer event as the smoother keeps it.
struct StrokeInputEvent {
  Control* view = nullptr;  // the view that received it; not owned
  float x = 0.0f, y = 0.0f; // view coordinates
  uint8_t reserved[8] = {};
  int32_t kind = 0;         // the view's pointer event kind (2 neither begins nor ends a stroke)
  float pen[4] = {};        // pen state, carried unchanged
  int32_t flags = 0;        // buttons and modifiers, carried unchanged
};

// What an emitted point hands on.
struct StrokePointerRecord {
  Control* view = nullptr;
  float x = 0.0f, y = 0.0f;              // view coordinates
  float windowX = 0.0f, windowY = 0.0f;  // the same in window coordinates
  float dx = 0.0f, dy = 0.0f;            // movement since the previous emitted point
  int32_t kind = 0;
  float pen[4] = {};
  int32_t flags = 0;
};

class StrokeSmoother {
 public:
  using Point = std::array<float, 4>;
  static constexpr int32_t kIgnoredKind = 2;

  StrokeSmoother();

  void beginStroke(const StrokeInputEvent& p_event);
  void moveTo(const StrokeInputEvent& p_event);
  // A view's pointer record as a movement, while a stroke is active.
  void moveFromPointerRecord(const StrokePointerRecord& p_record);
  // Ends the stroke at the release: the curve is laid up to the lazy point first.
  void endStroke(const StrokeInputEvent& p_event);
  // The same two ends from a paint view's input record: beginStroke takes the settings whole
  // first (even when the start is refused), resetToInput ends the stroke and parks the smoother
  // at the record's position, keeping the emitted and raw lists. Button 2 starts and resets
  // nothing.
  void beginStroke(const StrokeInput& p_input, const LazyMouseSettings& p_settings);
  void resetToInput(const StrokeInput& p_input);
  // A stroke sample as the smoother's event: button 2 becomes the ignored kind, the 20-byte
  // pointer state the pen state and flags, carried unchanged.
  static StrokeInputEvent eventOf(const StrokeSample& p_sample);
  // Once per frame with the frame's seconds; returns the idle frame count.
  int32_t tick(float p_seconds);
  // The rope guide in the stroke's own view while a rope is out.
  void drawGuide(const Control* p_view) const;
  void clearWindows();

  bool isActive() const { return active != 0; }

  Function<void(const StrokePointerRecord&, bool)> sceneCallback;
  Function<void(const StrokePointerRecord&, bool)> canvasCallback;
  int32_t idleFrames = 0;
  float idleTime = 0.0f;
  StrokeInputEvent lastInput;
  StrokeInputEvent lastEmitted;
  std::vector<Point> history;  // lazy points, newest first (averaging only)
  std::vector<Point> window;   // the spline window, newest first, at most four
  std::vector<Point> emitted;
  std::vector<Point> raw;
  LazyMouseSettings settings;
  Point lazyPoint = {0.0f, 0.0f, 0.0f, 0.0f};
  uint8_t active = 0;
  uint8_t moved = 0;

 private:
  void emitStraight(float p_x, float p_y);
  void emitSpline(const Point& p_point);
  void emitSegment(Point p_p0, Point p_p1, Point p_p2, Point p_p3);
  void emitPoint(float p_x, float p_y, bool p_batchEnd);
  float step() const { return settings.stepPixels < 1 ? 1.0f : float(settings.stepPixels); }
};

}  // namespace orvo
