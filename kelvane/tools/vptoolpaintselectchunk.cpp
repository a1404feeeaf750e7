// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/vptoolpaintselectchunk.h"

#include "gui/autowindow.h"
#include "scene/submeshsceneobject.h"
#include "viewport/toolicon.h"

namespace orvo {

// Puts the mesh-piece option rows together and works out the hovered piece by running the click's
// own selection and keeping its result apart from the real marks.
VPToolPaintSelectChunk::VPToolPaintSelectChunk() { icon = loadToolIcon("toolbarselectmesh.tga"); }

void VPToolPaintSelectChunk::placeToolbarOptions(AutoWindow& r_strip) {
  addToolbarSelectionOptions(r_strip, true);
  r_strip.addSpacer(4.0f);
  addEntireMeshCheckBox(r_strip);
  addIsolationRows(r_strip, true);
  r_strip.layout();
}

void VPToolPaintSelectChunk::addSelectionOptions(AutoWindow& r_window, bool p_withAntiAliasing) {
  VPToolPaintSelect::addSelectionOptions(r_window, p_withAntiAliasing);
  addEntireMeshCheckBox(r_window);
  r_window.add(nullptr);
  addIsolationRows(r_window, true);
  r_window.layout();
}

void VPToolPaintSelectChunk::setHover(SubMeshSceneObject* p_subMesh, uint32_t p_triangle) {
  MeshSceneObject* object = p_subMesh ? p_subMesh->getParentMesh() : nullptr;
  // Spares a new flood on each move while the cursor stays inside the piece already outlined.
  if (object && object == hoveredMesh && hoveredTriangles.count(p_triangle)) return;
  // onSingleClick writes to markedTriangles, so the press's own marks are put aside first and
  // swapped back at the end. Without this, moving the mouse would change what the release commits.
  MarkedTriangles saved;
  saved.swap(markedTriangles);
  onSingleClick(p_subMesh, p_triangle);
  hoveredMesh = object;
  hoveredTriangles = object ? markedTriangles[object] : std::set<uint32_t>();
  markedTriangles.swap(saved);
}

}  // namespace orvo
