/*
 * Keeps one shared record per referenced object address, which every reference to that object
 * counts; destruction nulls the record's pointer, so all holders read null without ever owning the
 * object.
 */
#include "layerui/panelobjectref.h"

#include <map>

namespace orvo {

namespace {

// Never destroyed: references held by controls alive at exit still read it.
std::map<const PainterSceneObject*, SmartReference<PanelObjectRef::Life>>& panelObjectLives() {
  static auto* lives = new std::map<const PainterSceneObject*, SmartReference<PanelObjectRef::Life>>();
  return *lives;
}

}  // namespace

PanelObjectRef::PanelObjectRef(PainterSceneObject* p_object) {
  if (!p_object) return;
  SmartReference<Life>& life = panelObjectLives()[p_object];
  if (!life) {
    life = SmartReference<Life>(new Life());
    life->object = p_object;
  }
  m_life = life;
}

PainterSceneObject* PanelObjectRef::get() const { return m_life ? m_life->object : nullptr; }

void forgetPanelObject(const PainterSceneObject& p_object) {
  auto it = panelObjectLives().find(&p_object);
  if (it == panelObjectLives().end()) return;
  // Remaining references keep the record alive after the erase, so it is nulled first.
  it->second->object = nullptr;
  panelObjectLives().erase(it);
}

}  // namespace orvo
