// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "kvtool_painttoolproject.h"

#include <cstring>

#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "image/imageops.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "paint/effectpaint.h"
#include "paint/layerpaintcomposite.h"
#include "paint/layerpainter.h"
#include "paint/paintsurfacecontext.h"
#include "resource/textureresource.h"

namespace kvtool {

namespace LP = orvo::LayerPainter;

PaintToolProject::~PaintToolProject() { release(); }

// The shared painter state is reset only where it still points at this object's effect or project,
// so a target set by someone else stays. The sub-mesh list is cleared in any case. Both
// comparisons need the old pointers, hence the members are cleared last. Calling it again is
// harmless, as both tests fail on null.
void PaintToolProject::release() {
  if (paint && LP::targetPaintEffect() == paint) LP::setActiveEffect(nullptr, 2);
  if (project && orvo::currentProject() == project.get()) orvo::setCurrentProject(nullptr);
  orvo::paintSurfaceContext().subMeshes.clear();
  paint = nullptr;
  project.reset();
}

// An early return with an error text leaves a partly built project in the members; the next
// make(), release() or the destructor clears it.
std::string PaintToolProject::make(uint32_t p_width, uint32_t p_height,
                                   const std::vector<orvo::SubMeshSceneObject*>& p_subMeshes, uint32_t p_channels,
                                   const std::vector<std::pair<int, int>>& p_formats) {
  release();
  // Must follow release(), which empties this list.
  orvo::paintSurfaceContext().subMeshes = p_subMeshes;
  project = orvo::SmartReference<orvo::LayerProject>(new orvo::LayerProject());
  // The options are edited in a copy and handed over in one call, so setMapOptions() gets the size
  // and formats together.
  orvo::ProjectMapOptions options = project->mapOptions;
  options.projectWidth = int32_t(p_width);
  options.projectHeight = int32_t(p_height);
  // Pairs with a channel outside 0..23 are skipped without an error.
  for (const auto& [channel, code] : p_formats)
    if (channel >= 0 && channel < 24) options.formats[channel] = code;
  project->setMapOptions(options);
  // Bits 0 to 23 set, one for each of the 24 channels accepted above.
  project->channelMask = 0xFFFFFFu;
  orvo::SmartReference<orvo::Layer> layer = project->newEffectLayer(orvo::effectTag("PINT"));
  if (!layer) return "the paint layer cannot be made";
  project->insertAndSelect(layer);
  // A raw pointer into the layer's effect, which is why release() nulls it together with the
  // project. The cast gives null when the content effect is missing or of another type.
  paint = dynamic_cast<orvo::EffectPaint*>(layer->contentEffect.get());
  if (!paint) return "the paint effect is not available";
  for (int slot = 0; slot < 3; ++slot) paint->tools.slot(slot).channelMask = p_channels;
  LP::initialize();
  LP::setActiveEffect(paint, 2);
  orvo::LayerPaintComposite::setKeepAlive(true);
  LP::state().compositeWanted = true;
  return "";
}

namespace {

orvo::SmartReference<orvo::TextureResource> channelTexture(orvo::LayerProject& r_project, orvo::EffectPaint& r_paint,
                                                           int p_channel) {
  // An existing channel texture is reused; otherwise one is created from the project's buffer
  // description and fetched again. The result can still be null, so both callers test it.
  orvo::SmartReference<orvo::TextureResource> texture = r_paint.getChannelTexture(p_channel);
  if (texture) return texture;
  const orvo::BufferPool::Description d = r_project.channelBufferDesc(p_channel, 2);
  cpr::TextureDesc desc = d.format.makeTextureDesc(uint32_t(d.width), uint32_t(d.height), false, cpr::SamplerDesc());
  desc.sRGB = 0;  // encoded bytes through a plain view, as the paint effect keeps its channels
  r_paint.createChannelTexture(p_channel, desc);
  return r_paint.getChannelTexture(p_channel);
}

}  // namespace

bool PaintToolProject::fill(int p_channel, const float p_rgba[4]) {
  if (!paint || !project) return false;
  orvo::SmartReference<orvo::TextureResource> texture = channelTexture(*project, *paint, p_channel);
  if (!texture) return false;
  cpr::RenderStateScope scope(true);
  cpr::Output output;
  if (!output.createFromTexture(&texture->texture(), nullptr)) return false;
  cpr::Render::setOutput(&output);
  cpr::Render::clear(cpr::Render::CLEAR_COLOR0, p_rgba[0], p_rgba[1], p_rgba[2], p_rgba[3], 1.0f, 0);
  // The output is a local object, so it is unbound before it goes out of scope.
  cpr::Render::setOutput(nullptr);
  // Marked before the refresh, so that the composite is asked to update after the change is known.
  paint->markChannelChanged(p_channel);
  orvo::LayerPaintComposite::refresh(true);
  return true;
}

bool PaintToolProject::load(int p_channel, const orvo::ImageHandle& p_image) {
  if (!paint || !project || !orvo::hasLevels(p_image)) return false;
  orvo::SmartReference<orvo::TextureResource> texture = channelTexture(*project, *paint, p_channel);
  if (!texture) return false;
  const cpr::TextureDesc& desc = texture->texture().getDesc();
  // There is no scaling: an image that differs from the channel texture by even one texel is
  // refused.
  if (p_image->width() != desc.width || p_image->height() != desc.height) return false;
  orvo::ImageHandle image = p_image->format() == desc.format ? p_image : orvo::convertImageFormat(p_image, desc.format);
  if (!orvo::hasLevels(image)) return false;
  cpr::TextureDesc sourceDesc = desc;
  // The upload goes through a temporary texture that is no render target and has one level,
  // because only the data of level 0 is supplied.
  sourceDesc.renderTarget = 0;
  sourceDesc.mipLevels = 1;
  cpr::Texture source;
  // The copy is tried only if the temporary texture could be made.
  if (!source.createWithData(sourceDesc, image->level(0, 0).data) || !texture->texture().copyFrom(source)) return false;
  paint->markChannelChanged(p_channel);
  orvo::LayerPaintComposite::refresh(true);
  return true;
}

}  // namespace kvtool
