// Counts in the stencil how many destination triangles cover each texel; nothing else is
// written.
BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT1(float3, inNormal)
  INPUT2(float4, inTangent)
  INPUT3(float2, inTexCoord)
END_PARAMS
{
}
