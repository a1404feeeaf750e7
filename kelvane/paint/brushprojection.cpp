// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/brushprojection.h"

#include <algorithm>

#include "mesh/meshhash.h"
#include "paint/brushclamp.h"

namespace orvo {

// Keeps a brush's surface-projection settings in range, hashes them and moves them to and from
// JSON. fromJSON stores what it reads without a range check, so validate has to run before the
// values are relied on; hash and toJSON take the fields as they stand.
void BrushProjection::validate() {
  if (mode > PROJECTION_SCREEN) mode = PROJECTION_TANGENT;
  if (sizeSpace > SIZE_SCREEN) sizeSpace = SIZE_OBJECT;
  falloff = brushClamp(falloff, 0.0f, 1.0f);
  maxAngle = brushClamp(maxAngle, 0.01f, 180.0f);
}

uint64_t BrushProjection::hash(uint64_t p_hash) const {
  // Each call continues from the hash before it, so the order of the fields is part of the result.
  // Going field by field also keeps the struct's padding bytes out of it.
  uint64_t h = fnv1Hash(&mode, 1, p_hash);
  h = fnv1Hash(&sizeSpace, 1, h);
  h = fnv1Hash(&contiguousOnly, 1, h);
  h = fnv1Hash(&falloff, 4, h);
  h = fnv1Hash(&maxAngle, 4, h);
  h = fnv1Hash(&refNormal, 1, h);
  h = fnv1Hash(&testNormal, 1, h);
  h = fnv1Hash(&distortionCompensation, 1, h);
  return fnv1Hash(&occlusion, 1, h);
}

void BrushProjection::toJSON(JSONNode& r_node) const {
  r_node.setInt("projectionMode", mode);
  r_node.setInt("sizeMode", sizeSpace);
  r_node.setFloat("falloffAmount", falloff);
  r_node.setFloat("maxAngle", maxAngle);
  r_node.setBool("distortionCompensation", distortionCompensation != 0);
  r_node.setBool("occlusion", occlusion != 0);
  r_node.setInt("normalMode", testNormal);
  r_node.setBool("singleMesh", contiguousOnly != 0);
}

void BrushProjection::fromJSON(const JSONNode& p_node) {
  int32_t value = 0;
  // A missing mode gives 0, which is PROJECTION_UV and not the struct's Tangent default, while
  // falloff and angle below keep their current numbers.
  mode = p_node.getInt("projectionMode", value) ? uint8_t(value) : 0;
  value = 0;
  sizeSpace = p_node.getInt("sizeMode", value) ? uint8_t(value) : 0;
  value = 0;
  testNormal = p_node.getInt("normalMode", value) ? uint8_t(value) : 0;
  p_node.getFiniteFloat("falloffAmount", falloff);
  p_node.getFiniteFloat("maxAngle", maxAngle);
  bool flag = false;
  if (p_node.getBool("distortionCompensation", flag)) distortionCompensation = flag ? 1 : 0;
  if (p_node.getBool("occlusion", flag)) occlusion = flag ? 1 : 0;
  if (p_node.getBool("singleMesh", flag)) contiguousOnly = flag ? 1 : 0;
}

}  // namespace orvo
