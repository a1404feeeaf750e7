// The plain blur's skirt padding: every skirt texel of the padding lookup (all its rings)
// takes the source's value at its nearest island texel; island texels and texels beyond the
// skirt keep theirs. Texels are read without filtering, so the values pass through unchanged.
uniform float2 uPixelSize;
uniform int uPaddingNormalMap;
uniform int uSkirtPixelCount;
USE_TEXTURE2D_NOSAMPLER(tTexture);
USE_TEXTURE2D_NOSAMPLER(tRasterSkirtIndexMap);
USE_BUFFER(uint4, bRasterSkirtPixelsBuffer);

BEGIN_PARAMS
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 p = int2(IN_POSITION.xy);
  float4 color = imageLoad(tTexture, p);
  float index = imageLoad(tRasterSkirtIndexMap, p).x;
  if (index < 0.0) {
    uint k = uint(-index + 0.5) - 1u;
    if (k < uint(uSkirtPixelCount)) {
      uint4 record = bRasterSkirtPixelsBuffer[k];
      if (record.z != 0xFFFFFFFFu) color = imageLoad(tTexture, int2(int(record.z & 0xFFFFu), int(record.z >> 16)));
    }
  }
  OUT_COLOR0 = color;
}
