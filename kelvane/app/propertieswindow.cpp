/*
 * Swaps the panel's items for a single centred text, with stretch space before and after it.
 */
#include "app/propertieswindow.h"

#include "gui/text.h"

namespace orvo {

PropertiesWindow::PropertiesWindow() : AutoWindow(nullptr) {}
PropertiesWindow::~PropertiesWindow() = default;

void PropertiesWindow::showPlaceholder(const char* p_text) {
  clear();
  SmartReference<Text> text(new Text(p_text));
  text->setCentred();
  addStretchSpace();
  add(SmartReference<Control>(text.get()));
  addStretchSpace();
  // Only the pointer is kept, so the text must outlive its display.
  m_placeholder = p_text;
  layout();
}

}  // namespace orvo
