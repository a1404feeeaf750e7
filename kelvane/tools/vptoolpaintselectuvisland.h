// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolPaintSelectUVIsland: the face tool whose click takes the UV island (the triangles
// connected through shared texture coordinates) and whose double click takes the mesh object;
// its hover outlines the island.
#pragma once

#include "tools/vptoolpaintselectface.h"

namespace orvo {

class VPToolPaintSelectUVIsland : public VPToolPaintSelectFace {
 public:
  VPToolPaintSelectUVIsland();
  uint32_t getTypeCode() const override { return fourCC("LPUS"); }
  const char* getName() const override { return "UV Island Select"; }
  void onSingleClick(SubMeshSceneObject* p_subMesh, uint32_t p_triangle) override { selectByMode(0, p_subMesh, p_triangle); }
  void onDoubleClick(SubMeshSceneObject* p_subMesh, uint32_t) override { selectWholeMesh(p_subMesh); }
  void setHover(SubMeshSceneObject* p_subMesh, uint32_t p_triangle) override;
  void placeToolbarOptions(AutoWindow& r_strip) override;
  void addSelectionOptions(AutoWindow& r_window, bool p_withAntiAliasing) override;
};

}  // namespace orvo
