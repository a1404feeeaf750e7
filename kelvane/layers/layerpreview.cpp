// Rendering one layer alone through a temporary layer renderer.
#include "layers/layerpreview.h"

#include <algorithm>

#include "cpr/mat.h"
#include "layers/compositor.h"
#include "layers/filloutsideuvs.h"
#include "layers/layerblendstage.h"
#include "layers/layerhash.h"
#include "layers/layertreeops.h"
#include "layers/paintlayercontent.h"
#include "resource/textureresource.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "paintsupport/layerpaintsupport.h"
#include "image/imageops.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerstackevaluation.h"
#include "layers/linkedgbuffer.h"
#include "resource/shaderresource.h"

namespace orvo {

// Composites the layer with no backdrop at the project's full size and reads the result back as a
// BGRA8 image. Null comes back for a null layer, a layer without a project, a channel out of
// range, a size below 1 or a failed conversion.
ImageHandle renderLayerImage(Layer* p_layer, int p_channel) {
  if (!p_layer || !cpr::Render::isInitialized()) return nullptr;
  SmartReference<Layer> hold(p_layer);
  LayerProject* project = p_layer->getProject();
  if (!project) return nullptr;
  // Inside a mask stack the requested channel is ignored: 5 becomes 0 there and stays 5 elsewhere.
  // The range check has to come after this choice.
  const int channel = p_layer->isInMaskStack() ? 0 : p_channel;
  if (channel < 0 || channel >= kLayerChannels) return nullptr;
  const int32_t width = project->mapOptions.projectWidth, height = project->mapOptions.projectHeight;
  if (width < 1 || height < 1) return nullptr;
  ImageHandle image;
  {
    LayerRenderer renderer;
    renderer.project = project;
    if (!renderer.setSize(width, height)) return nullptr;
    // The flag is forced on the live layer so that a hidden one still gives an image. Nothing
    // returns between the change and the restore, and an early exit added there would leave the
    // layer shown in the project.
    const bool visible = p_layer->visible;
    p_layer->visible = true;
    SmartReference<BufferPool::Buffer> result = compositeLayer(renderer, nullptr, *p_layer, channel, false);
    p_layer->visible = visible;
    if (result) {
      // A constant result stands for an image of its colour.
      if (!result->hasGpuTexture()) {
        SmartReference<BufferPool::Buffer> filled = renderer.acquireChannelBuffer(channel);
        if (filled) renderer.fillBuffer(*filled, result->constantColor);
        result = filled;
      }
      // Channel buffers hold the map's rows as the meshes take them, the row of v = 0 first: the
      // image keeps them so, as an exported map does.
      if (result && result->texture) image = LayerPaintSupport::textureToImage(result->texture.get(), false);
      renderer.recycleBuffer(result);
    }
    renderer.releaseBuffers();
  }
  if (!hasLevels(image)) return nullptr;
  // A two-component image goes through R8 first, and the next line brings whatever is not yet
  // BGRA8 to that format. An RG16 image is thus converted twice and a BGRA8 one not at all.
  if (image->format() == cpr::RG8 || image->format() == cpr::RG16) image = convertImageFormat(image, cpr::R8);
  if (hasLevels(image) && image->format() != cpr::BGRA8) image = convertImageFormat(image, cpr::BGRA8);
  return hasLevels(image) ? image : nullptr;
}

}  // namespace orvo

namespace orvo {

namespace {

constexpr uint64_t kKeyPrime = 0x100000001b3ull;

// Takes the whole 64-bit value in one step, exclusive-or before multiply, so its keys differ from
// those of layerHashMix. The order of the calls matters to the result. For example, key 0 with
// value 1 gives the prime itself.
uint64_t mixKey(uint64_t p_key, uint64_t p_value) { return (p_key ^ p_value) * kKeyPrime; }

// The output, viewport and matrices a preview render must leave as it found them.
class RenderStateKeeper {
 public:
  RenderStateKeeper() : m_output(cpr::Render::getOutput()), m_viewport(cpr::Render::getViewport()) {
    std::copy(cpr::Mat::getModelView(), cpr::Mat::getModelView() + 16, m_modelView);
    std::copy(cpr::Mat::getTop(2), cpr::Mat::getTop(2) + 16, m_projection);
  }
  // A load acts on the current matrix mode, so each matrix needs its mode set first. The mode put
  // back at the end is the one in force when the keeper goes out of scope, not the one at its
  // construction.
  ~RenderStateKeeper() {
    const uint32_t mode = cpr::Mat::getMode();
    cpr::Mat::setMode(0);
    cpr::Mat::load(m_modelView);
    cpr::Mat::setMode(2);
    cpr::Mat::load(m_projection);
    cpr::Mat::setMode(mode);
    cpr::Render::setOutput(m_output);
    cpr::Render::setViewport(m_viewport);
  }
  RenderStateKeeper(const RenderStateKeeper&) = delete;
  RenderStateKeeper& operator=(const RenderStateKeeper&) = delete;

 private:
  // Borrowed: the output bound at construction must outlive the keeper, which binds it again.
  cpr::Output* m_output;
  cpr::Rect m_viewport;
  alignas(16) float m_modelView[16];
  alignas(16) float m_projection[16];
};

// The layer owning the mask stack a layer sits in.
Layer* maskStackOwner(Layer* p_layer) {
  // Climbs until it meets a mask and returns that mask's parent. With a group M as a mask of layer
  // L and a child C in M, C leads to M and M gives L. A null layer, or one outside any mask stack,
  // gives null, and the step limit ends the walk on a parent chain that is too deep.
  Layer* at = p_layer;
  for (int steps = 0; at && at->parent && steps < kLayerMaxDepth; ++steps) {
    if (at->isMask()) return at->parent;
    at = at->parent;
  }
  return nullptr;
}

SmartReference<BufferPool::Buffer> white(LayerRenderer& r_renderer, int p_channel) {
  const float one[4] = {1, 1, 1, 1};
  return r_renderer.makeSolidBuffer(p_channel, one);
}

// Renders the effect with no backdrop and a default blend stage, so the blend settings of the
// layer that owns it are not passed on. A missing effect counts as white.
SmartReference<BufferPool::Buffer> alone(LayerRenderer& r_renderer, Effect* p_effect, int p_channel) {
  if (!p_effect) return white(r_renderer, p_channel);
  LayerBlendStage stage;
  return renderLayerEffect(r_renderer, nullptr, *p_effect, p_channel, stage);
}

// Evaluates the layer's mask with the layer (and so its ancestors' test) forced visible.
SmartReference<BufferPool::Buffer> evaluateVisible(LayerRenderer& r_renderer, Layer& r_layer) {
  const bool visible = r_layer.visible;
  r_layer.visible = true;
  SmartReference<BufferPool::Buffer> result = evaluateLayerMask(r_renderer, r_layer, false);
  r_layer.visible = visible;
  return result;
}

// Composites over white with the layer's multiplier held at 1, so a layer set to 0.25 previews at
// full strength. Unlike evaluateVisible it leaves the visible flag alone.
SmartReference<BufferPool::Buffer> composite(LayerRenderer& r_renderer, Layer& r_layer, int p_channel) {
  const float opacity = r_layer.opacityMultiplier;
  r_layer.opacityMultiplier = 1.0f;
  SmartReference<BufferPool::Buffer> result = compositeLayer(r_renderer, white(r_renderer, p_channel), r_layer, p_channel, false);
  r_layer.opacityMultiplier = opacity;
  return result;
}

}  // namespace

// Tries the sources that need no rendering first: the compositor's channel buffer, then a paint
// layer's texture, and only then a render. The first two hand out the live texture, which goes on
// changing with its owner, while the last returns a new one that belongs to the caller.
SmartReference<TextureResource> renderLayerPreview(Layer* p_layer, int p_channel, bool p_maskView,
                                                   const LayerPreviewRegion& p_region) {
  if (!p_layer || !cpr::Render::isInitialized()) return nullptr;
  SmartReference<Layer> hold(p_layer);
  LayerProject* project = p_layer->getProject();
  if (!project) return nullptr;
  const int channel = resolveEditChannel(p_channel);
  if (channel < 0 || channel >= kLayerChannels) return nullptr;
  // 2. The composited channel itself.
  if (p_maskView && channel != 0) {
    // This view depends on the project alone, not on the layer. Without a compositor or a finished
    // buffer it gives null rather than falling through to a render.
    Compositor* compositor = project->viewportCompositor();
    SmartReference<BufferPool::Buffer> buffer = compositor ? compositor->channelBuffer(channel) : nullptr;
    return buffer && buffer->texture ? buffer->texture : nullptr;
  }
  // 3. A paint layer's own texture for a whole-map preview.
  Effect* edited = p_layer->maskMode ? p_layer->maskBaseEffect.get() : p_layer->contentEffect.get();
  // A region request skips this shortcut, because the paint texture is handed over whole.
  if (!p_maskView && !p_region.hasExtent())
    if (PaintLayerContent* paint = asPaintEffect(edited))
      if (!paintChannelComplete(paint, channel))
        if (SmartReference<TextureResource> texture = paint->contentTexture(channel)) return texture;
  // 4. A render of its own.
  const int32_t under = std::max(project->mapOptions.viewportUndersample, 1);
  // Without a region the preview is a square whose side is the project height divided by the
  // undersampling: 2048 with 2 gives 1024. The lower bound of 1 on the divisor rules out a
  // division by zero.
  const int32_t width = p_region.hasExtent() ? p_region.width() : project->mapOptions.projectHeight / under;
  const int32_t height = p_region.hasExtent() ? p_region.height() : width;
  if (width < 1 || height < 1) return nullptr;
  SmartReference<TextureResource> texture;
  {
    // Declared before the renderer, so it is destroyed after it and the caller's state returns
    // once the renderer is gone.
    RenderStateKeeper keep;
    LayerRenderer renderer;
    renderer.project = project;
    if (!renderer.setSize(width, height)) return nullptr;
    const bool inStack = p_layer->isInMaskStack();
    SmartReference<BufferPool::Buffer> result;
    bool uvOverlay = false;
    // Plain view of channel 0, in three cases: a layer in mask mode shows its base effect alone,
    // one outside a mask stack shows its evaluated mask, and one inside a stack shows its own
    // contribution with the UV overlay.
    if (channel == 0 && !p_maskView) {
      if (p_layer->maskMode) {
        result = alone(renderer, p_layer->maskBaseEffect.get(), 0);
      } else if (!inStack) {
        result = p_layer->maskBaseEffect ? evaluateVisible(renderer, *p_layer) : white(renderer, 0);
      } else {
        uvOverlay = true;
        // A layer without a content effect is composited, and an ordinary effect is rendered
        // alone. An adjustment shows the evaluated mask of the stack's owner instead, and without
        // an owner the result stays null and so does the preview.
        if (!p_layer->contentEffect) result = composite(renderer, *p_layer, 0);
        else if (!p_layer->isAdjustment()) result = alone(renderer, p_layer->contentEffect.get(), 0);
        else if (Layer* owner = maskStackOwner(p_layer)) result = evaluateVisible(renderer, *owner);
      }
    } else if (channel == 0) {
      // The mask view shows the finished mask instead of one contribution: the layer's own in mask
      // mode, the owner's from within a stack, else the layer's own again, or white when it has no
      // base effect.
      if (p_layer->maskMode) result = evaluateVisible(renderer, *p_layer);
      else if (inStack && maskStackOwner(p_layer)) result = evaluateVisible(renderer, *maskStackOwner(p_layer));
      else result = p_layer->maskBaseEffect ? evaluateVisible(renderer, *p_layer) : white(renderer, 0);
    } else if (!p_layer->contentEffect) {
      result = composite(renderer, *p_layer, channel);
    } else if (p_layer->isAdjustment()) {
      // An adjustment is shown through the composite of the whole project from the root.
      if (project->root) result = composite(renderer, *project->root, channel);
    } else {
      result = alone(renderer, p_layer->contentEffect.get(), channel);
    }
    if (result && !result->hasGpuTexture()) {
      // A constant may be the layer's cached mask, which stands for its colour as it is: the
      // texture of the picture is made on a buffer of its own.
      const float* color = result->constantColor;
      SmartReference<BufferPool::Buffer> own(
          new BufferPool::Buffer(result->description.format, color[0], color[1], color[2], color[3]));
      own->allocate(width, height);
      result = own;
    }
    if (result && result->texture) {
      // A copy the caller may keep: the result is a pooled buffer. It keeps the buffer's rows, as
      // the channel buffers and paint textures the other previews show do.
      ImageHandle image = LayerPaintSupport::textureToImage(result->texture.get(), false);
      if (hasLevels(image)) {
        cpr::TextureDesc desc;
        desc.width = uint16_t(image->width());
        desc.height = uint16_t(image->height());
        desc.format = uint8_t(image->format());
        // The texture must be a render target because drawUVMask may draw into it below.
        desc.renderTarget = 1;
        texture = createTextureResource(desc, image, TEXTURE_FLAG_SINGLE_LEVEL);
      }
      // The overlay's outcome is not checked: if it cannot be drawn, the picture is returned
      // without it.
      if (texture && uvOverlay) {
        const float green[4] = {0, 1, 0, 1};
        drawUVMask(*texture, *project, green);
      }
    }
    if (result) renderer.recycleBuffer(result);
    renderer.releaseBuffers();
  }
  return texture;
}

SmartReference<TextureResource> renderSelectedLayerPreview(int p_channel, bool p_maskView,
                                                           const LayerPreviewRegion& p_region) {
  LayerProject* project = currentProject();
  if (!project) return nullptr;
  const int channel = resolveEditChannel(p_channel);
  // Tested on the resolved channel, so a request that resolves to one of these values is refused
  // too.
  if (channel == -1 || channel == 24) return nullptr;
  // With nothing selected the preview falls back to the root layer.
  Layer* layer = project->firstSelected() ? project->firstSelected() : project->root.get();
  return renderLayerPreview(layer, channel, p_maskView, p_region);
}

// Renders again only when the key built from the current state differs from the stored one. The
// caller keeps texture and key together between calls. True means that a render was attempted, and
// the texture may still be null.
bool updateLayerPreview(SmartReference<TextureResource>& r_texture, uint64_t& r_key, int p_channel, bool p_maskView,
                        const LayerPreviewRegion& p_region) {
  LayerProject* project = currentProject();
  if (!project || p_channel == 24 || p_channel == -1) return false;
  const int channel = resolveEditChannel(p_channel);
  if (channel < 0 || channel >= kLayerChannels) return false;
  uint64_t key = kLayerHashBasis;
  key = mixKey(key, project->channelHash(channel));
  key = mixKey(key, p_maskView ? 1 : 0);
  key = mixKey(key, uint64_t(channel));
  Layer* first = project->firstSelected();
  auto mixLayer = [&]() {
    Effect* effect = first ? (first->maskMode ? first->maskBaseEffect.get() : first->contentEffect.get()) : nullptr;
    if (first) {
      key = mixKey(key, first->uid);
      key = mixKey(key, first->channelHash(LayerHashQuery{channel, false, nullptr, false}));
    } else {
      // An absent layer or effect still alters the key, so going from something to nothing is
      // noticed as a change.
      key *= 0x9ffaac085635bc91ull;
    }
    if (effect) {
      key = mixKey(key, effect->uid);
      key = mixKey(key, effect->settingsHash(channel));
    } else {
      key *= 0x9ffaac085635bc91ull;
    }
  };
  // The mask view of another channel shows the compositor's buffer, which the project's channel
  // hash already covers. The selection is left out there, so selecting another layer causes no new
  // render.
  if (!p_maskView || channel == 0) {
    if (p_maskView) {
      // Picks the layer whose mask is on show, so an edit to a sibling mask in the same stack also
      // renews the preview. With no selection maskStackOwner receives null and returns null.
      Layer* shown = first && first->maskMode ? first : maskStackOwner(first);
      if (shown) {
        key = mixKey(key, shown->uid);
        key = mixKey(key, shown->maskChannelHash());
      } else {
        key *= 0x9ffaac085635bc91ull;
      }
    }
    mixLayer();
  }
  // A preview that came out empty is tried again.
  if (key == r_key && r_texture) return false;
  r_texture = renderSelectedLayerPreview(channel, p_maskView, p_region);
  r_key = key;
  return true;
}

// Draws straight into the target and returns false, leaving it untouched, when there is no
// geometry of its exact size or the output cannot be created.
bool drawUVMask(TextureResource& r_target, const LayerProject& p_project, const float* p_rgba) {
  // The islands come from the linked meshes' paint geometry of the target's size: the pass
  // colours every texel no triangle covers and leaves the covered ones as they are.
  const cpr::TextureDesc& desc = r_target.desc();
  if (!p_project.gbufferOfSize(desc.width, desc.height)) return false;
  cpr::OutputDesc outputDesc;
  outputDesc.render[0].texture = &r_target.texture();
  cpr::Output output;
  if (!output.create(outputDesc)) return false;
  RenderStateKeeper keep;
  const bool drawn = drawOutsideUVs(output, p_project, desc.width, desc.height, p_rgba);
  output.destroy();
  return drawn;
}

}  // namespace orvo
