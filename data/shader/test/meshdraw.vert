// Test vertex stage for mesh buffers: reads every attribute of the triangle layout (0, 1, 3, 4,
// 5, 6) and maps positions 0..1 in x and y onto the whole target. The colour carries the
// decoded first texture coordinates (red, green), the second ones decoded and doubled (blue)
// and the decoded normal's z (alpha).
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
  OUTPUT0(float4, outColor)
END_PARAMS
{
  float normalZ = inNormal.z * (1023.0 * 2.0 / 1022.0) - 1.0;
  float2 uv0 = decodeTexCoord(inTexCoord0, uMeshTexCoord0Params);
  float2 uv1 = decodeTexCoord(inTexCoord1, uMeshTexCoord1Params);
  // The tangent and colour only keep their inputs alive (both are 0 or more).
  float keep = min(min(inTangent.x, inColor.x), 0.0);
  outColor = float4(uv0, uv1.x * 2.0 + keep, normalZ);
  OUT_POSITION = float4(inPosition.xy * 2.0 - 1.0, 0.0, 1.0);
}
