// The padding table's passes.
// GEO_PASS: the sub-mesh's triangles at their first texture coordinates. A texel of the table
// stands for the texture coordinate of its centre as the mesh samples the painted texture:
// column x at u = (x + 0.5) / width, row y (counted from the first row) at v = (y + 0.5) / height.
// SMEAR_PASS: one triangle over the whole table without vertex input.
#ifdef GEO_PASS
uniform float2 uMeshTexCoord0Params;
uniform float2 uMeshTexCoord1Params;

BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT1(float4, inTangent)
  INPUT3(float4, inNormal)
  INPUT4(float2, inTexCoord0)
  INPUT5(float2, inTexCoord1)
  INPUT6(float4, inColor)
  OUTPUT0(float2, outTexCoord)
END_PARAMS
{
  // Packed coordinates come with their offset and range (range below 0: stored as they are).
  float2 uv = uMeshTexCoord0Params.y >= 0.0 ? uMeshTexCoord0Params.x + uMeshTexCoord0Params.y * inTexCoord0
                                            : inTexCoord0;
  float2 uv1 = uMeshTexCoord1Params.y >= 0.0 ? uMeshTexCoord1Params.x + uMeshTexCoord1Params.y * inTexCoord1
                                             : inTexCoord1;
  // The other attributes of the mesh's layout only keep their inputs alive.
  float keep = inPosition.x + inTangent.x + inNormal.x + uv1.x + inColor.x > 1e30 ? 1e-30 : 0.0;
  outTexCoord = uv;
  OUT_POSITION = float4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 0.5 + keep, 1.0);
}
#else
BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
END_PARAMS
{
  float2 corner = float2(float(vertexId & 2u), float((vertexId & 1u) << 1u));
  OUT_POSITION = float4(corner.x * 2.0 - 1.0, 1.0 - corner.y * 2.0, 0.5, 1.0);
}
#endif
