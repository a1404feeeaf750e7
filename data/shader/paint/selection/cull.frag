// The selection's culling: the working selection (tTex, in texture space) weighted by how far
// the surface turns away from uRefNormal: full up to the angle whose cosine is uMaxAngle, then
// 0, or fading over uFalloffAmount (in cosine) before it. The normal is the mesh's, tilted by
// the tangent-space map tTSNormalMap when uUseNormalMap is set. Without a reference direction
// (all 0: the canvas) nothing is culled. uCoverageOnly writes 1 wherever a triangle lies.
uniform float3 uRefNormal;
uniform float uFalloffAmount;
uniform float uMaxAngle;
uniform int uUseNormalMap;
uniform int uCoverageOnly;
USE_TEXTURE2D(tTex);
USE_TEXTURE2D(tTSNormalMap);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  INPUT1(float3, inNormal)
  INPUT2(float4, inWorld)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float value = texture2DLod(tTex, inTexCoord, 0.0).r;
  float weight = 1.0;
  if (dot(uRefNormal, uRefNormal) > 1.0e-12) {
    float3 normal = normalize(inNormal);
    if (uUseNormalMap != 0) {
      float3 tangentSpace = texture2DLod(tTSNormalMap, inTexCoord, 0.0).xyz * 2.0 - 1.0;
      normal = normalize(normal * max(tangentSpace.z, 0.0001));
    }
    float facing = dot(normal, normalize(uRefNormal));
    if (uFalloffAmount > 0.0)
      weight = saturate((facing - uMaxAngle) / uFalloffAmount);
    else
      weight = facing >= uMaxAngle ? 1.0 : 0.0;
  }
  float result = uCoverageOnly != 0 ? 1.0 : value * weight + inWorld.x * 0.0;
  OUT_COLOR0 = float4(result, result, result, 1.0);
}
