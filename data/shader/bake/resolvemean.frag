// Turns the sums of resolvesum.frag into the output texel, with the rule of resolve.frag:
// colour is the mean of the covered samples wherever there is one, alpha the covered fraction;
// RESOLVE_ALPHASATURATE makes any coverage opaque, RESOLVE_ALPHAIGNOREZERO averages alpha over
// covered samples only. A texel without a covered sample keeps the mean of its samples.
#include "resolvegrid.h"

USE_TEXTURE2D(tCovered);
USE_TEXTURE2D(tAll);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 texel = int2(IN_POSITION.xy);
  int2 span = resolveFirstSample(texel + int2(1, 1)) - resolveFirstSample(texel);
  float count = float(max(span.x, 0) * max(span.y, 0));
  float4 covered = imageLoad(tCovered, texel);
  float4 all = imageLoad(tAll, texel);
#if defined(RESOLVE_ALPHASATURATE) || defined(RESOLVE_ALPHAIGNOREZERO)
  float4 result = covered.a > 0.0 ? float4(covered.rgb, all.a) / covered.a : float4(0.0, 0.0, 0.0, 0.0);
#else
  float4 result = covered.a > 0.0 ? float4(covered.rgb / covered.a, all.a / count)
                                  : (count > 0.0 ? all / count : float4(0.0, 0.0, 0.0, 0.0));
#endif
#ifdef RESOLVE_ALPHASATURATE
  if (covered.a > 0.0) result.a = 1.0;
#endif
  OUT_COLOR0 = result;
}
