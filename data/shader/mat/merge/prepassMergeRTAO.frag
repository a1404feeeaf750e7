// Ray-traced occlusion prepass: the feature layer (normal), view distance and position.
#include "../matcommon.h"
#include "../prepass.h"

uniform int uPrepassRayTraceEnabled;

void MergePrepassRTAO(MaterialState s, float4 p_fragCoord, out float4 r_feature, out float4 r_depth, out float4 r_vertex)
{
  r_feature = float4(s.normal * 0.5 + 0.5, uPrepassRayTraceEnabled != 0 ? 1.0 : 0.0);
  r_depth = float4(length(s.position), 0.0, 0.0, 0.0);
  r_vertex = float4(s.position, 1.0);
}
