// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// SmartAssetPreview: the off-screen scene that shows a smart material or smart mask. A material
// previewer holds the smart-material preview model; a texture project object in the same scene
// holds the asset's root layer, composites at 2048 x 2048 over precomputed input maps of the
// model, and feeds the preview material "_LP Thumb" that the model wears. The same scene, with an
// empty project, is the thumbnail scene of tool presets.
//
//   buildSmartAssetPreview   the qualifying layers of a project copied into a preview
//   setupSmartPreviewScene   the previewer, the preview material and the preview project
//   renderSmartThumbnail     the preview rendered into an image (top row first)
//   renderSmartThumbnails    the 256 and 1024 thumbnails together
//
// The record is copied by value; copies share the scene. Main thread only, GPU work is
// synchronous.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/smartreference.h"
#include "editor/materialpreviewer.h"
#include "image/image.h"
#include "layers/layer.h"
#include "layers/paintersceneobject.h"
#include "material/materialresource.h"

namespace orvo {

class LayerProject;

// The folder of the preview model's precomputed input maps and their files for slots 0 to 4
// (AO, Curvature, Normal, Normal Object, Thickness).
extern const char* const kSmartPreviewMapFolder;
extern const char* const kSmartPreviewMapFiles[5];

struct SmartAssetPreview {
  SmartReference<MaterialPreviewer> previewer;
  SmartReference<PainterSceneObject> holder;  // the preview project's object
  SmartReference<Layer> root;                 // the asset's root layer, in the preview project
  SmartReference<MaterialResource> material;  // "_LP Thumb"
  std::vector<std::string> libraryReferences; // library paths the layers use, each once
  bool isMask = false;
  bool valid = false;

  LayerProject* project() const;
};

// Builds the previewer (model kind 2), "_LP Thumb" from the material's text (empty without one),
// the preview project with the channels of p_mask at 2048 x 2048 under full compositors, and
// links the material to it. False when the scene cannot be made.
bool setupSmartPreviewScene(SmartAssetPreview& r_preview, uint32_t p_mask, MaterialResource* p_material);

// The preview of the project's qualifying layers; not valid when none qualifies.
SmartAssetPreview buildSmartAssetPreview(const LayerProject& p_project, bool p_isMask);

// The preview rendered at p_width x p_height (with p_withChecker a faint checkered layer under
// the asset for the duration); null without a preview project or when the render fails.
ImageHandle renderSmartThumbnail(SmartAssetPreview& r_preview, int p_width, int p_height, bool p_withChecker);

// The library's two thumbnail sizes of one preview, rendered together before the asset is packed.
struct SmartThumbnails {
  ImageHandle small;  // 256 x 256
  ImageHandle large;  // 1024 x 1024

  // The image of that size; null for any other size or when it could not be rendered.
  ImageHandle at(uint32_t p_width, uint32_t p_height) const;
};

// Both thumbnails with the checkered layer under the asset.
SmartThumbnails renderSmartThumbnails(SmartAssetPreview& r_preview);

// Makes the tool presets' thumbnails render through this scene (called once at start-up by
// everything that renders tool thumbnails: the application and kvtool).
void installSmartPreviewScene();

}  // namespace orvo
