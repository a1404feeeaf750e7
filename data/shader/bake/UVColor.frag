// The wireframe's lines and dots: uColor, opaque.
uniform float3 uColor;

BEGIN_PARAMS
  INPUT0(float, inIsland)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  OUT_COLOR0 = float4(uColor + min(inIsland, 0.0) * 0.0, 1.0);
}
