// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The scene's part of starting a frame: its draw items sorted into the render context's lists
// by the kind of their material, and its lights in the order the frame's lighting wants.
//
// Main thread only, like the scene.
#pragma once

namespace orvo {

class Scene;
class SceneRenderContext;

// Empties the context's three item lists and sorts the scene's draw list into them by the kind
// of each item's material (the override first): shadow catchers, refractive materials, the
// rest opaque; counts the items whose material has a transparency subroutine.
void collectDrawItems(const Scene& p_scene, SceneRenderContext& r_context);
// Copies the scene's light list into the context. Raster frames move the lights that need a
// layer of the screen-space shadow texture (gel, shadows or spot) to the front, in their order,
// and count them; ray-traced frames put spot and omni lights first and gather the gel textures.
void collectLights(const Scene& p_scene, SceneRenderContext& r_context);

}  // namespace orvo
