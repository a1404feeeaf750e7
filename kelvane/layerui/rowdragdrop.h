// Drag and drop on the layer rows of the Layers window. A row is the drag source of the
// selected layers and a drop target for layers, materials, smart materials and masks, images
// and files: the place of the pointer on the row (rowdropzone.h) decides whether the drop goes
// above or below the row's layer, into its content children or mask stack, into the bottom of
// an open group (its chin), onto the layer itself, or, for a row dropped on itself after a
// sideways drag, one nesting level further in or out. A drag resting over a row springs closed
// layers and groups open; leaving undoes that unless the drop happened.
//
// Placement modes: 2 into the content children, 4 into the mask stack, 32 and 128 above the
// row, 64 and 256 below it, 512 into the bottom of the group over its chin.
//
// Every refusal leaves the tree as it was: no layer is moved into itself or its descendants,
// and nothing moves when one dragged layer is refused. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "core/smartreference.h"

namespace orvo {

class DragPayload;
class Layer;
class RowItem;

// The drag may start unless the press is on the visibility box (root-space point).
bool rowCanStartDrag(RowItem& r_row, float p_x, float p_y);
// The selection's topmost layers, the row's layer selected first when it was not; null
// without a selection.
SmartReference<DragPayload> rowMakeDragPayload(RowItem& r_row);
// Accepting or on the row (root-space point); an accepted hover is timed for spring-open.
bool rowDragOver(RowItem& r_row, float p_x, float p_y, const SmartReference<DragPayload>& p_payload);
// Performs the drop; returns whether the point lies on the row (r_accepted: whether the drop
// was taken).
bool rowDrop(RowItem& r_row, float p_x, float p_y, const SmartReference<DragPayload>& p_payload,
             bool* r_accepted = nullptr);

// The parts, for the hover feedback and tests. p_pointerX is the root-space x of the pointer
// (the sideways drop compares it with the press point of the drag).
bool rowDropLayers(RowItem& r_row, uint32_t p_zone, const SmartReference<DragPayload>& p_payload, float p_pointerX,
                   bool p_testOnly, bool p_draw);
bool rowDropOnSourceRow(RowItem& r_row, const SmartReference<DragPayload>& p_payload, float p_pointerX, bool p_testOnly,
                        bool p_draw);
// Moves (or with a null layer only probes) one layer relative to the row; the layer that
// receives it as a child, or null when refused.
Layer* rowPlaceLayer(RowItem& r_row, Layer* p_layer, int p_mode, bool p_testOnly, bool p_draw);
bool rowDropAsset(RowItem& r_row, uint32_t p_zone, const SmartReference<DragPayload>& p_payload, bool p_testOnly,
                  bool p_draw);
bool rowDropOnLayer(RowItem& r_row, const SmartReference<DragPayload>& p_payload, bool p_testOnly);

// Spring-open: what resting over the row for t seconds asks for.
struct RowSpringReport {
  bool openExpanded = false;
  bool openGroup = false;
  bool toggleMaskView = false;
};
RowSpringReport rowUpdateSpringOpen(RowItem& r_row, uint32_t p_zone, double p_now, bool p_draw);
// Once per frame: the drag-over target applies its reports, other rows undo what a hover
// opened once no drag is in progress.
void rowAnimateSpring(RowItem& r_row, double p_now);
// The insertion mark of a placement mode, in the row's space.
void rowDrawDropIndicator(RowItem& r_row, int p_mode);
// Drawn by the top-most row: the hover feedback of every row from it downward.
void rowDrawDropHover(RowItem& r_row);

// The payload kinds a row tells apart.
bool payloadIsLayers(const DragPayload* p_payload);
bool payloadIsMaterial(const DragPayload* p_payload);
bool payloadIsSmartMaterial(const DragPayload* p_payload);
bool payloadIsSmartMask(const DragPayload* p_payload);
bool payloadIsImage(const DragPayload* p_payload);
// The library asset's path or the first file path; the library asset's name.
std::string payloadPath(const DragPayload* p_payload);
std::string payloadName(const DragPayload* p_payload);

}  // namespace orvo
