// Fills the texels outside the UV islands: where the G-buffer's flags do not mark a texel as
// covered by a triangle the pass writes uMaskColor; covered texels are discarded and keep
// what the target holds. The G-buffer has the target's size, so texels match one to one.
uniform float4 uMaskColor;
USE_TEXTURE2D_NOSAMPLER(tGBufferFlags);

BEGIN_PARAMS
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 p = int2(IN_POSITION.xy);
  if (imageLoad(tGBufferFlags, p).x > 0.75) discard;
  OUT_COLOR0 = uMaskColor;
}
