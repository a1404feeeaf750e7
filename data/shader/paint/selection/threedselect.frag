// The polygon and lasso in a scene viewport: each texel's surface point projected into the view
// takes the outline raster's value there, with uShadowing only where the view sees it.
uniform int2 uVPSize;
#include "visibility.h"
#include "outlineraster.h"

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  INPUT1(float3, inNormal)
  INPUT2(float4, inWorld)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float value = 0.0;
  float4 clip = mul(uViewProjectionMatrix, inWorld);
  if (clip.w > 1.0e-8) {
    float2 view01 = (clip.xy / clip.w) * 0.5 + 0.5;
    value = outlineValue(view01) * visibility(inWorld, view01 * float2(uVPSize));
  }
  OUT_COLOR0 = float4(value, value, value, 1.0);
}
