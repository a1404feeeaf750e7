// Layer effects drawn over the project's meshes: each triangle placed at its first texture
// coordinates (uFlip -1 where targets are stored top row first), with the position and normal
// through uModelMatrix and uNormalMatrix for the fragment stage, and the tangent (its w the
// bitangent's sign) through uModelMatrix. With EFFECT_MESH_AIMED (the layer
// renderer's passes) the triangles are also placed by uViewportScaleBias as the quads are, so
// that a target aimed at one map position (the colour sampler's) shows the surface there; other
// users of this stage (the paint gradient tool) bind no aim and draw the target as it is.
//
// With EFFECT_QUAD the effects' passes draw rectangles of the target instead (the layer
// renderer's quads: 6 vertices per rectangle of uQuads, placed by uViewportScaleBias, without
// vertex input); outTexCoord is then the target position, v = 0 on the first row, and the world
// position that of the unit quad in the z = 0 plane, its tangent along x.
#ifdef EFFECT_QUAD
uniform float4 uViewportScaleBias;
uniform float4 uQuads[16];

BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float2, outTexCoord)
  OUTPUT1(float3, outWorldPosition)
  OUTPUT2(float3, outWorldNormal)
  OUTPUT3(float4, outWorldTangent)
END_PARAMS
{
  const float2 kCorners[6] = {float2(0.0, 0.0), float2(0.0, 1.0), float2(1.0, 0.0),
                              float2(1.0, 0.0), float2(0.0, 1.0), float2(1.0, 1.0)};
  float4 quad = uQuads[min(vertexId / 6u, 15u)];
  float2 corner = quad.xy + kCorners[vertexId % 6u] * quad.zw;
  outTexCoord = corner;
  outWorldPosition = float3(corner.x, 1.0 - corner.y, 0.0);
  outWorldNormal = float3(0.0, 0.0, 1.0);
  outWorldTangent = float4(1.0, 0.0, 0.0, 1.0);
  // The aim works on the target's -1..1 square with y down the rows: (1, 1, 0, 0) draws the target
  // itself, (w, h, -(2u - 1) w, -(2v - 1) h) puts the map position (u, v) at the centre of the target.
  float2 placed = (corner * 2.0 - 1.0) * uViewportScaleBias.xy + uViewportScaleBias.zw;
  OUT_POSITION = float4(placed.x, -placed.y, 0.5, 1.0);
}
#else
uniform float4x4 uModelMatrix;
#ifdef EFFECT_MESH_AIMED
uniform float4 uViewportScaleBias;
#endif
uniform float4x4 uNormalMatrix;
uniform float2 uMeshTexCoord0Params;
uniform float2 uMeshTexCoord1Params;
uniform float uFlip;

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
  OUTPUT0(float2, outTexCoord)
  OUTPUT1(float3, outWorldPosition)
  OUTPUT2(float3, outWorldNormal)
  OUTPUT3(float4, outWorldTangent)
END_PARAMS
{
  float2 uv = decodeTexCoord(inTexCoord0, uMeshTexCoord0Params);
  float3 normal = inNormal.xyz * (1023.0 * 2.0 / 1022.0) - 1.0;
  float y = (uv.y * 2.0 - 1.0) * uFlip;
  // The target position as the quads give it (v = 0 on the first row), so that a pass reads
  // the same texel coordinates whichever way it is drawn.
  outTexCoord = float2(uv.x, 0.5 - 0.5 * y);
  outWorldPosition = mul(uModelMatrix, float4(inPosition, 1.0)).xyz;
  outWorldNormal = mul(uNormalMatrix, float4(normal, 0.0)).xyz;
  float3 tangent = inTangent.xyz * (1023.0 * 2.0 / 1022.0) - 1.0;
  // A mirroring placement (negative determinant) turns the frame over: the bitangent rebuilt
  // from the transformed normal and tangent then points against the transformed one.
  float3 axisX = mul(uModelMatrix, float4(1.0, 0.0, 0.0, 0.0)).xyz;
  float3 axisY = mul(uModelMatrix, float4(0.0, 1.0, 0.0, 0.0)).xyz;
  float3 axisZ = mul(uModelMatrix, float4(0.0, 0.0, 1.0, 0.0)).xyz;
  float mirrored = dot(axisX, cross(axisY, axisZ)) < 0.0 ? -1.0 : 1.0;
  outWorldTangent = float4(mul(uModelMatrix, float4(tangent, 0.0)).xyz,
                           (inTangent.w > 0.1 ? 1.0 : -1.0) * mirrored);
  // The colour and the second coordinates only keep the layout's inputs alive (each term is 0).
  float keep = min(inColor.x, 0.0) +
               min(min(abs(inTexCoord1.x), abs(uMeshTexCoord1Params.x)), 0.0);
#ifdef EFFECT_MESH_AIMED
  // On the -1..1 square with y down the rows, as the quads take the aim.
  float2 placed = float2(uv.x * 2.0 - 1.0, -y) * uViewportScaleBias.xy + uViewportScaleBias.zw;
  OUT_POSITION = float4(placed.x, -placed.y, 0.5, 1.0 + keep);
#else
  OUT_POSITION = float4(uv.x * 2.0 - 1.0, y, 0.5, 1.0 + keep);
#endif
}
#endif
