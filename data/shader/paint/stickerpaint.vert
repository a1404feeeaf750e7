// The sticker pass, vertex stage: one solved surface triangle of a sticker placed in texture
// space at its corners' layer texture coordinates (uUVs, shifted by uUVShift for UV tiles),
// handing the fragment stage each corner's place on the sticker's square in brush space
// (uVerts: -1 .. 1 across the square). Three vertices, no vertex input. The paint fragment
// stage takes the footprint point from the vertex stage: here the corner's place turned by the
// splot's brush matrix (one splot per draw).
uniform float4 uVerts[3];
uniform float4 uUVs[3];
uniform float4 uModelUVs[3];
uniform float4 uModelNorms[3];
uniform float4 uModelTangents[3];
uniform float4 uModelBitangents[3];
uniform float4x4 uModelBrushMatrix[1];
uniform float4x4 uPostTransform[1];
uniform float4x4 uModelMatrix;
uniform float4x4 uNormalMatrix;
uniform float2 uUVShift;
uniform float uFlip;

BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float2, outUV)
  OUTPUT1(float3, outWorld)
  OUTPUT2(float3, outNormal)
  OUTPUT3(float4, outSplots0)
END_PARAMS
{
  uint corner = vertexId % 3u;
  float2 uv = uUVs[corner].xy - uUVShift;
  // The attribute arrays only keep their slots in the layout (0 each).
  float keep = min(abs(uModelUVs[corner].x) + length(uModelTangents[corner].xyz) + length(uModelBitangents[corner].xyz), 0.0);
  outUV = uv;
  outWorld = float3(uVerts[corner].xy, 0.0);
  outSplots0 = float4(mul(uPostTransform[0], mul(uModelBrushMatrix[0], float4(outWorld, 1.0))).xy, 0.0, 0.0);
  outNormal = mul(uNormalMatrix, float4(uModelNorms[corner].xyz, 0.0)).xyz + mul(uModelMatrix, float4(0.0, 0.0, 0.0, keep)).xyz;
  OUT_POSITION = float4(uv.x * 2.0 - 1.0, (uv.y * 2.0 - 1.0) * uFlip, 0.5, 1.0);
}
