// Local Laplacian filter: one level of a Gaussian pyramid from the blurred level above it,
// keeping every second texel (texel 2p of the source for target texel p).
USE_TEXTURE2D_NOSAMPLER(tInput);
USE_SAMPLER(samplerPoint);

BEGIN_PARAMS
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  uint width, height, levels;
  imageSize2D(tInput, width, height, levels);
  float2 source = floor(IN_POSITION.xy) * 2.0 + 0.5;
  float value = textureWithSamplerLod(tInput, samplerPoint, source / float2(width, height), 0.0).x;
  OUT_COLOR0 = float4(value, 0.0, 0.0, 1.0);
}
