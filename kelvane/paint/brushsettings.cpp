// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/brushsettings.h"

#include <algorithm>
#include <cstring>

#include "mesh/meshhash.h"

namespace orvo {

// Works on a brush as a whole: range checks, questions about its projection mode, carrying an edit
// over from one brush to another, and a change hash. validate and hash hand much of the work to
// the brush's parts, while applyDelta changes only tip and projection and leaves symmetry, stencil
// and smoothing alone.
void BrushSettings::validate() {
  projection.validate();
  tip.validate();
  symmetry.validate();
  stencil.validate();
}

int32_t BrushSettings::contiguousOnly() const {
  switch (projection.mode) {
    case PROJECTION_STICKER: return 1;
    case PROJECTION_TANGENT:
    case PROJECTION_TANGENT_WRAP:
    case PROJECTION_SCREEN: return projection.contiguousOnly;
    default: return 0;
  }
}

bool BrushSettings::usesSurfaceCorrections() const {
  return projection.mode != PROJECTION_UV && projection.mode != PROJECTION_STICKER &&
         (projection.occlusion || projection.distortionCompensation);
}

void BrushSettings::applyDelta(const BrushSettings& p_from, const BrushSettings& p_to) {
  for (int32_t i = 0; i < BRUSH_PARAM_COUNT; ++i) {
    BrushParam& p = tip.params[i];
    const BrushParam& from = p_from.tip.params[i];
    const BrushParam& to = p_to.tip.params[i];
    // Adding the difference keeps this brush's own offset: with a value edited from 10 to 12, a
    // recorded 30 becomes 32. Such sums can leave the parameter's range, so clampRanges runs after
    // both.
    p.value += to.value - from.value;
    p.jitter += to.jitter - from.jitter;
    if (to.pressureSource != from.pressureSource) p.pressureSource = to.pressureSource;
    if (to.jitterPressureSource != from.jitterPressureSource) p.jitterPressureSource = to.jitterPressureSource;
    p.clampRanges();
  }
  // Textures are compared by identity, so an edit that removes the tip texture removes it here
  // too.
  if (p_to.tip.tipTexture.get() != p_from.tip.tipTexture.get()) tip.tipTexture = p_to.tip.tipTexture;
  if (p_to.tip.adaptiveFlow != p_from.tip.adaptiveFlow) tip.adaptiveFlow = p_to.tip.adaptiveFlow;
  const BrushProjection& from = p_from.projection;
  const BrushProjection& to = p_to.projection;
  if (to.mode != from.mode) projection.mode = to.mode;
  if (to.sizeSpace != from.sizeSpace) projection.sizeSpace = to.sizeSpace;
  if (to.refNormal != from.refNormal) projection.refNormal = to.refNormal;
  if (to.testNormal != from.testNormal) projection.testNormal = to.testNormal;
  if (to.contiguousOnly != from.contiguousOnly) projection.contiguousOnly = to.contiguousOnly;
  projection.falloff += to.falloff - from.falloff;
  projection.maxAngle += to.maxAngle - from.maxAngle;
  // The sums above can overshoot: falloff 0.9 plus a change from 0.5 to 0.8 makes 1.2, which this
  // brings back to 1.
  projection.validate();
}

uint64_t BrushSettings::hash() const {
  uint64_t h = projection.hash(kFnv1OffsetBasis);
  const uint64_t s = symmetry.hash();
  h = fnv1Hash(&s, 8, h);
  const uint64_t t = stencil.hash();
  h = fnv1Hash(&t, 8, h);
  uint64_t name = 0;
  if (tip.tipTexture) {
    const char* texture = tip.tipTexture->name();
    name = fnv1Hash(texture, texture ? std::strlen(texture) : 0);
  }
  // The texture counts by its name alone, and is added rather than chained; without a texture only
  // the basis is added. The parameters then continue from that sum.
  h += kFnv1OffsetBasis + name;
  for (const BrushParam& p : tip.params) h = p.hash(h);
  h = fnv1Hash(&tip.shape, 4, h);
  h = fnv1Hash(&tip.directional, 1, h);
  h = fnv1Hash(&tip.adaptiveFlow, 1, h);
  h = fnv1Hash(&tip.texFrames, 4, h);
  h = fnv1Hash(&tip.texContrast, 4, h);
  h = fnv1Hash(&tip.texSequential, 1, h);
  return fnv1Hash(&tip.endFlag, 1, h);
}

std::string upgradeTipTextureReference(const std::string& p_text) {
  std::string text = p_text;
  const size_t mip = text.find("mip 0");
  if (mip != std::string::npos) text[mip + 4] = '1';
  const size_t wrap = text.find("wrap ");
  // One character changes, so "mip 0 wrap 2" ends as "mip 1 wrap 0". The length check covers a
  // text that stops right after "wrap ", where there is nothing to replace.
  if (wrap != std::string::npos && wrap + 5 < text.size()) text[wrap + 5] = '0';
  return text;
}

}  // namespace orvo
