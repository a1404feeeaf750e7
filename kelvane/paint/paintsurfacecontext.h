// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// PaintSurfaceContext: what the surface pickers and the dab placement read of the layer
// painter: the texture project's sub-meshes, the brush size unit, the canvas flag, the CPU copy
// of the project's "Normal" input map, and two hooks that layers above this one fill: the
// viewport's surface pick under a view ray and the Tangent-Wrap frame.
//
// The layer painter keeps its part current: the size unit as its strokes place dabs, the tool
// palette and the CPU normal map as its target changes. The canvas flag and the pick option are
// the paint views' and tools' to set, as is a sub-mesh list of their own (kvtool surf and paint
// stroke fill one); without one the sub-meshes painted on are the current texture project's
// linked meshes (paintSubMeshes). The Tangent-Wrap hook is filled by the layer paint tool's
// sphere cast (#166); unset, a sample keeps the frame of getSurfaceData.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/matrix.h"
#include "core/vector.h"
#include "image/image.h"

namespace cpr {
class Texture;
}

namespace orvo {

class PaintToolPalette;
class SubMeshSceneObject;
struct BrushSettings;
struct PaintSample;

struct PaintSurfaceContext {
  std::vector<SubMeshSceneObject*> subMeshes;  // the project's sub-meshes, in project order; not owned
  float brushSizeUnit = 0.001f;
  bool canvas = false;
  uint32_t pickOption = 0;  // flags of the viewport's surface pick for the screen pickers
  ImageHandle normalMap;  // CPU copy of the project's "Normal" input map, or none
  // The tool palette of the current paint effect (none while no paint layer is being painted)
  // and the stencil widget's preprocessed stencil (none until that widget exists); not owned.
  const PaintToolPalette* palette = nullptr;
  const cpr::Texture* processedStencil = nullptr;

  // The viewport's surface pick at the screen point of origin + offset when the active viewport
  // is a scene view and the ray is its view ray there. Returns false when it does not apply
  // (the caller casts the ray itself); true with r_sample filled (empty when nothing of the
  // list was hit) otherwise.
  std::function<bool(const std::vector<SubMeshSceneObject*>& p_list, const Vector4& p_origin,
                     const Vector4& p_offset, PaintSample& r_sample)>
      viewPickNearRay;
  // Replaces the sample's frame by the Tangent-Wrap frame (view direction, brush, the only mesh
  // or null).
  std::function<void(PaintSample& r_sample, const Vector4& p_view, const BrushSettings& p_brush,
                     SubMeshSceneObject* p_onlyMesh)>
      tangentWrapFrame;
  // The projection and view matrices of the active viewport, read by the painter once a frame:
  // a stroke's stencil is seen through them. Returns 1 for a camera's view, 2 for the texture
  // canvas (identity projection; the view takes the texture's -1..1 square to the canvas's clip
  // space, following its zoom and pan), 0 when the active viewport gives none (the painter keeps
  // the matrices it had). r_aspect is the view's width over its height.
  std::function<int(matrix& r_projection, matrix& r_view, float& r_aspect)> activeViewMatrices;
};

PaintSurfaceContext& paintSurfaceContext();

// The sub-meshes to paint on: the context's list when a painter filled it, else the sub-meshes
// of the current texture project's scene whose material the project links, in tree order; none
// without either. The pointers stay valid while the scene keeps its objects.
std::vector<SubMeshSceneObject*> paintSubMeshes();

}  // namespace orvo
