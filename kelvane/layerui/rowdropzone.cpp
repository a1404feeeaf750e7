/*
 * Turns a point on a layer row into the zone bits of RowZone. The thumbnail rectangles come first:
 * a row that was laid out reports where its button stands, while another row computes the place
 * from its depth and its layer's ancestors. The zone test combines those rectangles with bands
 * measured on the row's own quad, and for a point outside it looks through the chins under the
 * group's chin row.
 */
#include "layerui/rowdropzone.h"

#include <algorithm>

#include "layers/layer.h"
#include "layerui/chin.h"
#include "layerui/rowitem.h"

namespace orvo {

namespace {

bool pointInQuad(const GUIQuad& p_quad, float p_x, float p_y) {
  return p_x >= p_quad.left() && p_x <= p_quad.right() && p_y >= p_quad.bottom() && p_y <= p_quad.top();
}

}  // namespace

bool isMaskOfLayer(const Layer* p_layer, const Layer* p_parent) {
  return p_layer && p_parent &&
         std::any_of(p_parent->masks.begin(), p_parent->masks.end(),
                     [&](const SmartReference<Layer>& p_mask) { return p_mask.get() == p_layer; });
}

GUIQuad rowContentThumbnail(const RowItem& p_row) {
  // A laid-out row's thumbnail is where the row put it (a deep row keeps it within reach).
  if (p_row.laidOut && p_row.thumbnailButton) {
    const float left = p_row.thumbnailLeft();
    return GUIQuad::rect(left, 3.0f, left + 24.0f, 27.0f);
  }
  float x0 = 27.0f + 28.0f * float(p_row.depth);
  const Layer* layer = p_row.layer;
  if (layer) {
    bool throughMasks = isMaskOfLayer(layer, layer->parent);
    int steps = 0;
    // throughMasks tells whether the step up to this ancestor came out of its mask stack. The root
    // has no parent and takes nothing off: a layer at depth 2 inside two nested groups starts at
    // 27 + 56 - 14 - 14 = 55.
    for (const Layer* at = layer->parent; at && at->parent && steps < kLayerMaxDepth; at = at->parent, ++steps) {
      if (!throughMasks && at->isGroup()) x0 -= 14.0f;
      throughMasks = isMaskOfLayer(at, at->parent);
    }
  }
  return GUIQuad::rect(x0, 3.0f, x0 + 24.0f, 27.0f);
}

bool rowMaskThumbnail(const RowItem& p_row, GUIQuad& r_quad) {
  if (!p_row.layer || !p_row.layer->maskBaseEffect) return false;
  const GUIQuad content = rowContentThumbnail(p_row);
  r_quad = GUIQuad::rect(content.left() + 28.0f, 3.0f, content.left() + 52.0f, 27.0f);
  return true;
}

uint32_t rowDropZoneAt(const RowItem& p_row, float p_x, float p_y) {
  const GUIQuad& quad = p_row.getQuad();
  const float w = quad.width(), h = quad.height();
  if (p_x < 0 || p_y < 0 || p_x > w || p_y > h) {
    // Outside: the chin of the group this row heads, which sits under its chin row.
    const RowItem* chinRow = p_row.chinRow;
    if (!chinRow) return 0;
    // Chin quads are compared in the space of the row's parent, so the row's own origin is added
    // back.
    const float px = p_x + quad.left(), py = p_y + quad.bottom();
    for (size_t i = 0; i < chinRow->chins.size() && i < chinRow->chinQuads.size(); ++i)
      if (chinRow->chins[i] && chinRow->chins[i]->groupRow == &p_row && pointInQuad(chinRow->chinQuads[i], px, py)) return ZONE_CHIN;
    return 0;
  }
  uint32_t zone = ZONE_ROW;
  if (pointInQuad(rowContentThumbnail(p_row), p_x, p_y)) zone |= ZONE_CONTENT_THUMB;
  GUIQuad mask;
  if (rowMaskThumbnail(p_row, mask) && pointInQuad(mask, p_x, p_y)) zone |= ZONE_MASK_THUMB;
  // The bands are tested separately and overlap. In a row 40 high, y = 31 sets upper half and top
  // quarter but not the top edge, which begins above 32; y = 20 counts as lower.
  zone |= p_y > 0.5f * h ? ZONE_UPPER : ZONE_LOWER;
  if (p_y > h - 8.0f) zone |= ZONE_TOP_EDGE;
  if (p_y < 8.0f) zone |= ZONE_BOTTOM_EDGE;
  if (p_y > 0.75f * h) zone |= ZONE_TOP_QUARTER;
  if (p_y < 0.25f * h) zone |= ZONE_BOTTOM_QUARTER;
  return zone;
}

uint32_t rowDropZoneInParent(const RowItem& p_row, float p_x, float p_y) {
  const GUIQuad& quad = p_row.getQuad();
  return rowDropZoneAt(p_row, p_x - quad.left(), p_y - quad.bottom());
}

}  // namespace orvo
