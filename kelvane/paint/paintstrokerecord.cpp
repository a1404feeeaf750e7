// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/paintstrokerecord.h"

#include <algorithm>
#include <cstring>

#include "core/log.h"

namespace orvo {

namespace {

// Converts between a stroke in progress and its stored record. Reading is driven by one table that
// pairs each per-point field's tag with its float count and a function that puts one group of
// floats into a point. The same table first bounds the announced point count and then fills the
// points, so a new per-point field needs only a new row. The brush and material follow the stroke
// block in the stream and are read after it, in that order.
struct PointField {
  const char* tag;
  uint32_t floats;
  void (*store)(PaintStrokePoint& r_point, const float* p_values);
};

void storeVector(Vector4& r_vector, const float* p_values) { std::memcpy(&r_vector, p_values, 16); }

const PointField POINT_FIELDS[] = {
    {"uv", 4, [](PaintStrokePoint& p, const float* v) { storeVector(p.uv, v); }},
    {"norm", 4, [](PaintStrokePoint& p, const float* v) { storeVector(p.normal, v); }},
    {"tang", 4, [](PaintStrokePoint& p, const float* v) { storeVector(p.tangent, v); }},
    {"bit", 4, [](PaintStrokePoint& p, const float* v) { storeVector(p.bitangent, v); }},
    {"hitPos", 4, [](PaintStrokePoint& p, const float* v) { storeVector(p.hitPos, v); }},
    {"hitRay", 4, [](PaintStrokePoint& p, const float* v) { storeVector(p.hitRay, v); }},
    {"refNorm", 4, [](PaintStrokePoint& p, const float* v) { storeVector(p.refNormal, v); }},
    {"mat", 16, [](PaintStrokePoint& p, const float* v) { std::memcpy(p.frame.m, v, 64); }},
    {"dyna", 3,
     [](PaintStrokePoint& p, const float* v) {
       p.pressure = v[0];
       p.tilt = v[1];
       p.fade = v[2];
     }},
};

}  // namespace

bool PaintStrokeRecord::read(PaintStrokeRecord& r_record, Serializer& r_serializer, bool* r_found) {
  if (r_found) *r_found = false;
  bool hasMaterial = false;
  bool accepted = true;
  {
    Serializer::ReadBlock block("StrkData", r_serializer);
    if (!block.found()) return true;
    if (r_found) *r_found = true;
    // Cleared only once a block is found. The dabs are not part of the block, so old ones would
    // otherwise stay beside the new points.
    r_record.points.clear();
    r_record.dabs.clear();
    uint32_t count = 0;
    block.readBlockU32("numPts", &count);
    if (count > 0) {
      // The count must fit the largest per-point field present before anything is allocated.
      uint64_t limit = 0;
      for (const PointField& field : POINT_FIELDS) {
        if (const Serializer::FieldHeader* header = block.findField(field.tag)) {
          // Field size in bytes over bytes per point: a "uv" field of 160 bytes holds 160 / 16 =
          // 10 points and a "dyna" field of 144 bytes holds 144 / 12 = 12, so the limit is 12.
          // With none of the fields present it stays 0 and a nonzero count is refused.
          limit = std::max<uint64_t>(limit, header->size / (4u * field.floats));
        }
      }
      if (count > limit || count > PAINT_STROKE_MAX_POINTS) {
        logError("StrkData: numPts %u does not match its fields", count);
        accepted = false;
        // Reading goes on with no points instead of returning, so the brush and material blocks
        // that follow are still consumed.
        count = 0;
      }
    }
    if (count > 0) {
      r_record.points.resize(count);
      std::vector<float> values;
      for (const PointField& field : POINT_FIELDS) {
        const Serializer::FieldHeader* header = block.findField(field.tag);
        if (!header) continue;
        // Refilled with zeros for each field, so a short one cannot pick up values of the field
        // before it. An absent field is skipped above and leaves the points' initial values.
        values.assign(size_t(count) * field.floats, 0.0f);
        // A short field is logged by the reader and its missing groups stay zero.
        block.readBlockFloat(field.tag, values.data(), uint32_t(values.size()));
        for (uint32_t i = 0; i < count; ++i) field.store(r_record.points[i], values.data() + size_t(i) * field.floats);
      }
    }
    block.readBlockBool("erase", &r_record.erase);
    block.readBlockFloat("value", &r_record.value);
    block.readBlockU32("seed", &r_record.seed);
    block.readBlockBool("vpStroke", &r_record.vpStroke);
    block.readBlockBool("hasMat", &hasMaterial);
  }
  r_record.brush.readChunks(r_serializer);
  if (hasMaterial) r_record.material.read(r_serializer, true);
  return accepted;
}

PaintStrokeRecord PaintStrokeRecord::fromStroke(const PaintStroke& p_stroke, bool p_erase,
                                                const MaterialSurface& p_material) {
  PaintStrokeRecord record;
  record.material = p_material;
  record.material.refreshDefaults(0xFFFFFFu, false);
  record.brush = p_stroke.brush;
  record.points.reserve(p_stroke.history.size() + p_stroke.points.size());
  // History holds the points already consumed, so it goes first to keep the stroke's order.
  record.points.insert(record.points.end(), p_stroke.history.begin(), p_stroke.history.end());
  record.points.insert(record.points.end(), p_stroke.points.begin(), p_stroke.points.end());
  record.erase = p_erase;
  record.vpStroke = painterViewportStroke();
  record.seed = p_stroke.seed;
  return record;
}

}  // namespace orvo
