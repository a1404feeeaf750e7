// G-buffer creation, vertex stage: the mesh placed in texture space by its first texture
// coordinates (as the UV triangle map places it) with its world-space normal and tangent.
uniform float4x4 uModelMatrix;
uniform float4x4 uModelInverseTranspose;
uniform float2 uMeshTexCoord0Params;
uniform float2 uMeshTexCoord1Params;

BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT1(float4, inTangent)
  INPUT3(float4, inNormal)
  INPUT4(float2, inTexCoord0)
  INPUT5(float2, inTexCoord1)
  INPUT6(float4, inColor)
  OUTPUT0(float3, outNormal)
  OUTPUT1(float3, outTangent)
END_PARAMS
{
  float2 uv = uMeshTexCoord0Params.y >= 0.0 ? uMeshTexCoord0Params.x + uMeshTexCoord0Params.y * inTexCoord0 : inTexCoord0;
  // The colour and the second coordinates only keep the layout's inputs alive (each term is 0).
  float keep = min(inColor.x, 0.0) + min(min(abs(inTexCoord1.x), abs(uMeshTexCoord1Params.x)), 0.0);
  float3 normal = inNormal.xyz * (1023.0 * 2.0 / 1022.0) - 1.0;
  float3 tangent = inTangent.xyz * (1023.0 * 2.0 / 1022.0) - 1.0;
  outNormal = mul(uModelInverseTranspose, float4(normal, 0.0)).xyz;
  outTangent = mul(uModelMatrix, float4(tangent, 0.0)).xyz;
  float3 world = mul(uModelMatrix, float4(inPosition, 1.0)).xyz;
  keep += min(abs(world.x), 0.0);
  OUT_POSITION = float4(uv * 2.0 - 1.0, 0.5, 1.0 + keep);
}
