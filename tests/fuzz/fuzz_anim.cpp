// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Fuzz targets of the animation data's stored forms, one per target (KV_FUZZ_ANIM_FORM):
//   1 keys       a key sequence and an animated property: the packed forms, and the blocks
//   2 props      a scene object's animator: "AnimCtl" and the property-set blocks, read into a
//                set of every kind of property
//   3 clip       an imported clip: the field form, and the packed form
//   4 imported   an imported animation set in a scene file (field form)
//   5 packed     an imported animation set in the undo history ("BkdAnms" packed with "pData"),
//                and its packed form alone
//   6 set        an external model's animation set ("AnimSet", "CustAnim" and the imported set)
// Whatever a reader accepted is also evaluated or written again, as the program would use it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "anim/animatedproperty.h"
#include "anim/animatedpropertyset.h"
#include "anim/animationset.h"
#include "anim/importedanimationset.h"
#include "anim/keyframesequence.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "fuzzanimator.h"
#include "fuzzsupport.h"

namespace {

struct Input {
  Input(const uint8_t* p_data, size_t p_size, uint16_t p_context = 0)
      : stream(p_data, int64_t(p_size)), serializer(&stream, p_context) {}
  orvo::MemoryReadStream stream;
  orvo::Serializer serializer;
};

void writeBack(orvo::ImportedAnimationSet& r_set, uint16_t p_context) {
  orvo::MemoryWriteStream out(0, 4096);
  orvo::Serializer writer(&out, p_context);
  r_set.write(writer);
  orvo::matrix m;
  for (uint32_t a = 0; a < r_set.animationCount(); ++a) r_set.getAnimatedTransform(a, 0, 0.5f, m, true);
}

void readKeys(const uint8_t* p_data, size_t p_size) {
  float variable = 0.0f;
  orvo::AnimatedPropertyScalar<float> property(&variable);
  if (property.unPackData(p_data, p_size)) property.valueAt(1.5f);
  orvo::KeyFrameSequence keys;
  keys.unPackData(p_data, p_size);
  double value = 0.0;
  keys.evaluate(2.5f, value);
  Input in(p_data, p_size);
  property.read(in.serializer);
  property.applyAtFrame(3.0f);
}

void readAnimator(const uint8_t* p_data, size_t p_size) {
  kvfuzz::AnimatorWithProperties properties;
  orvo::SceneObjectAnimator* animator = properties.animator.get();
  orvo::AnimatedPropertySet* set = animator->getPropertySet();
  Input in(p_data, p_size);
  animator->read(in.serializer);
  for (uint32_t i = 0; i < set->getAnimatedPropertyCount(); ++i) set->getAnimatedProperty(i)->applyAtFrame(7.0f);
  orvo::MemoryWriteStream out(0, 4096);
  orvo::Serializer writer(&out);
  animator->write(writer);
}

void readClip(const uint8_t* p_data, size_t p_size) {
  for (bool packed : {false, true}) {
    orvo::ImportedAnimation clip;
    Input in(p_data, p_size);
    if (packed ? !clip.unPackData(p_data, p_size) : !clip.read(in.serializer)) continue;
    for (uint32_t i = 0; i < clip.getObjectCount() && i < 16; ++i) {
      clip.getGlobalTransform(i, 1);
      clip.getObjectAnimationHashAtFrame(i, 2);
    }
    std::vector<uint8_t> bytes(size_t(clip.getPackedSize()));
    clip.packData(bytes.data(), bytes.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kvfuzz::quietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_data, size_t p_size) {
  switch (KV_FUZZ_ANIM_FORM) {
    case 1:
      readKeys(p_data, p_size);
      break;
    case 2:
      readAnimator(p_data, p_size);
      break;
    case 3:
      readClip(p_data, p_size);
      break;
    case 4: {
      orvo::ImportedAnimationSet set;
      Input in(p_data, p_size);
      if (set.read(in.serializer)) writeBack(set, 0);
      break;
    }
    case 5: {
      orvo::ImportedAnimationSet set;
      Input in(p_data, p_size, 1);
      if (set.read(in.serializer)) writeBack(set, 1);
      orvo::ImportedAnimationSet alone;
      if (alone.unPackData(p_data, p_size)) writeBack(alone, 0);
      break;
    }
    case 6: {
      orvo::SmartReference<orvo::SceneObjectAnimator> model(new orvo::SceneObjectAnimator(nullptr));
      orvo::AnimationSet set;
      set.registerModelProperties(*model);
      Input in(p_data, p_size);
      if (set.read(in.serializer, 0)) {
        int32_t index = 0;
        float time = 0.0f;
        set.getAnimationTime(model, 1.25f, index, time);
        orvo::MemoryWriteStream out(0, 4096);
        orvo::Serializer writer(&out);
        set.write(writer);
      }
      break;
    }
  }
  return 0;
}
