// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The compensation map: a 256 x 256 lookup over a splot's unit footprint that the paint stroke
// pass reads ("tUVLookup") when a brush corrects for occlusion or surface distortion. Red and
// green hold the texture coordinate of the surface each footprint texel paints, blue 1 where
// there is a surface (0 elsewhere).
//
//   "Scope": the paint meshes drawn as the brush sees them (depth test, back faces culled) into
//   a colour texture (texture coordinate, coverage) and a position texture (brush space);
//   "Surface Crawl": the lookup from the two, the footprint measured along the surface unless
//   the brush's distortion compensation is off (then the surface the brush sees at the texel).
// On a flat surface facing the brush the compensated lookup equals the uncompensated one.
// The resources live from the first compensated splot until shutdown. Main thread only.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "cpr/texture.h"
#include "paint/brushsettings.h"
#include "paint/footprintreach.h"
#include "paint/layerpainter.h"

namespace orvo {

class SubMeshSceneObject;
class TextureResource;

namespace LayerPainter {

constexpr uint32_t kCompensationMapSize = 256;

// Renders the map for the splot (only p_only's triangles when given, else every paint mesh)
// and returns it; null when the passes cannot run (no device or shader).
SmartReference<TextureResource> renderCompensationMap(const Splot& p_splot, const BrushSettings& p_brush,
                                                      SubMeshSceneObject* p_only);
// The paint stage's lookup of the latest map (what tUVLookup binds): per footprint texel the
// move of the surface point seen there (red, green) and its brush-space depth (blue).
const cpr::Texture* paintCompensationLookup();
// The reach of the latest lookup (lookupBorderReach). Reads the lookup back (waits for the GPU);
// false when it cannot, or when its border holds a move that is not finite.
bool compensationLookupReach(FootprintReach& r_reach);
// The latest map (null before the first).
SmartReference<TextureResource> latestCompensationMap();
// Whether the last map's crawl ran with compensation skipped (distortion compensation off).
bool lastCompensationSkipped();
void releaseCompensationResources();

}  // namespace LayerPainter
}  // namespace orvo
