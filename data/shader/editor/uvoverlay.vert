// Baker map editor canvas: the destination's wireframe edges at their first texture
// coordinates, through the view's scale-bias (1 / zoom and the pan).
uniform float4 uScaleBias;

BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT4(float2, inTexCoord0)
END_PARAMS
{
  float2 uv = inTexCoord0 * uScaleBias.xy + uScaleBias.zw;
  // The position only keeps its input alive.
  float keep = min(inPosition.x, 0.0) * 0.0;
  OUT_POSITION = float4(uv * 2.0 - 1.0, 0.5, 1.0 + keep);
}
