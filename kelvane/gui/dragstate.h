// The drag state of the process: the drag source armed by the last left press and its press
// point, the payload being dragged, the control accepting it under the pointer, the last point
// offered to drop targets, the drag window's frame, and whether a drag window has moved its
// frame before. startDrag lifts the payload's preview into a floating drag window once the
// pointer left the press point by ceil(5 x the main frame's scale) GUI units. Main thread only.
#pragma once

#include "gui/control.h"

namespace orvo {

class UIFrame;

// Starts the drag when the pointer (root-space units) is far enough from the press point and
// the candidate gives a payload: opens the drag window's frame at the pointer, gives the drag
// window the left button and the keyboard focus, starts the frame's move and returns the frame;
// null otherwise.
UIFrame* startDrag(float p_x, float p_y);
// Releases the candidate, the payload and the drop target; the points and the move flag stay.
void clearDragState();

SmartReference<Control> getDragCandidate();
void setDragCandidate(SmartReference<Control> p_candidate, float p_x, float p_y);
void getDragPressPoint(float& r_x, float& r_y);
void getLastDragPoint(float& r_x, float& r_y);
void setLastDragPoint(float p_x, float p_y);
SmartReference<Control> getDropTarget();
void setDropTarget(SmartReference<Control> p_target);
SmartReference<DragPayload> getDragPayload();
void setDragPayload(SmartReference<DragPayload> p_payload);
void clearDragPayload();
// The next drag window moves its frame from the pointer's place (the first drag's way) again.
void resetDragMoveFlag();
bool dragMoveStarted();

// The drag window's frame while a drag is under way (the dispatcher records and forgets it).
UIFrame* getDragFrame();
void setDragFrame(UIFrame* p_frame);
// The drag frame is scheduled for destruction and forgotten, and the state cleared.
void endDragFrame();

}  // namespace orvo
