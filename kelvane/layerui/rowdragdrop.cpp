/*
 * Handles dragging over layer rows: it builds the payload when a row is dragged, and decides and
 * carries out what a drop on a row does. rowDragOver and rowDrop turn the pointer into a zone and
 * offer the payload to rowDropLayers first, then to rowDropAsset, with a test flag separating
 * asking from changing. Both turn the zone into a mode number for rowPlaceLayer, which inserts the
 * layer. Hovering leaves zone, pointer and time in the row's spring state, which rowAnimateSpring
 * reads to open lists and close them again, and rowDrawDropHover reads to draw the marks.
 */
#include "layerui/rowdragdrop.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "core/actionnames.h"
#include "cpr/mat.h"
#include "core/filetype.h"
#include "core/log.h"
#include "editor/dragpayloadmaterial.h"
#include "gui/dragpayloadfiles.h"
#include "gui/dragpayloadlayers.h"
#include "gui/dragpayloadlibrary.h"
#include "gui/dragstate.h"
#include "gui/guiclock.h"
#include "gui/guidraw.h"
#include "gui/input.h"
#include "imagefile/imagefile.h"
#include "layers/draggedlayers.h"
#include "layers/effect.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layertreeops.h"
#include "material/materialfile.h"
#include "material/materialresource.h"
#include "layerui/newlayerwindow.h"
#include "layerui/rowdropzone.h"
#include "layerui/chin.h"
#include "layerui/rowitem.h"

namespace orvo {

namespace {

constexpr int32_t kAssetMaterial = 2;
constexpr int32_t kAssetImage = 4;
constexpr int32_t kAssetSmartMaterial = 5;
constexpr int32_t kAssetSmartMask = 6;
// Horizontal pointer travel that counts as one depth level in rowDropOnSourceRow.
constexpr float kColumn = 28.0f;

const FileTypeSet& imageTypes() {
  static const FileTypeSet types({uint8_t(FILE_TYPE_TGA), uint8_t(FILE_TYPE_BMP), uint8_t(FILE_TYPE_DDS),
                                  uint8_t(FILE_TYPE_PSD), uint8_t(FILE_TYPE_PSB), uint8_t(FILE_TYPE_TIFF),
                                  uint8_t(FILE_TYPE_PNG), uint8_t(FILE_TYPE_JPEG), uint8_t(FILE_TYPE_PFM),
                                  uint8_t(FILE_TYPE_HDR), uint8_t(FILE_TYPE_EXR), uint8_t(FILE_TYPE_ZPIC)});
  return types;
}

// The asset kind a library payload, or the first entry of a multi-payload, carries; -1 else.
int32_t libraryKind(const DragPayload* p_payload) {
  if (auto* one = dynamic_cast<const DragPayloadLibrary*>(p_payload)) return one->assetKind;
  if (auto* many = dynamic_cast<const DragPayloadLibraryMulti*>(p_payload))
    return many->entries.empty() ? -1 : many->entries.front().assetKind;
  return -1;
}

// Only the first path counts, so a drag of several files has the kind of its first one. A null
// payload or an empty list gives false.
bool firstFileHas(const DragPayload* p_payload, const FileTypeSet& p_types) {
  auto* files = dynamic_cast<const DragPayloadFiles*>(p_payload);
  return files && !files->files.empty() && pathHasFileType(files->files.front().c_str(), p_types);
}

// Only the dragged layers of the project the rows show take part.
std::vector<Layer*> draggedLayerList(const DragPayload* p_payload) {
  std::vector<Layer*> layers;
  for (const SmartReference<Layer>& layer : draggedLayersIn(p_payload, currentProject())) layers.push_back(layer.get());
  return layers;
}

// A dragged layer that is the target or one of its ancestors would move into itself.
bool movesIntoItself(const std::vector<Layer*>& p_layers, const Layer* p_target) {
  return std::any_of(p_layers.begin(), p_layers.end(),
                     [&](const Layer* p_layer) { return p_layer == p_target || p_layer->isAncestorOf(p_target); });
}

// The material a payload brings: the swatch's, or a material library asset loaded from its path.
SmartReference<MaterialResource> payloadMaterial(const DragPayload* p_payload) {
  if (auto* swatch = dynamic_cast<const DragPayloadMaterial*>(p_payload)) return swatch->material;
  // For a multi-payload this is the first entry's material only, so rowDropAsset goes by path for
  // each entry of such a payload. A dragged material file is no library asset and gives null here.
  if (libraryKind(p_payload) == kAssetMaterial) {
    const std::string path = payloadPath(p_payload);
    if (!path.empty()) return loadMaterial(path.c_str(), path.c_str(), false);
  }
  return nullptr;
}

// One item of an asset drop: its path and name.
struct AssetItem {
  std::string path, name;
};
// A file payload yields a single item, its first path with an empty name, however many files it
// holds; only a library multi-payload can yield several. An empty multi-payload gives an empty
// list.
std::vector<AssetItem> assetItems(const DragPayload* p_payload) {
  if (auto* many = dynamic_cast<const DragPayloadLibraryMulti*>(p_payload)) {
    std::vector<AssetItem> items;
    for (const DragPayloadLibraryMulti::Entry& entry : many->entries) items.push_back({entry.path, entry.name});
    return items;
  }
  return {{payloadPath(p_payload), payloadName(p_payload)}};
}

// An image file is read through the image readers first: one that does not load is refused.
bool imageLoads(const std::string& p_path) {
  std::string error;
  if (p_path.empty() || !loadImageFile(p_path.c_str(), false, &error)) {
    logError("cannot use image %s", p_path.c_str());
    return false;
  }
  return true;
}

void rebuildList() { refreshLayersWindow(); }

// A fill layer for an image file that the readers loaded: its Mask channel holds the image; when
// no texture resource can be made for it (no device) the fill is made all the same, named after
// the file, with an empty Mask channel.
SmartReference<Layer> fillFromImage(LayerProject& r_project, const std::string& p_path) {
  SmartReference<Layer> layer = r_project.addFillLayerFromFile(p_path);
  if (layer) return layer;
  layer = r_project.addLayerOfType(effectTag("FILL"));
  if (!layer) return nullptr;
  std::string name = std::filesystem::path(p_path).stem().string();
  if (!name.empty()) layer->name = name;
  // The name has to be final before the action name is put together from it.
  makeLayerNameUnique(*layer);
  setPendingActionName("Add Fill Layer: " + layer->name);
  return layer;
}

void accentLine(float p_x0, float p_y0, float p_x1, float p_y1) {
  GUIQuad q = GUIQuad::rect(p_x0, p_y0, p_x1, p_y1);
  // "#93d93d"
  q.setColour(0x93 / 255.0f, 0xd9 / 255.0f, 0x3d / 255.0f, 1.0f);
  GUIDraw::bindProgram(nullptr, 0);
  GUIDraw::addQuad(q);
  GUIDraw::flush();
}

void accentOutline(const GUIQuad& p_quad, float p_width) {
  accentLine(p_quad.left(), p_quad.bottom(), p_quad.right(), p_quad.bottom() + p_width);
  accentLine(p_quad.left(), p_quad.top() - p_width, p_quad.right(), p_quad.top());
  accentLine(p_quad.left(), p_quad.bottom(), p_quad.left() + p_width, p_quad.top());
  accentLine(p_quad.right() - p_width, p_quad.bottom(), p_quad.right(), p_quad.top());
}

}  // namespace

// ---- payload kinds

bool payloadIsLayers(const DragPayload* p_payload) { return dynamic_cast<const DragPayloadLayers*>(p_payload); }

// Material files in a file payload are not covered; rowDropAsset tests for them separately and
// sends them through addFillLayerFromFile.
bool payloadIsMaterial(const DragPayload* p_payload) {
  return dynamic_cast<const DragPayloadMaterial*>(p_payload) || libraryKind(p_payload) == kAssetMaterial;
}

bool payloadIsSmartMaterial(const DragPayload* p_payload) {
  return libraryKind(p_payload) == kAssetSmartMaterial || firstFileHas(p_payload, FileTypeSet(uint8_t(FILE_TYPE_SMARTMAT)));
}

bool payloadIsSmartMask(const DragPayload* p_payload) {
  return libraryKind(p_payload) == kAssetSmartMask || firstFileHas(p_payload, FileTypeSet(uint8_t(FILE_TYPE_SMARTMASK)));
}

bool payloadIsImage(const DragPayload* p_payload) {
  return libraryKind(p_payload) == kAssetImage || firstFileHas(p_payload, imageTypes());
}

std::string payloadPath(const DragPayload* p_payload) {
  if (auto* one = dynamic_cast<const DragPayloadLibrary*>(p_payload)) return one->path;
  if (auto* many = dynamic_cast<const DragPayloadLibraryMulti*>(p_payload))
    return many->entries.empty() ? std::string() : many->entries.front().path;
  if (auto* files = dynamic_cast<const DragPayloadFiles*>(p_payload))
    return files->files.empty() ? std::string() : files->files.front();
  return std::string();
}

std::string payloadName(const DragPayload* p_payload) {
  if (auto* one = dynamic_cast<const DragPayloadLibrary*>(p_payload)) return one->name;
  if (auto* many = dynamic_cast<const DragPayloadLibraryMulti*>(p_payload))
    return many->entries.empty() ? std::string() : many->entries.front().name;
  return std::string();
}

// ---- starting a drag

bool rowCanStartDrag(RowItem& r_row, float p_x, float p_y) {
  float x = p_x, y = p_y;
  Control::toLocal(&r_row, x, y);
  // The visibility box paints visibility over several rows instead.
  return !(x >= 5.0f && x <= 21.0f && y >= 2.5f && y <= 26.5f);
}

SmartReference<DragPayload> rowMakeDragPayload(RowItem& r_row) {
  LayerProject* project = currentProject();
  if (!project || !r_row.layer) return nullptr;
  const bool selected = std::any_of(project->selection.begin(), project->selection.end(),
                                    [&](const SmartReference<Layer>& p_item) { return p_item.get() == r_row.layer; });
  // Dragging an unselected row selects it first, because the payload is built from the selection
  // and would otherwise carry other layers. The handler gets a default Input, not that of the
  // press.
  if (!selected) {
    if (r_row.onSelect) {
      r_row.onSelect(&r_row, false, Input());
    } else {
      project->clearSelection();
      project->selectLayer(r_row.layer);
    }
  }
  if (project->selection.empty()) return nullptr;
  SmartReference<DragPayloadLayers> payload(new DragPayloadLayers());
  for (Layer* layer : topmostLayers(project->selection)) payload->layers.push_back(SmartReference<SmartReferenceObject>(layer));
  // The drag image shows the rows of every selected layer that has one.
  std::vector<Control*> shown;
  if (Control* pane = r_row.parentControl())
    for (const SmartReference<Control>& child : pane->getChildren())
      if (auto* row = dynamic_cast<RowItem*>(child.get()))
        if (std::any_of(project->selection.begin(), project->selection.end(),
                        [&](const SmartReference<Layer>& p_item) { return p_item.get() == row->layer; }))
          shown.push_back(row);
  if (!shown.empty() && GUIDraw::isInitialized()) payload->renderPreview(shown.data(), uint32_t(shown.size()));
  payload->previewOpacity = 0.7f;
  return SmartReference<DragPayload>(payload.get());
}

// ---- placing

Layer* rowPlaceLayer(RowItem& r_row, Layer* p_layer, int p_mode, bool p_testOnly, bool p_draw) {
  // The result is the layer whose list takes p_layer, or null when the row cannot take one. A null
  // p_layer or a test changes nothing and still gives that answer, which is how callers probe
  // before moving anything.
  Layer* L = r_row.layer;
  Layer* P = L ? L->parent : nullptr;
  if (!L || !P) return nullptr;
  // A layer cannot go beside itself or into its own descendants; the insertion would turn the tree
  // into a cycle.
  if (p_layer && (p_layer == L || p_layer->isAncestorOf(L))) return nullptr;
  SmartReference<Layer> G(p_layer);
  const bool apply = p_layer && !p_testOnly;
  Layer* result = nullptr;
  switch (p_mode) {
    // In the inserts of this switch a non-null second argument is the sibling to go after, or the
    // receiving layer itself for the start of its list. Lists run from the bottom row upwards, so
    // after a sibling means above it on screen.
    case 512:
      if (apply) L->insertChild(G, L);
      result = L;
      break;
    case 2:
    case 4:
      if (p_mode == 4 && !L->maskBaseEffect) return nullptr;  // no mask stack to go into
      if (apply) {
        if (p_mode == 2)
          L->insertChild(G, nullptr);
        else
          L->insertMask(G, nullptr);
        // Opens the list that received the layer. A group has a flag for each of its two lists;
        // other layers use masksExpanded for both, and maskMode picks the list on show.
        if (L->isGroup()) {
          if (p_mode == 2)
            L->groupExpanded = true;
          else
            L->masksExpanded = true;
        } else {
          L->maskMode = p_mode == 4;
          L->masksExpanded = true;
        }
      }
      result = L;
      break;
    case 32:
    case 128:
      if (r_row.rowAbove && L->isAncestorOf(r_row.rowAbove->layer)) {
        // L's own list is shown above its row: G becomes its first entry.
        if (apply) {
          // A content effect in content view takes the layer as a child. Otherwise it goes to the
          // masks if L has a mask stack or is no group, and to the children of a group without
          // one.
          if (L->contentEffect && !L->maskMode)
            L->insertChild(G, L);
          else if (L->maskBaseEffect || !L->isGroup())
            L->insertMask(G, L);
          else
            L->insertChild(G, L);
        }
        result = L;
      } else {
        if (apply) {
          if (isMaskOfLayer(L, P))
            P->insertMask(G, L);
          else
            P->insertChild(G, L);
        }
        result = P;
      }
      break;
    case 64:
    case 256:
      if (!r_row.rowBelow) {
        if (apply) P->insertChild(G, P);
        result = P;
      } else if (L->isAncestorOf(r_row.rowBelow->layer)) {
        // The next row belongs to L's own tree, so the gap under L lies inside it, not between L
        // and a sibling.
        if (apply) L->insertChild(G, nullptr);
        result = L;
      } else {
        if (apply) {
          const bool inMasks = isMaskOfLayer(L, P);
          // Going below L means going after the sibling before it, or to the start of the list
          // when L is first.
          const Layer* reference = L->previousSibling();
          if (!reference) reference = P;
          // The moving layer may already be that sibling and cannot be its own reference. With the
          // list A, G, L the reference becomes A; with G, L it becomes P.
          if (reference == G.get()) {
            reference = G->previousSibling();
            if (!reference) reference = P;
          }
          if (inMasks)
            P->insertMask(G, reference);
          else
            P->insertChild(G, reference);
        }
        result = P;
      }
      break;
    default:
      return nullptr;
  }
  if (p_draw) rowDrawDropIndicator(r_row, p_mode == 64 || p_mode == 256 ? 0x100 : p_mode);
  return result;
}

// Handles a drag that is over the row it began on: sideways travel picks a depth, and the layers
// move next to the first row below that has this depth. True means the drag is taken, even when
// nothing moves.
bool rowDropOnSourceRow(RowItem& r_row, const SmartReference<DragPayload>& p_payload, float p_pointerX, bool p_testOnly,
                        bool p_draw) {
  std::vector<Layer*> layers = draggedLayerList(p_payload.get());
  if (layers.empty()) return false;
  float pressX = 0.0f, pressY = 0.0f;
  getDragPressPoint(pressX, pressY);
  // Rounds to whole columns: 60 units to the right are 2.14 columns and give 2, 13 units give 0,
  // and 30 to the left give -1.
  const int k = int(std::lround((p_pointerX - pressX) / kColumn));
  RowItem* N = r_row.rowBelow;
  for (int steps = 0; N && N->depth != r_row.depth + k && steps < 100000; ++steps) N = N->rowBelow;
  if (!N || k == 0 || !N->layer || !N->layer->parent) return true;
  Layer* parent = N->layer->parent;
  if (movesIntoItself(layers, N->layer)) return true;  // never into a dragged layer's own tree
  if (p_draw) {
    const GUIQuad thumb = rowContentThumbnail(*N);
    const GUIQuad& q = N->getQuad();
    accentLine(q.left() + thumb.left(), q.top() - 3.0f, q.right(), q.top());
  }
  if (!p_testOnly) {
    const size_t moving =
        size_t(std::count_if(layers.begin(), layers.end(), [&](const Layer* p_layer) { return p_layer != N->layer; }));
    if (moving) setPendingActionName(moving == 1 ? "Move Layer" : "Move Layers");
    SmartReference<Layer> hold(N->layer);
    // Into the list N's layer is in (the one its parent shows).
    const bool intoMasks = isMaskOfLayer(N->layer, parent);
    const Layer* after = N->layer;
    // Every layer goes after the same reference, so each one pushes the earlier ones up: a and b
    // moved this way end as N's layer, b, a from the bottom.
    for (Layer* layer : layers) {
      if (layer == N->layer) continue;
      SmartReference<Layer> moved(layer);
      if (intoMasks)
        parent->insertMask(moved, after);
      else
        parent->insertChild(moved, after);
    }
    parent->masksExpanded = true;
    if (LayerProject* project = parent->getProject()) project->validate();
    rebuildList();
  }
  return true;
}

bool rowDropLayers(RowItem& r_row, uint32_t p_zone, const SmartReference<DragPayload>& p_payload, float p_pointerX,
                   bool p_testOnly, bool p_draw) {
  Layer* L = r_row.layer;
  if (!L || !payloadIsLayers(p_payload.get()) || p_zone == 0) return false;
  std::vector<Layer*> layers = draggedLayerList(p_payload.get());
  if (layers.empty()) return false;
  // This has to come before the next two checks, which would refuse the source row whenever its
  // own layer is among those dragged.
  if (getDragCandidate().get() == &r_row) return rowDropOnSourceRow(r_row, p_payload, p_pointerX, p_testOnly, p_draw);
  if (std::find(layers.begin(), layers.end(), L) != layers.end()) return false;
  // Refused as a whole, before any layer leaves its parent.
  if (movesIntoItself(layers, L)) return false;
  if (!p_testOnly) setPendingActionName(layers.size() == 1 ? "Move Layer" : "Move Layers");
  // Counted references keep each layer alive between leaving one parent and joining the next.
  std::vector<SmartReference<Layer>> held(layers.begin(), layers.end());

  const bool group = L->isGroup();
  // On a group the part of the row outside the edge zones means into it; other layers have no such
  // middle.
  const uint32_t upperEdge = group ? ZONE_TOP_EDGE : ZONE_UPPER;
  const uint32_t lowerEdge = group ? ZONE_BOTTOM_EDGE : ZONE_LOWER;
  GUIQuad maskThumb;
  const bool maskShown = rowMaskThumbnail(r_row, maskThumb);
  int intoMode = 0;
  // A thumbnail under the pointer names the list outright. Elsewhere inside a group the list on
  // show decides, and masks count only if the mask thumbnail is shown.
  if (p_zone & ZONE_CONTENT_THUMB)
    intoMode = 2;
  else if (p_zone & ZONE_MASK_THUMB)
    intoMode = 4;
  else if (group && (p_zone & ZONE_ROW) && !(p_zone & (upperEdge | lowerEdge)))
    intoMode = L->maskMode && maskShown ? 4 : 2;

  const int mode = intoMode ? intoMode : p_zone == ZONE_CHIN ? 512 : (p_zone & ZONE_UPPER) ? 32 : 64;
  // Whether the row takes a layer this way does not depend on which one: one probe decides
  // for all, before anything moves.
  if (!rowPlaceLayer(r_row, nullptr, mode, true, false)) return false;
  if (p_testOnly) {
    if (p_draw) rowPlaceLayer(r_row, intoMode ? layers.back() : layers.front(), mode, true, true);
    return true;
  }
  if (intoMode) {
    for (size_t i = layers.size(); i-- > 0;) rowPlaceLayer(r_row, layers[i], mode, false, false);
  } else {
    // Above L the reference is fixed, so a then b gives L, b, a from the bottom. Below L, with a
    // row beneath, the reference is read again from L's previous sibling for each layer, so the
    // order is reversed: b goes in first, then a between b and L. Both leave a on top.
    const bool reverse = mode == 64 && r_row.rowBelow;
    for (size_t n = 0; n < layers.size(); ++n) rowPlaceLayer(r_row, layers[reverse ? layers.size() - 1 - n : n], mode, false, false);
  }
  if (!p_testOnly) {
    // Validation and rebuild come once, after the last move, as the loops above rely on the rows
    // and their rowAbove and rowBelow links staying put.
    if (LayerProject* project = L->getProject()) project->validate();
    rebuildList();
  }
  return true;
}

// ---- assets

bool rowDropOnLayer(RowItem& r_row, const SmartReference<DragPayload>& p_payload, bool p_testOnly) {
  Layer* L = r_row.layer;
  LayerProject* project = L ? L->getProject() : nullptr;
  if (!L || !project) return false;
  const DragPayload* payload = p_payload.get();
  // A swatch's material can be checked without loading anything. For a library material the check
  // follows the loading, in the fill branch below, so this function can refuse a drop whose test
  // it accepted.
  if (auto* swatch = dynamic_cast<const DragPayloadMaterial*>(payload))
    if (swatch->material && project->usesMaterial(swatch->material.get())) return false;
  if (payloadIsSmartMask(payload)) {
    return p_testOnly || bool(project->addSmartMask(payloadPath(payload), L, payloadName(payload)));
  }
  const bool inMasks = L->isInMaskStack();
  const bool image = payloadIsImage(payload);
  // Outside a mask stack an image never lands on the layer itself; inside one, nothing but an
  // image on a fill layer gets past these two checks to a change.
  if (!inMasks && image) return false;
  if (inMasks && !payloadIsLayers(payload) && !(image && L->contentTypeTag() == effectTag("FILL"))) return false;
  if (L->isGroup()) {
    SmartReference<Layer> made;
    if (payloadIsMaterial(payload)) {
      if (p_testOnly) return true;
      SmartReference<MaterialResource> material = payloadMaterial(payload);
      made = material ? project->addFillLayerForMaterial(material.get()) : project->addFillLayerFromFile(payloadPath(payload));
    } else if (payloadIsSmartMaterial(payload)) {
      if (p_testOnly) return true;
      made = project->addSmartMaterial(payloadPath(payload));
    } else {
      return false;
    }
    if (!made) return false;
    L->insertChild(made, nullptr);
    rebuildList();
    return true;
  }
  if (L->contentTypeTag() == effectTag("FILL")) {
    if (payloadIsMaterial(payload)) {
      if (p_testOnly) return true;
      SmartReference<MaterialResource> material = payloadMaterial(payload);
      if (!material || project->usesMaterial(material.get())) return false;
      if (!project->setFillMaterial(*L, material.get())) return false;
      setPendingActionNameIfNone("Assign Fill Material");
      project->dirty = true;
      return true;
    }
    if (image && inMasks) {
      if (p_testOnly) return true;
      if (!project->setFillMaskImage(*L, payloadPath(payload))) return false;
      setPendingActionNameIfNone("Assign Mask Image");
      project->dirty = true;
      return true;
    }
  }
  return false;
}

bool rowDropAsset(RowItem& r_row, uint32_t p_zone, const SmartReference<DragPayload>& p_payload, bool p_testOnly,
                  bool p_draw) {
  Layer* L = r_row.layer;
  LayerProject* project = L ? L->getProject() : nullptr;
  const DragPayload* payload = p_payload.get();
  if (p_zone == 0 || !project || !payload || payloadIsLayers(payload)) return false;
  const bool material = payloadIsMaterial(payload), smartMaterial = payloadIsSmartMaterial(payload);
  const bool smartMask = payloadIsSmartMask(payload), image = payloadIsImage(payload);
  const bool materialFile = firstFileHas(payload, FileTypeSet(uint8_t(FILE_TYPE_QXMAT)));
  // A payload of no kind a row takes (a text file, an empty library entry) is refused outright.
  if (!material && !smartMaterial && !smartMask && !image && !materialFile) return false;
  // Asset drops ignore the thumbnail bits, apart from the image case below, which reads p_zone. A
  // smart mask gets zone 0, so chin and edges do not matter and the whole row stands for the
  // layer.
  const uint32_t zone = smartMask ? 0u : (p_zone & ~uint32_t(ZONE_CONTENT_THUMB | ZONE_MASK_THUMB));
  const bool inMasks = L->isInMaskStack();

  if (image) {
    // Over the mask thumbnail the image becomes a new fill layer in the mask stack. Only the
    // payload's first path is used here, even for a multi-payload.
    if (p_zone & ZONE_MASK_THUMB) {
      if (!L->maskBaseEffect) return false;
      if (p_draw) rowDrawDropIndicator(r_row, 4);
      if (p_testOnly) return true;
      const std::string path = payloadPath(payload);
      if (!imageLoads(path)) return false;
      SmartReference<Layer> fill = fillFromImage(*project, path);
      if (!fill) return false;
      // The fill has already been made in the project, so a failed placement has to delete it or
      // it would stay behind.
      if (!rowPlaceLayer(r_row, fill.get(), 4, false, false)) {
        project->deleteLayer(fill.get());
        return false;
      }
      rebuildList();
      return true;
    }
    if (!inMasks) return false;
  }
  // The material is loaded during a test too, because one the project already uses is refused in
  // both cases.
  SmartReference<MaterialResource> dropped = material ? payloadMaterial(payload) : nullptr;
  if (dropped && project->usesMaterial(dropped.get())) return false;
  if ((material || smartMaterial) && inMasks) return false;
  if (!dropped && payloadPath(payload).empty() && !dynamic_cast<const DragPayloadLibraryMulti*>(payload)) return false;

  const bool multi = dynamic_cast<const DragPayloadLibraryMulti*>(payload) != nullptr;
  const bool ontoLayer = !(zone & (ZONE_CHIN | ZONE_TOP_EDGE | ZONE_BOTTOM_EDGE)) && rowDropOnLayer(r_row, p_payload, true);
  int mode = (zone & ZONE_CHIN) ? 512 : (zone & ZONE_UPPER) ? 32 : 64;
  if (ontoLayer) {
    if (p_draw) rowDrawDropIndicator(r_row, 1);
    if (!multi) return rowDropOnLayer(r_row, p_payload, p_testOnly);
    // A library multi-payload adds one layer per item above the row instead.
    if (smartMaterial && (inMasks || L->maskMode)) return false;
    mode = 32;
  }
  Layer* receiving = rowPlaceLayer(r_row, nullptr, mode, true, false);
  if (!receiving) return false;
  // The receiving layer may be L's parent, not L, so its own mask state is checked as well.
  if (smartMaterial && (receiving->isInMaskStack() || receiving->maskMode)) return false;
  if (p_draw) rowDrawDropIndicator(r_row, mode == 64 ? 0x100 : mode);
  if (p_testOnly) return true;
  bool made = false;
  for (const AssetItem& item : assetItems(payload)) {
    SmartReference<Layer> layer;
    // dropped holds only the first entry's material, so a multi-payload goes through the path
    // branches item by item.
    if (dropped && !multi)
      layer = project->addFillLayerForMaterial(dropped.get());
    else if (smartMaterial)
      layer = project->addSmartMaterial(item.path);
    else if (smartMask)
      layer = project->addSmartMask(item.path, receiving, item.name);
    else if (image)
      layer = imageLoads(item.path) ? fillFromImage(*project, item.path) : nullptr;
    else
      layer = project->addFillLayerFromFile(item.path);
    // An item that cannot be made is skipped and the rest still go in; one success is enough to
    // return true.
    if (!layer) continue;
    if (smartMask) {
      made = true;
      continue;  // applied to the receiving layer's stack already
    }
    if (rowPlaceLayer(r_row, layer.get(), mode, false, false))
      made = true;
    else
      project->deleteLayer(layer.get());
  }
  if (made) rebuildList();
  return made;
}

// ---- the toolkit's operations

bool rowDragOver(RowItem& r_row, float p_x, float p_y, const SmartReference<DragPayload>& p_payload) {
  float x = p_x, y = p_y;
  Control::toLocal(&r_row, x, y);
  const uint32_t zone = rowDropZoneAt(r_row, x, y);
  // p_x goes in unconverted, because rowDropOnSourceRow compares it with the drag's press point.
  // Only the zone uses the local position.
  const bool accepted = rowDropLayers(r_row, zone, p_payload, p_x, true, false) ||
                        rowDropAsset(r_row, zone, p_payload, true, false);
  r_row.spring.lastZone = zone;
  r_row.spring.lastPointerX = p_x;
  // An accepted hover restarts the time that rowUpdateSpringOpen counts from; a refused one leaves
  // it alone.
  if (accepted) {
    r_row.spring.lastDragOverTime = guiCurrentTime();
    return true;
  }
  return zone != 0;
}

bool rowDrop(RowItem& r_row, float p_x, float p_y, const SmartReference<DragPayload>& p_payload, bool* r_accepted) {
  float x = p_x, y = p_y;
  Control::toLocal(&r_row, x, y);
  const uint32_t zone = rowDropZoneAt(r_row, x, y);
  // The layers the hover opened stay open after a drop: the rows of the target and of its
  // ancestors forget their spring state.
  std::vector<Layer*> chain;
  // Read before the drop, which may change the tree.
  for (Layer* at = r_row.layer; at; at = at->parent) chain.push_back(at);
  Control* pane = r_row.parentControl();
  const bool done = rowDropLayers(r_row, zone, p_payload, p_x, false, false) ||
                    rowDropAsset(r_row, zone, p_payload, false, false);
  // The return value only tells that a zone was hit; whether anything was dropped is told through
  // r_accepted.
  if (r_accepted) *r_accepted = done;
  if (done && pane) {
    for (const SmartReference<Control>& child : pane->getChildren())
      if (auto* row = dynamic_cast<RowItem*>(child.get()))
        if (std::find(chain.begin(), chain.end(), row->layer) != chain.end()) row->spring = RowSpringState();
    r_row.spring = RowSpringState();
  }
  return zone != 0;
}

// ---- spring-open

RowSpringReport rowUpdateSpringOpen(RowItem& r_row, uint32_t p_zone, double p_now, bool p_draw) {
  RowSpringReport report;
  Layer* L = r_row.layer;
  // Only layer drags open lists, and a zone of 0 or the chin alone reports nothing.
  if (!L || !payloadIsLayers(getDragPayload().get()) || !(p_zone & ~uint32_t(ZONE_CHIN))) return report;
  const double t = p_now - r_row.spring.lastDragOverTime;
  // True over the thumbnail of the view not on show: the content thumbnail in mask view, the mask
  // thumbnail in content view.
  const bool toggleView = L->contentEffect && (L->maskMode ? (p_zone & ZONE_CONTENT_THUMB) : (p_zone & ZONE_MASK_THUMB));
  bool canOpen;
  if (L->contentEffect)
    canOpen = !L->masksExpanded && !(L->maskMode ? L->masks.empty() : L->children.empty());
  else
    canOpen = !L->groupExpanded && !L->children.empty();
  // Where there is also a closed list to open, the view toggle waits as long as the opening does,
  // so both come together; otherwise it comes earlier, at 0.75.
  const double delay = canOpen ? 1.0 : 0.75;
  if (t > delay && toggleView) report.toggleMaskView = true;
  if (t > 1.0) {
    if (L->contentEffect || (p_zone & ZONE_MASK_THUMB))
      report.openExpanded = canOpen;
    else
      report.openGroup = canOpen;
  }
  // The outline blinks during the last 0.5 before the toggle. With a delay of 0.75 it starts at t
  // = 0.25, where b = 0 and the margin is 6, and reaches b = 0.5 and a margin of 4 when the toggle
  // is due. The sine runs through a little over two cycles in that time.
  if (p_draw && toggleView && t + 0.5 > delay) {
    const double b = t - delay + 0.5;
    if (std::sin(30.0 * b) > 0.0) {
      GUIQuad thumb;
      if (L->maskMode) thumb = rowContentThumbnail(r_row);
      else rowMaskThumbnail(r_row, thumb);
      const float grow = float((1.0 - 2.0 * b) * 2.0 + 4.0);
      GUIQuad q = GUIQuad::rect(thumb.left() - grow, thumb.bottom() - grow, thumb.right() + grow, thumb.top() + grow);
      accentOutline(q, 2.0f);
    }
  }
  return report;
}

void rowAnimateSpring(RowItem& r_row, double p_now) {
  Layer* L = r_row.layer;
  if (!L) return;
  LayerProject* project = L->getProject();
  const bool target = getDropTarget().get() == &r_row;
  if (target && project && project->firstSelected()) {
    const uint32_t zone = r_row.spring.lastZone;
    const RowSpringReport report = rowUpdateSpringOpen(r_row, zone, p_now, false);
    if (report.toggleMaskView) {
      L->maskMode = !L->maskMode;
      ++r_row.spring.springMaskToggles;
      // Puts the start time 1000 ahead, so t is negative and nothing fires again until an accepted
      // drag-over sets it to the present.
      r_row.spring.lastDragOverTime = p_now + 1000.0;
    }
    if (report.openExpanded) {
      L->masksExpanded = true;
      r_row.spring.springExpanded = true;
      r_row.spring.lastDragOverTime = p_now + 1000.0;
    }
    if (report.openGroup) {
      L->groupExpanded = true;
      r_row.spring.springOpened = true;
      r_row.spring.lastDragOverTime = p_now + 1000.0;
    }
    return;
  }
  // While the drag goes on elsewhere the lists stay as they are. Once it is over, whatever the
  // hover opened is undone, unless rowDrop has cleared the state after a successful drop.
  if (target || getDragPayload()) return;
  bool changed = false;
  if (r_row.spring.springExpanded) {
    L->masksExpanded = false;
    r_row.spring.springExpanded = false;
    changed = true;
  }
  // Two toggles cancel out, so only an odd count needs one more flip: 3 toggles leave the view
  // changed, 2 leave it as it was.
  if (r_row.spring.springMaskToggles % 2) {
    L->maskMode = !L->maskMode;
    changed = true;
  }
  r_row.spring.springMaskToggles = 0;
  if (r_row.spring.springOpened) {
    L->groupExpanded = false;
    r_row.spring.springOpened = false;
    changed = true;
  }
  // The Layers window sees the flags through its tree hash and rebuilds its list.
  (void)changed;
}

// ---- drawing

void rowDrawDropIndicator(RowItem& r_row, int p_mode) {
  const GUIQuad thumb = rowContentThumbnail(r_row);
  const float w = r_row.getQuad().width(), h = r_row.getQuad().height();
  const uint32_t mode = uint32_t(p_mode);
  // Y grows upwards, so the band from 0 to 3 is the row's bottom edge. The bits are tested in
  // order and the first match draws; the chin mode draws nothing for a row without a chin row.
  if (mode & (0x10u | 0x40u | 0x100u)) {
    accentLine(thumb.left(), 0.0f, w, 3.0f);
  } else if (mode & (0x8u | 0x20u | 0x80u)) {
    accentLine(thumb.left(), h - 3.0f, w, h);
  } else if (mode & 0x1u) {
    accentOutline(GUIQuad::rect(1.5f, 1.5f, w - 1.5f, h - 1.5f), 2.0f);
  } else if (mode & (0x2u | 0x4u)) {
    GUIQuad target = thumb;
    if (mode & 0x4u) rowMaskThumbnail(r_row, target);
    accentOutline(GUIQuad::rect(target.left() - 2.0f, target.bottom() - 2.0f, target.right() + 2.0f, target.top() + 2.0f),
                  2.0f);
  } else if (mode == 0x200u && r_row.chinRow) {
    // 1.5 units above the top of the group's chin, which sits under its chin row.
    const RowItem& chinRow = *r_row.chinRow;
    for (size_t i = 0; i < chinRow.chins.size() && i < chinRow.chinQuads.size(); ++i) {
      if (!chinRow.chins[i] || chinRow.chins[i]->groupRow != &r_row) continue;
      // Chin quads share the space of the row's quad, while drawing is relative to the row. With
      // the chin's top at 100 and the row's bottom at 140 the line starts at -38.5, below the row.
      const float top = chinRow.chinQuads[i].top() - r_row.getQuad().bottom() + 1.5f;
      accentLine(thumb.left() + 14.0f, top, w, top + 3.0f);
    }
  }
}

void rowDrawDropHover(RowItem& r_row) {
  SmartReference<DragPayload> payload = getDragPayload();
  if (!payload) return;
  SmartReference<Control> target = getDropTarget();
  for (RowItem* row = &r_row; row; row = row->rowBelow) {
    // A chin row can be the target on behalf of a group row; the group row's own spring state then
    // supplies zone and pointer.
    const bool chinTarget = row->chinRow && target.get() == row->chinRow;
    if (target.get() != row && !chinTarget) continue;
    const uint32_t zone = row->spring.lastZone;
    const float x = row->spring.lastPointerX;
    // Rows draw in their list pane's space; the marks are in the row's own.
    cpr::Mat::push();
    cpr::Mat::translate2D(row->getQuad().left(), row->getQuad().bottom());
    // The drop functions themselves run here as a test with drawing on, so the marks come from the
    // same decisions the drop makes.
    if (!rowDropLayers(*row, zone, payload, x, true, true)) rowDropAsset(*row, zone, payload, true, true);
    if (target.get() == row) rowUpdateSpringOpen(*row, zone, guiCurrentTime(), true);
    cpr::Mat::pop();
  }
}

}  // namespace orvo
