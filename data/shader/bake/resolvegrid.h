// The sample grid of a supersampled bake whose tiles do not divide the output evenly, shared
// by resolvesum.frag and resolvemean.frag so that both split the samples among the texels
// alike: uSampleGrid.xy the samples across the whole output (tiles per side times the tile
// texture's size), uOutputSize the output's size in texels.
uniform float4 uSampleGrid;
uniform float2 uOutputSize;

// The first sample (column, row from the top) whose centre lies at or past texel p_texel's
// leading edge; texel x holds the samples from resolveFirstSample(x) up to, not including,
// resolveFirstSample(x + 1).
int2 resolveFirstSample(int2 p_texel)
{
  return int2(ceil(float2(p_texel) * uSampleGrid.xy / uOutputSize - 0.5));
}
