#include "layers/layerstackevaluation.h"

#include <algorithm>

#include "core/profiler.h"
#include "layers/effect.h"
#include "layers/layer.h"
#include "layers/layerblendstage.h"
#include "layers/layerpreview.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "layers/layerrenderswitches.h"
#include "layers/linkedgbuffer.h"

namespace orvo {

namespace {

LayerBlendStage defaultStage() {
  LayerBlendStage stage;
  stage.blendMode = 4;
  stage.opacity = 1.0f;
  stage.maskValue = 1.0f;
  return stage;
}

// Whether what a layer is composited over was built over no backing, so that its colour carries
// its coverage: the first layer of a group, or of a mask stack without a mask base, lies over
// nothing. The root's layers lie over its base and the children of a layer with content over
// that content, both taken as they are; a pass-through group hands its layers what lies below it.
bool backingCoverageMixed(const Layer& p_layer, int p_channel) {
  const Layer* parent = p_layer.parent;
  if (!parent) return false;
  for (const SmartReference<Layer>& mask : parent->masks)
    if (mask.get() == &p_layer) return !parent->maskBaseEffect || !parent->maskBaseEffect->isChannelEnabled(0);
  if (parent->isRoot() || parent->contentEffect) return false;
  if (parent->blendMode[p_channel] == 14) return backingCoverageMixed(*parent, p_channel);
  return true;
}

void giveBack(LayerRenderer& r_renderer, LayerBuffer& r_buffer) {
  if (r_buffer) r_renderer.recycleBuffer(r_buffer);
  r_buffer = nullptr;
}

bool canLoadStore(const ChannelFormat& p_format) { return p_format.channelCount < 3 || !p_format.sRGB; }

// Holds the layer's profiler zones open for one evaluation.
struct LayerZones {
  LayerZones(const Layer& p_layer, int p_channel) : layer(p_layer), channel(p_channel) { open(); }
  ~LayerZones() { close(); }
  void open() {
    if (!opened) layerScopeBegin(layer, channel);
    opened = true;
  }
  void close() {
    if (opened) layerScopeEnd();
    opened = false;
  }
  const Layer& layer;
  int channel;
  bool opened = false;
};

// Replacing a layer's content (the caller set replacedLayer with a colour or a texture).
LayerBuffer replaceLayer(LayerRenderer& r_renderer, LayerBuffer p_backing, Layer& r_layer, int p_channel,
                         const LayerBlendStage& p_stage, LayerBuffer& r_mask) {
  ProfileScope zone("Quantum Replace");
  const ChannelFormat format = r_renderer.channelFormat(p_channel);
  LayerBuffer target = r_renderer.acquireBuffer(format);
  LayerRenderPass pass(p_channel, format);
  if (p_backing) {
    pass.blendStage = p_stage;
  } else {
    p_backing = r_renderer.acquireBuffer(format);
    const float clear[4] = {0, 0, 0, 0};
    if (p_backing) p_backing->stripToConstant(clear);
    pass.blendStage.setBacking(p_backing.get(), r_layer.blendMode[p_channel]);
    pass.blendStage.setMask(r_mask.get());
  }
  bool drawn = false;
  if (r_renderer.replaceBuffer)
    drawn = r_renderer.compositeTexture(*target, &r_renderer.replaceBuffer->texture(), pass, nullptr);
  else
    drawn = r_renderer.fillPassColor(*target, r_renderer.replaceColor, pass);
  (void)drawn;
  if (r_renderer.traceImages) {
    char label[160];
    if (r_renderer.replaceBuffer)
      std::snprintf(label, sizeof(label), "**Quantum Replaced**");
    else
      std::snprintf(label, sizeof(label), "**Quantum Replaced with (%.2f, %.2f, %.2f, %.2f)**", r_renderer.replaceColor[0],
                    r_renderer.replaceColor[1], r_renderer.replaceColor[2], r_renderer.replaceColor[3]);
    r_renderer.trace.addStep(&r_layer, label, textureResourceTraceImage(r_renderer.replaceBuffer),
                             captureTraceImage(p_backing), captureTraceImage(target), captureTraceImage(r_mask),
                             SparseData_t<16, 16>::fullCoverage());
  }
  giveBack(r_renderer, p_backing);
  giveBack(r_renderer, r_mask);
  return target;
}

// Whether the project's linked meshes give their UV islands at this size.
bool uvIslandsAt(const LayerProject& p_project, int32_t p_width, int32_t p_height) {
  if (p_width <= 0 || p_height <= 0) return false;
  LinkedGBuffer* gbuffer = p_project.gbufferOfSize(uint32_t(p_width), uint32_t(p_height));
  return gbuffer && gbuffer->isValid();
}

// Masks out what lies outside the UV islands of the project's linked meshes: those texels take
// the value 0 at full coverage. Only a buffer this evaluation alone holds is drawn into; one that
// is shared (a cache's, or a buffer handed on by an effect) is copied first.
void maskOutsideUVs(LayerRenderer& r_renderer, const LayerProject& p_project, LayerBuffer& r_mask) {
  if (!uvIslandsAt(p_project, r_mask->width(), r_mask->height())) return;
  if (r_mask->refCount() > 1 || !r_mask->returnable) {
    LayerBuffer copy = r_renderer.acquireBuffer(r_mask->description);
    if (!copy || !copy->hasGpuTexture()) return;
    r_renderer.copyBuffer(*copy, *r_mask);
    r_mask = copy;
  }
  const float outside[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  drawUVMask(*r_mask->texture, p_project, outside);
}

}  // namespace

uint32_t effectDitherSeed(int p_channel, uint64_t p_effectId) {
  uint32_t hash = 5381u;
  hash = hash * 33u + uint32_t(p_channel);
  hash = hash * 33u + uint32_t(p_effectId & 0xffffffffu);
  return hash;
}

LayerBuffer renderLayerEffect(LayerRenderer& r_renderer, LayerBuffer p_backing, Effect& r_effect, int p_channel,
                              const LayerBlendStage& p_stage) {
  pushDitherSeed(effectDitherSeed(p_channel, r_effect.uid));
  LayerBuffer result = r_effect.render(r_renderer, p_backing, p_channel, p_stage);
  if (r_renderer.project) r_renderer.project->releaseInputMapOverrides();
  popDitherSeed();
  return result;
}

int baseInputMapSlot(int p_channel, bool p_thicknessAsScatter) {
  switch (p_channel) {
    case 2: return INPUT_ALBEDO;
    case 3: return INPUT_SPECULAR;
    case 4: return INPUT_GLOSS;
    case 5: return INPUT_ROUGHNESS;
    case 6: return INPUT_METALNESS;
    case 9: return INPUT_TRANSPARENCY;
    case 10: return INPUT_HEIGHT;
    case 12: return INPUT_BUMP;
    case 13: return INPUT_EMISSIVE;
    case 14: return p_thicknessAsScatter ? int(INPUT_THICKNESS) : -1;
    case 15: return INPUT_TRANSMISSION_MASK;
    case 16: return INPUT_ANISO_DIR;
    case 17: return INPUT_FUZZ;
    case 18: return INPUT_SHEEN;
    case 19: return INPUT_SHEEN_ROUGHNESS;
    case 20: return INPUT_CUSTOM;
    case 21: return INPUT_REFRACTION_DEPTH;
    case 22: return INPUT_GLINT;
    case 23: return INPUT_GLINT_ROUGHNESS;
    default: return -1;
  }
}

LayerBuffer compositeBaseInputMap(LayerRenderer& r_renderer, LayerBuffer p_backing, int p_channel) {
  LayerProject* project = r_renderer.project;
  if (!project) return p_backing;
  const int slot = baseInputMapSlot(p_channel, project->mapOptions.useThicknessAsScatter);
  if (slot < 0) return p_backing;
  TextureResource* texture = project->inputMapTexture(slot);
  if (!texture || !texture->texture().valid()) return p_backing;
  layerInputScopeBegin(p_channel);
  LayerBuffer result = r_renderer.acquireChannelBuffer(p_channel);
  const cpr::TextureDesc& desc = texture->texture().getDesc();
  ChannelFormat format(desc.format, false);
  format.sRGB = desc.sRGB != 0;
  if (result) r_renderer.copyTexture(*result, &texture->texture(), format);
  layerInputScopeEnd();
  giveBack(r_renderer, p_backing);
  return result;
}

LayerBuffer compositeFinalInputMap(LayerRenderer& r_renderer, LayerBuffer p_backing, int p_channel) {
  LayerProject* project = r_renderer.project;
  if (!project) return p_backing;
  int slot = -1, mode = 0;
  if (p_channel == 1) {
    slot = INPUT_NORMAL;
    mode = 3;
  } else if (p_channel == 7) {
    slot = INPUT_AO;
    mode = 5;
  } else if (p_channel == 8) {
    slot = INPUT_CAVITY;
    mode = 5;
  }
  if (slot < 0) return p_backing;
  TextureResource* texture = project->inputMapTexture(slot);
  if (!texture || !texture->texture().valid()) return p_backing;
  layerInputScopeBegin(p_channel);
  const ChannelFormat output = r_renderer.channelFormat(p_channel);
  LayerRenderPass pass(p_channel, p_backing ? p_backing->description.format : output, output);
  if (p_backing) {
    pass.blendStage.setBacking(p_backing.get(), mode);
  } else {
    pass.blendStage.setBacking(nullptr, 13);
    if (p_channel == 1) {
      const float flat[4] = {0.5f, 0.5f, 1.0f, 0.0f};
      pass.blendStage.setBackingColor(flat);
    }
  }
  LayerBuffer target = r_renderer.acquireChannelBuffer(p_channel);
  const InputMap map = project->getInputMap(slot, true);
  LayerInputMap bound;
  bound.enabled = true;
  bound.texture = &texture->texture();
  bound.pixelFormat = uint8_t(texture->texture().getDesc().format);
  bound.flipX = map.flipX;
  bound.flipY = map.flipY;
  bound.flipZ = map.flipZ;
  bound.leftHanded = map.leftHanded;
  if (target) r_renderer.compositeInputMap(*target, uint32_t(slot), pass, bound, project->mapOptions.tangentHandedness);
  layerInputScopeEnd();
  giveBack(r_renderer, p_backing);
  return target;
}

LayerBuffer renderLayerStack(LayerRenderer& r_renderer, Layer& r_root, int p_channel, bool p_skipInputMaps) {
  LayerBuffer running;
  if (r_root.contentEffect) running = renderLayerEffect(r_renderer, nullptr, *r_root.contentEffect, p_channel, defaultStage());
  if (!p_skipInputMaps) running = compositeBaseInputMap(r_renderer, running, p_channel);
  for (size_t i = 0; i < r_root.children.size(); ++i) {
    SmartReference<Layer> child = r_root.children[i];
    running = compositeLayer(r_renderer, running, *child, p_channel, false);
  }
  if (LayerProject* project = r_root.getProject()) project->releaseInputMapOverrides();
  if (!p_skipInputMaps) running = compositeFinalInputMap(r_renderer, running, p_channel);
  return running;
}

namespace {

LayerBuffer compositeChildren(LayerRenderer& r_renderer, Layer& r_group, int p_channel) {
  LayerBuffer running;
  for (size_t i = 0; i < r_group.children.size(); ++i) {
    SmartReference<Layer> child = r_group.children[i];
    running = compositeLayer(r_renderer, running, *child, p_channel, false);
  }
  return running;
}

}  // namespace

LayerBuffer renderSingleLayer(LayerRenderer& r_renderer, Layer& r_layer, int p_channel) {
  if (!r_layer.contentEffect) return compositeChildren(r_renderer, r_layer, p_channel);
  SmartReference<Effect> effect = r_layer.contentEffect;
  return renderLayerEffect(r_renderer, nullptr, *effect, p_channel, defaultStage());
}

LayerBuffer renderEnclosingGroup(LayerRenderer& r_renderer, Layer& r_layer, int p_channel) {
  Layer* group = &r_layer;
  while (group && group->contentEffect) group = group->getParent();
  if (group && !group->isRoot()) return compositeChildren(r_renderer, *group, p_channel);
  Layer* root = &r_layer;
  while (root->getParent()) root = root->getParent();
  return renderLayerStack(r_renderer, *root, p_channel, false);
}

LayerBuffer compositeLayer(LayerRenderer& r_renderer, LayerBuffer p_backing, Layer& r_layer, int p_channel,
                           bool p_skipMasks) {
  // 1. Stops.
  if (&r_layer == r_renderer.stopLayer || r_renderer.stopped) {
    r_renderer.stopped = true;
    return p_backing;
  }
  if (&r_layer == r_renderer.stopAfterLayer) r_renderer.stopped = true;
  // 2. Visibility.
  if (!r_layer.isRoot() && !r_layer.affectsChannel(p_channel, r_renderer.opacityVisibility)) return p_backing;
  if (!r_layer.isRoot() && !r_layer.visible) return p_backing;
  LayerZones zones(r_layer, p_channel);
  LayerBuffer& B = p_backing;
  const ChannelFormat format = r_renderer.channelFormat(p_channel);

  // 4. The blend stage.
  LayerBlendStage S = defaultStage();
  S.opacity = r_layer.opacityMultiplier * r_layer.channelOpacity[p_channel];
  // The root's base is opaque, so its layers need no clipping to it, and a layer rendered on its own (a
  // preview, a rasterize) has nothing of its parent below it to be clipped to.
  S.clipMasking = !(&r_layer == r_renderer.markedLayer ||
                    (r_layer.parent && (!r_layer.parent->contentEffect || r_layer.parent->isRoot())));
  const int mode = r_layer.blendMode[p_channel];
  S.setBacking(mode == 4 ? nullptr : B.get(), mode == 4 ? 4 : mode);
  S.backingPremultiplied = backingCoverageMixed(r_layer, p_channel);
  if (mode != 4 && !B && p_channel == 1) {
    const float flat[4] = {0.5f, 0.5f, 1.0f, 0.0f};
    S.setBackingColor(flat);
  }
  const bool passThrough = !r_layer.contentEffect && mode == 14;

  // 5. Masks.
  LayerBuffer M;
  p_skipMasks = p_skipMasks || r_layer.isMaskDisabledEffective();
  if (!p_skipMasks) {
    zones.close();
    M = evaluateLayerMask(r_renderer, r_layer, true);
    zones.open();
    if (M) {
      S.maskTexture = M->gpuTexture();
      S.maskValue = LayerBlendStage::maskCoverage(M->constantColor);
    }
  }

  // 6. Pass-through straight onto the backing.
  const bool straight = !M && passThrough && r_layer.channelOpacity[p_channel] == 1.0f;
  // 7. Adjustments blend their own output (which already holds the backing).
  if (r_layer.isAdjustment() && (mode == 0 || mode == 1)) S.blendMode = 13;
  // 8. A replaced layer.
  if (&r_layer == r_renderer.replacedLayer) return replaceLayer(r_renderer, B, r_layer, p_channel, S, M);

  // 9. The running buffer of a pass-through group starts from the backing.
  LayerBuffer R;
  if (passThrough && B) {
    if (straight) {
      R = B;
    } else {
      R = r_renderer.acquireBuffer(format);
      if (R) r_renderer.copyBuffer(*R, *B);
    }
  }

  // 10. No visible children: the layer's own effect over the backing.
  bool anyChild = false;
  for (const SmartReference<Layer>& child : r_layer.children)
    if (child->visible && child->affectsChannel(p_channel, true)) anyChild = true;
  if (!anyChild) {
    LayerBuffer result;
    if (!r_layer.contentEffect) {
      result = B;
    } else {
      const size_t before = r_renderer.trace.steps.size();
      result = renderLayerEffect(r_renderer, B, *r_layer.contentEffect, p_channel, S);
      if (!result) result = B;
      if (r_renderer.traceImages && r_renderer.trace.steps.size() == before)
        r_renderer.trace.addStep(&r_layer, "Sole Effect", TraceImage(), captureTraceImage(B), captureTraceImage(result),
                                 captureTraceImage(M), SparseData_t<16, 16>::fullCoverage());
      if (B && B.get() != result.get()) giveBack(r_renderer, B);
    }
    if (R && R.get() != result.get()) giveBack(r_renderer, R);
    giveBack(r_renderer, M);
    return result;
  }

  // 11. Visible children.
  if (r_layer.contentEffect) {
    const size_t before = r_renderer.trace.steps.size();
    R = renderLayerEffect(r_renderer, nullptr, *r_layer.contentEffect, p_channel, defaultStage());
    if (r_renderer.traceImages && r_renderer.trace.steps.size() == before)
      r_renderer.trace.addStep(&r_layer, "Color Effect (P+C Composite)", TraceImage(), captureTraceImage(B),
                               captureTraceImage(R), captureTraceImage(M), SparseData_t<16, 16>::fullCoverage());
  }
  for (size_t i = 0; i < r_layer.children.size(); ++i) {
    SmartReference<Layer> child = r_layer.children[i];
    R = compositeLayer(r_renderer, R, *child, p_channel, false);
    if (straight) B = R;
  }
  if (!R) {
    giveBack(r_renderer, M);
    return B;
  }
  LayerBuffer result;
  {
    ProfileScope groupZone("Group Composite");
    // Over no backing (the first layer of a group) the group still fades by its opacity and a
    // constant mask: only a group at full strength is its children's result as it stands.
    if (straight || (!B && !S.maskTexture && !S.maskLUT && S.opacity * S.maskValue >= 1.0f)) {
      result = R;
    } else {
      LayerRenderPass P(p_channel, R->description.format, format);
      const LayerCoverage coverage = r_layer.getSparseCoverage();
      P.blendStage = S;
      if (passThrough) P.blendStage.blendMode = 13;
      // The children of a group without content were composited over no backing, so R's colour
      // holds its coverage; blending it by its alpha as well would darken (or, on Normal,
      // flatten) every texel the group does not fully cover.
      if (!r_layer.contentEffect && !passThrough) {
        P.blendStage.sourcePremultiplied = true;
        if (p_channel == 1) {
          const float flat[4] = {0.5f, 0.5f, 1.0f, 0.0f};
          std::copy(flat, flat + 4, P.blendStage.sourceBase);
        }
      }
      P.compute = LayerRenderSwitches::get(6) && !LayerRenderSwitches::get(13) && canLoadStore(format);
      P.rasterInPlace = LayerRenderSwitches::get(13) && canLoadStore(format);
      // Group composites draw the whole target: the mask coverage of the stand-in sparse
      // masks is kept on the CPU and not handed to the GPU pass.
      (void)coverage;
      LayerBuffer T;
      const TraceImage before = r_renderer.traceImages ? captureTraceImage(B) : TraceImage();
      if ((P.compute || P.rasterInPlace) && B && B->hasGpuTexture() && B->width() >= 2 && B->height() >= 2) {
        T = B;
        P.blendStage.backingLoadStore = true;
      } else {
        T = r_renderer.acquireBuffer(format);
        P.compute = false;
        P.rasterInPlace = false;
      }
      bool drawn = false;
      if (T) {
        if (R->hasGpuTexture()) drawn = r_renderer.compositeTexture(*T, R->gpuTexture(), P, nullptr);
        else drawn = r_renderer.fillPassColor(*T, R->constantColor, P);
      }
      if (!drawn && T && T.get() == B.get()) {
        // The in-place target could not be made: draw into a new buffer instead.
        T = r_renderer.acquireBuffer(format);
        P.compute = P.rasterInPlace = P.blendStage.backingLoadStore = false;
        if (T) {
          if (R->hasGpuTexture()) drawn = r_renderer.compositeTexture(*T, R->gpuTexture(), P, nullptr);
          else drawn = r_renderer.fillPassColor(*T, R->constantColor, P);
        }
      }
      if (r_renderer.traceImages)
        r_renderer.trace.recordStep(&r_layer, "Comp. Group", captureTraceImage(R), before, captureTraceImage(T), P);
      if (T.get() != R.get()) giveBack(r_renderer, R);
      result = T;
    }
  }
  if (B && B.get() != result.get()) giveBack(r_renderer, B);
  giveBack(r_renderer, M);
  return result;
}

LayerBuffer evaluateLayerMask(LayerRenderer& r_renderer, Layer& r_layer, bool p_updatePreview) {
  ProfileScope zone("Mask");
  if (&r_layer == r_renderer.stopLayer || r_renderer.stopped) {
    r_renderer.stopped = true;
    return nullptr;
  }
  if (&r_layer == r_renderer.stopAfterLayer) r_renderer.stopped = true;
  // A replaced mask.
  if (&r_layer == r_renderer.replacedMaskLayer) {
    ProfileScope replace("quantumReplace");
    LayerBuffer mask = r_renderer.acquireChannelBuffer(0);
    if (!mask) return nullptr;
    if (r_renderer.replaceMaskTexture) {
      const cpr::TextureDesc& desc = r_renderer.replaceMaskTexture->texture().getDesc();
      ChannelFormat format(desc.format, false);
      format.sRGB = desc.sRGB != 0;
      r_renderer.copyTexture(*mask, &r_renderer.replaceMaskTexture->texture(), format);
    } else {
      const float v = r_renderer.replaceMaskValue;
      const float value[4] = {v, v, v, 1.0f};
      r_renderer.fillBuffer(*mask, value);
    }
    return mask;
  }
  // No mask at all.
  if (!r_layer.maskBaseEffect && r_layer.masks.empty()) {
    r_layer.cachedMask = nullptr;
    r_layer.maskKey = kLayerHashBasis;
    return nullptr;
  }
  const bool readAllowed = r_renderer.maskCacheEnabled && !r_layer.isInMaskStack() && !r_renderer.useProjectBufferDesc;
  const bool writeAllowed = readAllowed && r_renderer.maskCacheRequested;
  LayerHashQuery query;
  query.channel = 0;
  query.withMask = true;
  uint64_t key = r_layer.maskStackHash(query);
  if (r_layer.contentEffect) key = layerHashMix(key, r_layer.contentEffect->settingsHash(0));
  for (const SmartReference<Layer>& child : r_layer.children) key = layerHashMix(key, child->maskChannelHash());
  // Where the linked meshes give UV islands at this size the mask is cut to them, so a mask made
  // without them, or from another layout, is another mask.
  if (r_renderer.project && uvIslandsAt(*r_renderer.project, r_renderer.width, r_renderer.height))
    key = layerHashMix(key, r_renderer.project->linkedMeshesHash);
  // The hit test.
  if (readAllowed && r_layer.maskKey == key && r_layer.cachedMask &&
      (!r_layer.cachedMask->hasGpuTexture() ||
       (r_layer.cachedMask->width() >= r_renderer.width && r_layer.cachedMask->height() >= r_renderer.height))) {
    ProfileScope hit("Cache Hit");
    return r_layer.cachedMask;
  }
  ProfileScope miss("Cache Miss");
  LayerBuffer R;
  // A base that does not produce the Mask channel leaves the mask layers over nothing.
  if (r_layer.maskBaseEffect && r_layer.maskBaseEffect->isChannelEnabled(0))
    R = renderLayerEffect(r_renderer, nullptr, *r_layer.maskBaseEffect, 0, defaultStage());
  for (size_t i = 0; i < r_layer.masks.size(); ++i) {
    SmartReference<Layer> mask = r_layer.masks[i];
    R = compositeLayer(r_renderer, R, *mask, 0, false);
  }
  if (R && R->hasGpuTexture() && r_renderer.project) maskOutsideUVs(r_renderer, *r_renderer.project, R);
  if (writeAllowed) {
    if (!R) {
      if (r_layer.cachedMask) {
        r_layer.cachedMask->returnable = true;
        r_renderer.recycleBuffer(r_layer.cachedMask);
      }
      r_layer.cachedMask = nullptr;
      r_layer.maskKey = 0;
    } else {
      ProfileScope write("Cache Write");
      const bool full = LayerRenderSwitches::get(4);
      LayerBuffer& cached = r_layer.cachedMask;
      const uint32_t wanted = full ? R->description.format.toTextureFormat() : uint32_t(cpr::R8);
      const bool keep = cached && cached->width() == R->width() && cached->height() == R->height() && cached->hasGpuTexture() &&
                        cached->description.format.toTextureFormat() == wanted;
      if (!R->hasGpuTexture()) {
        // A constant mask is cached as it is.
        cached = R;
      } else if (!keep) {
        BufferPool::Description d = R->description;
        if (!full) d.format = ChannelFormat(cpr::R8, false);
        cached = r_renderer.acquireBuffer(d);
      }
      if (cached) {
        cached->returnable = false;
        r_layer.maskKey = key;
        if (cached.get() != R.get()) {
          r_renderer.copyBuffer(*cached, *R);
          giveBack(r_renderer, R);
          R = cached;
        }
      }
    }
  }
  if (p_updatePreview && !r_layer.masks.empty() && R && r_layer.maskThumbnail && r_layer.maskThumbnail->hasGpuTexture())
    r_renderer.previewBuffer(r_layer.maskThumbnail->colorOutput, *R, true);
  return R;
}

}  // namespace orvo
