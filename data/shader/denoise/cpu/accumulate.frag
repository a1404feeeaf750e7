// One traced frame's denoiser inputs into their accumulation targets; the running average (or
// maximum) is the blend state the caller pushes.
// ACCUMULATE_FEATURES: the two layers of tFeatures (albedo, normal) to targets 0 and 1.
// ACCUMULATE_DEPTH: the prepass depth tDepth to target 0.
#ifdef ACCUMULATE_FEATURES
USE_TEXTURE2DARRAY(tFeatures);
#endif
#ifdef ACCUMULATE_DEPTH
USE_TEXTURE2D(tDepth);
#endif

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
#ifdef ACCUMULATE_FEATURES
  OUTPUT_COLOR1(float4)
#endif
END_PARAMS
{
  int2 pixel = int2(IN_POSITION.xy);
#ifdef ACCUMULATE_FEATURES
  OUT_COLOR0 = imageLoadArray(tFeatures, pixel, 0);
  OUT_COLOR1 = imageLoadArray(tFeatures, pixel, 1);
#endif
#ifdef ACCUMULATE_DEPTH
  OUT_COLOR0 = float4(imageLoad(tDepth, pixel).r, 0.0, 0.0, 1.0);
#endif
}
