// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolProjector: the transform gizmo over a layer effect's projector (ToolTargetProjector),
// with the projection box drawn as a yellow wire cube over the project's mesh bounds. It is
// the scene's transform tool in name and settings (XFRM, "Transform", the XFRM record) but never
// selects objects: a press off the gizmo is not taken, and the transform tool's own
// "Enable Selection" is left as the user set it. A drag on a rotation ring also applies the
// typed values, so the numeric fields and the projector stay equal.
//
// VPToolProjectorTranslationOnly (PTRS), VPToolProjectorRotationOnly (PROT) and
// VPToolProjectorScaleOnly (PSCL) are the same tool limited to one kind of handle. The effect's
// tool list makes one target and the four tools over it, restricted ones first; none of them
// comes from the tool factory. Main thread only.
#pragma once

#include <memory>

#include "render/linerender.h"
#include "viewport/tooltargetprojector.h"
#include "viewport/vptooltransform.h"

namespace orvo {

class VPToolProjector : public VPToolTransform {
 public:
  VPToolProjector(SmartReference<ToolTargetProjector> p_target, uint32_t p_handleMask);
  ~VPToolProjector() override;

  void drawSceneOverlay(const SceneRenderOptions& p_options) override;
  bool allowsSelection() override { return false; }
  void dragHandle(const ViewBlock& p_view, const Vector3& p_previousOrigin, const Vector3& p_origin,
                  const Vector3& p_previousDirection, const Vector3& p_direction) override;

  ToolTargetProjector* projectorTarget() const { return static_cast<ToolTargetProjector*>(target.get()); }
  // The box's twelve edges at a line width of 0.025 x p_scale.
  static LineVertexList boxEdges(float p_scale);

 private:
  std::unique_ptr<LineRender> m_lines;
  SmartReference<LineRender::Mesh> m_box;
  SmartReference<TextureResource> m_lineTexture;
};

class VPToolProjectorTranslationOnly : public VPToolProjector {
 public:
  explicit VPToolProjectorTranslationOnly(SmartReference<ToolTargetProjector> p_target)
      : VPToolProjector(std::move(p_target), kMaskTranslation) {
    loadIcon("toolbartranslate.tga");
  }
  uint32_t getTypeCode() const override { return fourCC("PTRS"); }
  const char* getName() const override { return "Translation"; }
};

class VPToolProjectorRotationOnly : public VPToolProjector {
 public:
  explicit VPToolProjectorRotationOnly(SmartReference<ToolTargetProjector> p_target)
      : VPToolProjector(std::move(p_target), kMaskRotation) {
    loadIcon("toolbarrotate.tga");
  }
  uint32_t getTypeCode() const override { return fourCC("PROT"); }
  const char* getName() const override { return "Rotation"; }
};

class VPToolProjectorScaleOnly : public VPToolProjector {
 public:
  explicit VPToolProjectorScaleOnly(SmartReference<ToolTargetProjector> p_target)
      : VPToolProjector(std::move(p_target), kMaskScale) {
    loadIcon("toolbarscale.tga");
  }
  uint32_t getTypeCode() const override { return fourCC("PSCL"); }
  const char* getName() const override { return "Scale"; }
};

// The four projector tools over one new target, in the tool list's order: translation,
// rotation and scale only, then the full tool.
void makeProjectorTools(LayerProject* p_project, Projector* p_projector, std::vector<SmartReference<VPTool>>& r_tools);

}  // namespace orvo
