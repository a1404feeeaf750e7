// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// PaintStrokeRecord: a finished paint stroke kept with its effect: the brush and material it
// painted with, its sampled surface points and what a replay needs (erase, value, seed, whether
// it was drawn in a viewport).
//
// Stored form: one "StrkData" block {numPts u32; per-point float fields "uv", "norm", "tang",
// "bit", "hitPos", "hitRay", "refNorm" (4 floats each), "mat" (16, the frame's rows), "dyna"
// (pressure, tilt, fade); "erase", "value", "seed", "vpStroke", "hasMat"}, then the brush's
// blocks and, with hasMat, the material surface's blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/matrix.h"
#include "core/serializer.h"
#include "core/vector.h"
#include "material/materialsurface.h"
#include "paint/brushsettings.h"

namespace orvo {

// STAND-IN for the surface sample point of the surface-picking work (not built yet): the
// fields a stored stroke carries per point, with the defaults a fresh sample has.
struct PaintStrokePoint {
  Vector4 uv = {0, 0, 0, 0};
  Vector4 normal = {0, 0, 0, 0};
  Vector4 tangent = {0, 0, 0, 0};
  Vector4 bitangent = {0, 0, 0, 0};
  Vector4 hitPos = {0, 0, 0, 0};
  Vector4 hitRay = {0, 0, 0, 0};
  Vector4 refNormal = {0, 0, 0, 0};
  matrix frame = matrix::identity();
  int32_t triangle = -1;
  float pressure = 1.0f;
  float tilt = 1.0f;
  float fade = 0.0f;
};

// STAND-IN for the dab of the dab-placement work (not built yet); a read empties the list.
struct PaintStrokeDab {
  Vector4 position = {0, 0, 0, 0};
};

// The largest point count a stored stroke may announce.
constexpr uint32_t PAINT_STROKE_MAX_POINTS = 16777216u;

struct PaintStrokeRecord {
  BrushSettings brush;
  MaterialSurface material;
  std::vector<PaintStrokeDab> dabs;
  std::vector<PaintStrokePoint> points;
  // STAND-IN defaults for the layer painter's current erase flag and value (the painter is not
  // built yet): not erasing, full value.
  bool erase = false;
  float value = 1.0f;
  uint32_t seed = 0;
  bool vpStroke = true;

  // Reads one "StrkData" group; none leaves the record unchanged. A point count the per-point
  // fields cannot hold (or above PAINT_STROKE_MAX_POINTS) is logged, the record's points stay
  // empty and false is returned; otherwise true (also when no block was found: see found).
  static bool read(PaintStrokeRecord& r_record, Serializer& r_serializer, bool* r_found = nullptr);
};

}  // namespace orvo
