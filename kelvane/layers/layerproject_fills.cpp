// Fill layers made from a material or a file, and layers made from smart materials and masks.
#include <cstdint>
#include <string>
#include <vector>

#include "core/actionnames.h"
#include "core/filestream.h"
#include "core/filetype.h"
#include "core/log.h"
#include "core/memorystream.h"
#include "core/path.h"
#include "core/serializer.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/smartasset.h"

#include <algorithm>
#include "material/materialfile.h"
#include "material/materialresource.h"
#include "material/materialsurface.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

// Builds fill layers by adding a "FILL" layer, finding the material surface in its content effect
// and giving that surface a material or a texture. Each such change is followed by
// settingsChanged() on the effect. Smart materials and masks come instead from a replaceable pair
// of loader functions and are then inserted into the layer tree. The methods that add a layer
// return null when none results, and name the pending history action only once the layer is in
// place.
SmartLayerLoaders& loaders() {
  static SmartLayerLoaders s_loaders{
      [](const std::string& p_path) { return openSmartMaterial(p_path); },
      [](const std::string& p_path, Layer* p_target) { return openSmartMask(p_path, p_target); }};
  return s_loaders;
}

// The material surface a fill layer's content fills from, or null.
MaterialSurface* fillSurfaceOf(Layer& r_layer) {
  return r_layer.contentEffect ? r_layer.contentEffect->parameter<MaterialSurface>("channel") : nullptr;
}

}  // namespace

// An empty function leaves the current loader in place, so one can be replaced without the other.
void setSmartLayerLoaders(SmartLayerLoaders p_loaders) {
  if (p_loaders.material) loaders().material = std::move(p_loaders.material);
  if (p_loaders.mask) loaders().mask = std::move(p_loaders.mask);
}

// Materials are compared by name, not by pointer, so a different material whose name is in
// materialNames also counts as used. One with a null name never matches.
bool LayerProject::usesMaterial(const MaterialResource* p_material) const {
  return p_material && p_material->name() && usesMaterialName(p_material->name());
}

bool LayerProject::usesMaterialName(const std::string& p_name) const {
  return std::find(materialNames.begin(), materialNames.end(), p_name) != materialNames.end();
}

SmartReference<Layer> LayerProject::addFillLayerForMaterial(MaterialResource* p_material) {
  if (!p_material || usesMaterial(p_material)) return nullptr;  // never fill from its own output
  SmartReference<Layer> layer = addLayerOfType(effectTag("FILL"));
  if (!layer) return nullptr;
  // The fill's surface takes the material: every channel is filled from it.
  if (MaterialSurface* surface = fillSurfaceOf(*layer)) {
    surface->setMaterial(SmartReference<MaterialResource>(p_material), true);
    layer->contentEffect->settingsChanged();
  }
  if (p_material->name() && *p_material->name()) layer->name = p_material->name();
  makeLayerNameUnique(*layer);
  setPendingActionName("Add Fill Layer: " + layer->name);
  return layer;
}

SmartReference<Layer> LayerProject::addFillLayerFromFile(const std::string& p_path) {
  SmartReference<Layer> layer;
  if (pathHasFileType(p_path.c_str(), FileTypeSet(uint8_t(FILE_TYPE_QXMAT)))) {
    SmartReference<MaterialResource> material = loadMaterial(p_path.c_str(), p_path.c_str(), false);
    if (!material) return nullptr;
    layer = addFillLayerForMaterial(material.get());
  } else if (pathHasFileType(p_path.c_str(), FileTypeSet({uint8_t(FILE_TYPE_TGA), uint8_t(FILE_TYPE_BMP), uint8_t(FILE_TYPE_DDS),
                                                           uint8_t(FILE_TYPE_PSD), uint8_t(FILE_TYPE_TIFF), uint8_t(FILE_TYPE_PNG),
                                                           uint8_t(FILE_TYPE_JPEG), uint8_t(FILE_TYPE_PFM), uint8_t(FILE_TYPE_HDR),
                                                           uint8_t(FILE_TYPE_EXR)}))) {
    SmartReference<TextureResource> texture = getTextureResource(p_path.c_str(), cpr::TextureDesc(), TEXTURE_FLAG_MIPS, true);
    if (!texture) return nullptr;
    layer = addLayerOfType(effectTag("FILL"));
    // The image fills the Mask channel of the fill's surface.
    if (MaterialSurface* surface = layer ? fillSurfaceOf(*layer) : nullptr) {
      surface->setChannelTexture(0, texture);
      layer->contentEffect->settingsChanged();
    }
  }
  // Null here means a file type that matches neither branch, a material the project itself uses,
  // or a layer that could not be added.
  if (!layer) return nullptr;
  // A path of "maps/rust.png" gives "rust". For a material this replaces the name
  // addFillLayerForMaterial chose, so the unique name and the action name are worked out again.
  layer->name = pathStripExtension(pathFileName(p_path.c_str()).c_str());
  makeLayerNameUnique(*layer);
  setPendingActionName("Add Fill Layer: " + layer->name);
  return layer;
}

// Refuses the project's own materials, as addFillLayerForMaterial does. It changes an existing
// layer and sets no action name, which is left to the caller.
bool LayerProject::setFillMaterial(Layer& r_layer, MaterialResource* p_material) {
  MaterialSurface* surface = fillSurfaceOf(r_layer);
  if (!surface || !p_material || usesMaterial(p_material)) return false;
  surface->setMaterial(SmartReference<MaterialResource>(p_material), true);
  r_layer.contentEffect->settingsChanged();
  return true;
}

bool LayerProject::setFillMaskImage(Layer& r_layer, const std::string& p_path) {
  MaterialSurface* surface = fillSurfaceOf(r_layer);
  if (!surface) return false;
  SmartReference<TextureResource> texture = getTextureResource(p_path.c_str(), cpr::TextureDesc(), TEXTURE_FLAG_MIPS, true);
  // Checked before the surface is touched, so a failed load keeps the mask image it had.
  if (!texture) return false;
  surface->setChannelTexture(0, texture);
  r_layer.contentEffect->settingsChanged();
  return true;
}

SmartReference<Layer> LayerProject::addSmartMaterial(const std::string& p_path) {
  SmartReference<Layer> layer = loaders().material ? loaders().material(p_path) : nullptr;
  if (!layer) return nullptr;
  layer->allocateThumbnails(thumbnailDesc);
  insertAndSelect(layer);
  // Without a parent the layer did not get into the tree, so no action is named.
  if (!layer->parent) return nullptr;
  setPendingActionName("Add Smart Material: " + layer->name);
  return layer;
}

SmartReference<Layer> LayerProject::addSmartMask(const std::string& p_path, Layer* p_target, const std::string& p_name) {
  // The root counts as no target: the new layer is then inserted like an ordinary one, not into
  // the root's mask stack.
  Layer* target = p_target == root.get() ? nullptr : p_target;
  // Keeps the target alive until the method returns, whatever the loader or the selection changes
  // release.
  SmartReference<Layer> hold(target);
  SmartReference<Layer> layer = loaders().mask ? loaders().mask(p_path, target) : nullptr;
  // A package that cannot be read leaves the target as it was and makes no history step.
  if (!layer) return nullptr;
  // The loader may hand back the target itself. Inserting it then would put the layer into its own
  // mask stack, so only a separate layer is inserted.
  if (layer.get() != target) {
    layer->allocateThumbnails(thumbnailDesc);
    // Into the target's mask stack, where a smart mask belongs.
    if (target) {
      // Created only when missing, so a target that already has masks keeps its base.
      if (!target->maskBaseEffect) target->setMaskBaseEffect(createEffect(effectTag("BASE"), target));
      target->maskMode = true;
      // The target is the sole selection during the insertion; afterwards the selection moves to
      // the new mask.
      clearSelection();
      selectLayer(target);
      target->insertMask(layer, nullptr);
      clearSelection();
      selectLayer(layer.get());
      layer->inheritColorTag();
      makeLayerNameUnique(*layer);
      dirty = true;
    } else {
      insertAndSelect(layer);
    }
  }
  // Runs for both outcomes, so the target also switches to its masks when the loader returned the
  // target itself.
  if (target) {
    target->maskMode = true;
    target->masksExpanded = true;
  }
  setPendingActionName("Add Smart Mask: " + p_name);
  return layer;
}

}  // namespace orvo
