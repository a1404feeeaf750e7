// Ray-traced prepass: view distance and the primitive identity of the object.
#include "../matcommon.h"

uniform int uRTObjectIndex;

void MergePrepassRT(MaterialState s, float4 p_fragCoord, uint p_primitive, out float4 r_depth, out float4 r_primitive)
{
  r_depth = float4(length(s.position), 0.0, 0.0, 0.0);
  r_primitive = float4(asfloat(p_primitive), asfloat(uint(uRTObjectIndex)), 0.0, 0.0);
}
