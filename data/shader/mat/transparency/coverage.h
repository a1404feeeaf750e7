// What the coverage shaders share: the alpha of a point of texture space, from the albedo
// map's alpha or the alpha map, as in the material's own passes. The maps are read through
// sCoverageSampler (bilinear, repeating, no anisotropy) at the top level: a pixel of the
// coverage stands for exactly one point, and anisotropic taps would spread over the pixel's
// footprint and, at the edges of a repeating map, mix in the opposite edge.
USE_TEXTURE2D_NOSAMPLER(tAlbedoMap);
USE_TEXTURE2D_NOSAMPLER(tAlphaMap);
USE_SAMPLER(sCoverageSampler);
uniform float4 uAlphaSwizzle;
uniform float2 uUseAlbedoAlpha;

float coverageAlpha(float2 p_texCoord)
{
  float albedoAlpha = textureWithSamplerLod(tAlbedoMap, sCoverageSampler, p_texCoord, 0.0).a;
  float4 map = textureWithSamplerLod(tAlphaMap, sCoverageSampler, p_texCoord, 0.0);
  return albedoAlpha * uUseAlbedoAlpha.x + dot(map, uAlphaSwizzle) * uUseAlbedoAlpha.y;
}
