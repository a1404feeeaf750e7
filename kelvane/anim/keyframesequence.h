// KeyFrameSequence: the ordered keys of one animated value.
//
// Every animated property owns one sequence; animated transforms and imported animation
// evaluate sequences directly. The sequence answers its value at a fractional frame, offers
// the editing operations of the timeline, the curve editor and the exporters, and stores
// itself as serializer blocks ("KFData" and one "kfval" per key) and as a packed byte image
// (u32 count, then 32 bytes per key) inside raw data blocks.
//
// Order: setKeyFrame and appendKeyFrame keep frames strictly increasing; overwriteKeyFrame,
// read, unPackData and copyKeyFramesTo store what they are given, and their callers keep the
// order. Evaluation stays finite for any stored keys: a zero-length or reversed segment gives
// its right key's value and never divides by zero.
//
// No key is ever stored with a NaN value or weight. Failures are logged and leave the
// sequence as it was (read keeps the keys read before the failure). Nothing throws.
//
// Main thread only: evaluate() writes the cached segment index, so even evaluation must not
// run on two threads at once on one sequence.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "anim/keyframe.h"

namespace orvo {

class Serializer;

// A process-wide count of edits of animation data that scene files store: every change of a
// sequence's keys (each non-const operation of KeyFrameSequence, copies and assignments
// included) and of the animated properties and groups around them counts one. An undo push
// reuses an object's stored animation blocks only while the count is where it was when they
// were written, so it only ever grows. The names of properties and groups and the groups'
// lists are set through the set's operations, which count; a name changed in place later is
// not counted (the undo history's reuse check finds it). Main thread only.
uint64_t animationEditCount();
void noteAnimationEdit();

class KeyFrameSequence {
 public:
  KeyFrameSequence() = default;
  KeyFrameSequence(const KeyFrameSequence& p_other) : m_keys(p_other.m_keys) { noteAnimationEdit(); }
  KeyFrameSequence(KeyFrameSequence&& p_other) noexcept : m_keys(std::move(p_other.m_keys)) { noteAnimationEdit(); }
  KeyFrameSequence& operator=(const KeyFrameSequence& p_other) {
    noteAnimationEdit();
    m_keys = p_other.m_keys;
    m_cachedSegment = 1;
    return *this;
  }
  KeyFrameSequence& operator=(KeyFrameSequence&& p_other) noexcept {
    noteAnimationEdit();
    m_keys = std::move(p_other.m_keys);
    m_cachedSegment = 1;
    return *this;
  }

  uint32_t getKeyFrameCount() const { return uint32_t(m_keys.size()); }
  // A copy of the key; an index past the end logs a warning and gives an all-zero key with
  // weights 1.0.
  KeyFrame getKeyFrame(uint32_t p_index) const;
  const KeyFrame* keys() const { return m_keys.data(); }

  // Adds a key {value, mode, frame, weights 1.0} in frame order, or changes only the value of
  // the key already at that frame. True when a key was added or its value changed; false for
  // an unchanged value or a NaN value (logged).
  bool setKeyFrame(double p_value, uint32_t p_frame, int32_t p_mode);
  // setKeyFrame of each key's value, frame and mode, in the given order, in one pass over the
  // sequence (a paste of many keys): the weights given are not used. True when a key was added
  // or changed.
  bool setKeyFrames(const std::vector<KeyFrame>& p_keys);
  // Appends a key whose frame follows the last key's; an out-of-order key is logged and
  // refused. A NaN key passes the order check but is not stored.
  bool appendKeyFrame(const KeyFrame& p_key);
  // Replaces the whole key at the index; no order check. False for a NaN key or a bad index.
  bool overwriteKeyFrame(uint32_t p_index, const KeyFrame& p_key);
  // Removes p_count keys from p_first on (clipped to the end); false when p_first is past the
  // count.
  bool removeKeyFrames(uint32_t p_first, uint32_t p_count);
  // Removes the keys at the given frames in one pass (a delete of many selected keys), as
  // removing each in turn would; r_missing counts the frames that found no key. True when a
  // key was removed.
  bool removeKeyFramesAt(std::vector<uint32_t> p_frames, uint32_t& r_missing);
  void clear() {
    noteAnimationEdit();
    m_keys.clear();
  }

  // The value at a fractional frame; false (r_value untouched) when there is none: no keys, or
  // a segment whose left key has an unknown mode.
  bool evaluate(float p_frame, double& r_value);
  // The slope of the curve at a frame, on the segment that ends there (p_incoming) or the one
  // that starts there; 0 outside the keys, on a step and on a segment of unknown mode.
  double slopeAt(double p_frame, bool p_incoming) const;

  // Copies the keys to p_destination index for index (a NaN key leaves a zero key there).
  bool copyKeyFramesTo(KeyFrameSequence& p_destination) const;
  // One spline key per frame of [first, first + count) into p_destination from frame 0, then
  // collapsed when constant.
  bool resampleRange(KeyFrameSequence& p_destination, uint32_t p_first, uint32_t p_count);
  // Keeps only the first key when every value is within 1e-9 of it; true when collapsed.
  bool collapseIfConstant();

  // Packed form: u32 count and 32 bytes per key. Sizes are 64-bit so that no count wraps.
  uint64_t getPackedSize() const { return 4 + 32 * uint64_t(m_keys.size()); }
  bool packData(uint8_t* r_buffer, uint64_t p_expectedSize) const;
  bool unPackData(const uint8_t* p_buffer, uint64_t p_maxSize);
  // The bytes a stored packed form occupies (4 + 32 x its count; 0 below 4 bytes), whatever
  // unPackData keeps of it.
  static uint64_t storedPackedSize(const uint8_t* p_buffer, uint64_t p_maxSize);

  bool write(Serializer& p_serializer) const;
  void read(Serializer& p_serializer);

  // Index of the right key of the segment found last; only speeds up the search.
  uint32_t cachedSegment() const { return m_cachedSegment; }

 private:
  // Stores the key at the end unless its value or a weight is NaN.
  void pushKeyFrame(const KeyFrame& p_key);
  // Keys read from outside put in strictly increasing frame order (the last of a shared frame
  // kept), with a warning when they were not.
  void repairOrder();
  // The keys of spline segment (p_right - 1, p_right), (f1, v1) and (f2, v2), and the far ends
  // of their tangent lines, (fa, va) before the first and (fb, vb) after the second.
  struct SplineLines {
    double f1, v1, f2, v2, fa, va, fb, vb;
  };
  SplineLines splineLines(uint32_t p_right) const;
  double splineSegment(uint32_t p_right, double p_x) const;
  // The slopes of the two tangent lines of spline segment (p_right - 1, p_right); false when
  // one of them has zero length (the chord stands in for the curve then).
  bool splineTangents(uint32_t p_right, double& r_left, double& r_right) const;

  std::vector<KeyFrame> m_keys;
  uint32_t m_cachedSegment = 1;
};

}  // namespace orvo
