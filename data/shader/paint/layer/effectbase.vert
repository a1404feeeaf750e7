// Layer effects drawn over the project's meshes: each triangle placed at its first texture
// coordinates (uFlip -1 where targets are stored top row first), with the world position and
// normal for the fragment stage.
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
  OUTPUT1(float3, outWorldPosition)
  OUTPUT2(float3, outWorldNormal)
END_PARAMS
{
  float2 uv = decodeTexCoord(inTexCoord0, uMeshTexCoord0Params);
  float3 normal = inNormal.xyz * (1023.0 * 2.0 / 1022.0) - 1.0;
  outTexCoord = uv;
  outWorldPosition = mul(uModelMatrix, float4(inPosition, 1.0)).xyz;
  outWorldNormal = mul(uNormalMatrix, float4(normal, 0.0)).xyz;
  OUT_POSITION = float4(uv.x * 2.0 - 1.0, (uv.y * 2.0 - 1.0) * uFlip, 0.5, 1.0);
}
