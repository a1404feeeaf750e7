// Line meshes: every segment is two triangles whose vertices sit on the line; each vertex is
// moved across the line by offset x uScale in view space, along the direction perpendicular to
// both the line's tangent and the view ray, so the ribbon faces the viewer. Under a perspective
// projection the shift grows with the distance, which keeps the line's width on screen
// constant: offset x uScale x P[1][1] x the output height in pixels, in full, for a line across
// the screen's x axis (P the projection). outFacing is positive where the line lies on the
// viewer's side of the mesh's origin, negative behind it. With uWorldWidths the offsets are
// lengths in the scene that their maker already scaled for the distance, taken as they are.
uniform float4x4 uModelViewMatrix;
uniform float4x4 uProjectionMatrix;
uniform float uScale;
uniform float uWorldWidths;

BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT1(float3, inTangent)
  INPUT2(float, inOffset)
  INPUT3(float4, inColor)
  INPUT4(float2, inTexCoord)
  OUTPUT0(float4, outColor)
  OUTPUT1(float2, outTexCoord)
  OUTPUT2(float, outFacing)
END_PARAMS
{
  float4 viewPosition = mul(uModelViewMatrix, float4(inPosition, 1.0));
  float3 viewTangent = mul(uModelViewMatrix, float4(inTangent, 0.0)).xyz;
  bool perspective = uProjectionMatrix[3][3] < 0.5;
  float3 toEye = perspective ? -viewPosition.xyz : float3(0.0, 0.0, 1.0);
  float3 across = cross(toEye, viewTangent);
  float acrossLength = length(across);
  across = acrossLength > 1e-12 ? across / acrossLength : float3(0.0, 1.0, 0.0);
  float depthScale = perspective && uWorldWidths < 0.5 ? max(-viewPosition.z, 1e-4) : 1.0;
  float3 origin = float3(uModelViewMatrix[0][3], uModelViewMatrix[1][3], uModelViewMatrix[2][3]);
  float3 fromOrigin = viewPosition.xyz - origin;
  float3 eyeDirection = normalize(perspective ? -origin : float3(0.0, 0.0, 1.0));
  float originDistance = length(fromOrigin);
  outFacing = originDistance > 1e-12 ? dot(fromOrigin / originDistance, eyeDirection) : 1.0;
  viewPosition.xyz += across * (inOffset * uScale * depthScale);
  outColor = inColor;
  outTexCoord = inTexCoord;
  OUT_POSITION = mul(uProjectionMatrix, viewPosition);
}
