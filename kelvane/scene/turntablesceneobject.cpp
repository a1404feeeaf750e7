/*
 * Turns an animation time into a rotation about the local Y axis and stores the two settings
 * behind it. No angle is accumulated: it follows from the time and the current rate, so jumping to
 * a time gives the same angle as playing up to it.
 */
#include "scene/turntablesceneobject.h"

#include <typeinfo>

#include "anim/animatedpropertyset.h"
#include "core/log.h"
#include "core/serializer.h"
#include "scene/finitefields.h"
#include "scene/scene.h"
#include "scene/undosummary.h"

namespace orvo {

TurntableSceneObject::TurntableSceneObject(Scene* p_scene) : TransformSceneObject(p_scene) {
  if (AnimatedPropertySet* set = getPropertySet()) {
    set->registerAnimatedProperty("Enable Spin", &enabled, nullptr, "Enable Spin");
    set->registerAnimatedProperty("Spin Rate", &spinRate, nullptr, "Spin Rate", 0.0f, 0.0f);
  }
}

void TurntableSceneObject::spinAtTime(float p_seconds) {
  matrix local = transform.getMatrix();
  // At 36 degrees per second, 12.5 seconds make 450 degrees, taken as 90; a rate of -36 gives -90.
  setRotationAboutAxis(local, spinAngleAt(p_seconds), 1);
  setLocalTransform(local);
}

void TurntableSceneObject::syncLoopSpeed() {
  const float length = scene ? scene->timeline.length : 10.0f;
  // The negated test also rejects a NaN length, and the rate then keeps its value. A length of 4
  // gives 90 degrees per second.
  if (!(length > 0.0f)) {
    logWarning("WARNING: TurntableSceneObject::syncLoopSpeed - the timeline has no length\n");
    return;
  }
  spinRate = 360.0f / length;
}

bool TurntableSceneObject::undoSummary(UndoSummary& r_summary) const {
  if (typeid(*this) != typeid(TurntableSceneObject)) return false;
  addBaseUndoSummary(r_summary, TurntableSceneObject::skipsSubState());
  // Both values that write stores are listed; one left out would make its edit look like no change
  // to an undo push.
  r_summary.addValue(enabled);
  r_summary.addValue(spinRate);
  return true;
}

bool TurntableSceneObject::write(Serializer& p_serializer) {
  bool ok = SceneObject::write(p_serializer);
  Serializer::WriteBlock block("TurnSO", p_serializer);
  block.addBool("enable", enabled);
  block.addFloat("rate", spinRate);
  // finish stands first so that it runs even when the base write failed.
  return block.finish() && ok;
}

void TurntableSceneObject::read(Serializer& p_serializer) {
  SceneObject::read(p_serializer);
  Serializer::ReadBlock block("TurnSO", p_serializer);
  if (!block.found()) return;
  block.readBlockBool("enable", &enabled);
  readFiniteFloats(block, "rate", &spinRate);
}

}  // namespace orvo
