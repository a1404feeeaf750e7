// Vector displacement: the map's RGB is an offset in object space, or in the vertex's tangent
// frame when uDisplacementTangentSpace is 1, scaled and biased per axis.
#include "../matcommon.h"

USE_TEXTURE2D(tDisplacementVectorMap);
uniform float3 uDisplacementScale;
uniform float3 uDisplacementBias;
uniform float uDisplacementTangentSpace;

float3 DisplaceVector(float3 p_position, float3 p_normal, float3 p_tangent, float3 p_bitangent, float2 p_texCoord)
{
  float3 offset = materialTextureLevel0(tDisplacementVectorMap, p_texCoord).rgb * uDisplacementScale + uDisplacementBias;
  float3 tangentOffset = p_tangent * offset.x + p_bitangent * offset.y + p_normal * offset.z;
  return p_position + lerp(offset, tangentOffset, uDisplacementTangentSpace);
}
#define MATERIAL_DISPLACE DisplaceVector
