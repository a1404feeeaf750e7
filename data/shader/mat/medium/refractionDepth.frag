// Paint pass of a refraction: the medium's depth map shown as the transmissive share's
// brightness, so that painting it can be judged.
#include "../matcommon.h"

MAT_MAP(tMediumDepth);
uniform int uMediumDepthMapGrayscale;

void RefractionPaintDepth(inout MaterialState s)
{
  float4 texel = MAT_MAP2D(tMediumDepth, s.texCoord);
  float depth = uMediumDepthMapGrayscale != 0 ? texel.r : dot(texel.rgb, float3(0.3333, 0.3333, 0.3333));
  s.albedo = lerp(s.albedo, s.albedo * depth, s.transmissivity);
}

#define MATERIAL_REFRACTION_PAINT(s) RefractionPaintDepth(s)
