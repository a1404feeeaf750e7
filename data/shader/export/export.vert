// One triangle given as three two-float positions that covers the whole target; the texture
// coordinate runs 0..1 across it from the bottom left.
BEGIN_PARAMS
  INPUT0(float2, inPosition)
  OUTPUT0(float2, outTexCoord)
END_PARAMS
{
  outTexCoord = inPosition * 0.5 + 0.5;
  OUT_POSITION = float4(inPosition, 0.5, 1.0);
}
