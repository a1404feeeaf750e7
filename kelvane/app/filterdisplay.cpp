/*
 * Draws the label image of a library node and turns a press into a pop-up of eight FilterToggles,
 * whose onToggle leads to pick. pick writes the label into the node, closes the pop-up and only
 * then tells the owner through onPick. The node is a plain pointer, so it must outlive this
 * control or be set to null, which drawing, opening and picking check for.
 */
#include "app/filterdisplay.h"

#include "app/filtertoggle.h"
#include "gui/guidraw.h"
#include "library/librarynode.h"

namespace orvo {

FilterDisplay::FilterDisplay(Library::Node* p_node) : node(p_node) { setTooltip("library_filter_selection", false); }

FilterDisplay::~FilterDisplay() { closePopup(); }

void FilterDisplay::drawSelf() {
  if (!node) return;
  TextureResource* image = colourLabelImage(node->filter);
  if (!image) return;
  GUIQuad q = quad;
  q.setColour(1.0f, 1.0f, 1.0f, isHovered(true) ? 1.0f : 0.5f);
  q.setUV(0.0f, 0.0f, 1.0f, 1.0f);
  GUIDraw::bindProgram(&image->texture(), 0);
  GUIDraw::addQuad(q);
  GUIDraw::flush();
}

void FilterDisplay::onMouseDown(MouseButton, float, float, const Input&) { openPopup(); }

bool FilterDisplay::openPopup() {
  if (!node || !node->installed || node->queued) return false;
  closePopup();
  m_popup = new FocusedWindow();
  m_popup->setSpacing(2.0f, 2.0f, 1.0f, 4.0f);
  m_popup->setCenterItems();
  for (int n = 0; n < 8; ++n) {
    SmartReference<FilterToggle> toggle(new FilterToggle());
    if (TextureResource* image = colourLabelImage(n)) toggle->setSwatch(SmartReference<TextureResource>(image));
    // Label 0 is left unmarked, so a node with filter 0 opens a pop-up without a mark.
    if (node->filter != 0 && node->filter == n) toggle->setMarked();
    toggle->onToggle = [this, n]() { pick(n); };
    m_popup->add(SmartReference<Control>(toggle.get()));
  }
  m_popup->layout();
  float pw = 0.0f, ph = 0.0f;
  bool sx = false, sy = false;
  m_popup->getLayoutSize(pw, ph, sx, sy);
  // Opens rightwards, or leftwards when the frame's root would not hold it.
  float rootX = quad.left(), rootY = quad.bottom();
  if (Control* parent = parentControl()) Control::toRoot(parent, rootX, rootY);
  Control* top = this;
  while (top->parentControl()) top = top->parentControl();
  // With rootX 500, pw 220 and a root ending at 700, 500 - 7 + 220 = 713 does not fit; a marker 24
  // wide then takes the offset 24 - 220 = -196, which lines up the right edges.
  const bool room = rootX - 7.0f + pw <= top->getQuad().right();
  m_popup->openAt(this, room ? -7.0f : quad.width() - pw, quad.height() + 5.0f, 0.0f, 0.0f);
  return true;
}

void FilterDisplay::pick(int p_label) {
  if (!node) return;
  // Keeps this control alive to the end of the function, even if onPick drops the tile that holds
  // it.
  SmartReference<FilterDisplay> keep(this);
  node->filter = p_label;
  setHovered(false);
  closePopup();
  if (onPick) onPick(p_label);
}

void FilterDisplay::closePopup() {
  if (m_popup) m_popup->close();
  m_popup = SmartReference<FocusedWindow>();
}

}  // namespace orvo
