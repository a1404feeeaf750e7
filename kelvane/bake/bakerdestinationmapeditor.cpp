// The destination's side of the Baker Map Editor: loading its offset or skew maps into the
// "bakepainter" window, the open-in-editor state, the tool requests and the bake after an edit.
#include <cmath>

#include "bake/bakerdestinationsceneobject.h"
#include "bake/bakerpaintwindow.h"
#include "bake/bakersceneobject.h"
#include "core/log.h"
#include "cpr/render.h"
#include "scene/fourcc.h"

namespace orvo {

namespace {

bool holdsMap(const BakerPaintWindow& p_window, const SmartReference<BakerPaintImageRef>& p_map, bool p_anyEntry) {
  if (!p_map) return false;
  if (p_window.getCurrentMap() == p_map) return true;
  if (!p_anyEntry) return false;
  for (const BakerPaintEntry& entry : p_window.entries)
    if (entry.map == p_map) return true;
  return false;
}

}  // namespace

void requestBakerOffsetTool() {
  requestBakerTool(fourCC("BAKO"));
  if (!isBakerPaintWindowVisible()) showBakerPaintWindow();
}

void requestBakerSkewTool() {
  requestBakerTool(fourCC("BAKS"));
  if (!isBakerPaintWindowVisible()) showBakerPaintWindow();
}

void BakerDestinationSceneObject::openMapEditor(int p_which) {
  // 1.-3.
  BakerSceneObject* baker = findBaker(this);
  if (!baker) return;
  showOffset = p_which == 0;
  showSkew = p_which == 1;
  syncTextureSets();
  // 4.
  const bool offset = p_which == 0;
  const char* title = offset ? "Bake Offset" : "Bake Skew";
  const float fillValue = offset ? 0.5f : 1.0f;
  const uint8_t fillByte = offset ? kBakerOffsetFillByte : kBakerSkewFillByte;
  // 5.
  std::vector<BakerPaintEntry> entries;
  const size_t setCount = baker->multipleTextureSets ? textureSets.size() : std::min<size_t>(1, textureSets.size());
  for (size_t i = 0; i < setCount; ++i) {
    BakerTextureSetMaps& set = textureSets[i];
    SmartReference<BakerPaintImageRef>& map = offset ? set.offsetImage : set.skewImage;
    SmartReference<TextureResource>& texture = offset ? set.offsetTexture : set.skewTexture;
    if (!map || !hasLevels(map->image)) {
      map = new BakerPaintImageRef();
      map->image = makeBakerPaintMap(fillByte);
      if (!hasLevels(map->image)) {
        logError("Not enough memory for the painted map of \"%s\".", name.c_str());
        continue;
      }
    }
    // The set's texture is made again from the map the next time the bake asks for it.
    texture = nullptr;
    BakerPaintEntry entry;
    if (cpr::Render::isInitialized())
      entry.texture = offset ? getOffsetTexture(uint32_t(i)) : getSkewTexture(uint32_t(i));
    entry.map = map;
    if (baker->multipleTextureSets) {
      entry.setName = set.name;
      entry.material = set.material;
    }
    entries.push_back(entry);
  }
  // 6.
  BakerPaintWindow* window = getBakerPaintWindow();
  if (entries.empty() || !window || !isBakerPaintWindowVisible()) return;
  // Loading names no undo step: it changes nothing the history records (a missing map stands in
  // the undo state as the fill map made here), and a name left pending with no step to take it
  // would name the next one, a frame selection or a camera move. The dabs and strokes painted
  // into the maps name their own steps.
  window->setEntries(entries);
  window->setTitle(title);
  window->setScene(getScene());
  window->setObjectId(uid);
  window->mapKind = p_which;
  window->setFillColor(fillValue, fillValue, fillValue, 1.0f);
  window->setPaintCursor(paintCursor);
  BakerDestinationSceneObject* self = this;
  window->changeCallback = [self]() { self->autoBake(); };
}

bool BakerDestinationSceneObject::isOffsetBeingEdited() const {
  const BakerPaintWindow* window = getBakerPaintWindow();
  if (!window || !isBakerPaintWindowVisible()) return false;
  for (const BakerTextureSetMaps& set : textureSets)
    if (holdsMap(*window, set.offsetImage, false)) return true;
  return false;
}

bool BakerDestinationSceneObject::isSkewBeingEdited() const {
  const BakerPaintWindow* window = getBakerPaintWindow();
  if (!window || !isBakerPaintWindowVisible()) return false;
  for (const BakerTextureSetMaps& set : textureSets)
    if (holdsMap(*window, set.skewImage, false)) return true;
  return false;
}

void BakerDestinationSceneObject::updateOpenFlags() {
  const BakerPaintWindow* window = getBakerPaintWindow();
  const bool visible = window && isBakerPaintWindowVisible();
  BakerSceneObject* baker = findBaker(this);
  const bool anyEntry = baker && baker->multipleTextureSets;
  for (BakerTextureSetMaps& set : textureSets) {
    set.offsetOpen = visible && holdsMap(*window, set.offsetImage, anyEntry);
    set.skewOpen = visible && holdsMap(*window, set.skewImage, anyEntry);
  }
}

void BakerDestinationSceneObject::requestToolFromOpenFlags() {
  bool offset = false, skew = false;
  for (const BakerTextureSetMaps& set : textureSets) {
    offset = offset || set.offsetOpen;
    skew = skew || set.skewOpen;
  }
  if (offset && !skew) requestBakerOffsetTool();
  else if (skew && !offset) requestBakerSkewTool();
}

bool BakerDestinationSceneObject::autoBake() {
  lastAutoBakeRan = false;
  lastAutoBakeDone = false;
  if (autoBakeMode <= 0) return false;
  BakerSceneObject* baker = findBaker(this);
  if (!baker) return false;
  BakerPaintWindow* window = getBakerPaintWindow();
  BakeOptions options;
  options.writeFiles = false;
  options.quickPreview = autoBakeMode == 1;
  options.interactive = true;
  if (autoBakeMode == 1 && window) options.brushMask = window->getStrokeMask();
  lastAutoBakeRan = true;
  lastAutoBakeDone = baker->bake(options);
  if (window) window->resetStrokeMask();
  return lastAutoBakeDone;
}

}  // namespace orvo
