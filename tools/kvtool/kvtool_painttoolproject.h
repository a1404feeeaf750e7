// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The texture project kvtool's paint-tool forms work on: a W x H project with one paint layer,
// made the layer painter's target over the given sub-meshes, with its channels filled from a
// colour or an image. The paint tools reach it as PaintToolTarget::active().
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/smartreference.h"
#include "image/image.h"
#include "layers/layerproject.h"

namespace orvo {
class EffectPaint;
class SubMeshSceneObject;
}  // namespace orvo

namespace kvtool {

class PaintToolProject {
 public:
  PaintToolProject() = default;
  ~PaintToolProject();
  PaintToolProject(const PaintToolProject&) = delete;
  PaintToolProject& operator=(const PaintToolProject&) = delete;

  // The project, its paint layer (every slot painting p_channels) and the painter's target; an
  // error text when something cannot be made. p_formats: (channel, storage code) pairs.
  std::string make(uint32_t p_width, uint32_t p_height, const std::vector<orvo::SubMeshSceneObject*>& p_subMeshes,
                   uint32_t p_channels, const std::vector<std::pair<int, int>>& p_formats = {});
  // A channel filled with one colour, or holding an image of the project's size (converted to
  // the channel's format, row 0 at v = 0).
  bool fill(int p_channel, const float p_rgba[4]);
  bool load(int p_channel, const orvo::ImageHandle& p_image);
  // The painter and the composite let go of the project.
  void release();

  orvo::SmartReference<orvo::LayerProject> project;
  orvo::EffectPaint* paint = nullptr;
};

}  // namespace kvtool
