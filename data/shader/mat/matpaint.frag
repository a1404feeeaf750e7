// Paint pass: what a material contributes to a painted layer channel, as a pixel stage over
// the mesh's texture space, or (with LAYER_COMPUTE) as a compute stage over the layer's texels.
#include "matcommon.h"

#if defined(LAYER_COMPUTE)

uniform int2 uLayerSize;
USE_LOADSTORE_TEXTURE2D(float, oLayer, 0);

COMPUTE(8, 8, 1)
{
  if (DISPATCH_THREAD_ID.x >= uint(uLayerSize.x) || DISPATCH_THREAD_ID.y >= uint(uLayerSize.y)) return;
  MaterialState s = materialStateDefault();
  s.texCoord = materialTexCoord((float2(DISPATCH_THREAD_ID.xy) + 0.5) / float2(max(uLayerSize, int2(1, 1))));
  float height = 0.0;
#ifdef MATERIAL_PAINT_HEIGHT
  height = MATERIAL_PAINT_HEIGHT(s.texCoord);
#endif
  imageStore(oLayer, int2(DISPATCH_THREAD_ID.xy), MergePaint(s, height));
}

#else

BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT1(float3, inNormal)
  INPUT2(float4, inTangent)
  INPUT3(float2, inTexCoord)
  INPUT4(float4, inColor)
  INPUT5(float2, inTexCoord1)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  MaterialState s = materialStateDefault();
  s.position = inPosition;
  s.normal = normalize(inNormal);
  s.texCoord = materialTexCoord(inTexCoord);
  s.vertexColor = inColor;
  float height = 0.0;
#ifdef MATERIAL_PAINT_HEIGHT
  height = MATERIAL_PAINT_HEIGHT(s.texCoord);
#endif
  OUT_COLOR0 = MergePaint(s, height);
}

#endif
