// The padding table: red and green the texture coordinate of the nearest covered texel's centre,
// blue 1 where a triangle covers the texel, 0.5 where a smear pass reached it, 0 elsewhere.
// GEO_PASS: a covered texel holds its own coordinate.
// SMEAR_PASS: a texel not covered takes, of its own coordinate and those of its eight reached
// neighbours, the one nearest to its centre; each pass so reaches one texel further, and a texel
// reached early still takes a nearer coordinate that arrives later.
#ifdef GEO_PASS
BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  OUT_COLOR0 = float4(inTexCoord, 1.0, 1.0);
}
#else
uniform float2 uPixelSize;
USE_TEXTURE2D_NOSAMPLER(tTexture);

BEGIN_PARAMS
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 texel = int2(IN_POSITION.xy);
  float4 own = tTexture.Load(int3(texel, 0));
  if (own.z > 0.75) {
    OUT_COLOR0 = own;
  } else {
    int2 last = int2(int(round(1.0 / uPixelSize.x)) - 1, int(round(1.0 / uPixelSize.y)) - 1);
    float2 centre = IN_POSITION.xy * uPixelSize;
    float best = 1e30;
    float4 result = float4(0.0, 0.0, 0.0, 0.0);
    if (own.z > 0.25) {
      float2 d = (own.xy - centre) / uPixelSize;
      best = dot(d, d);
      result = own;
    }
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        int2 at = texel + int2(dx, dy);
        if (at.x < 0 || at.y < 0 || at.x > last.x || at.y > last.y) continue;
        float4 candidate = tTexture.Load(int3(at, 0));
        if (candidate.z < 0.25) continue;
        float2 d = (candidate.xy - centre) / uPixelSize;
        float distance = dot(d, d);
        if (distance < best) {
          best = distance;
          result = float4(candidate.xy, 0.5, 1.0);
        }
      }
    }
    OUT_COLOR0 = result;
  }
}
#endif
