// The resolve step of the hemisphere passes, drawn over the destination meshes after the
// backend's hemisphere trace: every texel that holds a hemisphere ray in bHemisphereRays (a
// covered texel whose ray hit a source) gets the pass's bakeResolve of its traced result in
// colour target 0.
// Texels without one keep what the clear and the intersection step left.
#include "bakeCommon.h"

uniform int uRowWidth;
uniform float2 uTexelGrid;
USE_TEXTURE2D(tIndex);
USE_BUFFER(uint4, bHemisphereRays);
USE_BUFFER(float4, bHits);

BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT1(float3, inNormal)
  INPUT2(float4, inTangent)
  INPUT3(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  uint texel = bakeTexelIndex(IN_POSITION, uRowWidth);
  if (imageLoad(tIndex, int2(IN_POSITION.xy)).x <= 0.0) discard;
  if (bHemisphereRays[texel].w == 0u) discard;
  BakeResolveInput r;
  r.result = bHits[texel];
  r.destinationNormal = normalize(inNormal);
  r.destinationTangent = inTangent.xyz;
  r.destinationTangentSign = inTangent.w;
  uint2 cell = uint2(clamp(floor(inTexCoord * uTexelGrid), float2(0.0, 0.0), uTexelGrid - 1.0));
  r.texel = cell.y * uint(uTexelGrid.x) + cell.x;
  OUT_COLOR0 = bakeResolve(r);
}
