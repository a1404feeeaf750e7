// Test vertex stage: constants of every parameter kind, a texture read in the vertex stage,
// and two varyings of which the paired pixel stage reads only the second.
uniform float4x4 uWorldViewProj;
uniform float3 uOffsets[4];
uniform int uMode;
uniform bool uFlip;
USE_TEXTURE2D(tHeight);

BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT1(float2, inUV)
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float4, outFirst)
  OUTPUT1(float4, outSecond)
END_PARAMS
{
  float height = texture2DLod(tHeight, inUV, 0.0).x;
  float3 position = inPosition + uOffsets[vertexId % 4] + float3(0.0, height, 0.0);
  OUT_POSITION = mul(uWorldViewProj, float4(position, 1.0));
  if (uFlip) OUT_POSITION.y = -OUT_POSITION.y;
  outFirst = float4(inUV, float(uMode), 1.0);
  outSecond = float4(inUV.yx, 0.5, 1.0);
}
