/*
 * Builds, samples and stores the animation of one imported object, either as one packed byte block
 * or as named field blocks. Both loading paths first swap in an empty property set, then add one
 * float property per stored description, let it load its keys, and link the transform channels
 * last. Three things have to stay in step: the property set, the channel pointers into it, and the
 * deque of floats the properties point to. getPackedSize, packData and unPackData walk the same
 * layout, so a change to one needs the same change in the other two.
 */
#include "anim/importedobjectanimation.h"

#include <cstring>

#include "anim/packedblock.h"
#include "core/log.h"
#include "core/serializer.h"
#include "core/stream.h"

namespace orvo {

namespace {

const char kRootGroup[] = "ImportedAnimationData";


}  // namespace

// The reset comes first because binding works on the set it creates. That set has no properties
// yet, hence true here, where linkLocalTransform passes false.
ImportedObjectAnimation::ImportedObjectAnimation() {
  resetProperties();
  localTransform.bindChannels(properties, true);
}

// The set is let go in the body, while m_variables still exists: members are destroyed in reverse
// order of declaration, so the deque would otherwise go before the properties that point into it.
ImportedObjectAnimation::~ImportedObjectAnimation() {
  // The local transform's channels belong to the set; drop the handles first.
  for (auto*& channel : localTransform.channels) channel = nullptr;
  properties.release();
}

// Leaves the channels null, so whoever calls this has to bind them again once the new set holds
// its properties.
void ImportedObjectAnimation::resetProperties() {
  for (auto*& channel : localTransform.channels) channel = nullptr;
  properties = new AnimatedPropertySet();
  properties->addPropertyGroup(kRootGroup, nullptr);
  // Cleared only after the old set has been replaced, because its properties hold pointers to
  // these floats.
  m_variables.clear();
}

// Runs after the stored properties have been added, since they bring the transform's channels with
// them. Both loaders treat false as a warning, not as a failure.
bool ImportedObjectAnimation::linkLocalTransform() { return localTransform.bindChannels(properties, false); }

AnimatedPropertyScalar<float>* ImportedObjectAnimation::addFloatProperty(const std::string& p_name,
                                                                        const std::string& p_displayName) {
  // The property keeps the address of this element. A deque's push_back leaves existing elements
  // where they are; a vector could move them and leave earlier properties with dangling pointers.
  m_variables.push_back(0.0f);
  auto* property = new AnimatedPropertyScalar<float>(&m_variables.back());
  property->name = p_name;
  property->displayName = p_displayName;
  properties->addAnimatedProperty(property, properties->getRootGroup());
  return property;
}

AnimatedProperty* ImportedObjectAnimation::addFocalLengthProperty() {
  return addFloatProperty("Focal Length", "Focal Length");
}

// Time becomes a fractional frame first: 0.5 at 30 fps is frame 15. While fps is still 0, every
// finite time maps to frame 0.
matrix ImportedObjectAnimation::getTransformAtTime(float p_time, bool p_loop) const {
  return worldTransform.getMatrixAtFrame(p_time * fps, p_loop);
}

// One axis at exactly zero is enough for false. Channels 6 to 8 are the scale axes, after three
// for translation and three for rotation.
bool ImportedObjectAnimation::hasNonZeroScaleAtTime(float p_time) {
  const float frame = p_time * fps;
  for (int i = 6; i < 9; ++i) {
    AnimatedPropertyScalar<float>* channel = localTransform.channels[i];
    // An unlinked channel or one without keys gives no scale to test, so it counts as non-zero.
    if (!channel || channel->keys.getKeyFrameCount() == 0) continue;
    if (channel->valueAt(frame) == 0.0) return false;
  }
  return true;
}

// Must agree byte for byte with packData, which compares its final offset with the size it is
// given. The part name "NONE" and no properties give 176 + 4 + 1 = 181.
uint64_t ImportedObjectAnimation::getPackedSize() const {
  uint64_t size = kHeaderSize + partName.size() + 1;
  for (uint32_t i = 0; i < properties->getAnimatedPropertyCount(); ++i) {
    const AnimatedProperty* property = properties->getAnimatedProperty(i);
    // A property named "Focal Length" in both places takes 12 + 13 + 13 = 38 bytes before its own
    // packed form.
    size += 12 + property->name.size() + 1 + property->displayName.size() + 1 + property->getPackedSize();
  }
  return size;
}

// The caller passes the size from getPackedSize and a buffer at least that large. After a false
// the buffer may be partly written.
bool ImportedObjectAnimation::packData(uint8_t* r_buffer, uint64_t p_expectedSize) const {
  PackWriter out(r_buffer, p_expectedSize);
  const uint32_t propertyCount = properties->getAnimatedPropertyCount();
  out.value(uint32_t(0));
  out.value(uint32_t(0));
  out.value(getPackedSize());
  for (float v : {len, start, end, fps, maxLinkScale}) out.value(v);
  for (uint32_t v : {frameCount, parentIndex, nodeIndex}) out.value(v);
  out.value(scaleInheritance);
  out.value(deformer);
  out.value(uint32_t(partName.size() + 1));
  out.value(propertyCount);
  out.value(targetIndex);
  out.value(rotationOrder);
  out.value(uint8_t(extendedJoint ? 1 : 0));
  // The fields so far end at byte 73; three zeros bring the vectors to offset 76. Their 96 bytes
  // end at 172, and four more zeros fill the header to 176.
  out.zeros(3);
  for (const float* v : {preRotation, postRotation, scalingOffset, scalingPivot, rotationOffset, rotationPivot}) {
    out.bytes(v, 16);
  }
  out.zeros(4);
  out.text(partName);
  for (uint32_t i = 0; i < propertyCount; ++i) {
    const AnimatedProperty* property = properties->getAnimatedProperty(i);
    out.value(uint32_t(property->name.size() + 1));
    out.value(uint32_t(property->displayName.size() + 1));
    out.value(uint32_t(property->defaultKeyMode));
    out.text(property->name);
    out.text(property->displayName);
    const uint64_t size = property->getPackedSize();
    // A null reservation is not reported here; the comparison after the loop checks the total.
    uint8_t* at = out.reserve(size);
    if (at && !property->packData(at, size)) {
      logWarning("ImportedObjectAnimation::packData - !AnimatedProperty->packData");
      return false;
    }
  }
  if (out.offset() != p_expectedSize) {
    logWarning("ImportedObjectAnimation::packData - offset %llu expectedSize %llu", (unsigned long long)out.offset(),
               (unsigned long long)p_expectedSize);
    return false;
  }
  return true;
}

// A buffer shorter than the header is refused before anything changes. After that the object is
// already reset, so a later false leaves it partly filled and its channels unlinked.
bool ImportedObjectAnimation::unPackData(const uint8_t* p_buffer, uint64_t p_maxSize) {
  if (p_maxSize < kHeaderSize) {
    logWarning("ImportedObjectAnimation::unPackData - maxSize %llu < sizeof(ImportedObjectAnimationDataBlockHeader) %u",
               (unsigned long long)p_maxSize, kHeaderSize);
    return false;
  }
  resetProperties();
  PackReader in(p_buffer, p_maxSize);
  uint32_t version = 0, reserved = 0, nameStored = 0, propertyCount = 0;
  uint64_t dataSize = 0;
  in.value(version);
  if (version != 0) {
    logWarning("ImportedObjectAnimation::unPackData - header.dataVersion != 0");
    return false;
  }
  in.value(reserved);
  in.value(dataSize);
  for (float* v : {&len, &start, &end, &fps, &maxLinkScale}) in.value(*v);
  for (uint32_t* v : {&frameCount, &parentIndex, &nodeIndex}) in.value(*v);
  in.value(scaleInheritance);
  in.value(deformer);
  in.value(nameStored);
  in.value(propertyCount);
  in.value(targetIndex);
  in.value(rotationOrder);
  uint8_t flag = 0;
  in.value(flag);
  extendedJoint = flag != 0;
  in.skip(3);
  for (float* v : {preRotation, postRotation, scalingOffset, scalingPivot, rotationOffset, rotationPivot}) in.bytes(v, 16);
  in.skip(4);
  // The stored length counts the closing zero byte, as packData writes size + 1.
  if (!in.text(nameStored, partName)) {
    logWarning("ImportedObjectAnimation::unPackData - offset %llu > maxSize %llu",
               (unsigned long long)(in.offset() + nameStored), (unsigned long long)p_maxSize);
    return false;
  }
  for (uint32_t i = 0; i < propertyCount; ++i) {
    uint32_t nameLength = 0, displayLength = 0, mode = 0;
    std::string name, display;
    // Every length is checked against the bytes left before anything is made of it.
    if (!in.value(nameLength) || !in.value(displayLength) || !in.value(mode) || !in.text(nameLength, name) ||
        !in.text(displayLength, display)) {
      logWarning("ImportedObjectAnimation::unPackData - offset %llu > maxSize %llu", (unsigned long long)in.offset(),
                 (unsigned long long)p_maxSize);
      return false;
    }
    AnimatedPropertyScalar<float>* property = addFloatProperty(name, display);
    // The stored size used below is one leading byte plus the key sequence: two keys take 1 + 4 +
    // 64 = 69 bytes.
    if (!property->unPackData(in.here(), in.left())) {
      logWarning("ImportedObjectAnimation::unPackData - !AnimatedProperty->unPackData");
      return false;
    }
    // Advance by the stored size: keys refused on unpacking still took their bytes.
    in.skip(1 + KeyFrameSequence::storedPackedSize(in.here() + 1, in.left() - 1));
  }
  // A track without all nine channels is kept, as the field read keeps it: the channels it
  // has still animate, and refusing it would make a clip that saves unreadable.
  if (!linkLocalTransform()) logWarning("ImportedObjectAnimation::unPackData got xform but no linked TRS props?");
  return true;
}

bool ImportedObjectAnimation::write(Serializer& p_serializer) const {
  // A count rather than a flag, so that holds can nest: if a caller already holds one, it goes
  // from 1 to 2 and back to 1, and the flush is left to that caller.
  ++p_serializer.noFlush;
  bool ok;
  {
    Serializer::WriteBlock block("ObjAnm", p_serializer);
    block.addFloat("start", start);
    block.addFloat("len", len);
    block.addFloat("end", end);
    block.addFloat("fps", fps);
    block.addU32("nodeIndx", nodeIndex);
    block.addU32("prntIndx", parentIndex);
    block.addU32("numFrms", frameCount);
    block.addI32("deformer", deformer);
    block.addString("partName", partName);
    block.addI32("sclInhrt", scaleInheritance);
    block.addU32("numProps", properties->getAnimatedPropertyCount());
    block.addBool("exjnt", extendedJoint);
    if (extendedJoint) {
      block.addFloats("preRot", preRotation, 4);
      block.addFloats("postRot", postRotation, 4);
      block.addFloats("sclOff", scalingOffset, 4);
      block.addFloats("sclPiv", scalingPivot, 4);
      block.addFloats("rotOff", rotationOffset, 4);
      block.addFloats("rotPiv", rotationPivot, 4);
      block.addI32("rotorder", rotationOrder);
    }
    // The target is stored only when it differs from the node; read restores the equal case by
    // itself.
    if (targetIndex != nodeIndex) {
      block.addBool("hasTrgt", true);
      block.addU32("trgtIndx", targetIndex);
    }
    ok = block.finish();
  }
  for (uint32_t i = 0; i < properties->getAnimatedPropertyCount(); ++i) {
    const AnimatedProperty* property = properties->getAnimatedProperty(i);
    Serializer::WriteBlock block("PropDesc", p_serializer);
    block.addString("realName", property->name);
    block.addString("dispName", property->displayName);
    block.addU32("lerpDef", uint32_t(property->defaultKeyMode));
    // finish stands before ok so that it runs even after an earlier failure, while that failure is
    // still remembered.
    ok = block.finish() && ok;
    ok = property->write(p_serializer) && ok;
  }
  // Lowering the count to 0 flushes the whole object at once.
  if (p_serializer.noFlush > 0) --p_serializer.noFlush;
  if (p_serializer.noFlush == 0 && p_serializer.stream) ok = p_serializer.stream->flush() && ok;
  return ok;
}

// Returns false only when the "ObjAnm" block is missing, and by then the old properties are
// already gone.
bool ImportedObjectAnimation::read(Serializer& p_serializer) {
  resetProperties();
  uint32_t propertyCount = 0;
  {
    Serializer::ReadBlock block("ObjAnm", p_serializer);
    if (!block.found()) return false;
    block.readBlockFloat("start", &start);
    block.readBlockFloat("len", &len);
    block.readBlockFloat("end", &end);
    block.readBlockFloat("fps", &fps);
    block.readBlockU32("nodeIndx", &nodeIndex);
    block.readBlockU32("prntIndx", &parentIndex);
    block.readBlockU32("numFrms", &frameCount);
    block.readBlockI32("deformer", &deformer);
    block.readBlockString("partName", &partName);
    block.readBlockI32("sclInhrt", &scaleInheritance);
    block.readBlockU32("numProps", &propertyCount);
    block.readBlockBool("exjnt", &extendedJoint);
    block.readBlockFloat("preRot", preRotation, 4);
    block.readBlockFloat("postRot", postRotation, 4);
    block.readBlockFloat("sclOff", scalingOffset, 4);
    block.readBlockFloat("sclPiv", scalingPivot, 4);
    block.readBlockFloat("rotOff", rotationOffset, 4);
    block.readBlockFloat("rotPiv", rotationPivot, 4);
    block.readBlockI32("rotorder", &rotationOrder);
    // Set before the optional fields are looked at, so an object stored without a target points to
    // itself again.
    targetIndex = nodeIndex;
    bool hasTarget = false;
    if (block.readBlockBool("hasTrgt", &hasTarget) && hasTarget) block.readBlockU32("trgtIndx", &targetIndex);
  }
  for (uint32_t i = 0; i < propertyCount; ++i) {
    std::string name = "NONE", display = "NONE";
    {
      Serializer::ReadBlock block("PropDesc", p_serializer);
      // No more descriptions in the stream: a larger count is not believed.
      if (!block.found()) break;
      block.readBlockString("realName", &name);
      block.readBlockString("dispName", &display);
      uint32_t mode = 0;
      block.readBlockU32("lerpDef", &mode);  // read and not applied
    }
    // Called after the description's scope has closed, because the property's own blocks follow
    // "PropDesc" in the stream and are not nested in it.
    addFloatProperty(name, display)->read(p_serializer);
  }
  if (!linkLocalTransform()) logWarning("ImportedObjectAnimation::read got xform but no linked TRS props?");
  return true;
}

}  // namespace orvo
