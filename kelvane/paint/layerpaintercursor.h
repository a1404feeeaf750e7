// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The layer painter's brush cursor: where and how the next dab will land while the pointer
// hovers over a paint mesh.
//
//   cursor sample ─> makeCursorDab ─> footprint stroke ─> drawSplots / drawStickers (overlay
//   mode) ─> footprint texture (one channel, 16-bit, the stroke buffer's size)
//   drawBrushOverlay: the paint meshes drawn in the view with the footprint looked up in texture
//   space and tinted; frameBrush: the active camera centred on the cursor's surface point.
//
// The footprint is rendered again only when its key (brush hash, the cursor's surface position
// and canvas position) changes; the key is forgotten when painting resources are allocated and
// when a stroke ends, so the next hover renders again.
// Main thread only, with the GPU device current.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/matrix.h"
#include "cpr/texture.h"
#include "paint/paintdab.h"
#include "paint/paintsample.h"

namespace orvo {

class CameraSceneObject;
class SubMeshSceneObject;

namespace LayerPainter {

struct CursorState {
  PaintSample sample;                      // the surface under the pointer (uv = canvas position)
  SubMeshSceneObject* picked = nullptr;    // the picked sub-mesh, not owned
  uint64_t footprintKey = 0;
  uint32_t footprintRenders = 0;           // footprints rendered so far
  uint32_t footprintWholeClears = 0;       // of them, those that cleared the whole footprint first
  // The active camera of the program (the editor fills it); none: Frame Brush does nothing.
  std::function<CameraSceneObject*()> activeCamera;
};

CursorState& cursorState();

// The pointer is over the surface at p_sample (null sub-mesh: off every paint mesh).
void setCursorSample(const PaintSample& p_sample);
// The dab the next stroke would place at the cursor.
PaintDab makeCursorDab();
// The key of the footprint for the current brush and cursor.
uint64_t footprintKey();
void forgetFootprintKey();
// Renders the footprint when the key changed; true when it rendered.
bool renderCursorFootprint();
// The footprint texture (null until painting resources exist).
const cpr::Texture* footprintTexture();
// Draws the footprint over the paint meshes into the current output.
void drawBrushOverlay(bool p_in3D, const matrix& p_viewProjection, float p_pixelScale);
// "Frame Brush": true when the active camera moved.
bool frameBrush();
// frameBrush on a given camera.
bool frameBrushWith(CameraSceneObject* p_camera);
// Drops the footprint texture and the overlay resources.
void releaseCursorResources();

}  // namespace LayerPainter
}  // namespace orvo
