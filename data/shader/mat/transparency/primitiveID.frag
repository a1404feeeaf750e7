// The raster form of the primary hit keeps only the fragments that the traced prepass chose
// (its dither decided which transparent surface is seen): the primitive must match the one
// stored in the prepass's primitive-ID target.
#include "../matcommon.h"

USE_TEXTURE2D(tPrepassPrimitiveID);

void TransparencyPrimitiveID(float4 p_fragCoord, uint p_primitive)
{
  float4 stored = tPrepassPrimitiveID.Load(int3(int2(p_fragCoord.xy), 0));
  if (asuint(stored.x) != p_primitive) discard;
}

#define MATERIAL_TRANSPARENCY_PRIMITIVE(p, id) TransparencyPrimitiveID(p, id)
