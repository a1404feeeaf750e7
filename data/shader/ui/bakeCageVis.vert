// A target sub-mesh drawn in texture space (uScaleBias: its first texture coordinates to clip
// space) for the skew display: the world position, the cage normal (input 7) in world space and
// the texture coordinate of every covered texel.
uniform float4x4 uModelMatrix;
uniform float4x4 uModelMatrixInvTrans;
uniform float4 uScaleBias;
uniform float2 uMeshTexCoord0Params;

BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT3(float4, inNormal)
  INPUT4(float2, inTexCoord0)
  INPUT7(float4, inCageNormal)
  OUTPUT0(float3, outPosition)
  OUTPUT1(float3, outNormal)
  OUTPUT2(float2, outTexCoord)
END_PARAMS
{
  float2 uv = uMeshTexCoord0Params.y >= 0.0 ? uMeshTexCoord0Params.x + uMeshTexCoord0Params.y * inTexCoord0
                                            : inTexCoord0;
  float3 cageNormal = inCageNormal.xyz * (1023.0 * 2.0 / 1022.0) - 1.0;
  float keep = inNormal.x * 0.0;
  outPosition = mul(uModelMatrix, float4(inPosition, 1.0)).xyz;
  outNormal = mul(uModelMatrixInvTrans, float4(cageNormal, 0.0)).xyz;
  outTexCoord = uv;
  OUT_POSITION = float4(uv * uScaleBias.xy + uScaleBias.zw, 0.5, 1.0 + keep);
}
