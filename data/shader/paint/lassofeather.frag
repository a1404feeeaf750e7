// The lasso mask's feather: each texel of the enlarged target sums the mask at the offsets
// (j, k), j and k from -uRadius to uRadius - 1, weighted by w^2 with w = 1 - |(j, k)| / uFeather
// (offsets with w <= 0 add nothing), divided by the weights' sum (uInvWeightSum). The mask sits
// uRadius texels in from the target's corner; texels outside it count as 0.
#ifndef MAX_RADIUS
#define MAX_RADIUS 64
#endif
USE_TEXTURE2D_NOSAMPLER(tMask);
uniform int uRadius;
uniform float uFeather;
uniform float uInvWeightSum;
uniform int2 uMaskSize;

BEGIN_PARAMS
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 p = int2(IN_POSITION.xy) - int2(uRadius, uRadius);
  float sum = 0.0;
  int r = min(uRadius, MAX_RADIUS);
  for (int k = -r; k < r; ++k) {
    int y = p.y - k;
    if (y < 0 || y >= uMaskSize.y) continue;
    for (int j = -r; j < r; ++j) {
      float w = 1.0 - sqrt(float(j * j + k * k)) / uFeather;
      if (w <= 0.0) continue;
      int x = p.x - j;
      if (x < 0 || x >= uMaskSize.x) continue;
      sum += w * w * tMask.Load(int3(x, y, 0)).r;
    }
  }
  OUT_COLOR0 = float4(saturate(sum * uInvWeightSum), 0.0, 0.0, 1.0);
}
