// The scale-reference quad: the corners (-1 to 1 in x and y) scaled to half of uScale.xy, so the
// quad is uScale.y tall and uScale.x wide, centred on the model matrix's origin.
uniform float4x4 uModelViewProjectionMatrix;
uniform float4 uScale;

BEGIN_PARAMS
  INPUT0(float3, inPosition)
  OUTPUT0(float2, outTexCoord)
END_PARAMS
{
  outTexCoord = float2(inPosition.x * 0.5 + 0.5, 0.5 + inPosition.y * 0.5);
  float3 placed = float3(inPosition.x * 0.5 * uScale.x, inPosition.y * 0.5 * uScale.y, inPosition.z * uScale.z);
  OUT_POSITION = mul(uModelViewProjectionMatrix, float4(placed, 1.0));
}
