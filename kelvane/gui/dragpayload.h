// Drag-and-drop inside the GUI: finding the control a press may drag, arming it, and asking
// whether a drag is under way. The payload base class is declared with Control (gui/control.h);
// its kinds have headers of their own (dragpayloadfiles.h, dragpayloadlayers.h,
// dragpayloadlibrary.h; the material swatch's is editor/dragpayloadmaterial.h, above the
// material library). Main thread only.
#pragma once

#include "gui/control.h"

namespace orvo {

// A payload is being dragged (the drag state holds one).
bool isDragging();
// The control or its nearest ancestor that reports itself a drag source at the root-space
// point; null when none (or for a null control). The walk holds each control it asks.
SmartReference<Control> findDragSource(Control* p_control, float p_x, float p_y);
// findDragSource; a source found becomes the drag candidate with the point as the press point.
SmartReference<Control> beginDragCandidate(Control* p_control, float p_x, float p_y);
// Ends any drag at once: the candidate, the payload and the drag window go.
void cancelDragNow();

}  // namespace orvo
