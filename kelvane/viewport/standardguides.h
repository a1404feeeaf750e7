// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The standard viewport guides the editor gives its scene once, appended to the scene's guide
// list in drawing order: texture preview, drag material, misc, watermark, scale reference,
// path, outline, selection, baker. A guide class that is not built yet is left out of its
// place until it is.
#pragma once

namespace orvo {

class Scene;

void addStandardGuides(Scene& r_scene);

}  // namespace orvo
