/*
 * Lays out the list area and turns drops on it into layer changes. acceptsDrop and drop both go
 * through dropPayload, the first as a test that changes nothing, so the answer while dragging and
 * the result on release follow the same rules. New and moved layers alike end in placeAtEnd, which
 * puts them at the top or bottom of the project's root. Drop points come in root space, while the
 * rows are placed in the pane's own space.
 */
#include "layerui/layerpane.h"

#include <algorithm>
#include <vector>

#include "core/actionnames.h"
#include "editor/dragpayloadmaterial.h"
#include "gui/dragpayloadlibrary.h"
#include "gui/dragstate.h"
#include "gui/guidraw.h"
#include "gui/theme.h"
#include "layers/draggedlayers.h"
#include "layers/layerproject.h"
#include "layerui/newlayerwindow.h"

namespace orvo {

namespace {

// The library's kinds that become layers: a material, a smart material, a smart mask.
constexpr int32_t kAssetMaterial = 2;
constexpr int32_t kAssetSmartMaterial = 5;
constexpr int32_t kAssetSmartMask = 6;

// The asset kinds a drop on the list makes a layer of.
bool layerFromAssetKind(int32_t p_kind) {
  return p_kind == kAssetMaterial || p_kind == kAssetSmartMaterial || p_kind == kAssetSmartMask;
}

// Null for a kind that makes no layer or when the project returns none; placeAtEnd ignores a null,
// so callers pass the result straight on.
SmartReference<Layer> layerFromAsset(LayerProject& r_project, int32_t p_kind, const std::string& p_path,
                                     const std::string& p_name) {
  switch (p_kind) {
    case kAssetMaterial:
      return r_project.addFillLayerFromFile(p_path);
    case kAssetSmartMaterial:
      return r_project.addSmartMaterial(p_path);
    case kAssetSmartMask:
      return r_project.addSmartMask(p_path, nullptr, p_name);
    default:
      return nullptr;
  }
}

// The second argument of insertChild picks the end: null for the top, the root itself for the
// bottom. The root is refused as the layer, since it cannot become its own child.
void placeAtEnd(LayerProject& r_project, const SmartReference<Layer>& p_layer, bool p_atTop) {
  if (!p_layer || !r_project.root || p_layer.get() == r_project.root.get()) return;
  Layer& root = *r_project.root;
  root.insertChild(p_layer, p_atTop ? nullptr : &root);
}

}  // namespace

void LayerPane::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  // Until a list width has been set, the pane reports the width it currently has.
  r_width = listWidth > 0 ? listWidth : quad.width();
  r_height = rowsHeight;
  r_stretchX = true;
  r_stretchY = false;
}

void LayerPane::setQuad(const GUIQuad& p_quad) {
  GUIQuad q = p_quad;
  // Only the right edge moves: with a left edge of 10 and a list width of 300, it ends at 310
  // whatever width was offered. Rows are placed after the base class has stored the quad, from its
  // new height.
  if (listWidth > 0) q.setPositions(p_quad.left(), p_quad.bottom(), p_quad.left() + listWidth, p_quad.top());
  Control::setQuad(q);
  if (window) window->placeRows(quad.height());
}

bool LayerPane::dropPayload(float, float p_y, DragPayload* p_payload, bool p_testOnly, bool p_atTop) {
  // The pane's top edge is converted to root space to compare with p_y. With the edge at 400, a
  // point from 397 to 403 goes to the top of the root even when the caller asked for the bottom.
  float top = quad.height(), x = 0;
  toRoot(this, x, top);
  if (p_y >= top - 3.0f && p_y <= top + 3.0f) p_atTop = true;
  LayerProject* project = currentProject();
  if (!project || !project->root || !p_payload) return false;

  if (auto* asset = dynamic_cast<DragPayloadLibrary*>(p_payload)) {
    if (!layerFromAssetKind(asset->assetKind)) return false;
    // In each branch the test answer comes before the first change, so hovering neither clears the
    // selection nor makes a layer.
    if (p_testOnly) return true;
    project->clearSelection();
    placeAtEnd(*project, layerFromAsset(*project, asset->assetKind, asset->path, asset->name), p_atTop);
    return true;
  }
  if (auto* assets = dynamic_cast<DragPayloadLibraryMulti*>(p_payload)) {
    // The first asset's kind decides, as for one asset; assets of other kinds among the rest
    // make no layer.
    if (assets->entries.empty() || !layerFromAssetKind(assets->entries.front().assetKind)) return false;
    if (p_testOnly) return true;
    for (const DragPayloadLibraryMulti::Entry& entry : assets->entries) {
      project->clearSelection();
      placeAtEnd(*project, layerFromAsset(*project, entry.assetKind, entry.path, entry.name), p_atTop);
    }
    return true;
  }
  if (auto* material = dynamic_cast<DragPayloadMaterial*>(p_payload)) {
    // A material the project already uses is refused, in the test as well as on the drop.
    if (!material->material || project->usesMaterial(material->material.get())) return false;
    if (p_testOnly) return true;
    project->clearSelection();
    placeAtEnd(*project, project->addFillLayerForMaterial(material->material.get()), p_atTop);
    return true;
  }
  if (dynamic_cast<DragPayloadLayers*>(p_payload)) {
    if (p_testOnly) return true;
    std::vector<SmartReference<Layer>> moved;
    // The root, null entries and layers of another project are left out. The list holds counted
    // references, so the layers stay alive while they are moved about in the tree.
    for (const SmartReference<Layer>& layer : draggedLayers(p_payload))
      if (layer && layer.get() != project->root.get() && layer->getProject() == project) moved.push_back(layer);
    // The drop still counts as taken, but with nothing to move no action is named.
    if (moved.empty()) return true;
    setPendingActionName(moved.size() == 1 ? "Move Layer" : "Move Layers");
    // Each insertion at the top lands above the one before. Dragged layers A, B, C are therefore
    // inserted as C, B, A and end up as A, B, C from the top; at the bottom the given order
    // already does that.
    if (p_atTop) std::reverse(moved.begin(), moved.end());
    for (const SmartReference<Layer>& layer : moved) placeAtEnd(*project, layer, p_atTop);
    return true;
  }
  return false;
}

bool LayerPane::acceptsDrop(float p_x, float p_y, SmartReference<DragPayload> p_payload) {
  // The edge test needs local coordinates, so it works on copies; dropPayload gets the untouched
  // root-space point.
  float x = p_x, y = p_y;
  toLocal(this, x, y);
  if (y >= quad.height() - 3.0f) return false;
  return dropPayload(p_x, p_y, p_payload.get(), true, false);
}

bool LayerPane::drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) {
  return dropPayload(p_x, p_y, p_payload.get(), false, false);
}

void LayerPane::drawOverlay() {
  if (getDropTarget().get() != this) return;
  const ThemeColor& accent = themeColorAccent();
  if (children.empty()) {
    GUIDraw::addRectOutline(quad, 3.0f, accent.r, accent.g, accent.b, 1.0f);
  } else if (window && !window->rows.empty()) {
    // Along the top edge of the bottom row, from beside its thumbnail column.
    const GUIQuad& row = window->rows.front()->getQuad();
    // Row quads are relative to the pane: a pane bottom of 100 and a row top of 30 put the line at
    // 130.
    const float y = quad.bottom() + row.top();
    GUIDraw::addLine(quad.left() + row.left() + 28.0f, y, quad.left() + row.right(), y, 3.0f, accent.r, accent.g,
                     accent.b, 1.0f);
  }
  GUIDraw::flush();
}

}  // namespace orvo
