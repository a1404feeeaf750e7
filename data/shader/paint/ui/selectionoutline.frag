// The selection outline: where the selection mask crosses uLowThreshold between a pixel and one
// of its four neighbours, dashes of black and white that march along once a second (uTime is the fraction of
// the clock's second); inside the selection a light tint of uMaskAlpha's strength.
uniform float uTime;
uniform float uLowThreshold;
uniform float uMaskAlpha;
USE_TEXTURE2D(tSelection);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float4 texel = texture2DLod(tSelection, inTexCoord, 0.0);
  float inside = texel.r > uLowThreshold ? 1.0 : 0.0;
  // A pixel of the selection next to one outside it (or the other way round) is on the edge.
  float2 step = fwidth(inTexCoord);
  float edge = 0.0;
  edge += abs(inside - (texture2DLod(tSelection, inTexCoord + float2(step.x, 0.0), 0.0).r > uLowThreshold ? 1.0 : 0.0));
  edge += abs(inside - (texture2DLod(tSelection, inTexCoord - float2(step.x, 0.0), 0.0).r > uLowThreshold ? 1.0 : 0.0));
  edge += abs(inside - (texture2DLod(tSelection, inTexCoord + float2(0.0, step.y), 0.0).r > uLowThreshold ? 1.0 : 0.0));
  edge += abs(inside - (texture2DLod(tSelection, inTexCoord - float2(0.0, step.y), 0.0).r > uLowThreshold ? 1.0 : 0.0));
  float2 pixel = inTexCoord / max(step, float2(1.0e-6, 1.0e-6));
  float dash = frac((pixel.x + pixel.y) / 8.0 - uTime);
  float shade = dash < 0.5 ? 0.0 : 1.0;
  float tint = inside * texel.a * uMaskAlpha * 0.25;
  if (edge > 0.0) {
    OUT_COLOR0 = float4(shade, shade, shade, 1.0);
  } else {
    OUT_COLOR0 = float4(0.35, 0.6, 1.0, tint);
  }
}
