// The plain copy of tTex into a target of its size and pixel format: every texel moves unchanged.
USE_TEXTURE2D_NOSAMPLER(tTex);

BEGIN_PARAMS
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  uint w, h, mips;
  tTex.GetDimensions(0, w, h, mips);
  int2 texel = clamp(int2(IN_POSITION.xy), int2(0, 0), int2(int(w) - 1, int(h) - 1));
  OUT_COLOR0 = tTex.Load(int3(texel, 0));
}
