// Height displacement: the vertex moves along its normal by the channel of the height map
// (uDisplacementSwizzle) scaled and biased by uDisplacementScaleBias.
#include "../matcommon.h"

USE_TEXTURE2D(tDisplacementHeightMap);
uniform float4 uDisplacementSwizzle;
uniform float2 uDisplacementScaleBias;

float3 DisplaceHeight(float3 p_position, float3 p_normal, float3 p_tangent, float3 p_bitangent, float2 p_texCoord)
{
  float4 texel = materialTextureLevel0(tDisplacementHeightMap, p_texCoord);
  float height = dot(texel, uDisplacementSwizzle);
  return p_position + p_normal * (height * uDisplacementScaleBias.x + uDisplacementScaleBias.y);
}
#define MATERIAL_DISPLACE DisplaceHeight
