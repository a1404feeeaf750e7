// The identifier pass's shading: the part of the source instance that holds the hit triangle
// (bIdParts: first triangle, end triangle, material colour, object colour, as RGBA8 words; the
// instance's parts are uIdPartCount entries from uIdPartFirst), its material colour to target 0,
// its object colour to target 1 and the group's colour uGroupColor to target 2.
#define BAKE_TARGETS 3
#include "bakeCommon.h"

uniform int uIdPartFirst;
uniform int uIdPartCount;
uniform int uGroupColor;
USE_BUFFER(uint4, bIdParts);
// Set per instance for its first part; the part list covers instances with several.
uniform int uMaterialID;
uniform int uObjectID;
uniform int uGroupID;

float4 bakeUnpackIdColor(uint p_word)
{
  return float4(float(p_word & 255u), float((p_word >> 8) & 255u), float((p_word >> 16) & 255u), 255.0) / 255.0;
}

void bakeShade(BakeHit p_hit, out float4 r_results[3])
{
  uint4 part = uint4(0u, 0u, 0u, 0u);
  for (int i = 0; i < uIdPartCount; ++i)
  {
    uint4 candidate = bIdParts[uint(uIdPartFirst + i)];
    if (p_hit.triangleIndex >= candidate.x && p_hit.triangleIndex < candidate.y)
    {
      part = candidate;
      break;
    }
  }
  if (part.z == 0u)
  {
    // A triangle outside every part (none are) leaves no identifier.
    r_results[0] = float4(0.0, 0.0, 0.0, 0.0);
    r_results[1] = float4(0.0, 0.0, 0.0, 0.0);
    r_results[2] = float4(0.0, 0.0, 0.0, 0.0);
    return;
  }
  r_results[0] = bakeUnpackIdColor(part.z);
  r_results[1] = bakeUnpackIdColor(part.w);
  r_results[2] = bakeUnpackIdColor(uint(uGroupColor));
}
