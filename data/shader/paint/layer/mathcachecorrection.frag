// The block-compressed math cache's correction: red keeps the field, green the field less red as
// it decodes from its BC5 blocks (tBlocks), times uCorrectionScale around uCorrectionBias. The
// same texel of both textures is read (they have the target's size).
USE_TEXTURE2D_NOSAMPLER(tField);
USE_TEXTURE2D_NOSAMPLER(tBlocks);
uniform float uCorrectionBias;
uniform float uCorrectionScale;

BEGIN_PARAMS
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int3 texel = int3(int2(IN_POSITION.xy), 0);
  float field = tField.Load(texel).x;
  float decoded = tBlocks.Load(texel).x;
  OUT_COLOR0 = float4(field, saturate(uCorrectionBias + (field - decoded) * uCorrectionScale), 0.0, 1.0);
}
