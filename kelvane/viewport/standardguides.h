// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The standard viewport guides the editor gives its scene once, appended to the scene's guide
// list in drawing order: texture preview, drag material, misc, watermark, scale reference,
// path, outline, selection, baker. The baker guide's class lives with the tools above this
// library, which install its maker; without one it is left out.
#pragma once

namespace orvo {

class Scene;
class VPGuide;

void addStandardGuides(Scene& r_scene);

using BakerGuideMaker = VPGuide* (*)();
void setBakerGuideMaker(BakerGuideMaker p_make);

}  // namespace orvo
