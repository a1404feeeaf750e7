// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/painteffecteditor.h"

#include <algorithm>

#include "core/filesystem.h"
#include "core/log.h"
#include "editor/dragpayloadmaterial.h"
#include "gui/autoimagebox.h"
#include "gui/channelselector.h"
#include "gui/dragpayloadfiles.h"
#include "gui/dragpayloadlibrary.h"
#include "gui/drawer.h"
#include "gui/guidraw.h"
#include "gui/uiframe.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layertreeops.h"
#include "layerui/materialsurfaceeditor.h"
#include "material/materialfile.h"
#include "paint/effectpaint.h"
#include "scene/scene.h"
#include "tools/brusheditor.h"
#include "tools/gradienteditor.h"
#include "viewport/toolbar.h"
#include "viewport/viewportlink.h"

namespace orvo {

namespace {

constexpr uint64_t kFnvPrime = 1099511628211ull;
constexpr int32_t kLibraryMaterial = 2, kLibraryBrushPreset = 7;
constexpr int kGradientToolSlot = 1;

uint32_t activeToolCode() {
  Scene* scene = viewportScene();
  SmartReference<VPTool> tool = scene ? scene->toolSlot.currentTool() : SmartReference<VPTool>();
  return tool ? tool->getTypeCode() : 0u;
}

// The selector inside an "Active Maps" drawer.
ChannelSelector* selectorOf(Drawer* p_drawer) {
  SmartReference<AutoWindow> inside = p_drawer ? p_drawer->getContent() : SmartReference<AutoWindow>();
  if (!inside) return nullptr;
  for (const SmartReference<Control>& item : inside->items)
    if (auto* selector = dynamic_cast<ChannelSelector*>(item.get())) return selector;
  return nullptr;
}

void placePaintEffectEditor(EffectPaint& r_effect, AutoWindow& r_content, AutoWindow* p_stretchy) {
  SmartReference<PaintEffectEditor> editor(new PaintEffectEditor(&r_effect, p_stretchy));
  editor->host = &r_content;
  r_content.add(SmartReference<Control>(editor.get()));
  r_content.layout();
  editor->layout();
}

}  // namespace

void installPaintEffectEditor() { paintEffectEditorHook() = &placePaintEffectEditor; }

PaintEffectEditor::PaintEffectEditor(EffectPaint* p_effect, AutoWindow* p_stretchy)
    : AutoWindow("Paint Surface Window"), stretchy(p_stretchy), effect(p_effect) {
  if (p_effect) {
    const PaintToolSettings& slot = p_effect->tools.slot(currentSlotIndex());
    surface = slot.material;
    channelMask = slot.channelMask;
    const LayerProject* project = p_effect->getProject();
    if (!isMaskEffect() && project) channelMask &= project->channelMask;
  }
  rebuild();
  setUndoLabel("Modify Paint Material");
  hash = surfaceHash(surface, channelMask);
}

PaintEffectEditor::~PaintEffectEditor() {
  // A preset dialog left open does not outlive the panel it was opened from.
  UIFrame::hideWindow("savepreset");
  surface.projector.onChange = Function<void()>();
  surface.projector.onMethodChange = Function<void()>();
  effect = nullptr;
}

int PaintEffectEditor::currentSlotIndex() const {
  const int index = effect ? effect->tools.activeSlot : 0;
  return index >= 0 && index < PaintToolPalette::SLOTS ? index : 0;
}

bool PaintEffectEditor::effectIsCurrent() const {
  return effect && currentProjectEffect() == static_cast<Effect*>(effect.get());
}

bool PaintEffectEditor::isMaskEffect() const { return effect && orvo::isMaskEffect(effect.get()); }

void PaintEffectEditor::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  r_width = host ? host->getQuad().width() - 2.0f * host->marginX : getQuad().width();
  r_height = contentHeight;
  r_width = std::max(r_width, getMinWidth());
  r_height = std::max(r_height, getMinHeight());
  r_stretchX = false;
  r_stretchY = true;
}

void PaintEffectEditor::setQuad(const GUIQuad& p_quad) {
  const float height = p_quad.height();
  AutoWindow::setQuad(GUIQuad::rect(p_quad.left(), 3.0f, p_quad.right(), 3.0f + height));
  if (surfaceControls) {
    GUIQuad q = surfaceControls->getQuad();
    surfaceControls->setQuad(GUIQuad::rect(q.left(), q.bottom(), q.left() + p_quad.width(), q.top()));
  }
  layout();
}

void PaintEffectEditor::rebuild() {
  ++rebuilds;
  removeAllChildren();
  clear();
  setSpacing(0.0f, 0.0f, 4.0f, 4.0f);
  setBackgroundImage(loadControlImageSRGB("windowbg.tga"));
  surfaceControls = nullptr;
  surfaceEditor = nullptr;
  contentKinds.clear();
  offeredChannels = 0;
  // The gradient sections of an earlier build go with it.
  if (GradientEditor* gradients = GradientEditor::find()) gradients->clearChannelControls();
  if (!effect) return;
  PaintEffectEditor* self = this;

  const bool isMask = isMaskEffect();
  const LayerProject* project = effect->getProject();
  const uint32_t offered = isMask ? 1u : (project ? project->channelMask : 0u);
  toolCode = activeToolCode();

  if (toolCode == fourCC("LPER")) {
    SmartReference<AutoWindow> controls(new AutoWindow("Surface Controls"));
    surfaceControls = controls.get();
    createActiveMapsDrawer(&channelMask, controls.get(), offered, [self]() { self->channelsChanged(); });
    controls->setSpacing(0.0f, 0.0f, 0.0f, 0.0f);
    controls->layout();
    add(SmartReference<Control>(controls.get()));
    contentKinds.push_back("selector");
    offeredChannels = offered;
  } else if (toolCode == fourCC("LPNT") || toolCode == fourCC("FLFL")) {
    surface.projector.onChange = [self]() { self->applySurface(); };
    surface.projector.onMethodChange = [self]() {
      ToolBar::toolsChanged = true;
      self->applySurface();
    };
    SmartReference<AutoWindow> controls(new AutoWindow("Surface Controls"));
    surfaceControls = controls.get();
    controls->setBackgroundImage(loadControlImageSRGB("windowbg.tga"));
    add(SmartReference<Control>(controls.get()));
    surface.loadPendingTextures();
    surface.finishTextureLoads();
    SmartReference<MaterialSurfaceEditor> editor(
        new MaterialSurfaceEditor(&surface, &channelMask, offered, toolCode == fourCC("LPNT")));
    editor->onChanged = [self](Control*) { self->applySurface(); };
    editor->onActiveChannelsChanged = [self]() { self->channelsChanged(); };
    surfaceEditor = editor.get();
    controls->add(SmartReference<Control>(editor.get()));
    contentKinds.push_back("surface");
    if (AutoImageBox* preview = editor->previewImage(); preview && stretchy) {
      stretchy->removeAllChildren();
      stretchy->clear();
      stretchy->add(SmartReference<Control>(preview));
      MaterialSurfaceEditor* editorRef = editor.get();
      preview->dropHandler.set([self, editorRef](SmartReference<DragPayload> p_payload) {
        if (editorRef->drop(0.0f, 0.0f, p_payload)) return true;
        return self->drop(0.0f, 0.0f, p_payload);
      });
      stretchy->layout();
      contentKinds.push_back("preview");
    }
    controls->setSpacing(0.0f, 0.0f, 0.0f, 0.0f);
    controls->layout();
  }
  add(nullptr);

  if (toolCode == fourCC("GRDT")) {
    add(nullptr);
    if (isMask) {
      GradientEditor::placeChannels(*this, 1u);
    } else {
      const uint32_t gradientOffer = offered & ~(1u << 1);
      Drawer* drawer = createActiveMapsDrawer(&channelMask, this, gradientOffer, [self]() {
        if (!self->effectIsCurrent()) return;
        self->effect->tools.setChannelMask(kGradientToolSlot, self->channelMask);
        self->rebuild();
      });
      (void)selectorOf(drawer);
      contentKinds.push_back("selector");
      offeredChannels = gradientOffer;
      GradientEditor::placeChannels(*this, channelMask & gradientOffer);
    }
    contentKinds.push_back("gradient");
  }

  layout();
  for (SmartReference<Control> c = getParent(); c; c = c->getParent())
    if (auto* window = dynamic_cast<AutoWindow*>(c.get())) window->layout();
}

void PaintEffectEditor::channelsChanged() {
  const int index = effect ? effect->tools.activeSlot : -1;
  if (index >= 0 && index < PaintToolPalette::SLOTS && effectIsCurrent()) effect->tools.setChannelMask(index, channelMask);
  setQuad(getQuad());
  if (host) host->layout();
}

void PaintEffectEditor::applySurface() {
  Layer* layer = effect ? effect->owner : nullptr;
  if (layer && layer->getProject() && effectIsCurrent()) {
    const int index = effect->tools.activeSlot;
    if (index >= 0 && index < PaintToolPalette::SLOTS) {
      effect->tools.setMaterial(index, surface);
      // The slot's copy must not call back into this window once it is gone.
      MaterialSurface& stored = effect->tools.slot(index).material;
      stored.projector.onChange = Function<void()>();
      stored.projector.onMethodChange = Function<void()>();
      effect->tools.setChannelMask(index, channelMask);
      effect->markProjectDirty();
    }
    // A mask's tools paint the Mask channel only: the brush editor shows them as they are now.
    if (isMaskEffect())
      if (BrushEditor* brushes = BrushEditor::find()) brushes->syncFromActiveLayer();
  }
  hash = surfaceHash(surface, channelMask);
}

uint64_t PaintEffectEditor::surfaceHash(const MaterialSurface& p_surface, uint32_t p_mask) const {
  if (isMaskEffect()) p_mask = 1u;
  uint64_t h = p_surface.hash(MATERIAL_SURFACE_CHANNELS);
  for (int b = 0; b < 4; ++b) h = (h * kFnvPrime) ^ uint64_t((p_mask >> (8 * b)) & 0xFFu);
  if (p_surface.projector.surfaceMode == PROJECTOR_FIT_TO_BRUSH && p_surface.projector.useSpriteSheet) {
    const EffectPaint* active = GradientEditor::currentPaintEffect();
    const uint32_t frames = active ? uint32_t(active->tools.activeTool().brush.tip.texFrames) : 0u;
    for (int b = 0; b < 4; ++b) h = (h * kFnvPrime) ^ uint64_t((frames >> (8 * b)) & 0xFFu);
  }
  return h;
}

void PaintEffectEditor::animateSelf() {
  if (isHidden() || !effect || !surfaceControls) return;
  const PaintToolSettings& slot = effect->tools.slot(currentSlotIndex());
  uint32_t mask = slot.channelMask;
  const LayerProject* project = effect->getProject();
  if (!isMaskEffect() && project) mask &= project->channelMask;
  if (surfaceHash(slot.material, mask) == hash) return;
  surface = slot.material;
  channelMask = mask;
  rebuild();
  setQuad(getQuad());
  hash = surfaceHash(surface, channelMask);
  for (SmartReference<Control> c(this); c; c = c->getParent())
    if (auto* window = dynamic_cast<AutoWindow*>(c.get())) window->layout();
}

void PaintEffectEditor::takeMaterial(SmartReference<MaterialResource> p_material) {
  surface.setMaterial(std::move(p_material), true);
  applySurface();
  rebuild();
}

bool PaintEffectEditor::drop(float, float, SmartReference<DragPayload> p_payload) {
  if (auto* material = dynamic_cast<DragPayloadMaterial*>(p_payload.get())) {
    if (material->material) takeMaterial(material->material);
    return true;
  }
  if (auto* library = dynamic_cast<DragPayloadLibrary*>(p_payload.get())) {
    if (library->assetKind == kLibraryMaterial) {
      if (SmartReference<MaterialResource> loaded = loadMaterial(library->path.c_str(), library->path.c_str(), false))
        takeMaterial(loaded);
      return true;
    }
    if (library->assetKind == kLibraryBrushPreset) return effectIsCurrent() && effect->applyToolPreset(library->path);
    return false;
  }
  if (auto* files = dynamic_cast<DragPayloadFiles*>(p_payload.get())) {
    if (files->files.empty() || !effectIsCurrent()) return false;
    const std::string& path = files->files.front();
    // The JSON reader's bound, said before anything is read.
    if (getFileSize(path.c_str()) > kLargestPresetDrop) {
      logWarning("preset %s is too large", path.c_str());
      return false;
    }
    return effect->applyToolPreset(path);
  }
  return false;
}

}  // namespace orvo
