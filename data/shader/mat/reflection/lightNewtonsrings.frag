// Newton's rings: the clear coat's reflection tinted by thin-film interference. The film's
// thickness (thickness map x range + minimum, in units of 390 nm) addresses the interference
// colours along x of tNewtonsRingsInterference, the optical path growing as the view tilts.
#include "../matcommon.h"

uniform float uNewtonsRingsIntensity;
uniform float2 uNewtonsRingsThickness;
MAT_TEXTURE2D(tNewtonsRingsInterference);
MAT_MAP(tNewtonsRingsThicknessMap);

void NewtonsRings(inout MaterialState s)
{
  float thickness = MAT_MAP2D(tNewtonsRingsThicknessMap, s.texCoord).r * uNewtonsRingsThickness.x +
                    uNewtonsRingsThickness.y;
  float nv = saturate(dot(s.normal, materialView(s.position)));
  // Refraction into a film of index 1.33 lengthens the path by 1 / cos of the inner angle.
  float cosInner = sqrt(saturate(1.0 - (1.0 - nv * nv) / (1.33 * 1.33)));
  float x = thickness / max(cosInner, 0.1) / 100.0;
  float3 interference = MAT_TEX2DLOD(tNewtonsRingsInterference, float2(x, 0.5), 0.0).rgb;
  s.filmTint = lerp(float3(1.0, 1.0, 1.0), interference * 2.0, uNewtonsRingsIntensity);
}

#define MATERIAL_FILM(s) NewtonsRings(s)
