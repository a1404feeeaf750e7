// One step of edge padding: a texel without coverage (alpha 0) takes the mean of its covered
// neighbours among the eight around it, with full alpha; covered texels are copied. With
// uPixelSize (0, 0) the draw is a plain copy.
uniform float2 uPixelSize;
USE_TEXTURE2D(tInput);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 p = int2(IN_POSITION.xy);
  float4 centre = imageLoad(tInput, p);
  if (centre.a > 0.0 || (uPixelSize.x == 0.0 && uPixelSize.y == 0.0))
  {
    OUT_COLOR0 = centre;
    return;
  }
  uint w, h, mips;
  imageSize2D(tInput, w, h, mips);
  float4 sum = float4(0.0, 0.0, 0.0, 0.0);
  float count = 0.0;
  for (int dy = -1; dy <= 1; ++dy)
  {
    for (int dx = -1; dx <= 1; ++dx)
    {
      int2 q = p + int2(dx, dy);
      if ((dx == 0 && dy == 0) || q.x < 0 || q.y < 0 || q.x >= int(w) || q.y >= int(h)) continue;
      float4 v = imageLoad(tInput, q);
      if (v.a > 0.0)
      {
        sum += float4(v.rgb, 1.0);
        count += 1.0;
      }
    }
  }
  OUT_COLOR0 = count > 0.0 ? float4(sum.rgb / count, 1.0) : centre;
}
