// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Surface samples: getSurfaceData turns a sub-mesh, a triangle and barycentric weights into a
// PaintSample; the pickers find the surface under a texture coordinate or a world ray over the
// paint target's sub-meshes (PaintSurfaceContext) and finish the sample for a brush (reference
// normal, wrapped texture coordinate, Tangent-Wrap frame); sampleNormalMap reads the project's
// normal map at a sample. Rays are tested on both sides: no mesh object carries a one-sided ray
// flag. A sub-mesh whose range runs past its mesh's index list is read only up to the list's end.
// Main thread only.
#pragma once

#include <vector>

#include "core/vector.h"
#include "image/image.h"
#include "paint/meshhit.h"
#include "paint/paintsample.h"

namespace orvo {

struct BrushSettings;
class SubMeshSceneObject;

PaintSample getSurfaceData(SubMeshSceneObject* p_subMesh, const MeshHit& p_hit);
PaintSample getSurfaceData(SubMeshSceneObject* p_subMesh, uint32_t p_localTriangle, const float (&p_weights)[3]);

// The nearest hit of the texture coordinate over the context's sub-meshes (ties: the earlier).
bool pickSubMeshAtUV(const Vector4& p_uv, MeshHit& r_hit, SubMeshSceneObject*& r_subMesh);
bool sampleAtUV(const Vector4& p_uv, PaintSample& r_sample, const BrushSettings& p_brush,
                SubMeshSceneObject** r_subMesh = nullptr);
// The nearest hit of the world ray over the context's sub-meshes; r_sample's sub-mesh is
// cleared first, and the sample is left otherwise untouched when nothing is hit.
bool sampleAlongRay(const Vector4& p_origin, const Vector4& p_direction, PaintSample& r_sample,
                    const BrushSettings& p_brush);
// The surface along origin + offset over the list (the viewport's pick where it applies);
// an empty sample when nothing of the list is hit.
PaintSample sampleNearRay(const std::vector<SubMeshSceneObject*>& p_list, const Vector4& p_origin,
                          const Vector4& p_offset);
// The nearest ray hit over the list without the viewport, with the sub-mesh it hit.
bool castRayOverSubMeshes(const std::vector<SubMeshSceneObject*>& p_list, const Vector4& p_origin,
                          const Vector4& p_direction, MeshHit& r_hit, SubMeshSceneObject*& r_subMesh);
// Reference-normal modes 2 and 3 from a normal map (none: mode 3 the sample's normal, else +z).
Vector4 sampleNormalMap(const PaintSample& p_sample, int p_mode, const ImageHandle& p_normalMap);

// The picker tails shared with the viewport: (R0), (R4), (W) and (T).
void finishSampleReference(PaintSample& r_sample, const BrushSettings& p_brush, bool p_frameRowMode);
// A texture coordinate wrapped into [0, 1]: the fractional part of u + 1000, taken in double
// precision (in a float the sum keeps only about 1/16000 of a unit, so coordinates just below 1
// came out as 0, the opposite edge, and those below -1000 negative). Just below 1 the fraction
// can round to 1.0f; readers clamp it to the last texel.
float wrapTextureCoordinate(float p_u);
// The sample's texture coordinate wrapped so.
void wrapSampleUV(PaintSample& r_sample);
void applyTangentWrap(PaintSample& r_sample, const Vector4& p_view, const BrushSettings& p_brush);

}  // namespace orvo
