// The colour of a UV island from its index j: hue j x 360 x 0.618033988749895 degrees modulo 360,
// full saturation and value, each channel truncated to 8 bits (the identifier colours).
BEGIN_PARAMS
  INPUT0(float, inIsland)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float j = floor(inIsland + 0.5);
  float h = fmod(j * 222.49223594996215, 360.0) / 60.0;
  float x = 1.0 - abs(fmod(h, 2.0) - 1.0);
  float3 rgb = h < 1.0 ? float3(1.0, x, 0.0)
             : h < 2.0 ? float3(x, 1.0, 0.0)
             : h < 3.0 ? float3(0.0, 1.0, x)
             : h < 4.0 ? float3(0.0, x, 1.0)
             : h < 5.0 ? float3(x, 0.0, 1.0)
                       : float3(1.0, 0.0, x);
  OUT_COLOR0 = float4(floor(rgb * 255.0) / 255.0, 1.0);
}
