// Area selection, point pass: a screen-facing square of 24 x 24 pixels around the object's
// position (the model matrix's translation), as the viewport's object icons show it. Six
// vertices, no vertex buffer.
uniform float4x4 uProjectionMatrix;
uniform float4x4 uViewMatrix;
uniform float4x4 uModelMatrix;
uniform int2 uBufferSize;

BEGIN_PARAMS
  INPUT_VERTEXID(vertexID)
  OUTPUT0(float2, outCorner)
END_PARAMS
{
  const float2 corners[6] = {float2(-1.0, -1.0), float2(1.0, -1.0), float2(1.0, 1.0),
                             float2(-1.0, -1.0), float2(1.0, 1.0), float2(-1.0, 1.0)};
  float2 corner = corners[vertexID % 6u];
  float4 world = mul(uModelMatrix, float4(0.0, 0.0, 0.0, 1.0));
  float4 clip = mul(uProjectionMatrix, mul(uViewMatrix, world));
  float2 halfPixels = float2(12.0, 12.0) * 2.0 / max(float2(uBufferSize), float2(1.0, 1.0));
  clip.xy += corner * halfPixels * clip.w;
  OUT_POSITION = clip;
  outCorner = corner;
}
