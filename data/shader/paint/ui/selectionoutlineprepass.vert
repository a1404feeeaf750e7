// The selection outline's pre-pass: the project's meshes seen from the view, carrying their
// first texture coordinates to the fragment stage.
uniform float4x4 uModelMatrix;
uniform float4x4 uViewProjectionMatrix;
uniform float2 uMeshTexCoord0Params;
uniform float2 uMeshTexCoord1Params;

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
END_PARAMS
{
  // The tangent, normal, second coordinates and colour only keep their inputs alive.
  float keep = min(min(inTangent.x, inColor.x), min(min(inTexCoord1.x, inNormal.x), 0.0)) * 0.0;
  outTexCoord = decodeTexCoord(inTexCoord0, uMeshTexCoord0Params) + keep;
  OUT_POSITION = mul(uViewProjectionMatrix, mul(uModelMatrix, float4(inPosition, 1.0)));
}
