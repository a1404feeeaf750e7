// QuickDraw triangles: one triangle per draw from uP1, uP2, uP3, three vertex indices without
// vertex input; colours and texture coordinates are interpolated. The raster transform acts in
// device pixels; the clip w is kept so that world-space triangles interpolate in perspective.
#include "quickcommon.h"

uniform float3 uP1;
uniform float3 uP2;
uniform float3 uP3;
uniform float4 uColor1;
uniform float4 uColor2;
uniform float4 uColor3;
uniform float2 uTex1;
uniform float2 uTex2;
uniform float2 uTex3;

BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float4, outColor)
  OUTPUT1(float2, outTexCoord)
END_PARAMS
{
  uint corner = vertexId % 3;
  float3 position = corner == 0 ? uP1 : (corner == 1 ? uP2 : uP3);
  outColor = corner == 0 ? uColor1 : (corner == 1 ? uColor2 : uColor3);
  outTexCoord = corner == 0 ? uTex1 : (corner == 1 ? uTex2 : uTex3);
  float4 clip = quickClip(position);
  if (abs(clip.w) < 1e-7)
  {
    OUT_POSITION = clip;
    return;
  }
  OUT_POSITION = float4(quickPixelsToNDC(quickPixels(clip)) * clip.w, clip.z, clip.w);
}
