/*
 * Writes and reads keys on nine channels, and serves baked matrices from a separate per-frame
 * cache. The key setters end in setKeys, with rotations unwrapped first; setKeysFromTRS also reads
 * the frame before the one it writes, so its result depends on the keys already there.
 * createChannels or bindChannels must fill the handles before a key can land, and ownsChannels
 * decides whether this object deletes them. The cache shares nothing with the channels:
 * buildFrameCache lays it out, setMatrixAtFrameIndex fills it and the matrix getters read it, so
 * new keys leave it unchanged.
 */
#include "anim/animatedtransform.h"

#include <algorithm>
#include <cmath>

#include "anim/animatedpropertyset.h"
#include "core/angle.h"
#include "core/log.h"

namespace orvo {

// The order is a contract: indices 0-2, 3-5 and 6-8 are the translation, rotation and scale that
// variable() and the first indices 0, 3 and 6 rely on. bindChannels looks channels up by these
// strings, so changing one stops it from finding that channel in an existing set.
const char* const AnimatedTransform::kChannelNames[kChannelCount] = {
    "Translation X", "Translation Y", "Translation Z", "Rotation X", "Rotation Y",
    "Rotation Z",    "Scale X",       "Scale Y",       "Scale Z"};

namespace {
constexpr double kFloatMax = 3.4028234663852886e38;
}

AnimatedTransform::~AnimatedTransform() {
  if (ownsChannels) {
    for (AnimatedPropertyScalar<float>*& channel : channels) {
      delete channel;
      channel = nullptr;
    }
  }
}

float* AnimatedTransform::variable(int p_index) {
  if (p_index < 3) return &translation[p_index];
  if (p_index < 6) return &rotation[p_index - 3];
  return &scale[p_index - 6];
}

// Can be called again: channels owned from an earlier call are deleted first, while handles bound
// into a set are only overwritten, since they are not this object's to delete.
void AnimatedTransform::createChannels() {
  if (ownsChannels) {
    for (AnimatedPropertyScalar<float>* channel : channels) delete channel;
  }
  for (int i = 0; i < kChannelCount; ++i) {
    channels[i] = new AnimatedPropertyScalar<float>(variable(i));
    channels[i]->name = kChannelNames[i];
    channels[i]->displayName = kChannelNames[i];
    channels[i]->storeLastValue();
  }
  ownsChannels = true;
}

bool AnimatedTransform::bindChannels(SmartReference<AnimatedPropertySet> p_set, bool p_create) {
  if (ownsChannels) {
    for (AnimatedPropertyScalar<float>* channel : channels) delete channel;
    // Cleared before any handle is replaced, so that neither the destructor nor a later
    // createChannels deletes a channel that belongs to the set.
    ownsChannels = false;
  }
  bool all = true;
  for (int i = 0; i < kChannelCount; ++i) {
    channels[i] = nullptr;
    if (!p_set) {
      all = false;
      continue;
    }
    if (p_create) {
      channels[i] = new AnimatedPropertyScalar<float>(variable(i));
      channels[i]->name = kChannelNames[i];
      channels[i]->displayName = kChannelNames[i];
      p_set->adoptProperty(channels[i]);
    } else {
      // A property with the right name but another type gives null from the cast and counts as
      // missing, like a name that is not found.
      channels[i] = dynamic_cast<AnimatedPropertyScalar<float>*>(p_set->findAnimatedProperty(kChannelNames[i], nullptr, false));
    }
    all = all && channels[i];
  }
  p_set.release();
  return all;
}

// The default stands in for a missing handle only. A channel that exists without keys still
// answers through valueAt, unlike in evaluateMatrixDouble, which tests for keys first.
double AnimatedTransform::channelValueAt(int p_index, float p_frame, double p_default) {
  AnimatedPropertyScalar<float>* channel = channels[p_index];
  if (!channel) return p_default;
  return channel->valueAt(p_frame);
}

// A missing channel does not stop the others from being keyed, so false means that at least one of
// the three was skipped, not that nothing was written.
bool AnimatedTransform::setKeys(int p_first, uint32_t p_frame, const double* p_xyz, int32_t p_mode) {
  bool all = true;
  for (int i = 0; i < 3; ++i) {
    if (channels[p_first + i]) {
      channels[p_first + i]->keys.setKeyFrame(p_xyz[i], p_frame, p_mode);
    } else {
      all = false;
    }
  }
  return all;
}

bool AnimatedTransform::setTranslationKey(uint32_t p_frame, double p_x, double p_y, double p_z, int32_t p_mode) {
  const double xyz[3] = {p_x, p_y, p_z};
  return setKeys(0, p_frame, xyz, p_mode);
}

bool AnimatedTransform::setRotationKey(uint32_t p_frame, double p_x, double p_y, double p_z, int32_t p_mode) {
  double xyz[3] = {p_x, p_y, p_z};
  unwrapRotation(p_frame, xyz);
  return setKeys(3, p_frame, xyz, p_mode);
}

bool AnimatedTransform::setScaleKey(uint32_t p_frame, double p_x, double p_y, double p_z, int32_t p_mode) {
  const double xyz[3] = {p_x, p_y, p_z};
  return setKeys(6, p_frame, xyz, p_mode);
}

// Compares with the channel's value at the same frame, so it has to run before the new key is set.
// With the channel at 350, an angle of 10 becomes 370: the curve then turns on by 20 degrees
// instead of back by 340. A channel without keys leaves its angle as given.
void AnimatedTransform::unwrapRotation(uint32_t p_frame, double* r_angles) {
  for (int i = 0; i < 3; ++i) {
    AnimatedPropertyScalar<float>* channel = channels[3 + i];
    if (!channel || channel->keys.getKeyFrameCount() == 0) continue;
    r_angles[i] = unwrapAngleNear(r_angles[i], channel->valueAt(float(p_frame)));
  }
}

bool AnimatedTransform::setKeysFromTRS(uint32_t p_frame, const double* p_t, const double* p_r, const double* p_s) {
  double r[3] = {p_r[0], p_r[1], p_r[2]};
  unwrapRotation(p_frame, r);
  const float previous = float(p_frame) - 1.0f;
  double sPrev[3];
  // Read before any key is written here, so the tests below see the pose as the earlier keys left
  // it.
  for (int i = 0; i < 3; ++i) sPrev[i] = channelValueAt(6 + i, previous, 1.0);
  const bool zeroScale = p_s[0] == 0.0 || p_s[1] == 0.0 || p_s[2] == 0.0;
  const bool prevZero = sPrev[0] == 0.0 || sPrev[1] == 0.0 || sPrev[2] == 0.0;
  double t[3] = {p_t[0], p_t[1], p_t[2]};
  double s[3] = {p_s[0], p_s[1], p_s[2]};
  int32_t mode = prevZero ? KEYFRAME_SPLINE_BREAK : KEYFRAME_SPLINE;
  if (zeroScale) {
    const bool prevAllZero = sPrev[0] == 0.0 && sPrev[1] == 0.0 && sPrev[2] == 0.0;
    // Pins the old scale one frame earlier, so the drop to zero takes a single frame. With scale 1
    // up to frame 9 and zero at frame 10, frame 9 gets a linear key of 1 and frame 10 a step key
    // of 0. In a run of zero frames the previous scale is already all zero and needs no pin; at
    // frame 0 the unsigned p_frame - 1 would wrap.
    if (!prevAllZero && p_frame != 0) setScaleKey(p_frame - 1, sPrev[0], sPrev[1], sPrev[2], KEYFRAME_LINEAR);
    for (int i = 0; i < 3; ++i) {
      r[i] = channelValueAt(3 + i, previous, 0.0);
      t[i] = channelValueAt(i, previous, 0.0);
      // One zero component makes all three zero: a scale of (1, 0, 1) is keyed as (0, 0, 0).
      // Rotation and translation come from the previous frame instead of the arguments.
      s[i] = 0.0;
    }
    mode = KEYFRAME_STEP;
  }
  setTranslationKey(p_frame, t[0], t[1], t[2], mode);
  setRotationKey(p_frame, r[0], r[1], r[2], mode);
  setScaleKey(p_frame, s[0], s[1], s[2], mode);
  return true;
}

// Decomposed angles take no account of earlier keys; the unwrapping in setKeysFromTRS brings them
// next to the values the channels already have.
bool AnimatedTransform::setKeysFromMatrix(uint32_t p_frame, const AffineMatrixD& p_matrix) {
  double t[3], r[3], s[3];
  decomposeMatrixDouble(p_matrix, t, r, s);
  return setKeysFromTRS(p_frame, t, r, s);
}

// With p_reset, a missing or keyless channel yields the default. Without it, a keyless channel
// yields its current value and a missing one leaves r_xyz[i] untouched, so the caller must fill
// the array beforehand. True means that at least one of the three handles is set, even if none has
// keys.
bool AnimatedTransform::getAtFrame(int p_first, float p_frame, double* r_xyz, double p_default, bool p_reset) {
  bool any = false;
  for (int i = 0; i < 3; ++i) {
    if (p_reset) r_xyz[i] = p_default;
    AnimatedPropertyScalar<float>* channel = channels[p_first + i];
    if (!channel) continue;
    any = true;
    if (channel->keys.getKeyFrameCount() != 0) {
      r_xyz[i] = channel->valueAt(p_frame);
    } else if (!p_reset) {
      r_xyz[i] = channel->get();
    }
  }
  return any;
}

bool AnimatedTransform::getTranslationAtFrame(float p_frame, double* r_xyz, bool p_reset) {
  return getAtFrame(0, p_frame, r_xyz, 0.0, p_reset);
}
bool AnimatedTransform::getRotationAtFrame(float p_frame, double* r_xyz, bool p_reset) {
  return getAtFrame(3, p_frame, r_xyz, 0.0, p_reset);
}
bool AnimatedTransform::getScaleAtFrame(float p_frame, double* r_xyz, bool p_reset) {
  return getAtFrame(6, p_frame, r_xyz, 1.0, p_reset);
}

bool AnimatedTransform::evaluateMatrixDouble(uint32_t p_frame, AffineMatrixD& r_matrix) {
  // Neutral pose for channels that are missing or have no keys; the current values of the bound
  // variables are not used.
  double values[9] = {0, 0, 0, 0, 0, 0, 1, 1, 1};
  for (int i = 0; i < kChannelCount; ++i) {
    if (channels[i] && channels[i]->keys.getKeyFrameCount() != 0) values[i] = channels[i]->valueAt(float(p_frame));
  }
  composeMatrixDouble(r_matrix, values, values + 3, values + 6);
  return true;
}

void AnimatedTransform::collapseConstantChannels() {
  for (AnimatedPropertyScalar<float>* channel : channels) {
    if (channel) channel->keys.collapseIfConstant();
  }
}

void AnimatedTransform::buildFrameCache(const std::vector<uint32_t>& p_distinctStarts, uint32_t p_frameCount) {
  cacheFrames.clear();
  frameMatrixIndex.clear();
  matrixCache.clear();
  const std::array<float, 12> identity = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  if (p_frameCount == 0) {
    cacheFrames.push_back(0);
    frameMatrixIndex.push_back(0);
    matrixCache.push_back(identity);
    return;
  }
  for (uint32_t start : p_distinctStarts) {
    // Skips starts past the clip, repeated or out of order, and accepts nothing until a 0 has
    // come. Starts {0, 3, 3, 7} with 6 frames give cacheFrames {0, 3} and the frame map 0, 0, 0,
    // 1, 1, 1.
    if (start < p_frameCount && (cacheFrames.empty() ? start == 0 : start > cacheFrames.back())) cacheFrames.push_back(start);
  }
  if (cacheFrames.empty() || cacheFrames[0] != 0) cacheFrames.insert(cacheFrames.begin(), 0);
  matrixCache.assign(cacheFrames.size(), identity);
  frameMatrixIndex.resize(p_frameCount);
  uint32_t entry = 0;
  for (uint32_t f = 0; f < p_frameCount; ++f) {
    if (entry + 1 < cacheFrames.size() && cacheFrames[entry + 1] == f) ++entry;
    frameMatrixIndex[f] = entry;
  }
}

// The pointer leads into matrixCache, so it is valid only until the cache is next rebuilt.
const float* AnimatedTransform::getRuntimeFrameCache(int64_t p_frameIndex) const {
  if (p_frameIndex < 0 || uint64_t(p_frameIndex) >= frameMatrixIndex.size()) return nullptr;
  const uint32_t entry = frameMatrixIndex[size_t(p_frameIndex)];
  if (entry >= matrixCache.size()) {
    logWarning("AnimatedTransform::getRuntimeFrameCache - matrixIndex %i exceeds max %i", int(entry),
               int(matrixCache.size()));
    return nullptr;
  }
  return matrixCache[entry].data();
}

// Writes the entry, not the frame: every frame mapped to the same entry changes with it. Elements
// 3, 7, 11 and 15 of the matrix are not stored.
bool AnimatedTransform::setMatrixAtFrameIndex(int64_t p_frameIndex, const matrix& p_matrix) {
  float* entry = const_cast<float*>(getRuntimeFrameCache(p_frameIndex));
  if (!entry) {
    logWarning("AnimatedTransform::setMatrixAtFrameIndex - !getRuntimeFrameCache(%i)", int(p_frameIndex));
    return false;
  }
  static const int kElements[12] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
  for (int i = 0; i < 12; ++i) entry[i] = p_matrix.m[kElements[i]];
  return true;
}

matrix AnimatedTransform::getMatrixAtFrameIndex(int64_t p_frameIndex) const {
  // Starting from the identity supplies the four elements the cache does not hold, and is also the
  // answer for an index outside the clip.
  matrix out = matrix::identity();
  const float* entry = getRuntimeFrameCache(p_frameIndex);
  if (!entry) return out;
  static const int kElements[12] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
  for (int i = 0; i < 12; ++i) out.m[kElements[i]] = entry[i];
  return out;
}

matrix AnimatedTransform::getMatrixAtFrame(float p_frame, bool) const {
  // Frames far outside any cache (or not numbers) have no matrix; this also keeps the
  // conversion to an integer defined.
  if (!std::isfinite(p_frame) || std::fabs(p_frame) > 1e9f) return matrix::identity();
  const int64_t n = int64_t(frameMatrixIndex.size());
  if (n == 0) return matrix::identity();
  // Before the first frame and after the last the track holds its end.
  if (p_frame <= 0.0f) return getMatrixAtFrameIndex(0);
  // A one-frame track ends here for every positive time. Past this test i + 1 is at most n - 1, so
  // only the outer two neighbours can need the clamp below.
  if (p_frame >= float(n - 1)) return getMatrixAtFrameIndex(n - 1);
  const float whole = std::floor(p_frame);
  const int64_t i = int64_t(whole);
  if (whole == p_frame) return getMatrixAtFrameIndex(i);
  matrix four[4];
  for (int j = 0; j < 4; ++j) four[j] = getMatrixAtFrameIndex(std::clamp<int64_t>(i - 1 + j, 0, n - 1));
  const double s = double(p_frame) - double(i);
  matrix out;
  for (int e = 0; e < 16; ++e) {
    // Each element is blended on its own, b at s = 0 and c at s = 1. In a two-frame track at 0.5
    // the clamped frames are 0, 0, 1, 1, and an element going from 0 to 1 gives 0.5. The weights
    // sum to one, so the last row stays 0, 0, 0, 1.
    const double a = four[0].m[e], b = four[1].m[e], c = four[2].m[e], d = four[3].m[e];
    double v = 0.5 * (2 * b + (c - a) * s + (2 * a - 5 * b + 4 * c - d) * s * s + (3 * b - a - 3 * c + d) * s * s * s);
    // The spline can overshoot its inputs, and converting a double beyond the float range is
    // undefined, so the value is limited first.
    if (v > kFloatMax) v = kFloatMax;
    if (v < -kFloatMax) v = -kFloatMax;
    out.m[e] = float(v);
  }
  return out;
}

void decomposeMatrixDouble(const matrix& p_matrix, double* r_t, double* r_r, double* r_s) {
  AffineMatrixD wide;
  for (int i = 0; i < 16; ++i) wide.m[i] = double(p_matrix.m[i]);
  // The AffineMatrixD argument selects the other overload, so this does not call itself.
  decomposeMatrixDouble(wide, r_t, r_r, r_s);
}

void aimTransformAt(matrix& r_matrix, const float* p_target) {
  setRotationAboutAxis(r_matrix, 0.0f, 0);
  const float dx = p_target[0] - r_matrix.m[12];
  const float dy = p_target[1] - r_matrix.m[13];
  const float dz = p_target[2] - r_matrix.m[14];
  // The added 180 degrees turns the negative Z axis toward the target: a point straight along -Z
  // gives 180 + 180 = 360, no turn at all. A target at the matrix's own position gives yaw 180 and
  // pitch 0.
  const double yaw = double(std::atan2(dx, dz)) * 57.29577951308232 + 180.0;
  const double pitch = double(std::atan2(dy, std::sqrt(dz * dz + dx * dx))) * 57.29577951308232;
  // Yaw about Y, then pitch about X applied before it: the pitched view is then turned.
  rotateMatrixAboutAxis(r_matrix, float(yaw), 1);
  rotateMatrixAboutAxis(r_matrix, float(pitch), 0);
}

// The result is built in a local array, so p_direction and r_direction may be the same. Under the
// identity, (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
void transformDirectionNormalized(const matrix& p_m, const float* p_direction, float* r_direction) {
  float out[3];
  for (int r = 0; r < 3; ++r) out[r] = p_m.m[r] * p_direction[0] + p_m.m[4 + r] * p_direction[1] + p_m.m[8 + r] * p_direction[2];
  const float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
  const float inv = length > 0.0f ? 1.0f / length : 0.0f;
  for (int r = 0; r < 3; ++r) r_direction[r] = out[r] * inv;
}

}  // namespace orvo
