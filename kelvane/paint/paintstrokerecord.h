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
#include "paint/paintstroke.h"
#include "paint/paintdab.h"
#include "paint/strokepoint.h"

namespace orvo {

// The largest point count a stored stroke may announce.
constexpr uint32_t PAINT_STROKE_MAX_POINTS = 16777216u;

struct PaintStrokeRecord {
  // A record erases when the layer painter's eraser is the current tool; its value is full.
  PaintStrokeRecord() : erase(painterEraser()) {}

  BrushSettings brush;
  MaterialSurface material;
  std::vector<PaintDab> dabs;
  std::vector<StrokePoint> points;
  bool erase = false;
  float value = 1.0f;
  uint32_t seed = 0;
  bool vpStroke = true;

  // Reads one "StrkData" group; none leaves the record unchanged. A point count the per-point
  // fields cannot hold (or above PAINT_STROKE_MAX_POINTS) is logged, the record's points stay
  // empty and false is returned; otherwise true (also when no block was found: see found).
  static bool read(PaintStrokeRecord& r_record, Serializer& r_serializer, bool* r_found = nullptr);
  // The record of a finished stroke: the stroke's brush and seed, its history then its points
  // (each whole, with its dynamics), the erase flag given, the painter's viewport-stroke flag, a
  // copy of the material surface with its channel defaults refreshed; value keeps its default.
  static PaintStrokeRecord fromStroke(const PaintStroke& p_stroke, bool p_erase, const MaterialSurface& p_material);
};

}  // namespace orvo
