// Test geometry stage: emits each triangle with its distance to the edges for a wireframe.
uniform float2 uViewportSize;

BEGIN_INPUTS
  INPUT0(float3, barycentric)
END_INPUTS

BEGIN_OUTPUTS
  OUTPUT0(float3, edgeDistance)
END_OUTPUTS

GEOMETRY(TRIANGLES_IN, TRIANGLES_OUT, 3)
{
  HINT_UNROLL
  for (int i = 0; i < 3; ++i) {
    float3 distance = float3(0.0, 0.0, 0.0);
    distance[i] = 1.0;
    OUT(edgeDistance) = distance * uViewportSize.x;
    OUT_POSITION = IN_POSITION(i);
    OUT_PRIMITIVE_ID = PRIMITIVE_ID;
    EMIT_VERTEX;
  }
  END_PRIMITIVE;
}
