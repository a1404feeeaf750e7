// STAND-IN for the picture window of the extended controls, as far as the texture windows need
// it: a panel titled "Texture Preview" that shows one texture, either one it was given or the
// texture behind a followed reference (so that later changes of an owner's slot appear in it),
// and a "Mip Bias Preview" slider, hidden unless the owner shows it, whose value previews the
// shown texture with that mip bias. Replaced by the extended controls' picture window when
// that subsystem lands. Main thread only.
#pragma once

#include "core/function.h"
#include "gui/autowindow.h"
#include "resource/textureresource.h"

namespace orvo {

class ImageBox;
class Slider;

class PictureWindow : public AutoWindow {
 public:
  static constexpr uint32_t kTypeCode = controlCode("PICW");

  explicit PictureWindow(const Function<void()>& p_onChange);
  ~PictureWindow() override;

  uint32_t typeCode() const override { return kTypeCode; }
  // Picks up a new texture behind the followed reference.
  void animateSelf() override;

  // Shows the texture under the title; stops following any reference and resets the mip bias.
  void setPicture(SmartReference<TextureResource> p_texture, const char* p_title);
  // From now on shows whatever the reference holds (null: stop following).
  void follow(SmartReference<TextureResource>* p_reference);
  SmartReference<TextureResource>* followed() const { return followedReference; }
  // The texture on display.
  SmartReference<TextureResource> getTexture() const;

  float getMipBias() const { return mipBias; }
  // The value only; the slider's change applies it to the shown texture's sampler.
  void setMipBias(float p_bias) { mipBias = p_bias; }
  void showMipBiasSlider(bool p_shown);
  Slider* getMipBiasSlider() const { return mipBiasSlider.get(); }
  ImageBox* getImageBox() const { return imageBox.get(); }

 private:
  void applyMipBias();
  void show(SmartReference<TextureResource> p_texture);

  Function<void()> onChange;
  SmartReference<TextureResource>* followedReference = nullptr;
  SmartReference<TextureResource> current;
  SmartReference<ImageBox> imageBox;
  SmartReference<Slider> mipBiasSlider;
  float mipBias = 0.0f;
};

}  // namespace orvo
