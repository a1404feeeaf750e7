// The histogram display's one triangle over the viewport, without vertex input: vertices 0, 1, 2
// at clip (-1, -1), (-1, 3), (3, -1). The coordinate runs 0..1 across the viewport, bottom to
// top in its second component.
BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float2, outCoord)
END_PARAMS
{
  float2 corner = float2(float(vertexId & 2u), float((vertexId & 1u) << 1u));
  outCoord = corner;
  OUT_POSITION = float4(corner * 2.0 - 1.0, 0.5, 1.0);
}
