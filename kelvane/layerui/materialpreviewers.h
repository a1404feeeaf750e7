// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The two renderers every material surface editor shares: a material previewer for reference
// material thumbnails and a surface previewer (field of view 40 degrees) for surface previews.
// The Layer Settings window makes them when it is built and lets them go when the last such
// window goes; while they do not exist, editors render neither thumbnails nor previews.
// Main thread only.
#pragma once

namespace orvo {

class MaterialPreviewer;
class MaterialSurfacePreviewer;

// Creates the shared previewers when they do not exist yet (each call is matched by one
// releaseMaterialPreviewers).
void initMaterialPreviewers();
void releaseMaterialPreviewers();
MaterialPreviewer* sharedMaterialPreviewer();
MaterialSurfacePreviewer* sharedSurfacePreviewer();

}  // namespace orvo
