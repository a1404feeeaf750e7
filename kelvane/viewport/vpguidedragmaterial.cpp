// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/vpguidedragmaterial.h"

#include <vector>

#include "gui/dragstate.h"
#include "layers/layerproject.h"
#include "resource/textureresource.h"
#include "scene/submeshsceneobject.h"
#include "viewport/vpguidetexturepreview.h"

namespace orvo {

// Shows the dragged texture by handing it to an inner texture preview guide. Both needsDepthPass
// and drawUI go through preparePreview, which collects the sub-mesh uids again and replaces the
// preview's entries on each successful call, so the picture follows the current drag, texture and
// project.
VPGuideDragMaterial::VPGuideDragMaterial() = default;

VPGuideDragMaterial::~VPGuideDragMaterial() = default;

bool VPGuideDragMaterial::showing() const { return dragTexture && getDragPayload() && currentProject(); }

std::vector<uint64_t> VPGuideDragMaterial::shownObjects() const {
  std::vector<uint64_t> uids;
  if (!showing()) return uids;
  for (const SmartReference<SubMeshSceneObject>& subMesh : collectProjectSubMeshes(currentProject()))
    if (subMesh) uids.push_back(subMesh->uid);
  return uids;
}

bool VPGuideDragMaterial::preparePreview() {
  const std::vector<uint64_t> uids = shownObjects();
  if (uids.empty()) return false;
  // Made by the first call that has something to show and kept for later drags.
  if (!m_preview) {
    m_preview = new VPGuideTexturePreview();
    m_preview->viewportOwned = true;
  }
  TexturePreviewEntry entry;
  entry.uids = uids;
  entry.texture = dragTexture;
  std::vector<TexturePreviewEntry> entries{entry};
  m_preview->setEntries(entries);
  return true;
}

bool VPGuideDragMaterial::needsDepthPass(const VPDrawRecord& p_view) {
  return preparePreview() && m_preview->needsDepthPass(p_view);
}

void VPGuideDragMaterial::drawUI(const VPDrawRecord& p_view) {
  if (!preparePreview()) {
    // A failed preparePreview leaves the old entries in place, so they are dropped here once there
    // is nothing to show.
    if (m_preview) m_preview->clear(false);
    return;
  }
  m_preview->drawUI(p_view);
}

void VPGuideDragMaterial::drawToolOverlay(const CanvasOverlayContext&) {}

}  // namespace orvo
