// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPGuidePath ("PATH"): the motion path of the one selected object in the scene viewports. When
// the object has all nine transform channels ("Translation X" ... "Scale Z") and their keys span
// more than one frame, its animated position is sampled at kSamples evenly spaced times over the
// keyed range and drawn in the "Scene UI" pass as a depth-tested ribbon, green at the first key
// to red at the last, as wide as a fixed share of each sample's distance to the camera. The
// ribbon's vertices are uploaded again only when a hash of the range, the camera and the samples
// changes. The guide only displays; it edits no keys.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "render/linerender.h"
#include "scene/fourcc.h"
#include "scene/vpguide.h"

namespace orvo {

class SceneObject;

class VPGuidePath : public VPGuide {
 public:
  static constexpr uint32_t kSamples = LineRender::kResetVertexCount / 6;

  VPGuidePath();
  ~VPGuidePath() override;

  uint32_t getTypeCode() const override { return fourCC("PATH"); }
  void drawUI(const VPDrawRecord& p_view) override;

  // Samples the object's path for the view into the vertex list and uploads it when its hash
  // changed; false when there is no path to draw (a channel missing, no keyed range, a frame
  // rate that is not above 0).
  bool updatePath(SceneObject& r_object, const VPDrawRecord& p_view);
  const LineVertexList& vertices() const { return m_vertices; }
  uint64_t pathHash() const { return m_pathHash; }
  // How many times the ribbon was uploaded.
  uint32_t uploads() const { return m_uploads; }

 private:
  LineRender m_lineRender;
  SmartReference<LineRender::Mesh> m_ribbon;
  LineVertexList m_vertices;
  uint64_t m_pathHash = 0;
  uint32_t m_uploads = 0;
};

}  // namespace orvo
