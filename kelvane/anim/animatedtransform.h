// AnimatedTransform: nine keyframed float channels describing one transform over time
// (translation X, Y, Z; rotation X, Y, Z in degrees; scale X, Y, Z), and a per-frame cache of
// ready-made matrices.
//
// A plain value member of its owners (not copyable: the channels bind to its variables):
//   - imported node animations keep one for their local keys and one whose frame cache holds
//     the node's baked world matrix per frame;
//   - the scene-object animator builds a short-lived one over an object's own channels;
//   - importers write keys through it, from TRS triples or one matrix per frame, frames in
//     ascending order (the zero-scale rule reads the previous frame's keys).
//
// Frame cache: matrixCache holds distinct matrices as 12 floats (elements 0-2, 4-6, 8-10,
// 12-14; reading back gives 0, 0, 0, 1 in the last row); cacheFrames lists the frames where a
// new distinct matrix begins; frameMatrixIndex maps every frame of the clip to its entry.
//
// Matrices are orvo::matrix (column vectors, A B applies B first).
// Main thread only; every operation skips empty channel handles.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "anim/affinematrix.h"
#include "anim/animatedproperty.h"
#include "core/matrix.h"
#include "core/smartreference.h"

namespace orvo {

class AnimatedPropertySet;

class AnimatedTransform {
 public:
  static constexpr int kChannelCount = 9;
  // "Translation X" ... "Scale Z", in channel order.
  static const char* const kChannelNames[kChannelCount];

  AnimatedTransform() = default;
  ~AnimatedTransform();
  AnimatedTransform(const AnimatedTransform&) = delete;
  AnimatedTransform& operator=(const AnimatedTransform&) = delete;

  // Nine new channels bound to this transform's variables, owned by the transform.
  void createChannels();
  // With p_create: nine new channels appended to the set's list (in no group); otherwise each
  // found by its exact name. True when all nine handles are set.
  bool bindChannels(SmartReference<AnimatedPropertySet> p_set, bool p_create);
  AnimatedPropertyScalar<float>* channel(int p_index) const { return channels[p_index]; }

  bool setTranslationKey(uint32_t p_frame, double p_x, double p_y, double p_z, int32_t p_mode);
  bool setRotationKey(uint32_t p_frame, double p_x, double p_y, double p_z, int32_t p_mode);
  bool setScaleKey(uint32_t p_frame, double p_x, double p_y, double p_z, int32_t p_mode);
  // Each angle whose channel has keys is moved to within 180 degrees of that channel's value.
  void unwrapRotation(uint32_t p_frame, double* r_angles);
  // Keys on all nine channels with the zero-scale rule (a scale with a zero component is a
  // step key holding the previous frame's pose; the key after it is a splineBreak).
  bool setKeysFromTRS(uint32_t p_frame, const double* p_t, const double* p_r, const double* p_s);
  bool setKeysFromMatrix(uint32_t p_frame, const AffineMatrixD& p_matrix);

  bool getTranslationAtFrame(float p_frame, double* r_xyz, bool p_reset);
  bool getRotationAtFrame(float p_frame, double* r_xyz, bool p_reset);
  bool getScaleAtFrame(float p_frame, double* r_xyz, bool p_reset);
  bool evaluateMatrixDouble(uint32_t p_frame, AffineMatrixD& r_matrix);
  void collapseConstantChannels();

  // Frame cache. buildFrameCache sizes the map to p_frameCount frames and one entry per
  // listed start frame (ascending, the first 0); a frame uses the entry of the last start at
  // or before it. Without frames the cache holds one identity entry and one frame.
  void buildFrameCache(const std::vector<uint32_t>& p_distinctStarts, uint32_t p_frameCount);
  const float* getRuntimeFrameCache(int64_t p_frameIndex) const;
  bool setMatrixAtFrameIndex(int64_t p_frameIndex, const matrix& p_matrix);
  matrix getMatrixAtFrameIndex(int64_t p_frameIndex) const;
  // Catmull-Rom through the four cached matrices around a fractional frame. The spline takes
  // only the track's own frames: its neighbours are clamped at both ends, looping or not
  // (p_loop: a looping clip wraps its time before it asks, and its last frame is never blended
  // into its first). A frame before the first or after the last holds that end; a frame that is
  // not a finite number, or an empty cache, gives the identity.
  matrix getMatrixAtFrame(float p_frame, bool p_loop) const;
  uint32_t cachedFrameCount() const { return uint32_t(frameMatrixIndex.size()); }

  std::vector<std::array<float, 12>> matrixCache;
  std::vector<uint32_t> cacheFrames;
  std::vector<uint32_t> frameMatrixIndex;
  AnimatedPropertyScalar<float>* channels[kChannelCount] = {};
  bool ownsChannels = false;
  float translation[3] = {0, 0, 0};
  float rotation[3] = {0, 0, 0};  // degrees
  float scale[3] = {1, 1, 1};

 private:
  bool setKeys(int p_first, uint32_t p_frame, const double* p_xyz, int32_t p_mode);
  bool getAtFrame(int p_first, float p_frame, double* r_xyz, double p_default, bool p_reset);
  double channelValueAt(int p_index, float p_frame, double p_default);
  float* variable(int p_index);
};

// Turns M to face the point with yaw about Y and pitch about X, no roll; translation kept.
void aimTransformAt(matrix& r_matrix, const float* p_target);

// Small helpers kept with the transforms.
inline matrix matrixFromColumns(const float* p_values) {
  matrix out;
  for (int i = 0; i < 16; ++i) out.m[i] = p_values[i];
  return out;
}
// p times M, translation included.
inline void transformPoint(const matrix& p_m, const float* p_point, float* r_point) {
  float out[3];
  for (int r = 0; r < 3; ++r) out[r] = p_m.m[r] * p_point[0] + p_m.m[4 + r] * p_point[1] + p_m.m[8 + r] * p_point[2] + p_m.m[12 + r];
  r_point[0] = out[0];
  r_point[1] = out[1];
  r_point[2] = out[2];
}
// The direction through the 3x3 part, normalised; a direction that maps to zero stays zero.
void transformDirectionNormalized(const matrix& p_m, const float* p_direction, float* r_direction);
inline double radiansToDegrees(double p_radians) { return p_radians * 57.295776; }
// Axes 0, 1, 2 of M (elements 0-2, 4-6, 8-10) scaled by x, y, z.
inline void scaleMatrixAxes(matrix& r_m, float p_x, float p_y, float p_z) {
  for (int i = 0; i < 3; ++i) {
    r_m.m[i] *= p_x;
    r_m.m[4 + i] *= p_y;
    r_m.m[8 + i] *= p_z;
  }
}
// The four elements of axis (or translation, 3) p_index.
inline float* matrixAxis(matrix& r_m, int p_index) { return r_m.m + 4 * p_index; }
inline float dot3(const float* p_a, const float* p_b) { return p_a[0] * p_b[0] + p_a[1] * p_b[1] + p_a[2] * p_b[2]; }
// (a . b) b.
inline void project3(const float* p_a, const float* p_b, float* r_out) {
  const float d = dot3(p_a, p_b);
  for (int i = 0; i < 3; ++i) r_out[i] = d * p_b[i];
}
inline void scaleVector4(float* r_v, float p_factor) {
  for (int i = 0; i < 4; ++i) r_v[i] *= p_factor;
}
// The nine channel handles of a transform.
inline void copyChannels(const AnimatedTransform& p_transform, AnimatedPropertyScalar<float>** r_channels) {
  for (int i = 0; i < AnimatedTransform::kChannelCount; ++i) r_channels[i] = p_transform.channels[i];
}
// decomposeMatrixDouble of a float matrix, widened element by element.
void decomposeMatrixDouble(const matrix& p_matrix, double* r_t, double* r_r, double* r_s);

}  // namespace orvo
