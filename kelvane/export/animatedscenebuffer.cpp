// AnimatedSceneExport packing: the keyframe entry of one element, read by the web viewer.
//
//   u32 P                      property count
//   P x {u16 count, u8 packing, u8 mode}
//   per property with count > 0, in order:
//     packing 0: count x {f32 value, f32 weight in, f32 weight out, i16 frame, i16 mode}
//     packing 1: count x {f32 value, i16 frame, i16 mode}
//     packing 2: count x f32, the values at frames 0 .. count - 1
// Little-endian, no padding. A property of more than one key is always sampled.
#include <algorithm>
#include <cstring>

#include "anim/animatedproperty.h"
#include "anim/animatedpropertyset.h"
#include "anim/importedobjectanimation.h"
#include "core/log.h"
#include "export/animatedsceneexport.h"

namespace orvo {

namespace {

template <class T>
void put(uint8_t*& r_at, T p_value) {
  // Copying bytes avoids an aligned store: the write position need not suit the type being
  // written.
  std::memcpy(r_at, &p_value, sizeof(T));
  r_at += sizeof(T);
}

}  // namespace

std::vector<uint8_t> AnimatedSceneExport::propertyBuffer(const AnimatedPropertySet& p_set, const std::string& p_owner) {
  const uint32_t count = p_set.getAnimatedPropertyCount();
  // First pass: an upper bound for the buffer, made of the property count, one 4-byte descriptor
  // per property and room for the values.
  uint64_t working = 4 + 4 * uint64_t(count);
  for (uint32_t j = 0; j < count; ++j) {
    const KeyFrameSequence& keys = p_set.getAnimatedProperty(j)->keys;
    const uint32_t k = keys.getKeyFrameCount();
    if (k == 0) continue;
    const uint64_t span = keys.keys()[k - 1].frame >= keys.keys()[0].frame ? keys.keys()[k - 1].frame - keys.keys()[0].frame : 0;
    // Keys on distinct frames number at most span + 1, so 16 bytes for each covers every packing.
    // Keys at 0 and 9 reserve 160 bytes, of which the ten samples use 40.
    working += 16 * std::min<uint64_t>(span, kMaxFrames) + 16;
  }
  std::vector<uint8_t> buffer(working, 0);
  uint8_t* data = buffer.data() + 4 + 4 * size_t(count);
  uint64_t used = 4 + 4 * uint64_t(count);
  for (uint32_t j = 0; j < count; ++j) {
    AnimatedProperty& property = *p_set.getAnimatedProperty(j);
    KeyFrameSequence& keys = property.keys;
    uint8_t* descriptor = buffer.data() + 4 + 4 * size_t(j);
    const uint32_t k = keys.getKeyFrameCount();
    if (k == 0) {
      const uint16_t none = 0;
      std::memcpy(descriptor, &none, 2);
      // A property without keys is announced as sampled with a count of 0 and adds nothing to the
      // data.
      descriptor[2] = 2;
      descriptor[3] = 0;
      continue;
    }
    const KeyFrame* key = keys.keys();
    const uint64_t span = key[k - 1].frame >= key[0].frame ? key[k - 1].frame - key[0].frame : 0;
    uint64_t samples = span + 1;
    if (samples > kMaxFrames) {
      logWarning("animated property %s of %s cut to %u frames", property.name.c_str(), p_owner.c_str(), kMaxFrames);
      samples = kMaxFrames;
    }
    const uint64_t full = 16 * uint64_t(k), compact = 8 * uint64_t(k), sampled = 4 * samples;
    uint8_t packing;
    uint16_t n;
    uint64_t predicted;
    // A lone key is sampled too, at 4 bytes against 8 and 16. With more keys sampling wins
    // whatever it costs: two keys 100 frames apart take 404 bytes.
    if ((sampled < full && sampled < compact) || k > 1) {
      packing = 2;
      n = uint16_t(samples);
      predicted = sampled;
    } else {
      bool unitWeights = true;
      for (uint32_t i = 0; i < k; ++i) unitWeights = unitWeights && key[i].weighIn == 1.0 && key[i].weighOut == 1.0;
      packing = unitWeights ? 1 : 0;
      n = uint16_t(k);
      predicted = unitWeights ? compact : full;
    }
    // The count has 16 bits in the format, so the frame limit must stay within them.
    std::memcpy(descriptor, &n, 2);
    descriptor[2] = packing;
    // One mode stands for the whole property, taken from its first key.
    descriptor[3] = uint8_t(key[0].lerptype & 0xFF);
    uint8_t* at = data;
    if (packing == 2) {
      // Samples are read from frame 0 on, whatever frame the first key has, so tracks are expected
      // to start at 0 as the bake writes them.
      for (uint32_t f = 0; f < n; ++f) put(at, float(property.valueAt(float(f))));
    } else {
      for (uint32_t i = 0; i < n; ++i) {
        put(at, float(key[i].value));
        if (packing == 0) {
          put(at, float(key[i].weighIn));
          put(at, float(key[i].weighOut));
        }
        put(at, int16_t(key[i].frame));
        put(at, int16_t(key[i].lerptype));
      }
    }
    const uint64_t written = uint64_t(at - data);
    if (written != predicted)
      logWarning("AnimatedSceneExport::writePropsToBuffer - packingType %i prop used %i bytes, saved %i", int(packing),
                 int(predicted), int(written));
    // The data pointer and the used size move by the same amount, so the final size matches the
    // position reached.
    data += predicted;
    used += predicted;
  }
  std::memcpy(buffer.data(), &count, 4);
  // Drops the part of the upper bound that was not needed.
  buffer.resize(used);
  return buffer;
}

// On success the caller receives an array made with new[] and has to release it with delete[]. On
// failure both outputs keep their former values.
bool AnimatedSceneExport::writeObjectPropertiesToBuffer(uint32_t p_number, uint8_t*& r_buffer, uint32_t& r_length) const {
  const ImportedObjectAnimation* animation = getObjectAnimation(0, p_number);
  if (!animation || !animation->getPropertySet()) {
    logWarning("AnimatedSceneExport::writeObjectPropertiesToBuffer - no object at %i?", int(p_number));
    return false;
  }
  const std::vector<uint8_t> bytes = propertyBuffer(*animation->getPropertySet(), animation->partName);
  r_buffer = new uint8_t[bytes.size()];
  std::memcpy(r_buffer, bytes.data(), bytes.size());
  r_length = uint32_t(bytes.size());
  return true;
}

}  // namespace orvo
