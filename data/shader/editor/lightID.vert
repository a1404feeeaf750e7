// Area selection, light pass: a quad over a light's emitting shape. A sphere (uSphere) faces
// the view with the diameter uLightSize.x and is clipped to its circle by the fragment program
// (uClipSphere); a rectangle lies in the light's own XY plane with the lengths uLightSize.
uniform float4x4 uProjectionMatrix;
uniform float4x4 uViewMatrix;
uniform float4x4 uModelMatrix;
uniform int uSphere;
uniform float2 uLightSize;

BEGIN_PARAMS
  INPUT_VERTEXID(vertexID)
  OUTPUT0(float2, outCorner)
END_PARAMS
{
  const float2 corners[6] = {float2(-1.0, -1.0), float2(1.0, -1.0), float2(1.0, 1.0),
                             float2(-1.0, -1.0), float2(1.0, 1.0), float2(-1.0, 1.0)};
  float2 corner = corners[vertexID % 6u];
  float4 eye;
  if (uSphere != 0) {
    eye = mul(uViewMatrix, mul(uModelMatrix, float4(0.0, 0.0, 0.0, 1.0)));
    eye.xy += corner * 0.5 * uLightSize.x;
  } else {
    eye = mul(uViewMatrix, mul(uModelMatrix, float4(corner * 0.5 * uLightSize, 0.0, 1.0)));
  }
  OUT_POSITION = mul(uProjectionMatrix, eye);
  outCorner = corner;
}
