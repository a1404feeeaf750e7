// Shared by the test stages: the distance of a fragment to the nearest triangle edge.
float nearestEdge(float3 p_edgeDistance)
{
  return min(p_edgeDistance.x, min(p_edgeDistance.y, p_edgeDistance.z));
}
