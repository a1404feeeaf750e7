// The brush stencil over the view: where the stencil lets paint through, a cool light is added
// to the scene at opacity uAlpha (blending source x alpha + destination).
#include "../paintstencil.h"
uniform float2 uViewportSize;
uniform float uAlpha;

BEGIN_PARAMS
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float2 uv = IN_POSITION.xy / max(uViewportSize, float2(1.0, 1.0));
  float2 clip = float2(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0);
  float value = paintStencil(clip);
  OUT_COLOR0 = float4(float3(0.55, 0.75, 1.0) * value, uAlpha);
}
