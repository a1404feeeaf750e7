// The paint stroke pass, vertex stage: the paint mesh laid out in texture space by its first
// texture coordinates (shifted by uUVShift for UV tiles beyond 0..1), handing the fragment
// stage the texel's UV and its world position. With GENERATE_GEOMETRY it makes a quad over
// UV 0..1 of its own (no mesh: a flat canvas).
#ifndef SPLOT_COUNT
#define SPLOT_COUNT 1
#endif
uniform float4x4 uModelMatrix;
uniform float4x4 uNormalMatrix;
uniform float2 uMeshTexCoord0Params;
uniform float2 uMeshTexCoord1Params;
uniform float2 uUVShift;
uniform float uFlip;

#ifdef GENERATE_GEOMETRY
static const float2 kPaintCorners[6] = {float2(0.0, 0.0), float2(1.0, 0.0), float2(0.0, 1.0),
                                        float2(0.0, 1.0), float2(1.0, 0.0), float2(1.0, 1.0)};
BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float2, outUV)
  OUTPUT1(float3, outWorld)
  OUTPUT2(float3, outNormal)
END_PARAMS
{
  float2 uv = kPaintCorners[vertexId % 6u];
  outUV = uv;
  outWorld = float3(uv, 0.0);
  outNormal = float3(0.0, 0.0, 1.0);
  OUT_POSITION = float4(uv.x * 2.0 - 1.0, (uv.y * 2.0 - 1.0) * uFlip, 0.5, 1.0);
}
#else
BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT1(float4, inTangent)
  INPUT3(float4, inNormal)
  INPUT4(float2, inTexCoord0)
  INPUT5(float2, inTexCoord1)
  INPUT6(float4, inColor)
  OUTPUT0(float2, outUV)
  OUTPUT1(float3, outWorld)
  OUTPUT2(float3, outNormal)
END_PARAMS
{
  float2 uv = uMeshTexCoord0Params.y >= 0.0 ? uMeshTexCoord0Params.x + uMeshTexCoord0Params.y * inTexCoord0 : inTexCoord0;
  // The colour, tangent and second coordinates only keep the layout's inputs alive (0 each).
  float keep = min(inColor.x, 0.0) + min(min(abs(inTexCoord1.x), abs(uMeshTexCoord1Params.x)), 0.0) +
               min(abs(inTangent.x), 0.0);
  float3 normal = inNormal.xyz * (1023.0 * 2.0 / 1022.0) - 1.0;
  outNormal = mul(uNormalMatrix, float4(normal, 0.0)).xyz;
  outWorld = mul(uModelMatrix, float4(inPosition, 1.0)).xyz;
  float2 shifted = uv - uUVShift;
  outUV = shifted;
  OUT_POSITION = float4(shifted.x * 2.0 - 1.0, (shifted.y * 2.0 - 1.0) * uFlip, 0.5, 1.0 + keep);
}
#endif
