// ImportedAnimation: one imported clip (an FBX take, an Alembic time range).
//
// Holds the clip's name and timing, an axis conversion, and one ImportedObjectAnimation per
// imported object (all clips of a set list the same objects in the same order). It evaluates
// an object's global transform at a frame in double precision, hashes an object's animated
// state at a frame (64-bit FNV-1 over its nine channel values and its ancestors' hashes) so
// that frames with identical world transforms can share one baked matrix, and can split an
// object into an animated parent node and a static child.
//
// Parent indices come from files: a parent outside the clip or a cycle of parents ends the
// walk up the hierarchy, the last object reached being taken as a root.
//
// Packed form: a 40-byte header (version 0, size, start, len, fps, object count, name length
// + 1), the name and a zero byte, then each object's packed form. The axis conversion is not
// part of it. Field form: "BkdAnm" with the timing, name, object count and axis values, then
// each object's blocks.
//
// Owned by its set. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "anim/affinematrix.h"
#include "anim/importedobjectanimation.h"

namespace orvo {

class Serializer;

class ImportedAnimation {
 public:
  static constexpr uint32_t kHeaderSize = 40;

  ImportedAnimation() { setAxisConversion(0, 1, 2, 1, 1, 1); }
  virtual ~ImportedAnimation() = default;
  ImportedAnimation(const ImportedAnimation&) = delete;
  ImportedAnimation& operator=(const ImportedAnimation&) = delete;

  virtual bool write(Serializer& p_serializer) const;
  virtual bool read(Serializer& p_serializer);
  uint64_t getPackedSize() const;
  bool packData(uint8_t* r_buffer, uint64_t p_expectedSize) const;
  bool unPackData(const uint8_t* p_buffer, uint64_t p_maxSize);

  ImportedObjectAnimation* getObjectAnimation(uint32_t p_index) const;
  uint32_t getObjectCount() const { return uint32_t(m_objects.size()); }
  bool allocateObjectAnimations(uint32_t p_count);
  void clearObjectAnimations() { m_objects.clear(); }
  // Moves the object animations out (the clip is left without any) or replaces them.
  std::vector<std::unique_ptr<ImportedObjectAnimation>> takeObjectAnimations() { return std::move(m_objects); }
  void setObjectAnimations(std::vector<std::unique_ptr<ImportedObjectAnimation>> p_objects) {
    m_objects = std::move(p_objects);
  }

  // Axis indices 0-2 for the X, Y and Z rows and their signs; false (unchanged) for an index
  // outside 0-2.
  bool setAxisConversion(int32_t p_x, int32_t p_y, int32_t p_z, int32_t p_sx, int32_t p_sy, int32_t p_sz);
  void setTiming(float p_ignored, float p_length, float p_fps);
  float frameToTime(uint32_t p_frame) const { return float(p_frame) / fps; }
  // The most frames an object of the clip may claim: its length times its rate rounded up to
  // whole frames (a length within float rounding of a whole number of frames counts as that
  // number), plus the frame at 0. 1 for
  // a clip without a positive, finite length and rate.
  uint64_t frameLimit() const;
  const AffineMatrixD& axisMatrix() const { return m_axisMatrix; }

  bool evaluateGlobalTransformDouble(uint32_t p_index, uint32_t p_frame, AffineMatrixD& r_matrix) const;
  matrix getGlobalTransform(uint32_t p_index, uint32_t p_frame) const;
  uint64_t getObjectAnimationHashAtFrame(uint32_t p_index, uint32_t p_frame) const;
  bool insertExtraTransformNode(uint32_t p_index);
  // i, then its ancestors up to the first root, a parent outside the clip or a repeat; empty
  // for an index outside the clip.
  std::vector<uint32_t> ancestry(uint32_t p_index) const;

  float start = 0, len = 0, fps = 0;
  std::string name;
  int32_t axis[3] = {0, 1, 2};
  int32_t axisSign[3] = {1, 1, 1};

 private:
  AffineMatrixD localTransform(const ImportedObjectAnimation& p_object, uint32_t p_frame) const;
  AffineMatrixD globalFromParent(uint32_t p_index, const AffineMatrixD& p_parent, bool p_root, uint32_t p_frame) const;
  void rebuildAxisMatrix();

  std::vector<std::unique_ptr<ImportedObjectAnimation>> m_objects;
  AffineMatrixD m_axisMatrix;
};

// The value of channel c (0-8) of an object's local transform at a frame: keyed value, or 0
// (translation, rotation) and 1 (scale) for a missing channel or one without keys.
double importedChannelValue(const ImportedObjectAnimation& p_object, int p_channel, uint32_t p_frame);
// A B for affine matrices (B applied first): the last rows are taken as 0, 0, 0, 1.
AffineMatrixD multiplyAffineDouble(const AffineMatrixD& p_a, const AffineMatrixD& p_b);

}  // namespace orvo
