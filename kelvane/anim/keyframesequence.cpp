/*
 * Keeps the keys of one animated value, edits them, evaluates the curve between them and stores
 * them in packed or field form. Searching and evaluation rely on strictly increasing frames:
 * setKeyFrame, setKeyFrames and appendKeyFrame keep that order, unPackData and read restore it
 * through repairOrder, while pushKeyFrame and overwriteKeyFrame leave it to the caller. evaluate
 * remembers the segment it last used, a mere hint that it tests again on each call. Edits also
 * raise a counter shared by all sequences.
 */
#include "anim/keyframesequence.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "core/serializer.h"

namespace orvo {

namespace {

// The largest finite float, held as a double. Spline results are clamped to it so that narrowing
// them to float cannot overflow to infinity.
constexpr double kFloatMax = 3.4028234663852886e38;

// Covers the three floating-point fields; frame and lerptype are integers and cannot be NaN.
// Infinities pass.
bool hasNaN(const KeyFrame& p_key) {
  return std::isnan(p_key.value) || std::isnan(p_key.weighIn) || std::isnan(p_key.weighOut);
}

// One count for the whole program. Several methods raise it before they know whether they will
// change anything, so a higher count means that keys may have changed, not that they did.
uint64_t s_animationEdits = 0;

}  // namespace

uint64_t animationEditCount() { return s_animationEdits; }
void noteAnimationEdit() { ++s_animationEdits; }

// Returns a copy, so changing the result does not touch the sequence. An index out of range gives
// a default key: value 0, linear, frame 0, both weights 1.
KeyFrame KeyFrameSequence::getKeyFrame(uint32_t p_index) const {
  if (p_index >= m_keys.size()) {
    logWarning("WARNING: KeyFrameSequence::getKeyFrame Request for keyframe at index %i exceeds max %i\n", int(p_index),
               int(m_keys.size()));
    KeyFrame empty;
    return empty;
  }
  return m_keys[p_index];
}

// Adds at the end without looking at the frame, and drops a key with a NaN without a message.
// Callers have to keep the order themselves or run repairOrder afterwards, as read does.
void KeyFrameSequence::pushKeyFrame(const KeyFrame& p_key) {
  noteAnimationEdit();
  if (!hasNaN(p_key)) m_keys.push_back(p_key);
}

// True means that the keys changed; setting the value a key already has returns false and leaves
// the edit count alone. p_mode matters only for a new key, which starts with both weights at 1.
bool KeyFrameSequence::setKeyFrame(double p_value, uint32_t p_frame, int32_t p_mode) {
  if (std::isnan(p_value)) {
    logWarning("Internal Error: Attempt to set invalid keyframe value at frame %i", int(p_frame));
    return false;
  }
  size_t n = m_keys.size();
  size_t at = n;
  // A frame beyond the last key skips the search, so filling a sequence in ascending order does
  // not scan it each time.
  if (n != 0 && p_frame <= m_keys[n - 1].frame) {
    if (p_frame < m_keys[0].frame) {
      at = 0;
    } else {
      for (size_t i = 0; i < n; ++i) {
        if (m_keys[i].frame == p_frame) {
          // An existing key keeps its mode and weights; only its value changes.
          if (m_keys[i].value == p_value) return false;
          noteAnimationEdit();
          m_keys[i].value = p_value;
          return true;
        }
        // Finds the gap to insert into: with keys at 0, 10 and 20, frame 15 matches at i = 2, and
        // the new key goes in front of the one at 20.
        if (i >= 1 && m_keys[i - 1].frame < p_frame && p_frame < m_keys[i].frame) {
          at = i;
          break;
        }
      }
    }
  }
  KeyFrame key;
  key.value = p_value;
  key.lerptype = p_mode;
  key.frame = p_frame;
  noteAnimationEdit();
  m_keys.insert(m_keys.begin() + ptrdiff_t(at), key);
  return true;
}

// Has the effect of calling setKeyFrame for each key in turn, but in one merge and with at most
// one edit counted. Weights in the given keys are ignored, which is why only their value is tested
// for NaN.
bool KeyFrameSequence::setKeyFrames(const std::vector<KeyFrame>& p_keys) {
  std::vector<KeyFrame> given;
  given.reserve(p_keys.size());
  for (const KeyFrame& key : p_keys) {
    if (std::isnan(key.value)) {
      logWarning("Internal Error: Attempt to set invalid keyframe value at frame %i", int(key.frame));
      continue;
    }
    given.push_back(key);
  }
  // Stable: of two keys given for one frame the first sets the mode and the last the value.
  std::stable_sort(given.begin(), given.end(), [](const KeyFrame& a, const KeyFrame& b) { return a.frame < b.frame; });
  std::vector<KeyFrame> merged;
  merged.reserve(m_keys.size() + given.size());
  bool changed = false;
  size_t i = 0;
  // Both lists ascend, so one walk is enough. Stored frames 0 and 10 with 5 and 10 given: 0 is
  // copied, 5 is added, then 10 is copied and takes the given value.
  for (const KeyFrame& key : given) {
    while (i < m_keys.size() && m_keys[i].frame <= key.frame) merged.push_back(m_keys[i++]);
    if (!merged.empty() && merged.back().frame == key.frame) {
      if (merged.back().value != key.value) {
        merged.back().value = key.value;
        changed = true;
      }
      continue;
    }
    KeyFrame added;
    added.value = key.value;
    added.lerptype = key.lerptype;
    added.frame = key.frame;
    merged.push_back(added);
    changed = true;
  }
  // All work so far was done on a copy, so returning here leaves the keys and the edit count as
  // they were.
  if (!changed) return false;
  merged.insert(merged.end(), m_keys.begin() + ptrdiff_t(i), m_keys.end());
  noteAnimationEdit();
  m_keys.swap(merged);
  m_cachedSegment = 1;
  return true;
}

// An equal frame is refused as well as an earlier one, which keeps frames strictly increasing.
bool KeyFrameSequence::appendKeyFrame(const KeyFrame& p_key) {
  noteAnimationEdit();
  if (!m_keys.empty() && p_key.frame <= m_keys.back().frame) {
    logWarning("WARNING: KeyFrameSequence::appendKeyFrame dropping keyframe - %i out of order, expected > %i",
               int(p_key.frame), int(m_keys.back().frame));
    return false;
  }
  pushKeyFrame(p_key);
  return true;
}

// Replaces the whole key, including its frame, mode and weights. The frame is not compared with
// the neighbours, so the caller must keep it between them.
bool KeyFrameSequence::overwriteKeyFrame(uint32_t p_index, const KeyFrame& p_key) {
  noteAnimationEdit();
  if (hasNaN(p_key)) return false;
  if (p_index >= m_keys.size()) {
    logWarning("INTERNAL ERROR: AnimatedProperty::overwriteKeyFrame keyframe index %i exceeds max %i\n", int(p_index),
               int(m_keys.size()));
    return false;
  }
  m_keys[p_index] = p_key;
  return true;
}

// A range reaching past the end is cut short, and p_first equal to the key count removes nothing
// but still returns true.
bool KeyFrameSequence::removeKeyFrames(uint32_t p_first, uint32_t p_count) {
  noteAnimationEdit();
  if (p_first > m_keys.size()) return false;
  // Added in 64 bits: first 2 with count 4294967295 would wrap to 1 in 32 bits and put the end
  // before the start.
  uint64_t end = uint64_t(p_first) + p_count;
  if (end > m_keys.size()) end = m_keys.size();
  m_keys.erase(m_keys.begin() + ptrdiff_t(p_first), m_keys.begin() + ptrdiff_t(end));
  return true;
}

// Takes its own copy of the frames because it sorts them. Survivors are moved down in a single
// pass. With keys at 0, 10 and 20 and the frames 10, 10 and 15, the key at 10 goes and r_missing
// becomes 2.
bool KeyFrameSequence::removeKeyFramesAt(std::vector<uint32_t> p_frames, uint32_t& r_missing) {
  std::sort(p_frames.begin(), p_frames.end());
  r_missing = 0;
  size_t kept = 0, given = 0;
  bool removed = false;
  for (size_t i = 0; i < m_keys.size(); ++i) {
    // A frame named twice finds its key gone the second time, as a delete key by key would.
    while (given < p_frames.size() && p_frames[given] < m_keys[i].frame) ++given, ++r_missing;
    if (given < p_frames.size() && p_frames[given] == m_keys[i].frame) {
      ++given;
      removed = true;
      continue;
    }
    if (kept != i) m_keys[kept] = m_keys[i];
    ++kept;
  }
  // Frames left over lie beyond the last key and match nothing.
  r_missing += uint32_t(p_frames.size() - given);
  if (!removed) return false;
  noteAnimationEdit();
  m_keys.resize(kept);
  m_cachedSegment = 1;
  return true;
}

// Missing outer neighbours are replaced by keys one frame beyond the segment carrying the far
// key's value, which flattens the ends.
KeyFrameSequence::SplineLines KeyFrameSequence::splineLines(uint32_t p_right) const {
  const size_t n = m_keys.size();
  const KeyFrame& k1 = m_keys[p_right - 1];
  const KeyFrame& k2 = m_keys[p_right];
  SplineLines l;
  l.f1 = double(k1.frame), l.v1 = k1.value;
  l.f2 = double(k2.frame), l.v2 = k2.value;
  double f0 = l.f1 - 1.0, v0 = l.v2;
  if (p_right >= 2) {
    f0 = double(m_keys[p_right - 2].frame);
    v0 = m_keys[p_right - 2].value;
  }
  double f3 = l.f2 + 1.0, v3 = l.v1;
  if (p_right + 1 < n) {
    f3 = double(m_keys[p_right + 1].frame);
    v3 = m_keys[p_right + 1].value;
  }
  // Here the weight is a value offset across one segment length: weighOut 5 on a segment of 10
  // frames gives a slope of 0.5, whatever the neighbours are.
  if (k1.lerptype == KEYFRAME_SPLINE_BREAK) {
    l.fa = l.f1 - (l.f2 - l.f1);
    l.va = l.v1 - k1.weighOut;
  } else {
    l.fa = l.f1 - (l.f2 - f0);
    l.va = l.v1 - (l.v2 - v0) * k1.weighOut;
  }
  if (k2.lerptype == KEYFRAME_SPLINE_BREAK) {
    l.fb = l.f2 + (l.f2 - l.f1);
    l.vb = l.v2 + k2.weighIn;
  } else {
    // Otherwise the tangent runs parallel to the line between the neighbours, scaled by the
    // weight. For keys (0, 0), (10, 10), (20, 30) and p_right 1, fb is 30 and vb is 40, a slope of
    // 1.5 at frame 10.
    l.fb = l.f2 + (f3 - l.f1);
    l.vb = l.v2 + (v3 - l.v1) * k2.weighIn;
  }
  return l;
}

// The quadratic blend of the two tangent lines and the chord of segment (p_right - 1,
// p_right), in double precision.
double KeyFrameSequence::splineSegment(uint32_t p_right, double p_x) const {
  const SplineLines l = splineLines(p_right);
  const double f1 = l.f1, v1 = l.v1, f2 = l.f2, v2 = l.v2, fa = l.fa, va = l.va, fb = l.fb, vb = l.vb;
  const double t = (p_x - f1) / (f2 - f1);
  const double l12 = (1 - t) * v1 + t * v2;
  double result = l12;
  // Keys stored without the order check can leave a tangent line of zero length: the chord
  // stands in for the curve then.
  if (f1 != fa && fb != f2) {
    const double s = (p_x - fa) / (f1 - fa);
    const double la = (1 - s) * va + s * v1;
    const double u = (p_x - f2) / (fb - f2);
    const double lb = (1 - u) * v2 + u * vb;
    result = t * (t * lb + (1 - t) * l12) + (1 - t) * ((1 - t) * la + t * l12);
  }
  // Infinite key values can produce a NaN; the chord or else the left key then takes over. This
  // comes before the clamp, because comparisons with NaN are false and would let it through.
  if (std::isnan(result)) result = std::isnan(l12) ? v1 : l12;
  if (result > kFloatMax) result = kFloatMax;
  if (result < -kFloatMax) result = -kFloatMax;
  return result;
}

// Gives value change per frame at the two keys of the segment. On false, when a tangent line has
// no length, the outputs are left untouched.
bool KeyFrameSequence::splineTangents(uint32_t p_right, double& r_left, double& r_right) const {
  const SplineLines l = splineLines(p_right);
  if (l.f1 == l.fa || l.fb == l.f2) return false;
  r_left = (l.v1 - l.va) / (l.f1 - l.fa);
  r_right = (l.vb - l.v2) / (l.fb - l.f2);
  return true;
}

// A curve can bend sharply at a key, so p_incoming picks the side: for linear keys (0, 0), (10,
// 10), (20, 0), frame 10 gives 1 incoming and -1 outgoing. Step segments, unknown modes and frames
// outside the keys give 0.
double KeyFrameSequence::slopeAt(double p_frame, bool p_incoming) const {
  const uint32_t n = uint32_t(m_keys.size());
  for (uint32_t i = 1; i < n; ++i) {
    const KeyFrame& left = m_keys[i - 1];
    const KeyFrame& right = m_keys[i];
    const double f1 = double(left.frame), f2 = double(right.frame);
    // Passes over segments without length, since h is a divisor below.
    if (!(f1 < f2)) continue;
    const bool inside = p_incoming ? (f1 < p_frame && p_frame <= f2) : (f1 <= p_frame && p_frame < f2);
    if (!inside) continue;
    const double h = f2 - f1, chord = (right.value - left.value) / h;
    switch (left.lerptype) {
      case KEYFRAME_LINEAR:
        return chord;
      case KEYFRAME_SPLINE:
      case KEYFRAME_SPLINE_BREAK: {
        double m1 = 0.0, m2 = 0.0;
        if (!splineTangents(i, m1, m2)) return chord;
        // The segment is the cubic through both keys with the tangent lines' slopes there.
        const double t = (p_frame - f1) / h;
        // The derivative of that cubic: at t = 0 only m1 remains, at t = 1 only m2.
        return (6 * t * t - 6 * t) * (left.value - right.value) / h + (3 * t * t - 4 * t + 1) * m1 +
               (3 * t * t - 2 * t) * m2;
      }
      default:
        return 0.0;
    }
  }
  return 0.0;
}

// Frames before the first or after the last key hold that key's value. False leaves r_value unset,
// which happens without keys or when no segment with a known mode contains the frame. Not const,
// because it moves the cached segment.
bool KeyFrameSequence::evaluate(float p_frame, double& r_value) {
  const uint32_t n = uint32_t(m_keys.size());
  if (n == 0) return false;
  if (n == 1) {
    r_value = m_keys[0].value;
    return true;
  }
  const float x = p_frame;
  if (x >= float(m_keys[n - 1].frame)) {
    r_value = m_keys[n - 1].value;
    return true;
  }
  if (x <= float(m_keys[0].frame)) {
    r_value = m_keys[0].value;
    return true;
  }
  // The cached index is the right key of the last segment: the search resumes there unless
  // that segment's left key already lies after x (frames went backwards).
  uint32_t start = m_cachedSegment;
  if (start >= n || start == 0 || float(m_keys[start - 1].frame) > x) {
    start = 1;
    m_cachedSegment = 1;
  }
  for (uint32_t i = start; i < n; ++i) {
    const KeyFrame& left = m_keys[i - 1];
    const KeyFrame& right = m_keys[i];
    // Compared as floats, like x. Above 16777216 two neighbouring frames can round to the same
    // float, and the zero-length test below catches that too.
    const float f1 = float(left.frame);
    const float f2 = float(right.frame);
    if (!(f1 <= x && x <= f2)) continue;
    const bool known = left.lerptype >= KEYFRAME_LINEAR && left.lerptype <= KEYFRAME_SPLINE_BREAK;
    if (!known) continue;
    m_cachedSegment = i;
    // A segment of zero length (keys stored without the order check) holds its right value.
    if (x >= f2 || !(f1 < f2)) {
      r_value = right.value;
      return true;
    }
    switch (left.lerptype) {
      // The right key's own frame was answered above, so the left value holds up to that frame but
      // not on it.
      case KEYFRAME_STEP:
        r_value = left.value;
        return true;
      case KEYFRAME_LINEAR: {
        const float t = (x - f1) / (f2 - f1);
        r_value = double(1.0f - t) * left.value + double(t) * right.value;
        return true;
      }
      default:
        r_value = splineSegment(i, double(x));
        return true;
    }
  }
  return false;
}

bool KeyFrameSequence::copyKeyFramesTo(KeyFrameSequence& p_destination) const {
  noteAnimationEdit();  // the destination's keys change
  // Without this, the assign below would overwrite the very keys that are to be copied.
  if (&p_destination == this) return true;
  KeyFrame zero;
  zero.weighIn = 0.0;
  zero.weighOut = 0.0;
  p_destination.m_keys.assign(m_keys.size(), zero);
  for (size_t i = 0; i < m_keys.size(); ++i) {
    if (!hasNaN(m_keys[i])) p_destination.m_keys[i] = m_keys[i];
  }
  return true;
}

// Bakes a stretch of the curve into one spline key per frame, numbered from 0: first 10 with count
// 3 samples frames 10, 11 and 12 and stores them at 0, 1 and 2. A frame that cannot be evaluated
// is stored as 0.
bool KeyFrameSequence::resampleRange(KeyFrameSequence& p_destination, uint32_t p_first, uint32_t p_count) {
  noteAnimationEdit();
  p_destination.m_keys.clear();
  if (p_count == 0 || m_keys.empty() || &p_destination == this) return true;
  for (uint32_t i = 0; i < p_count; ++i) {
    double value = 0.0;
    if (!evaluate(float(i) + float(p_first), value)) value = 0.0;
    p_destination.setKeyFrame(value, i, KEYFRAME_SPLINE);
  }
  p_destination.collapseIfConstant();
  return true;
}

// Reduces a sequence of equal values to its first key, and returns true only if it did so.
bool KeyFrameSequence::collapseIfConstant() {
  noteAnimationEdit();
  if (m_keys.size() < 2) return false;
  const double first = m_keys[0].value;
  for (const KeyFrame& key : m_keys) {
    // Measured against the first key, not the previous one, so slow drift is kept: 0, 6e-10,
    // 1.2e-9 stays as it is. Written as a negated test so that a NaN difference also counts as
    // unequal.
    if (!(std::fabs(key.value - first) <= 1e-9)) return false;
  }
  KeyFrame kept = m_keys[0];
  m_keys.clear();
  pushKeyFrame(kept);
  return true;
}

// Writes the key count and then the raw 32-byte records. p_expectedSize has to match exactly: 3
// keys need 4 + 96 = 100 bytes, and any other size returns false.
bool KeyFrameSequence::packData(uint8_t* r_buffer, uint64_t p_expectedSize) const {
  uint64_t offset = 0;
  const uint32_t count = uint32_t(m_keys.size());
  if (p_expectedSize >= 4) {
    std::memcpy(r_buffer, &count, 4);
    offset = 4;
    const uint64_t keyBytes = 32 * uint64_t(count);
    if (p_expectedSize >= 4 + keyBytes) {
      // An empty vector may return a null pointer, which memcpy must not be given even for zero
      // bytes.
      if (keyBytes) std::memcpy(r_buffer + 4, m_keys.data(), keyBytes);
      offset += keyBytes;
    }
  }
  if (offset != p_expectedSize) {
    logWarning("KeyFrameSequence::packData - offset %llu expectedSize %llu", (unsigned long long)offset,
               (unsigned long long)p_expectedSize);
    return false;
  }
  return true;
}

// Computed from the stored count alone and not limited to p_maxSize, so a caller should use it to
// advance only after unPackData has accepted the same bytes.
uint64_t KeyFrameSequence::storedPackedSize(const uint8_t* p_buffer, uint64_t p_maxSize) {
  if (p_maxSize < 4) return 0;
  uint32_t count = 0;
  std::memcpy(&count, p_buffer, 4);
  return 4 + 32 * uint64_t(count);
}

// Fewer than 4 bytes load as an empty sequence and return true. A count the buffer cannot hold is
// refused before the resize, so the old keys stay and no huge allocation is tried.
bool KeyFrameSequence::unPackData(const uint8_t* p_buffer, uint64_t p_maxSize) {
  noteAnimationEdit();
  if (p_maxSize < 4) {
    m_keys.clear();
    return true;
  }
  uint32_t count = 0;
  std::memcpy(&count, p_buffer, 4);
  // In 64 bits: a count near 2^32 must not wrap into a small size.
  const uint64_t needed = 4 + 32 * uint64_t(count);
  if (needed > p_maxSize) {
    logWarning("KeyFrameSequence::unPackData - offset %llu > maxSize %llu", (unsigned long long)needed,
               (unsigned long long)p_maxSize);
    return false;
  }
  m_keys.resize(count);
  if (count) std::memcpy(m_keys.data(), p_buffer + 4, 32 * size_t(count));
  // The packed image is copied as stored, but the no-NaN rule holds for every stored key.
  size_t kept = 0;
  for (size_t i = 0; i < m_keys.size(); ++i) {
    if (!hasNaN(m_keys[i])) m_keys[kept++] = m_keys[i];
  }
  m_keys.resize(kept);
  repairOrder();
  return true;
}

// The count goes out in its own block, followed by one block per key.
bool KeyFrameSequence::write(Serializer& p_serializer) const {
  bool ok = true;
  {
    Serializer::WriteBlock block("KFData", p_serializer);
    block.addU32("numKFs", uint32_t(m_keys.size()));
    ok = block.finish() && ok;
  }
  for (const KeyFrame& key : m_keys) {
    Serializer::WriteBlock block("kfval", p_serializer);
    char* data = block.allocFieldData(32);
    if (!data) return false;
    std::memcpy(data, &key, 32);
    // Listed in this order; the offsets are those of the 32-byte image.
    block.pushFieldHeader({serializerName("value"), 0, 8});
    block.pushFieldHeader({serializerName("frame"), 12, 4});
    block.pushFieldHeader({serializerName("lerptype"), 8, 4});
    block.pushFieldHeader({serializerName("weighIn"), 16, 8});
    block.pushFieldHeader({serializerName("weighOut"), 24, 8});
    ok = block.finish() && ok;
  }
  return ok;
}

// Stops at the first missing "kfval" block and keeps the keys read so far, so a count that is too
// large does no more than log an error.
void KeyFrameSequence::read(Serializer& p_serializer) {
  noteAnimationEdit();
  m_keys.clear();
  uint32_t count = 0;
  {
    Serializer::ReadBlock header("KFData", p_serializer);
    if (!header.found()) return;
    header.readBlockU32("numKFs", &count);
  }
  // A missing field keeps what the previous key had; the first key starts from zero.
  KeyFrame previous;
  previous.weighIn = 0.0;
  previous.weighOut = 0.0;
  for (uint32_t i = 0; i < count; ++i) {
    Serializer::ReadBlock block("kfval", p_serializer);
    if (!block.found()) {
      logError("ERROR in KeyFrameSequence::read - Missing expected keyframe %i of %i\n", int(i), int(count));
      break;
    }
    KeyFrame key = previous;
    // The weights are the exception to that rule: a missing one becomes 1, not the previous key's
    // weight.
    key.weighIn = 1.0;
    key.weighOut = 1.0;
    // Each value is taken only from a field of its exact size; the serializer logs the others.
    double d;
    uint32_t u;
    int32_t s;
    if (block.readBlockBytes("value", &d, 8)) key.value = d;
    if (block.readBlockU32("frame", &u)) key.frame = u;
    if (block.readBlockI32("lerptype", &s)) key.lerptype = s;
    if (block.readBlockBytes("weighIn", &d, 8)) key.weighIn = d;
    if (block.readBlockBytes("weighOut", &d, 8)) key.weighOut = d;
    // Remembered before the push, so even a key dropped for a NaN hands its fields on.
    previous = key;
    pushKeyFrame(key);
  }
  repairOrder();
}

// Keys already in order return at once, with no warning and the cached segment kept. Frames 10, 0,
// 10 with values 1, 2, 3 become frame 0 with value 2 and frame 10 with value 3; the stable sort is
// what keeps the later of two equal frames last.
void KeyFrameSequence::repairOrder() {
  const auto byFrame = [](const KeyFrame& a, const KeyFrame& b) { return a.frame < b.frame; };
  bool ordered = true;
  for (size_t i = 1; ordered && i < m_keys.size(); ++i) ordered = m_keys[i - 1].frame < m_keys[i].frame;
  if (ordered) return;
  // A damaged or hand-edited file: every search, edit and evaluation relies on strictly
  // increasing frames. Of keys sharing a frame the one read last stands.
  logWarning("WARNING: KeyFrameSequence - keyframes read out of frame order or sharing a frame, put in order");
  std::stable_sort(m_keys.begin(), m_keys.end(), byFrame);
  size_t kept = 0;
  for (size_t i = 0; i < m_keys.size(); ++i) {
    if (kept > 0 && m_keys[kept - 1].frame == m_keys[i].frame) m_keys[kept - 1] = m_keys[i];
    else m_keys[kept++] = m_keys[i];
  }
  m_keys.resize(kept);
  m_cachedSegment = 1;
}

}  // namespace orvo
