// Full-screen triangle from the renderer's vertex buffer: attribute 0 the clip-space position,
// attribute 1 the texture coordinate with v pointing up; the output coordinate has the top row
// at v = 0, as the screen's textures are stored.
BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT1(float2, inTexCoord)
  OUTPUT0(float2, outTexCoord)
END_PARAMS
{
  outTexCoord = float2(inTexCoord.x, 1.0 - inTexCoord.y);
  OUT_POSITION = float4(inPosition, 1.0);
}
