// The flood fill's similarity: 1 - the largest channel difference between this texel of
// tTextureOriginalSrc and the reference texel, times the selection mask, times the culling: a
// face whose normal is further than uMaxAngle (a cosine) from uRefNormal gives 0, with a ramp
// of width uFalloffAmount inside the limit. Without uCullSamples nothing is culled.
uniform float2 uReferenceUV;
uniform int uFlipVertical;
uniform float3 uRefNormal;
uniform float uFalloffAmount;
uniform float uMaxAngle;
uniform int uCullNormalMap;
uniform int uCullSamples;
USE_TEXTURE2D(tTextureOriginalSrc);
USE_TEXTURE2D(tTextureSelectionMask);
USE_TEXTURE2D(tTSNormalMap);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  INPUT1(float3, inNormal)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float2 uv = uFlipVertical != 0 ? float2(inTexCoord.x, 1.0 - inTexCoord.y) : inTexCoord;
  float2 reference = uFlipVertical != 0 ? float2(uReferenceUV.x, 1.0 - uReferenceUV.y) : uReferenceUV;
  float4 texel = texture2DLod(tTextureOriginalSrc, uv, 0.0);
  float4 target = texture2DLod(tTextureOriginalSrc, reference, 0.0);
  float4 difference = abs(texel - target);
  float similarity = 1.0 - max(max(difference.r, difference.g), max(difference.b, difference.a));
  similarity *= texture2DLod(tTextureSelectionMask, uv, 0.0).r;
  if (uCullSamples != 0) {
    float3 normal = normalize(inNormal);
    if (uCullNormalMap != 0) {
      float3 tangentSpace = texture2DLod(tTSNormalMap, uv, 0.0).xyz * 2.0 - 1.0;
      normal = normalize(normal * max(tangentSpace.z, 0.0001));
    }
    float facing = dot(normal, normalize(uRefNormal));
    float culling;
    if (uFalloffAmount > 0.0)
      culling = saturate((facing - uMaxAngle) / uFalloffAmount);
    else
      culling = facing >= uMaxAngle ? 1.0 : 0.0;
    similarity *= culling;
  }
  OUT_COLOR0 = float4(saturate(similarity), 0.0, 0.0, 1.0);
}
