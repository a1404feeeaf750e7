// Local Laplacian filter: the coarser level brought up by point sampling (as llfLaplacian
// does), added by the blend state to the finer level's coefficients.
uniform float2 uLowSize;
USE_TEXTURE2D_NOSAMPLER(tLow);
USE_SAMPLER(samplerPoint);

BEGIN_PARAMS
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float2 low = (floor(IN_POSITION.xy * 0.5) + 0.5) / uLowSize;
  OUT_COLOR0 = float4(textureWithSamplerLod(tLow, samplerPoint, low, 0.0).x, 0.0, 0.0, 0.0);
}
