// The flood fill's coverage: inside the fill (tFloodFillMask above 0) 1 when uSolid, else the
// similarity graded from uRangeStart (0) to 1 (1); with uAA the region's edge is softened by
// the share of inside texels among the eight neighbours, weighted by uAAStrength. Times the
// selection mask and the remapped stencil. Written to every channel of the target.
uniform int uFlipVertical;
uniform float uPixelSize;
uniform float vPixelSize;
uniform int uAA;
uniform float uAAStrength;
uniform float uRangeStart;
uniform int uSolid;
uniform float2 uReferenceUV;
USE_TEXTURE2D(tFloodFillMask);
USE_TEXTURE2D(tFillMask);
USE_TEXTURE2D(tStencilRemap);
USE_TEXTURE2D(tTextureSelectionMask);
USE_TEXTURE2D(tTextureOriginalSrc);

float inside(float2 uv) { return texture2DLod(tFloodFillMask, uv, 0.0).r > 0.0 ? 1.0 : 0.0; }

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float2 uv = uFlipVertical != 0 ? float2(inTexCoord.x, 1.0 - inTexCoord.y) : inTexCoord;
  float filled = inside(uv);
  float coverage;
  if (uSolid != 0) {
    coverage = filled;
  } else {
    float similarity = texture2DLod(tFloodFillMask, uv, 0.0).r;
    coverage = filled * saturate((similarity - uRangeStart) / max(1.0 - uRangeStart, 0.0001));
  }
  if (uAA != 0) {
    float share = 0.0;
    for (int y = -1; y <= 1; ++y)
      for (int x = -1; x <= 1; ++x)
        share += inside(uv + float2(float(x) * uPixelSize, float(y) * vPixelSize));
    share /= 9.0;
    coverage = lerp(coverage, coverage * share, saturate(uAAStrength));
  }
  coverage *= texture2DLod(tTextureSelectionMask, uv, 0.0).r;
  coverage *= texture2DLod(tStencilRemap, uv, 0.0).r;
  float keep = texture2DLod(tFillMask, uv, 0.0).r * 0.0 + texture2DLod(tTextureOriginalSrc, uv, 0.0).r * 0.0 +
               uReferenceUV.x * 0.0;
  OUT_COLOR0 = float4(coverage + keep, coverage, coverage, coverage);
}
