/*
 * Keeps one drag record for the whole process and turns a press into a floating drag window.
 * Arming stores a candidate and its press point; later pointer moves go through startDrag, which
 * tests the distance, asks the candidate for a payload and opens the frame. startDrag only returns
 * that frame: it becomes the recorded drag frame through setDragFrame, and endDragFrame can
 * destroy only a frame recorded that way.
 */
#include "gui/dragstate.h"

#include <cmath>

#include "gui/dragwindow.h"
#include "gui/framegui.h"
#include "gui/uiframe.h"
#include "gui/windowstack.h"

namespace orvo {

namespace {

// The counted references keep the source, payload and target alive between input events. The frame
// is a plain pointer, so it has to be forgotten when the frame goes away.
struct DragState {
  SmartReference<Control> candidate;
  float pressX = 0.0f, pressY = 0.0f;
  SmartReference<DragPayload> payload;
  SmartReference<Control> dropTarget;
  float lastX = 0.0f, lastY = 0.0f;
  bool moveStarted = false;
  UIFrame* frame = nullptr;
};

DragState& dragState() {
  static DragState s_state;
  return s_state;
}

}  // namespace

UIFrame* startDrag(float p_x, float p_y) {
  DragState& d = dragState();
  SmartReference<Control> candidate = d.candidate;
  if (!candidate) return nullptr;
  UIFrame* main = UIFrame::getMainFrame();
  // At a scale of 1.5 this is ceil(7.5) = 8, so a pointer that moved 7 units does not start a drag
  // yet.
  const float threshold = std::ceil(5.0f * (main ? main->getDpiScale() : 1.0f));
  if (std::hypot(p_x - d.pressX, p_y - d.pressY) < threshold) return nullptr;
  // The payload is asked for at the press point, not at the present pointer position, so the drag
  // takes what was pressed. When the candidate gives none it stays armed, and the next call asks
  // again.
  d.payload = candidate->createDragPayload(d.pressX, d.pressY);
  SmartReference<DragPayload> payload = d.payload;
  if (!payload) return nullptr;

  SmartReference<DragWindow> window(new DragWindow(payload->preview));
  // The window takes the size of the preview, or that of the dragged control when there is no
  // preview.
  const GUIQuad& shown = payload->preview ? payload->preview->getQuad() : candidate->getQuad();
  window->setQuad(GUIQuad::rect(0.0f, 0.0f, shown.width(), shown.height()));
  SmartReference<WindowStack> stack(new WindowStack());
  stack->setQuad(GUIQuad(window->getQuad()));
  stack->addWindow(SmartReference<Window>(window.get()));
  UIFrame* frame = UIFrame::openStackFrame(stack.get(), false, true, true, false, false);
  if (!frame) {
    // Only the payload is dropped here; the candidate and press point remain, so a later call can
    // try again.
    d.payload = nullptr;
    return nullptr;
  }
  captureMouse(SmartReference<Control>(window.get()));
  if (d.moveStarted) {
    frame->startMoveAtCursor();
  } else {
    frame->beginMove();
    d.moveStarted = true;
  }
  // Opacity is a fraction and transparency a percentage: an opacity of 0.75 gives 100 - 75 = 25.
  frame->setTransparency(100 - static_cast<int>(std::lround(payload->previewOpacity * 100.0f)));
  candidate->onDragStart();
  return frame;
}

// The recorded frame is left alone as well; endDragFrame deals with it.
void clearDragState() {
  DragState& d = dragState();
  d.candidate = nullptr;
  d.payload = nullptr;
  d.dropTarget = nullptr;
}

SmartReference<Control> getDragCandidate() { return dragState().candidate; }

void setDragCandidate(SmartReference<Control> p_candidate, float p_x, float p_y) {
  DragState& d = dragState();
  d.candidate = std::move(p_candidate);
  d.pressX = p_x;
  d.pressY = p_y;
}

void getDragPressPoint(float& r_x, float& r_y) {
  r_x = dragState().pressX;
  r_y = dragState().pressY;
}

void getLastDragPoint(float& r_x, float& r_y) {
  r_x = dragState().lastX;
  r_y = dragState().lastY;
}

void setLastDragPoint(float p_x, float p_y) {
  dragState().lastX = p_x;
  dragState().lastY = p_y;
}

SmartReference<Control> getDropTarget() { return dragState().dropTarget; }
void setDropTarget(SmartReference<Control> p_target) { dragState().dropTarget = std::move(p_target); }
SmartReference<DragPayload> getDragPayload() { return dragState().payload; }
void setDragPayload(SmartReference<DragPayload> p_payload) { dragState().payload = std::move(p_payload); }
void clearDragPayload() { dragState().payload = nullptr; }
void resetDragMoveFlag() { dragState().moveStarted = false; }
bool dragMoveStarted() { return dragState().moveStarted; }

UIFrame* getDragFrame() { return dragState().frame; }
void setDragFrame(UIFrame* p_frame) { dragState().frame = p_frame; }

void endDragFrame() {
  DragState& d = dragState();
  if (UIFrame* frame = d.frame) {
    // Forgotten before the destruction is queued, so getDragFrame no longer hands out a frame that
    // is about to go.
    d.frame = nullptr;
    UIFrame::scheduleDestroy(frame);
  }
  clearDragState();
}

}  // namespace orvo
