// Local Laplacian filter: one Laplacian level, the Gaussian level minus the next coarser level
// brought up by point sampling (texel p reads texel floor(p / 2) of uLowSize, clamped), the
// same upsampling the reconstruction uses, so collapsing the pyramid gives the level back.
uniform float2 uLowSize;
USE_TEXTURE2D_NOSAMPLER(tHigh);
USE_TEXTURE2D_NOSAMPLER(tLow);
USE_SAMPLER(samplerPoint);

BEGIN_PARAMS
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 texel = int2(IN_POSITION.xy);
  float2 low = (floor(IN_POSITION.xy * 0.5) + 0.5) / uLowSize;
  float value = imageLoad(tHigh, texel).x - textureWithSamplerLod(tLow, samplerPoint, low, 0.0).x;
  OUT_COLOR0 = float4(value, 0.0, 0.0, 1.0);
}
