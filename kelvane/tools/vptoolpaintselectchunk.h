// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolPaintSelectChunk ("Mesh Select"): the face tool whose click takes the mesh chunk (the
// triangles connected through shared mesh edges), or the whole mesh object with "Select Entire
// Mesh", and whose double click takes the mesh object; its hover outlines that piece.
#pragma once

#include "tools/vptoolpaintselectface.h"

namespace orvo {

class VPToolPaintSelectChunk : public VPToolPaintSelectFace {
 public:
  VPToolPaintSelectChunk();
  uint32_t getTypeCode() const override { return fourCC("LPCS"); }
  const char* getName() const override { return "Mesh Select"; }
  void onSingleClick(SubMeshSceneObject* p_subMesh, uint32_t p_triangle) override {
    selectByMode(faceSettings().selectEntireMesh ? 2 : 1, p_subMesh, p_triangle);
  }
  void onDoubleClick(SubMeshSceneObject* p_subMesh, uint32_t) override { selectWholeMesh(p_subMesh); }
  void setHover(SubMeshSceneObject* p_subMesh, uint32_t p_triangle) override;
  void placeToolbarOptions(AutoWindow& r_strip) override;
  void addSelectionOptions(AutoWindow& r_window, bool p_withAntiAliasing) override;
};

}  // namespace orvo
