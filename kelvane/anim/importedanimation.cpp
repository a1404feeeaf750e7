/*
 * Evaluates, restructures and stores one clip. Evaluation reads the nine channels through
 * importedChannelValue, takes the parent chain from ancestry and folds it from the root down to
 * the object: evaluateGlobalTransformDouble folds matrices, getObjectAnimationHashAtFrame folds
 * hashes of the values those matrices are made from. The two walks must therefore cover the same
 * objects and channels, or frames with different transforms could pass for equal ones. Both
 * loaders replace the clip's objects and leave it with none when one of them fails to load.
 */
#include "anim/importedanimation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/packedblock.h"
#include "core/log.h"
#include "core/serializer.h"

namespace orvo {

namespace {

constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

// Multiplies before the XOR, which is the FNV-1 order and not that of FNV-1a. The running hash is
// passed in, so a caller can chain several byte ranges into one value.
uint64_t fnv1(uint64_t p_hash, const void* p_bytes, size_t p_count) {
  const uint8_t* bytes = static_cast<const uint8_t*>(p_bytes);
  for (size_t i = 0; i < p_count; ++i) {
    p_hash *= kFnvPrime;
    p_hash ^= bytes[i];
  }
  return p_hash;
}

}  // namespace

// Works on copies so that the fourth elements can be forced without touching the arguments. The
// axis matrix depends on this: rebuildAxisMatrix leaves its element 15 at 0.
AffineMatrixD multiplyAffineDouble(const AffineMatrixD& p_a, const AffineMatrixD& p_b) {
  AffineMatrixD a = p_a, b = p_b;
  a.m[3] = a.m[7] = a.m[11] = 0.0;
  a.m[15] = 1.0;
  b.m[3] = b.m[7] = b.m[11] = 0.0;
  b.m[15] = 1.0;
  return multiplyMatrixDouble(a, b);
}

double importedChannelValue(const ImportedObjectAnimation& p_object, int p_channel, uint32_t p_frame) {
  AnimatedPropertyScalar<float>* channel = p_object.localTransform.channels[p_channel];
  // Channels 0-2 are translation, 3-5 rotation and 6-8 scale, so an object without any keys
  // evaluates to the identity and not to a collapsed, zero-scale matrix.
  if (!channel || channel->keys.getKeyFrameCount() == 0) return p_channel >= 6 ? 1.0 : 0.0;
  return channel->valueAt(float(p_frame));
}

// The pointer stays owned by the clip and dies when the objects are cleared, reallocated or
// replaced. Other methods dereference the entries without a test, so the list given to
// setObjectAnimations must hold no null; importAnimationsFromFile fills unmatched slots with
// placeholders for that reason.
ImportedObjectAnimation* ImportedAnimation::getObjectAnimation(uint32_t p_index) const {
  if (p_index >= m_objects.size()) {
    logWarning("ImportedAnimation::getObjectAnimation %i exceeds %i", int(p_index), int(m_objects.size()));
    return nullptr;
  }
  return m_objects[p_index].get();
}

// The previous objects are dropped even when the count is 0 and the result false.
bool ImportedAnimation::allocateObjectAnimations(uint32_t p_count) {
  m_objects.clear();
  if (p_count == 0) return false;
  m_objects.reserve(p_count);
  for (uint32_t i = 0; i < p_count; ++i) m_objects.push_back(std::make_unique<ImportedObjectAnimation>());
  return true;
}

bool ImportedAnimation::setAxisConversion(int32_t p_x, int32_t p_y, int32_t p_z, int32_t p_sx, int32_t p_sy,
                                          int32_t p_sz) {
  const int32_t indices[3] = {p_x, p_y, p_z};
  // All three indices are tested before anything is stored, so a refused call leaves axis, signs
  // and matrix in agreement. The test also keeps the writes of rebuildAxisMatrix inside their
  // rows.
  for (int32_t index : indices) {
    if (index < 0 || index > 2) {
      logWarning("ImportedAnimation::setAxisConversion - axis index %i is not 0, 1 or 2", int(index));
      return false;
    }
  }
  std::memcpy(axis, indices, sizeof(axis));
  axisSign[0] = p_sx;
  axisSign[1] = p_sy;
  axisSign[2] = p_sz;
  rebuildAxisMatrix();
  return true;
}

void ImportedAnimation::rebuildAxisMatrix() {
  // Row r (elements 4r .. 4r + 3 of the memory image) holds the sign at column axis[r].
  for (double& v : m_axisMatrix.m) v = 0.0;
  // Axes 0, 2, 1 with signs 1, 1, -1 set element 0 to 1, element 4 + 2 = 6 to 1 and element 8 + 1
  // = 9 to -1. Must run after each change of axis or axisSign, since globalFromParent reads only
  // the matrix.
  for (int r = 0; r < 3; ++r) m_axisMatrix.m[4 * r + axis[r]] = double(axisSign[r]);
}

void ImportedAnimation::setTiming(float, float p_length, float p_fps) {
  start = 0.0f;
  len = p_length;
  fps = p_fps;
}

// Bounds the frame counts that baking accepts. At 30 frames per second, 2 seconds span 60 frames
// and give 61; 1.01 seconds span about 30.3, which rounds up to 31 and gives 32.
uint64_t ImportedAnimation::frameLimit() const {
  const double span = double(len) * double(fps);
  // Written as a negated comparison so that a NaN span also lands here.
  if (!(span > 0.0) || !std::isfinite(span)) return 1;
  // Keeps the conversion to uint64_t below in range for huge but finite spans.
  if (span >= 0x1p62) return uint64_t(1) << 62;
  // Whole frames up to the end of the clip, a last partial frame included; a length within
  // float rounding of a whole number of frames (a float length and rate each hold about seven
  // digits) counts as that number.
  const double whole = std::round(span);
  // The tolerance grows with the span because float error does. The cap of 0.49 keeps it under
  // half a frame, so a span midway between two whole numbers still rounds up.
  const double tolerance = std::min(0.49, 1e-3 + 1.2e-7 * span);
  return uint64_t(std::fabs(span - whole) <= tolerance ? whole : std::ceil(span)) + 1;
}

// With parents 0, 0, 1 the chain of object 2 is 2, 1, 0. If objects 1 and 2 name each other as
// parent, the chain of 1 is 1, 2 and that of 2 is 2, 1: the object treated as root depends on
// where the walk starts.
std::vector<uint32_t> ImportedAnimation::ancestry(uint32_t p_index) const {
  if (p_index >= m_objects.size()) return {};
  std::vector<uint32_t> chain{p_index};
  uint32_t current = p_index;
  while (true) {
    const uint32_t parent = m_objects[current]->parentIndex;
    if (parent == current || parent >= m_objects.size()) break;
    // A search of the chain itself detects cycles of any length; without it a cycle in a file
    // would loop forever.
    if (std::find(chain.begin(), chain.end(), parent) != chain.end()) break;
    chain.push_back(parent);
    current = parent;
  }
  return chain;
}

// Composes the nine channels without pivots or pre- and post-rotation. It serves roots and objects
// that are not extended joints.
AffineMatrixD ImportedAnimation::localTransform(const ImportedObjectAnimation& p_object, uint32_t p_frame) const {
  double v[9];
  for (int c = 0; c < 9; ++c) v[c] = importedChannelValue(p_object, c, p_frame);
  // A node scaled to zero on an axis (the usual way to hide a joint and what hangs from it)
  // collapses that axis: composed with a unit scale there, then the axis row cleared. The
  // composition alone would give the identity, which put the vertices skinned to such a joint
  // back at full size, away from where the rig holds them.
  double scale[3];
  for (int c = 0; c < 3; ++c) scale[c] = v[6 + c] == 0.0 ? 1.0 : v[6 + c];
  AffineMatrixD out;
  composeMatrixDouble(out, v, v + 3, scale);
  for (int c = 0; c < 3; ++c) {
    if (v[6 + c] != 0.0) continue;
    // The row of axis c is elements 4c to 4c + 2: a zero Y scale clears 4, 5 and 6. The
    // translation in 12 to 14 is kept, so the collapsed node still has its position.
    for (int r = 0; r < 3; ++r) out.m[4 * c + r] = 0.0;
  }
  return out;
}

// Performs one step of the walk down the chain. p_parent must be the global matrix of the parent
// at the same frame; for a root it is ignored, as are the object's pivots and extendedJoint flag.
AffineMatrixD ImportedAnimation::globalFromParent(uint32_t p_index, const AffineMatrixD& p_parent, bool p_root,
                                                  uint32_t p_frame) const {
  const ImportedObjectAnimation& object = *m_objects[p_index];
  if (p_root) return localTransform(object, p_frame);
  if (!object.extendedJoint) return multiplyAffineDouble(p_parent, localTransform(object, p_frame));
  // The index is in range here: ancestry ends the chain at an object whose parent lies outside the
  // clip, and that object arrives with p_root set.
  const ImportedObjectAnimation& parent = *m_objects[object.parentIndex];
  double v[9], parentScale[3];
  for (int c = 0; c < 9; ++c) v[c] = importedChannelValue(object, c, p_frame);
  // The parent's own scale is passed beside its global matrix, because scaleInheritance governs
  // how the two enter the result.
  for (int c = 0; c < 3; ++c) parentScale[c] = importedChannelValue(parent, 6 + c, p_frame);
  double pivots[6][3];
  const float* sources[6] = {object.preRotation,   object.postRotation,   object.scalingOffset,
                             object.scalingPivot,  object.rotationOffset, object.rotationPivot};
  for (int k = 0; k < 6; ++k) {
    for (int c = 0; c < 3; ++c) pivots[k][c] = double(sources[k][c]);
  }
  AffineMatrixD composed;
  evaluateNodeTransformWithPivots(composed, p_parent, parentScale, v, v + 3, v + 6, pivots[0], pivots[1], pivots[2],
                                  pivots[3], pivots[4], pivots[5], object.scaleInheritance, object.rotationOrder);
  if (object.parentIndex != 0) return composed;
  // Children of object 0 take the clip's axis conversion, applied first.
  return multiplyAffineDouble(composed, m_axisMatrix);
}

bool ImportedAnimation::evaluateGlobalTransformDouble(uint32_t p_index, uint32_t p_frame,
                                                      AffineMatrixD& r_matrix) const {
  r_matrix = AffineMatrixD();
  if (!getObjectAnimation(p_index)) {
    logWarning("ImportedAnimation::evaluateGlobalTransformDouble no object at index %i", int(p_index));
    return false;
  }
  const std::vector<uint32_t> chain = ancestry(p_index);
  AffineMatrixD global;
  // The chain runs from object to root, so it is read backwards; its last entry is the root and
  // starts the product.
  for (size_t k = chain.size(); k-- > 0;) global = globalFromParent(chain[k], global, k + 1 == chain.size(), p_frame);
  r_matrix = global;
  return true;
}

// Narrows to float only after the whole chain is multiplied, so rounding does not build up with
// depth. An index outside the clip gives the identity.
matrix ImportedAnimation::getGlobalTransform(uint32_t p_index, uint32_t p_frame) const {
  AffineMatrixD global;
  matrix out = matrix::identity();
  if (!evaluateGlobalTransformDouble(p_index, p_frame, global)) return out;
  for (int i = 0; i < 16; ++i) out.m[i] = float(global.m[i]);
  return out;
}

// Only channel values enter the hash. Pivots, rotation order and the axis conversion do not vary
// with the frame, so the result tells frames of one object apart but is no key for comparing
// different objects or clips.
uint64_t ImportedAnimation::getObjectAnimationHashAtFrame(uint32_t p_index, uint32_t p_frame) const {
  if (!getObjectAnimation(p_index)) {
    logWarning("ImportedAnimation::getObjectAnimationHashAtFrame no object at index %i", int(p_index));
    return 0;
  }
  const std::vector<uint32_t> chain = ancestry(p_index);
  uint64_t parentHash = 0;
  for (size_t k = chain.size(); k-- > 0;) {
    double values[9];
    for (int c = 0; c < 9; ++c) values[c] = importedChannelValue(*m_objects[chain[k]], c, p_frame);
    uint64_t hash = fnv1(kFnvOffset, values, sizeof(values));
    // Mixing in the parent's hash makes a moving ancestor change the hash of a child without keys
    // of its own.
    if (k + 1 != chain.size()) hash = fnv1(hash, &parentHash, 8);
    parentHash = hash;
  }
  return parentHash;
}

// Puts a new node at index n between the object and its parent and moves the keys there, leaving
// the object static below it. With 3 objects, splitting object 1 (parent 0, child 2) gives node 3
// parent 0, while 1 and 2 both get parent 3. The new node goes to the end, so existing indices
// stay valid.
bool ImportedAnimation::insertExtraTransformNode(uint32_t p_index) {
  const uint32_t n = getObjectCount();
  ImportedObjectAnimation* object = getObjectAnimation(p_index);
  if (!object) {
    logWarning("ImportedAnimation::insertExtraTransformNode - bad index %i may exceed %i", int(p_index), int(n));
    return false;
  }
  auto node = std::make_unique<ImportedObjectAnimation>();
  for (int c = 0; c < AnimatedTransform::kChannelCount; ++c) {
    AnimatedPropertyScalar<float>* from = object->localTransform.channels[c];
    AnimatedPropertyScalar<float>* to = node->localTransform.channels[c];
    if (!from || !to) continue;
    from->keys.copyKeyFramesTo(to->keys);
    from->keys.clear();
  }
  node->nodeKind = "InsertNode";
  node->partName = object->partName + "Aux";
  node->len = object->len;
  node->start = object->start;
  node->end = object->end;
  node->fps = object->fps;
  node->maxLinkScale = object->maxLinkScale;
  node->frameCount = object->frameCount;
  node->scaleInheritance = object->scaleInheritance;
  object->scaleInheritance = 0;
  node->deformer = object->deformer;
  node->nodeIndex = n;
  node->targetIndex = n;
  const bool root = object->parentIndex == p_index;
  // A root is its own parent, so the node that replaces it must name itself.
  node->parentIndex = root ? n : object->parentIndex;
  for (uint32_t i = 0; i < n; ++i) {
    // The children follow the keys to the new node; the object itself is left out and linked after
    // the loop.
    if (i != p_index && m_objects[i]->parentIndex == p_index) m_objects[i]->parentIndex = n;
  }
  object->parentIndex = n;
  m_objects.push_back(std::move(node));
  return true;
}

// Must match what packData writes byte for byte. A clip named "walk" without objects takes 40 + 4
// + 1 = 45 bytes.
uint64_t ImportedAnimation::getPackedSize() const {
  uint64_t size = kHeaderSize + name.size() + 1;
  for (const auto& object : m_objects) size += object->getPackedSize();
  return size;
}

bool ImportedAnimation::packData(uint8_t* r_buffer, uint64_t p_expectedSize) const {
  PackWriter out(r_buffer, p_expectedSize);
  out.value(uint32_t(0));
  out.value(uint32_t(0));
  out.value(getPackedSize());
  out.value(start);
  out.value(len);
  out.value(fps);
  out.value(getObjectCount());
  out.value(uint32_t(name.size() + 1));
  out.value(uint32_t(0));
  out.text(name);
  for (const auto& object : m_objects) {
    const uint64_t size = object->getPackedSize();
    uint8_t* at = out.reserve(size);
    if (at && !object->packData(at, size)) {
      logWarning("ImportedAnimation::packData - !ImportedObjectAnimation->packData");
      return false;
    }
  }
  // Succeeds only when exactly p_expectedSize bytes were laid out, so callers pass the value of
  // getPackedSize.
  if (out.offset() != p_expectedSize) {
    logWarning("ImportedAnimation::packData - offset %llu expectedSize %llu", (unsigned long long)out.offset(),
               (unsigned long long)p_expectedSize);
    return false;
  }
  return true;
}

bool ImportedAnimation::unPackData(const uint8_t* p_buffer, uint64_t p_maxSize) {
  // Guarantees the 40 bytes that the header reads below consume in total.
  if (p_maxSize < kHeaderSize) {
    logWarning("ImportedAnimation::unPackData - maxSize %llu < sizeof(ImportedAnimationDataBlockHeader) %u",
               (unsigned long long)p_maxSize, kHeaderSize);
    return false;
  }
  PackReader in(p_buffer, p_maxSize);
  uint32_t version = 0, reserved = 0, count = 0, nameStored = 0;
  uint64_t dataSize = 0;
  in.value(version);
  if (version != 0) {
    logWarning("ImportedAnimation::unPackData - header.dataVersion != 0");
    return false;
  }
  in.value(reserved);
  in.value(dataSize);
  in.value(start);
  in.value(len);
  in.value(fps);
  in.value(count);
  in.value(nameStored);
  in.value(reserved);
  // The packed form carries no axes, so a conversion left from earlier use of this clip must not
  // survive.
  setAxisConversion(0, 1, 2, 1, 1, 1);
  m_objects.clear();
  if (!in.text(nameStored, name)) {
    logWarning("ImportedAnimation::unPackData - offset %llu > maxSize %llu",
               (unsigned long long)(in.offset() + nameStored), (unsigned long long)p_maxSize);
    return false;
  }
  // Each object needs at least its header: a larger count cannot be in the block.
  if (uint64_t(count) * ImportedObjectAnimation::kHeaderSize > in.left()) {
    logWarning("ImportedAnimation::unPackData - offset %llu > maxSize %llu",
               (unsigned long long)(in.offset() + uint64_t(count) * ImportedObjectAnimation::kHeaderSize),
               (unsigned long long)p_maxSize);
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    auto object = std::make_unique<ImportedObjectAnimation>();
    if (!object->unPackData(in.here(), in.left())) {
      logWarning("ImportedAnimation::unPackData - !ImportedObjectAnimation->unPackData");
      m_objects.clear();
      return false;
    }
    // Objects are stored back to back without a length in front, so the step to the next one is
    // the packed size of the object just read.
    const uint64_t size = object->getPackedSize();
    m_objects.push_back(std::move(object));
    if (!in.skip(size)) {
      logWarning("ImportedAnimation::unPackData - offset %llu > maxSize %llu", (unsigned long long)(in.offset() + size),
                 (unsigned long long)p_maxSize);
      m_objects.clear();
      return false;
    }
  }
  return true;
}

bool ImportedAnimation::write(Serializer& p_serializer) const {
  bool ok;
  {
    Serializer::WriteBlock block("BkdAnm", p_serializer);
    block.addFloat("start", start);
    block.addFloat("len", len);
    block.addFloat("fps", fps);
    block.addString("name", name);
    block.addU32("numAnms", getObjectCount());
    const char* const tags[6] = {"AxisX", "AxisY", "AxisZ", "AxisSX", "AxisSY", "AxisSZ"};
    for (int i = 0; i < 3; ++i) block.addI32(tags[i], axis[i]);
    for (int i = 0; i < 3; ++i) block.addI32(tags[3 + i], axisSign[i]);
    ok = block.finish();
  }
  // The call stands before && ok so that the remaining objects are still written after a failure.
  for (const auto& object : m_objects) ok = object->write(p_serializer) && ok;
  return ok;
}

bool ImportedAnimation::read(Serializer& p_serializer) {
  uint32_t count = 0;
  // Starts from the identity conversion, for any value the block does not replace.
  int32_t values[6] = {0, 1, 2, 1, 1, 1};
  {
    Serializer::ReadBlock block("BkdAnm", p_serializer);
    if (!block.found()) return false;
    block.readBlockFloat("start", &start);
    block.readBlockFloat("len", &len);
    block.readBlockFloat("fps", &fps);
    block.readBlockString("name", &name);
    block.readBlockU32("numAnms", &count);
    const char* const tags[6] = {"AxisX", "AxisY", "AxisZ", "AxisSX", "AxisSY", "AxisSZ"};
    for (int i = 0; i < 6; ++i) block.readBlockI32(tags[i], &values[i]);
  }
  m_objects.clear();
  if (!setAxisConversion(values[0], values[1], values[2], values[3], values[4], values[5])) return false;
  for (uint32_t i = 0; i < count; ++i) {
    auto object = std::make_unique<ImportedObjectAnimation>();
    // An object block the stream does not hold ends the clip: the count is not believed.
    if (!object->read(p_serializer)) {
      logWarning("ImportedAnimation::read - object %u of %u not found", i, count);
      m_objects.clear();
      return false;
    }
    m_objects.push_back(std::move(object));
  }
  return true;
}

}  // namespace orvo
