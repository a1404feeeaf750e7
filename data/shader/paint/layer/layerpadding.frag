// Padding through the G-buffer's padding lookup: every skirt texel within the padding distance
// of its island (uMaxPaddingSDF in texture-width units; the first skirt ring always) takes the
// source's value at its source island texel; every other texel keeps the source's own value.
// Texels are read without filtering, so the values pass through unchanged.
uniform float uMaxPaddingSDF;
uniform int uSkirtPixelCount;
USE_TEXTURE2D_NOSAMPLER(tSrc);
USE_TEXTURE2D_NOSAMPLER(tRasterSkirtIndexMap);
USE_BUFFER(uint4, bRasterSkirtPixelsBuffer);
USE_BUFFER(float, bSkirtSDFBuffer);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 p = int2(IN_POSITION.xy);
  float4 color = imageLoad(tSrc, p);
  float index = imageLoad(tRasterSkirtIndexMap, p).x;
  if (index < 0.0) {
    uint k = uint(-index + 0.5) - 1u;
    if (k < uint(uSkirtPixelCount)) {
      uint4 record = bRasterSkirtPixelsBuffer[k];
      if ((record.w <= 1u || bSkirtSDFBuffer[k] <= uMaxPaddingSDF) && record.z != 0xFFFFFFFFu)
        color = imageLoad(tSrc, int2(int(record.z & 0xFFFFu), int(record.z >> 16)));
    }
  }
  OUT_COLOR0 = color + float4(inTexCoord, 0.0, 0.0) * 0.0;
}
