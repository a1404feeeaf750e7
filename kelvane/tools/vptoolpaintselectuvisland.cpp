// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/vptoolpaintselectuvisland.h"

#include "gui/autowindow.h"
#include "scene/submeshsceneobject.h"
#include "viewport/toolicon.h"

namespace orvo {

VPToolPaintSelectUVIsland::VPToolPaintSelectUVIsland() { icon = loadToolIcon("toolbarselectisland.tga"); }

void VPToolPaintSelectUVIsland::placeToolbarOptions(AutoWindow& r_strip) {
  addToolbarSelectionOptions(r_strip, true);
  addIsolationRows(r_strip, true);
  r_strip.layout();
}

void VPToolPaintSelectUVIsland::addSelectionOptions(AutoWindow& r_window, bool p_withAntiAliasing) {
  VPToolPaintSelect::addSelectionOptions(r_window, p_withAntiAliasing);
}

// The flood writes its result into markedTriangles, so the user's real marks are swapped out first
// and swapped back last; an early return between the two swaps would lose them. With no sub-mesh
// the hover ends up empty.
void VPToolPaintSelectUVIsland::setHover(SubMeshSceneObject* p_subMesh, uint32_t p_triangle) {
  MeshSceneObject* object = p_subMesh ? p_subMesh->getParentMesh() : nullptr;
  // Moving the pointer inside the island already hovered ends here, without another flood.
  if (object && object == hoveredMesh && hoveredTriangles.count(p_triangle)) return;
  MarkedTriangles saved;
  saved.swap(markedTriangles);
  floodSelect(p_subMesh, p_triangle, true);
  hoveredMesh = object;
  hoveredTriangles = object ? markedTriangles[object] : std::set<uint32_t>();
  markedTriangles.swap(saved);
}

}  // namespace orvo
