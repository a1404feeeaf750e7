/*
 * Averages the frame time over a run of frames and shows it with its difference from a reference.
 * setup builds the controls and zeroes the counters; animateSelf then adds one frame per call and,
 * when the run is full, writes both texts and starts the next run. The text boxes are bound to
 * interval and tare themselves, so animateSelf simply reads the present values.
 */
#include "app/perfwindow.h"

#include <cstdio>

#include "gui/button.h"
#include "gui/desktop.h"
#include "gui/drawer.h"
#include "gui/guiclock.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "gui/uiframe.h"

namespace orvo {

PerfWindow::PerfWindow() : AutoWindow("Performance") { setup(); }

// Can run again: the old controls are removed first, and interval and tare return to their
// defaults.
void PerfWindow::setup() {
  clear();
  removeAllChildren();
  setMinWidth(120.0f);
  setMinHeight(122.0f);
  setPreferredWidth(120.0f);
  setPreferredHeight(122.0f);
  if (UIFrame* frame = UIFrame::findFrameOfWindow("performance")) {
    float width = 120.0f;
    UIFrame::fitToContent(frame, width, 122.0f);
  }
  accumulated = 0.0;
  tare = 0.0f;
  lastAverage = 0.0f;
  frameCount = 0;
  interval = 60;

  SmartReference<AutoWindow> panel(new AutoWindow());
  m_average = new Text("Avg Time");
  m_relative = new Text("Rel Avg");
  panel->add(SmartReference<Control>(m_average.get()));
  panel->add(nullptr);
  panel->add(SmartReference<Control>(m_relative.get()));
  panel->add(nullptr);
  panel->add(SmartReference<Control>(new Text("Interval:")));
  panel->addStretchSpace();
  m_intervalBox = new TextBox();
  m_intervalBox->bindInt(&interval);
  panel->add(SmartReference<Control>(m_intervalBox.get()));
  panel->add(nullptr);
  SmartReference<Button> tareButton(new Button("Tare:"));
  tareButton->setCompact(true);
  // Takes the last reported average, not the running sum, so a click before the first report sets
  // 0.
  tareButton->clickCallback = [this](Button*) { tare = lastAverage; };
  panel->add(SmartReference<Control>(tareButton.get()));
  panel->addStretchSpace();
  m_tareBox = new TextBox();
  m_tareBox->bindFloat(&tare);
  panel->add(SmartReference<Control>(m_tareBox.get()));

  SmartReference<Drawer> drawer(new Drawer("Frame Time"));
  drawer->setMinor(true);
  drawer->setContent(std::move(panel));
  drawer->setOpen(true);
  add(SmartReference<Control>(drawer.get()));
  add(nullptr);
  setQuad(GUIQuad::rect(0.0f, 0.0f, 120.0f, 122.0f));
  sizeToContent(true, false);
}

void PerfWindow::animateSelf() {
  // A hidden window stays in its frame's tree: it counts nothing and leaves vsync alone.
  if (hidden || !UIFrame::isWindowVisible("performance")) return;
  // 1-3.
  ++frameCount;
  setPresentWithVsync(false);
  accumulated += guiFrameTime();
  // 4.
  if (frameCount < interval) return;
  // 5-6.
  const double average = accumulated / frameCount * 1000.0;
  // For example, 60 frames that sum to 0.9 s average 15 ms, and with a tare of 12 the second text
  // shows +3.00 ms. The frame was counted before the division, so an interval of 0 reports on
  // every frame and does not divide by zero.
  lastAverage = static_cast<float>(average);
  char buffer[128];
  std::snprintf(buffer, sizeof(buffer), "Avg: %.2f ms", average);
  m_average->setText(buffer);
  std::snprintf(buffer, sizeof(buffer), "Rel: %+.2f ms", average - static_cast<double>(tare));
  m_relative->setText(buffer);
  // 7.
  frameCount = 0;
  accumulated = 0.0;
}

// Needed because animateSelf has switched vsync off and returns early once the window is hidden.
void PerfWindow::onHide() { setPresentWithVsync(true); }

}  // namespace orvo
