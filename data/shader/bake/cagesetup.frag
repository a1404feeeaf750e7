// Custom cage: every texel of the cage's UV layout stores the cage's world position there in
// the hit buffer, where the ray setup reads it as the ray's origin.
#include "bakeCommon.h"

uniform int uRowWidth;
USE_LOADSTORE_BUFFER(float4, bHits, 0);

BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT1(float3, inNormal)
  INPUT2(float4, inTangent)
  INPUT3(float2, inTexCoord)
END_PARAMS
{
  bHits[bakeTexelIndex(IN_POSITION, uRowWidth)] = float4(inPosition, 1.0);
}
