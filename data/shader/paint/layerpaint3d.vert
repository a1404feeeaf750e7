// The paint stroke pass, vertex stage: the paint mesh laid out in texture space by its first
// texture coordinates (shifted by uUVShift for UV tiles beyond 0..1), handing the fragment
// stage the texel's UV and its world position. With GENERATE_GEOMETRY it makes a quad over
// UV 0..1 of its own (no mesh: a flat canvas).
//
// Each splot's footprint point (x, y) is an affine function of the texel's UV or world
// position, both linear over a triangle laid out in texture space: it is worked out here per
// vertex and interpolated, two splots to a varying, so the fragment stage does not carry every
// texel through the splots' matrices (screen-aligned splots divide by w and keep that to it).
#ifndef SPLOT_COUNT
#define SPLOT_COUNT 1
#endif
uniform float4x4 uModelBrushMatrix[SPLOT_COUNT];
uniform float4x4 uPostTransform[SPLOT_COUNT];
uniform float uFake2D;

float2 splotPoint(int i, float3 here) {
  return mul(uPostTransform[i], mul(uModelBrushMatrix[i], float4(here, 1.0))).xy;
}

float4 splotPair(int i, float3 here) {
  float2 second = i + 1 < SPLOT_COUNT ? splotPoint(min(i + 1, SPLOT_COUNT - 1), here) : float2(0.0, 0.0);
  return float4(splotPoint(i, here), second);
}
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
  OUTPUT3(float4, outSplots0)
#if SPLOT_COUNT > 2
  OUTPUT4(float4, outSplots1)
#endif
#if SPLOT_COUNT > 4
  OUTPUT5(float4, outSplots2)
#endif
#if SPLOT_COUNT > 6
  OUTPUT6(float4, outSplots3)
#endif
#if SPLOT_COUNT > 8
  OUTPUT7(float4, outSplots4)
#endif
#if SPLOT_COUNT > 10
  OUTPUT8(float4, outSplots5)
#endif
#if SPLOT_COUNT > 12
  OUTPUT9(float4, outSplots6)
#endif
END_PARAMS
{
  float2 uv = kPaintCorners[vertexId % 6u];
  outUV = uv;
  outWorld = float3(uv, 0.0);
  outNormal = float3(0.0, 0.0, 1.0);
  float3 splotHere = uFake2D > 0.5 ? float3(outUV, 0.0) : outWorld;
  outSplots0 = splotPair(0, splotHere);
#if SPLOT_COUNT > 2
  outSplots1 = splotPair(2, splotHere);
#endif
#if SPLOT_COUNT > 4
  outSplots2 = splotPair(4, splotHere);
#endif
#if SPLOT_COUNT > 6
  outSplots3 = splotPair(6, splotHere);
#endif
#if SPLOT_COUNT > 8
  outSplots4 = splotPair(8, splotHere);
#endif
#if SPLOT_COUNT > 10
  outSplots5 = splotPair(10, splotHere);
#endif
#if SPLOT_COUNT > 12
  outSplots6 = splotPair(12, splotHere);
#endif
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
  OUTPUT3(float4, outSplots0)
#if SPLOT_COUNT > 2
  OUTPUT4(float4, outSplots1)
#endif
#if SPLOT_COUNT > 4
  OUTPUT5(float4, outSplots2)
#endif
#if SPLOT_COUNT > 6
  OUTPUT6(float4, outSplots3)
#endif
#if SPLOT_COUNT > 8
  OUTPUT7(float4, outSplots4)
#endif
#if SPLOT_COUNT > 10
  OUTPUT8(float4, outSplots5)
#endif
#if SPLOT_COUNT > 12
  OUTPUT9(float4, outSplots6)
#endif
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
  float3 splotHere = uFake2D > 0.5 ? float3(outUV, 0.0) : outWorld;
  outSplots0 = splotPair(0, splotHere);
#if SPLOT_COUNT > 2
  outSplots1 = splotPair(2, splotHere);
#endif
#if SPLOT_COUNT > 4
  outSplots2 = splotPair(4, splotHere);
#endif
#if SPLOT_COUNT > 6
  outSplots3 = splotPair(6, splotHere);
#endif
#if SPLOT_COUNT > 8
  outSplots4 = splotPair(8, splotHere);
#endif
#if SPLOT_COUNT > 10
  outSplots5 = splotPair(10, splotHere);
#endif
#if SPLOT_COUNT > 12
  outSplots6 = splotPair(12, splotHere);
#endif
  OUT_POSITION = float4(shifted.x * 2.0 - 1.0, (shifted.y * 2.0 - 1.0) * uFlip, 0.5, 1.0 + keep);
}
#endif
