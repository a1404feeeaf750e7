// Shadow shrink: the nearest caster distance over the map texels under one simple-layer texel
// (the smallest of four taps across the footprint), so that the small map never loses a
// caster. uFlipVertical reads the map upside down.
USE_TEXTURE2D(tInput);
uniform int uFlipVertical;

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  uint width, height, levels;
  imageSize2D(tInput, width, height, levels);
  float2 uv = float2(inTexCoord.x, uFlipVertical != 0 ? 1.0 - inTexCoord.y : inTexCoord.y);
  float2 footprint = float2(max(width, 1u), max(height, 1u)) / 512.0;
  float2 step = 0.25 * footprint / float2(max(width, 1u), max(height, 1u));
  float d = texture2DLod(tInput, uv + float2(-step.x, -step.y), 0.0).r;
  d = min(d, texture2DLod(tInput, uv + float2(step.x, -step.y), 0.0).r);
  d = min(d, texture2DLod(tInput, uv + float2(-step.x, step.y), 0.0).r);
  d = min(d, texture2DLod(tInput, uv + float2(step.x, step.y), 0.0).r);
  OUT_COLOR0 = float4(d, 0.0, 0.0, 0.0);
}
