// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// PaintStroke: a brush stroke under way. The input side appends StrokePoint values; the layer
// painter's walker measures the stroke, sets up the segment's spline and asks for a dab at a
// parameter t between the two middle points of a four-point window whenever nextDabAt is
// reached (placeDab). Each dab takes its values from the stroke's copy of the brush (the nine
// dynamic parameters with the pen dynamics and the rolled jitters), scattered dabs are
// re-projected onto the surface and sticker dabs slid over it. The random numbers are the
// program's 16-bit linear congruential generator, so one seed always gives the same dabs.
//
// Not safe for concurrent strokes (main thread only).
#pragma once

#include <cstdint>
#include <vector>

#include "core/vector.h"
#include "paint/brushsettings.h"
#include "paint/paintdab.h"
#include "paint/segmentspline.h"
#include "paint/strokepoint.h"

namespace cpr {
class Output;
}

namespace orvo {

// state = state x 214013 + 2531011 (mod 2^32).
inline uint32_t nextPaintRandomState(uint32_t p_state) { return p_state * 214013u + 2531011u; }
// Advances the state; (state >> 16) / 65536 x scale.
float randomFloat(uint32_t& r_state, float p_scale);

class PaintStroke {
 public:
  std::vector<StrokePoint> points;   // not yet consumed
  std::vector<StrokePoint> history;  // already consumed
  std::vector<PaintDab> committedDabs;
  std::vector<PaintDab> newDabs;
  // The paint target (not owned): its width / height is the aspect of texture-space strokes.
  // Without a valid one, fallbackAspect is used (1 unless a caller painting without a device
  // says otherwise).
  const cpr::Output* target = nullptr;
  float fallbackAspect = 1.0f;
  uint32_t savedSeed = 0;
  int32_t savedFrame = 0;
  uint32_t seed = 0;  // seed of the next dab's rolls
  int32_t previousFrame = 0;
  uint32_t rngState = 0;
  float travelled = 0.0f;
  float nextDabAt = 0.0f;
  Vector4 startDirection = {0, 0.0001f, 0, 0};
  Vector4 lastPlaced = {0, 0, 0, 0};
  BrushSettings brush;
  float carriedDistance = 0.0f;
  std::vector<StrokePoint> savedPoints;
  float jitter[BRUSH_PARAM_COUNT] = {};  // in [-1, 1), by parameter
  float rotation = 0.0f;                 // radians in [0, 6.283)
  int32_t textureFrame = 0;
  // The walker's spline of the segment being placed (frame positions for viewport strokes,
  // texture coordinates otherwise); its derivative gives the dab direction.
  SegmentSpline segmentSpline;

  // Places one dab between p1 and p2 at p_t; true when one was appended to newDabs. The seed,
  // the frame, the rolls and nextDabAt advance in every case.
  bool placeDab(const StrokePoint& p_p0, const StrokePoint& p_p1, const StrokePoint& p_p2, const StrokePoint& p_p3,
                float p_t, bool p_viewportStroke);
  void rollDab();
  void reset();
  void restoreSavedPoints();
  // Before position p_position of points (the end for a position at or past it).
  void insertPoint(size_t p_position, const StrokePoint& p_point);
  void resizePoints(size_t p_count);

  float aspect() const;
};

// Moves a scattered dab onto the surface by the brush's projection; false when no surface was
// found (the scatter offset is then cleared).
bool reprojectDab(PaintDab& r_dab, const BrushSettings& p_brush, const Vector4& p_target);
bool placeStickerDab(PaintDab& r_dab, const BrushSettings& p_brush, const Vector4& p_target);

// The layer painter's 3D-view flag: whether the stroke being painted is drawn in a 3D view.
bool painterViewportStroke();
// Whether the layer painter's eraser is the current tool.
bool painterEraser();

}  // namespace orvo
