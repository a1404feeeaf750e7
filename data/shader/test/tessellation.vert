// Test vertex stage feeding the tessellation test: passes positions through.
BEGIN_PARAMS
  INPUT0(float3, inPosition)
  OUTPUT0(float3, outPosition)
END_PARAMS
{
  outPosition = inPosition;
  OUT_POSITION = float4(inPosition, 1.0);
}
