/*
 * Fills the panel with a centred message when there is no single object to show: the old items are
 * cleared, the text goes between two stretch spaces, and a layout ends the change.
 */
#include "editor/propertieswindow.h"

#include "gui/text.h"

namespace orvo {

PropertiesWindow::PropertiesWindow() : AutoWindow(nullptr) { setSpacing(4.0f, 4.0f, 4.0f, 4.0f); }
PropertiesWindow::~PropertiesWindow() = default;

void PropertiesWindow::showPlaceholder(const char* p_text) {
  clear();
  SmartReference<Text> text(new Text(p_text));
  text->setCentred();
  addStretchSpace();
  add(SmartReference<Control>(text.get()));
  addStretchSpace();
  // Keeps the pointer, not a copy, so the text must outlive the placeholder.
  m_placeholder = p_text;
  layout();
}

void PropertiesWindow::showNoSelection(bool p_none) {
  clear();
  addRowBreaks(8);
  const char* text = p_none ? "No Selection" : "Multiple Selections";
  SmartReference<Text> label(new Text(text));
  label->setCentred();
  label->getTextStyle().setColor(0.1f, 0.1f, 0.1f, 0.5f);
  addStretchSpace();
  add(SmartReference<Control>(label.get()));
  addStretchSpace();
  m_placeholder = text;
  layout();
}

}  // namespace orvo
