// The levels adjustment ("Levels", tag LEVL): per channel five records (master, red, green,
// blue, opacity) of input black, gamma, input white and output range make the colour table:
// the master maps first and each colour record maps its result; opacity has its own record.
// Stored after the table base's blocks as "EfLevels" and one "EfLevEd" per record.
#pragma once

#include "effects/effectcolorlut.h"

namespace orvo {

class MultiSlider;
class TextBox;

class EffectLevels : public EffectColorLUT {
 public:
  struct LevelData {
    float black = 0.0f;
    float gamma = 1.0f;
    float gammaT = 0.5f;  // the gamma knob's position on the input slider
    float white = 1.0f;
    float outBlack = 0.0f;
    float outWhite = 1.0f;
  };
  static_assert(sizeof(LevelData) == 24, "the record is hashed as six floats");

  struct Controls {
    MultiSlider* input = nullptr;
    TextBox* black = nullptr;
    TextBox* gamma = nullptr;
    TextBox* white = nullptr;
    MultiSlider* output = nullptr;
    TextBox* outBlack = nullptr;
    TextBox* outWhite = nullptr;
  };

  EffectLevels();

  EffectType typeTag() const override { return effectTag("LEVL"); }
  std::string displayName() const override { return "Levels"; }
  uint64_t settingsHash(int p_channel) const override;
  bool deserialize(Serializer& r_serializer) override;
  bool serialize(Serializer& r_serializer) const override;
  void restoreFromStasis() override { buildAllLUTs(); }
  std::array<float, 4> lutValue(int p_channel, float p_x) const override;
  AutoWindow* placeChannelSettings(AutoWindow* p_parent, int p_channel) override;
  void selectLUTChannel(int p_entry, int p_channel) override;
  void resetLUTChannel(int p_entry, int p_channel) override;
  // Binds the channel's controls to record (channel, entry).
  virtual void bindLevelControls(int p_entry, int p_channel);

  // The record applied to v; black and white may come in either order.
  static float levelValue(const LevelData& p_level, float p_value);
  // The gamma of a knob position 0..1 (0 -> 10, 0.5 -> 1, 1 -> 0.01, linear on each half).
  static float gammaFromHandle(float p_gammaT);
  // The knob position of a gamma, held to 0.01..10 first.
  static float handleFromGamma(float p_gamma);

  LevelData levels[kEffectChannels][kEntries];
  Controls controls[kEffectChannels];

 protected:
  bool evaluatesBetweenEntries() const override { return true; }
  // The channel's five records as levelValue reads them (uLevelsInput, uLevelsOutput).
  void bindBetweenEntries(int p_channel) const override;
};

}  // namespace orvo
