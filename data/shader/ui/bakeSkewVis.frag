// The skew lines: opaque yellow at the surface, fading towards the tip (premultiplied alpha).
BEGIN_PARAMS
  INPUT0(float, inAlong)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float alpha = 1.0 - 0.6 * inAlong;
  OUT_COLOR0 = float4(float3(1.0, 0.85, 0.2) * alpha, alpha);
}
