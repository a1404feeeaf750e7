// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The material previews' meshes: the ball (kind 0, radius 17 about the origin, its texture
// coordinates the longitude from +x and the latitude from +y down, covering the map), the square
// (kind 1, a unit quad in the x-y plane about the origin) and the smart-material model (kind 2, a
// ball on a slab filling the box -1..1). The ball fills the previews' default framing (distance
// 50.51, 45 degrees), the square the close framing (distance 1.2).
#pragma once

#include <cstdint>

#include "core/smartreference.h"

namespace orvo {

class Mesh;

// A new mesh of the kind (any other kind gives the ball).
SmartReference<Mesh> makePreviewMesh(int32_t p_kind);
// The ball shared by the previews and by positional layer passes of a project without meshes,
// made on first use.
SmartReference<Mesh> previewBallMesh();

}  // namespace orvo
