// The light passes' intersection step: each hit texel's point of the source surface becomes
// the primary hit the scene renderer's path tracer starts from (traceBakePrimary.comp reads
// it every sample). The map itself is the tone-mapped accumulated radiance, written after the
// render, so the colour target gets nothing here.
// Load/store (after the one colour target): 1 the hit's lighting-scene number + 1, 2 its world
// position and texel, 3 its normal, direction, texture coordinate and flags.
#define BAKE_TARGETS 1
#define BAKE_LIGHT_HITS 1
#include "bakeCommon.h"
#include "../trace/traceCommon.h"

USE_LOADSTORE_BUFFER(uint, bLightHitObjects, 1);
USE_LOADSTORE_BUFFER(uint4, bLightHitPositions, 2);
USE_LOADSTORE_BUFFER(uint4, bLightHitFrames, 3);
// For each source sub-mesh of the intersection step (uSourceIndex), its number in the
// lighting scene.
USE_BUFFER(uint, uIndexTranslationBuffer);
// The render's texels: the output rectangle's width times height, and its width.
uniform int uRTBufferStride;
uniform int uRTBufferWidth;

void bakeShade(BakeHit p_hit, out float4 r_results[3])
{
  r_results[0] = float4(0.0, 0.0, 0.0, 0.0);
  r_results[1] = float4(0.0, 0.0, 0.0, 0.0);
  r_results[2] = float4(0.0, 0.0, 0.0, 0.0);
}

void bakeLightHit(BakeHit p_hit, float4 p_position)
{
  uint p_texel = uint(p_position.y) * uint(uRTBufferWidth) + uint(p_position.x);
  if (p_texel >= uint(uRTBufferStride)) return;
  bLightHitObjects[p_texel] = uIndexTranslationBuffer[uint(p_hit.instanceIndex)] + 1u;
  bLightHitPositions[p_texel] = uint4(asuint(p_hit.position), p_texel);
  bLightHitFrames[p_texel] = uint4(traceOctEncode(p_hit.sourceNormal), traceOctEncode(p_hit.rayDirection),
                                   tracePackHalf2(p_hit.sourceTexCoord), 1u);
}
