// Export pass: the surface's albedo and coverage as they are exported.
#include "../matcommon.h"

float4 MergeExport(MaterialState s)
{
  return float4(s.albedo, s.alpha);
}
