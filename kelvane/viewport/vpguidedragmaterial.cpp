// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/vpguidedragmaterial.h"

#include "gui/dragstate.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

// STAND-IN (#161): the project route of material assignment draws through the active project.
const void* activeTextureProject() { return nullptr; }

}  // namespace

bool VPGuideDragMaterial::showing() const { return dragTexture && getDragPayload(); }

bool VPGuideDragMaterial::needsDepthPass(const VPDrawRecord&) { return showing(); }

void VPGuideDragMaterial::drawUI(const VPDrawRecord&) {
  // Without an active texture project there are no project meshes to show the map on.
  if (!showing() || !activeTextureProject()) return;
}

void VPGuideDragMaterial::drawToolOverlay(const CanvasOverlayContext&) {
  if (!showing() || !activeTextureProject()) return;
}

}  // namespace orvo
