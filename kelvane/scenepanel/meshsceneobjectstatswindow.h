// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// MeshSceneObjectStatsWindow: the "Info" drawer content of a mesh object's panel. While at
// least one such window exists the mesh objects' statistics-visible flag is set, so that
// refreshStatsText fills the objects' two texts ("Vertices/Triangles", "Memory/VRAM"); the
// window shows them and follows every later refresh. It holds its object by counted reference
// and the object keeps nothing of the window, so a refresh after the panel went writes only
// the object's own strings.
#pragma once

#include "core/smartreference.h"
#include "gui/autowindow.h"

namespace orvo {

class MeshSceneObject;
class Text;

class MeshSceneObjectStatsWindow : public AutoWindow {
 public:
  // The two texts: an empty Text, stretch space, a second empty Text and an empty row.
  explicit MeshSceneObjectStatsWindow(SmartReference<MeshSceneObject> p_object);
  ~MeshSceneObjectStatsWindow() override;

  // Takes the object's statistics texts when they changed.
  void syncTexts();
  void animateSelf() override;

  Text* statsText(int p_index) const { return p_index == 0 ? m_texts[0].get() : m_texts[1].get(); }

  // How many statistics windows exist (the visible flag is set while there is one).
  static int openCount();

 private:
  SmartReference<MeshSceneObject> m_object;
  SmartReference<Text> m_texts[2];
};

}  // namespace orvo
