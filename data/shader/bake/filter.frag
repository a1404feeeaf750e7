// The Soften filter: a Gaussian of standard deviation sigma over covered texels, applied as two
// draws (horizontal into the temporary texture, vertical back into the map: uPixelSize's other
// component is 0). uStdDev = (1 / (sqrt(2 pi) sigma), 1 / (2 sigma^2)). uDither 1 adds a
// reproducible half-step of noise for 8-bit targets.
uniform float2 uPixelSize;
uniform float2 uStdDev;
uniform float uDither;
USE_TEXTURE2D(tInput);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 p = int2(IN_POSITION.xy);
  uint w, h, mips;
  imageSize2D(tInput, w, h, mips);
  int2 stepDir = uPixelSize.x > 0.0 ? int2(1, 0) : int2(0, 1);
  int radius = int(ceil(3.0 * sqrt(0.5 / max(uStdDev.y, 1e-6))));
  radius = min(radius, 64);
  float4 centre = imageLoad(tInput, p);
  float4 sum = float4(0.0, 0.0, 0.0, 0.0);
  float weights = 0.0;
  for (int i = -radius; i <= radius; ++i)
  {
    int2 q = clamp(p + stepDir * i, int2(0, 0), int2(int(w) - 1, int(h) - 1));
    float4 v = imageLoad(tInput, q);
    float g = uStdDev.x * exp(-float(i * i) * uStdDev.y);
    sum += v * g;
    weights += g;
  }
  float4 result = weights > 0.0 ? sum / weights : centre;
  if (uDither > 0.0)
  {
    uint n = uint(p.y) * 65537u + uint(p.x) * 747796405u;
    n = (n ^ (n >> 15)) * 2246822519u;
    n ^= n >> 13;
    result.rgb += (float(n >> 8) / 16777216.0 - 0.5) / 255.0;
  }
  result.a = centre.a;
  OUT_COLOR0 = result;
}
