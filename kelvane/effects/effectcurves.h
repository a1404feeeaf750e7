// The curves adjustment ("Curves", tag CURV): per channel five curves (master, red, green,
// blue, opacity) make the colour table: each colour component goes through its own curve and
// then the master curve; opacity through the opacity curve. Stored after the table base's
// blocks as "EfCurve" and one "EfCurvEd" per curve.
#pragma once

#include "core/spline.h"
#include "effects/effectcolorlut.h"

namespace orvo {

class SplineEditor;

class EffectCurves : public EffectColorLUT {
 public:
  EffectCurves();

  EffectType typeTag() const override { return effectTag("CURV"); }
  std::string displayName() const override { return "Curves"; }
  // The table base's hash, then every curve's point count and points (second derivative, x, y).
  uint64_t settingsHash(int p_channel) const override;
  bool deserialize(Serializer& r_serializer) override;
  bool serialize(Serializer& r_serializer) const override;
  void restoreFromStasis() override { buildAllLUTs(); }
  std::array<float, 4> lutValue(int p_channel, float p_x) const override;
  AutoWindow* placeChannelSettings(AutoWindow* p_parent, int p_channel) override;
  void selectLUTChannel(int p_entry, int p_channel) override;
  void resetLUTChannel(int p_entry, int p_channel) override;

  Spline curves[kEffectChannels][kEntries];
  SplineEditor* editors[kEffectChannels][kEntries] = {};  // the current panel's; not owned
};

}  // namespace orvo
