// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// AlembicReader: transforms and sample times of a node at a time. A time outside the node's
// samples reads its first or last sample.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "core/matrix.h"
#include "import/alembic/alembicreader.h"

namespace orvo {

bool AlembicReader::getXFormTransformAtTime(int32_t p_index, float p_time, double r_matrix[16],
                                            bool& r_inherits) const {
  const AlembicNode* n = node(p_index);
  if (!n) {
    logWarning("AlembicReader::getXFormTransformAtTime invalid node index %i exceeds 0-%i", p_index, int(nodeCount()));
    return false;
  }
  if (!n->xform.valid()) {
    logWarning("AlembicReader::getXFormTransformAtTime called for node index %i - no xform", p_index);
    return false;
  }
  const abc::IXformSchema& schema = n->xform.getSchema();
  if (schema.isConstant()) {
    schema.get(r_matrix);
    r_inherits = schema.getInheritsXforms();
    return true;
  }
  if (schema.getNumSamples() > 0) {
    // The nearest sample, clamped to the first and last one; the first for a node held still.
    const abc::ISampleSelector selector =
        n->heldStill ? abc::ISampleSelector(uint64_t(0)) : abc::ISampleSelector::nearest(double(p_time));
    schema.get(r_matrix, selector);
    r_inherits = schema.getInheritsXforms(selector);
  }
  return true;
}

bool AlembicReader::getTransformAtTime(int32_t p_index, float p_time, float r_matrix[16], bool& r_inherits) const {
  const AlembicNode* n = node(p_index);
  if (!n) {
    logWarning("AlembicReader::getTransformAtTime invalid node index %i exceeds 0-%i", p_index, int(nodeCount()));
    r_inherits = false;
    return false;
  }
  double m[16];
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
  if (n->xform.valid()) getXFormTransformAtTime(p_index, p_time, m, r_inherits);
  // A sample that is no number (or passes the float range) places nothing: the node stands
  // where its parent puts it.
  bool finite = true;
  for (int i = 0; i < 16; ++i) finite = finite && std::fabs(m[i]) <= double(FLT_MAX);
  if (!finite) {
    if (!n->reportedBadTransform) {
      n->reportedBadTransform = true;
      logWarning("Alembic transform %s holds values that are not finite numbers at %g s; it is left out",
                 n->name.c_str(), double(p_time));
    }
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
  }
  for (int i = 0; i < 16; ++i) r_matrix[i] = float(m[i]);
  return true;
}

bool AlembicReader::getWorldTransformAtTime(int32_t p_index, float p_time, float r_matrix[16]) const {
  bool inherits = true;
  if (!getTransformAtTime(p_index, p_time, r_matrix, inherits)) return false;
  int32_t index = p_index;
  // Up the parent chain while each level inherits; the walk makes parents come before their
  // children, so the chain ends at the root.
  while (inherits) {
    const AlembicNode* n = node(index);
    if (!n || n->parentIndex < 0 || n->parentIndex >= index) break;
    index = n->parentIndex;
    float parent[16];
    inherits = true;
    if (!getTransformAtTime(index, p_time, parent, inherits)) return false;
    float product[16];
    for (int row = 0; row < 4; ++row) {
      for (int col = 0; col < 4; ++col) {
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k) sum += r_matrix[row * 4 + k] * parent[k * 4 + col];
        product[row * 4 + col] = sum;
      }
    }
    std::memcpy(r_matrix, product, sizeof(product));
  }
  // Transforms in range can still compose to one past it (1e20 under 1e20): the node then
  // stands at the origin rather than sending its vertices to nan.
  for (int i = 0; i < 16; ++i) {
    if (std::isfinite(r_matrix[i])) continue;
    const AlembicNode* n = node(p_index);
    if (!n->reportedBadTransform) {
      n->reportedBadTransform = true;
      logWarning("Alembic transform %s holds values that are not finite numbers at %g s; it is left out",
                 n->name.c_str(), double(p_time));
    }
    for (int k = 0; k < 16; ++k) r_matrix[k] = (k % 5 == 0) ? 1.0f : 0.0f;
    return false;
  }
  return true;
}

bool AlembicReader::getTweenSampleTimes(int32_t p_index, float p_time, float& r_earlier, float& r_later) const {
  const AlembicNode* n = node(p_index);
  if (!n) {
    logWarning("AlembicReader::getTweenSampleTimes invalid node index %i exceeds 0-%i", p_index, int(nodeCount()));
    return false;
  }
  const abc::TimeSampling* sampling = nullptr;
  uint64_t count = 0;
  if (n->polyMesh.valid()) {
    sampling = &n->polyMesh.getSchema().getTimeSampling();
    count = n->polyMesh.getSchema().getNumSamples();
  } else if (n->xform.valid()) {
    sampling = &n->xform.getSchema().getTimeSampling();
    count = n->xform.getSchema().getNumSamples();
  }
  if (!sampling || count == 0) {
    r_earlier = r_later = p_time;
    return false;
  }
  const double first = sampling->getSampleTime(0), last = sampling->getSampleTime(count - 1);
  if (double(p_time) <= first) {
    r_earlier = r_later = float(first);
    return true;
  }
  if (double(p_time) >= last) {
    r_earlier = r_later = float(last);
    return true;
  }
  const auto floor = sampling->getFloorIndex(double(p_time), count);
  r_earlier = float(floor.second);
  r_later = float(floor.first + 1 < count ? sampling->getSampleTime(floor.first + 1) : floor.second);
  return true;
}

}  // namespace orvo
