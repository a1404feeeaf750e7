// The material animator's per-frame work: applying the timeline to the material's fields and
// announcing the changes that need more than new shader constants.

#include "material/materialanimator.h"
#include "anim/timeline.h"
#include "material/materialevents.h"
#include "material/materialresource.h"
#include "material/materialsubroutine.h"

namespace orvo {

namespace {

// Moves a material's animated fields to the timeline's current time and posts one change event
// when values that need more than new constants have moved. applyTimeline takes a snapshot of the
// watched values, lets the property groups write the fields, takes a second snapshot and compares
// the two. These slot indices serve both to fetch the subroutines and as bit positions in the
// event's mask. The merge slot is only read, for the texture tiling, and sets no bit of its own.
constexpr int32_t kDisplacementSlot = 0;
constexpr int32_t kTransmissionSlot = 4;
constexpr int32_t kTransparencySlot = 13;
constexpr int32_t kMergeSlot = 15;

// A float field's value; p_missing when the field is absent or not a float field.
float floatField(const MaterialSubroutine* p_subroutine, const char* p_name, float p_missing) {
  float value = p_missing;
  // Setting the fallback again keeps the result independent of whatever a failed lookup left in
  // value.
  if (p_subroutine && !p_subroutine->getFloatField(p_name, value)) value = p_missing;
  return value;
}

// Inequality as a change test: NaN on either side counts as a change.
bool differs(float p_before, float p_after) { return !(p_before == p_after); }

// The values whose change the animator announces, read from the slots that hold subroutines.
struct WatchedValues {
  // The zeros stay in place for a slot without a subroutine, so two snapshots of an empty slot
  // compare equal.
  float scale = 0.0f, scaleCenter = 0.0f;
  float tiling[4] = {};
  float depth = 0.0f;
  float alpha = 0.0f, threshold = 0.0f;

  void read(const MaterialAnimator& p_animator, const MaterialResource& p_material) {
    if (SmartReference<MaterialSubroutine> displacement = p_material.getSubroutine(kDisplacementSlot)) {
      scale = floatField(displacement.get(), "Scale", 0.0f);
      scaleCenter = floatField(displacement.get(), "Scale Center", 0.0f);
      // Tiling comes from the merge slot but is sampled only beside a displacement subroutine,
      // because a tiling change is reported under the displacement bit.
      p_animator.getTextureTiling(tiling);
    }
    if (SmartReference<MaterialSubroutine> transmission = p_material.getSubroutine(kTransmissionSlot))
      depth = floatField(transmission.get(), "Depth (cm)", 0.0f);
    if (SmartReference<MaterialSubroutine> transparency = p_material.getSubroutine(kTransparencySlot)) {
      alpha = floatField(transparency.get(), "Alpha", 0.0f);
      threshold = floatField(transparency.get(), "Threshold", 0.0f);
    }
  }
};

}  // namespace

// Starts from the identity (scale 1, 1 and offset 0, 0), which is also the result without a
// material or merge subroutine. The common factor multiplies both scales but not the offsets: Tile
// U 2 with Texture Tiling 3 gives 6.
void MaterialAnimator::getTextureTiling(float (&r_tiling)[4]) const {
  r_tiling[0] = 1.0f;
  r_tiling[1] = 1.0f;
  r_tiling[2] = 0.0f;
  r_tiling[3] = 0.0f;
  SmartReference<MaterialSubroutine> merge = material ? material->getSubroutine(kMergeSlot) : nullptr;
  if (!merge) return;
  const float tiling = floatField(merge.get(), "Texture Tiling", 1.0f);
  r_tiling[0] = floatField(merge.get(), "Tile U", 1.0f) * tiling;
  r_tiling[1] = floatField(merge.get(), "Tile V", 1.0f) * tiling;
  r_tiling[2] = floatField(merge.get(), "Offset U", 0.0f);
  r_tiling[3] = floatField(merge.get(), "Offset V", 0.0f);
}

void MaterialAnimator::applyTimeline(const Timeline& p_timeline, bool p_force) {
  const float time = p_timeline.getCurrentTime();
  // The comparison is exact, so a paused timeline costs nothing; p_force applies the same time
  // again.
  if (time == lastTime && !p_force) return;
  lastTime = time;
  if (!material) return;

  WatchedValues before;
  // This snapshot has to precede applyAtFrame, which overwrites the fields it reads.
  before.read(*this, *material);
  properties->applyAtFrame(Timeline::framePosition(time, p_timeline.fps));
  WatchedValues after;
  after.read(*this, *material);

  uint32_t mask = 0;
  if (material->getSubroutine(kDisplacementSlot)) {
    bool changed = differs(before.scale, after.scale) || differs(before.scaleCenter, after.scaleCenter);
    for (int i = 0; i < 4; ++i) changed = changed || differs(before.tiling[i], after.tiling[i]);
    if (changed) mask |= 1u << kDisplacementSlot;
  }
  if (SmartReference<MaterialSubroutine> transmission = material->getSubroutine(kTransmissionSlot)) {
    if (differs(before.depth, after.depth)) {
      // The derived values are brought up to date before the event is posted.
      transmission->updateDerivedValues();
      mask |= 1u << kTransmissionSlot;
    }
  }
  if (material->getSubroutine(kTransparencySlot) &&
      (differs(before.alpha, after.alpha) || differs(before.threshold, after.threshold)))
    mask |= 1u << kTransparencySlot;
  // Changes in several slots share one event: displacement and transmission together give 1 + 16 =
  // 17.
  if (mask != 0) postMaterialChange(material, mask, false, false, false);
}

}  // namespace orvo
