#include "gui/picturewindow.h"

#include "gui/imagebox.h"
#include "gui/slider.h"

namespace orvo {

PictureWindow::PictureWindow(const Function<void()>& p_onChange) : AutoWindow("Texture Preview"), onChange(p_onChange) {
  imageBox = new ImageBox(false);
  imageBox->setDragPick(false);
  imageBox->fixedWidth = 256.0f;
  imageBox->fixedHeight = 256.0f;
  imageBox->getQuad().setRect(0.0f, 0.0f, 256.0f, 256.0f);
  add(SmartReference<Control>(imageBox.get()));
  add(nullptr);
  mipBiasSlider = new Slider("Mip Bias Preview");
  mipBiasSlider->setRange(-4.0f, 4.0f);
  mipBiasSlider->bindFloat(&mipBias);
  mipBiasSlider->onChange = [this](Control*) { applyMipBias(); };
  mipBiasSlider->setHidden(true);
  add(SmartReference<Control>(mipBiasSlider.get()));
  setPreferredWidth(280.0f);
  setPreferredHeight(300.0f);
}

PictureWindow::~PictureWindow() { mipBiasSlider->onChange = nullptr; }

void PictureWindow::show(SmartReference<TextureResource> p_texture) {
  current = p_texture;
  imageBox->setTexture(std::move(p_texture));
  if (onChange) onChange.invokeWithSender(this);
}

void PictureWindow::setPicture(SmartReference<TextureResource> p_texture, const char* p_title) {
  followedReference = nullptr;
  mipBias = 0.0f;
  if (p_title) setText(p_title);
  show(std::move(p_texture));
}

void PictureWindow::follow(SmartReference<TextureResource>* p_reference) {
  followedReference = p_reference;
  if (p_reference && p_reference->get() != current.get()) show(*p_reference);
}

SmartReference<TextureResource> PictureWindow::getTexture() const {
  return followedReference ? *followedReference : current;
}

void PictureWindow::animateSelf() {
  if (followedReference && followedReference->get() != current.get()) show(*followedReference);
}

void PictureWindow::showMipBiasSlider(bool p_shown) {
  mipBiasSlider->setHidden(!p_shown);
  layout();
}

void PictureWindow::applyMipBias() {
  SmartReference<TextureResource> texture = getTexture();
  if (!texture || !texture->texture().valid()) return;
  cpr::SamplerDesc sampler = texture->desc().sampler;
  if (sampler.lodBias == mipBias) return;
  sampler.lodBias = mipBias;
  texture->texture().createSampler(sampler);
}

}  // namespace orvo
