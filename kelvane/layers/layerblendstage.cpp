/*
 * Gathers what a layer pass needs to blend and hands it to the shader. The setters record a
 * buffer's texture together with its constant colour, and bind sends that state to cpr::Render.
 * The queries judge the same state, so the setters have to run before them.
 */
#include "layers/layerblendstage.h"

#include "cpr/render.h"
#include "cpr/texture.h"

namespace orvo {

namespace {
bool oneByOne(const cpr::Texture* p_texture) {
  return !p_texture || (p_texture->getDesc().width == 1 && p_texture->getDesc().height == 1);
}
}  // namespace

void LayerBlendStage::bind() const {
  if (maskTexture) cpr::Render::setTexture("tLayerMask", maskTexture);
  if (maskLUT) cpr::Render::setTexture("tMaskLUT", maskLUT);
  if (backingTexture) cpr::Render::setTexture("tLayerBacking", backingTexture);
  cpr::Render::setFloat("uLayerMaskValue", maskValue);
  cpr::Render::setVec4Array("uLayerBackingColor", backingColor, 1);
  cpr::Render::setFloat("uLayerBlendOpacity", opacity);
  cpr::Render::setFloat("uLayerClipMasking", clipMasking ? 1.0f : 0.0f);
  // The fourth component carries the premultiplied flag instead of the base's alpha.
  const float base[4] = {sourceBase[0], sourceBase[1], sourceBase[2], sourcePremultiplied ? 1.0f : 0.0f};
  cpr::Render::setVec4Array("uLayerSourceBase", base, 1);
  cpr::Render::setFloat("uLayerBackingCovered", backingPremultiplied ? 1.0f : 0.0f);
}

void LayerBlendStage::setBacking(const BufferPool::Buffer* p_buffer, int32_t p_mode) {
  const float zero[4] = {0, 0, 0, 0};
  if (p_mode == 4 || !p_buffer) {
    backingTexture = nullptr;
    setBackingColor(zero);
    // Without a buffer the requested mode is dropped for 13, unless it is 4.
    blendMode = p_mode == 4 ? 4 : 13;
    return;
  }
  backingTexture = p_buffer->gpuTexture();
  setBackingColor(p_buffer->constantColor);
  blendMode = p_mode;
}

void LayerBlendStage::setBackingColor(const float p_rgba[4]) {
  for (int i = 0; i < 4; ++i) backingColor[i] = p_rgba[i];
}

void LayerBlendStage::setMask(const BufferPool::Buffer* p_buffer) {
  if (!p_buffer) {
    maskTexture = nullptr;
    maskValue = 1.0f;
    return;
  }
  maskTexture = p_buffer->gpuTexture();
  maskValue = maskCoverage(p_buffer->constantColor);
}

bool LayerBlendStage::replacesBacking(bool p_allowed) const {
  if (blendMode == 4) return true;
  // A mask texture rules this out whatever it holds, since its texels are not looked at here. With
  // a mask value of 0.5 and full opacity the product is 0.5, so the backing still shows through.
  return p_allowed && !clipMasking && !maskTexture && maskValue * opacity >= 1.0f &&
         (blendMode == 0 || blendMode == 1 || blendMode == 13);
}

bool LayerBlendStage::isConstant(bool p_enabled, bool p_allowed) const {
  return p_enabled && ((oneByOne(maskTexture) && oneByOne(backingTexture)) || replacesBacking(p_allowed));
}

}  // namespace orvo
