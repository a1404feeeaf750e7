// Draws a split key image (tRG: red and green, tB: blue) back as one opaque colour.
USE_TEXTURE2D_NOSAMPLER(tRG);
USE_TEXTURE2D_NOSAMPLER(tB);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int3 t = int3(int2(IN_POSITION.xy), 0);
  float2 rg = tRG.Load(t).xy;
  float b = tB.Load(t).x;
  OUT_COLOR0 = float4(rg, b, 1.0);
}
