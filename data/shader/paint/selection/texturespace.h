// The selection passes' vertex stage: every triangle of a project mesh placed at its first
// texture coordinates, so the target is in texture space, row 0 at v = 0 (uFlip -1 where targets
// are stored top row first). The world position and normal go on to the fragment stage.
uniform float4x4 uModelMatrix;
uniform float4x4 uNormalMatrix;
uniform float2 uMeshTexCoord0Params;
uniform float2 uMeshTexCoord1Params;
uniform float uFlip;

float2 decodeTexCoord(float2 p_value, float2 p_params)
{
  return p_params.y >= 0.0 ? p_params.x + p_params.y * p_value : p_value;
}

BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT1(float4, inTangent)
  INPUT3(float4, inNormal)
  INPUT4(float2, inTexCoord0)
  INPUT5(float2, inTexCoord1)
  INPUT6(float4, inColor)
  OUTPUT0(float2, outTexCoord)
  OUTPUT1(float3, outNormal)
  OUTPUT2(float4, outWorld)
END_PARAMS
{
  float2 uv = decodeTexCoord(inTexCoord0, uMeshTexCoord0Params) + TEXTURE_SPACE_SHIFT;
  float3 normal = inNormal.xyz * (1023.0 * 2.0 / 1022.0) - 1.0;
  // The tangent, second coordinates and colour only keep their inputs alive.
  float keep = min(min(inTangent.x, inColor.x), min(inTexCoord1.x, 0.0)) * 0.0;
  outTexCoord = uv;
  outNormal = mul(uNormalMatrix, float4(normal, 0.0)).xyz + keep;
  outWorld = mul(uModelMatrix, float4(inPosition, 1.0));
  OUT_POSITION = float4(uv.x * 2.0 - 1.0, (uv.y * 2.0 - 1.0) * uFlip, 0.5, 1.0);
}
