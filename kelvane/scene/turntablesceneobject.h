// TurntableSceneObject (TTBL): a transform object that spins about its local Y axis while the
// animation time runs, carrying its children; the usual parent of a model on a turntable.
// Its two settings, "Enable Spin" (step keys) and "Spin Rate" (degrees per second), are
// animatable. While time is applied the object's own rotation and scale are replaced by the
// spin: rotation (0, angle, 0), scale 1; the translation stays. Block "TurnSO": enable, rate.
#pragma once

#include <cmath>

#include "scene/transformsceneobject.h"

namespace orvo {

class TurntableSceneObject : public TransformSceneObject {
 public:
  explicit TurntableSceneObject(Scene* p_scene);
  ~TurntableSceneObject() override = default;

  uint32_t getTypeCode() const override { return fourCC("TTBL"); }
  bool write(Serializer& p_serializer) override;
  bool undoSummary(UndoSummary& r_summary) const override;
  void read(Serializer& p_serializer) override;

  // Degrees at a time: t x spinRate when enabled, else 0.
  // Taken within one turn (in double precision), so that a rate near the float range still
  // gives an angle instead of an infinity.
  float spinAngleAt(float p_seconds) const {
    return enabled ? float(std::fmod(double(p_seconds) * double(spinRate), 360.0)) : 0.0f;
  }
  // Sets the local transform for an animation time.
  void spinAtTime(float p_seconds);
  void setSpinRate(float p_degreesPerSecond) { spinRate = p_degreesPerSecond; }
  // One turn per timeline loop: 360 / the timeline's length.
  void syncLoopSpeed();

  bool enabled = true;
  float spinRate = 36.0f;  // degrees per second: one turn per 10 seconds
};

}  // namespace orvo
