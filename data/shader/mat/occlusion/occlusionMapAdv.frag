// Curvature of the advanced occlusion: convex edges lighten and concave creases darken the
// diffuse cavity term. A grayscale map centres on mid gray, a signed one on black.
#include "../matcommon.h"

MAT_MAP(tCurvatureTexture);
uniform float4 uCurvatureSwizzle;
uniform float uCurvatureStrength;
uniform int uCurvatureGrayscale;

void OcclusionCurvature(inout MaterialState s)
{
  float c = dot(MAT_MAP2D(tCurvatureTexture, s.texCoord), uCurvatureSwizzle);
  if (uCurvatureGrayscale != 0) c = c * 2.0 - 1.0;
  s.cavityDiffuse *= saturate(1.0 + 0.25 * uCurvatureStrength * c);
}

#define MATERIAL_OCCLUSION_CURVATURE(s) OcclusionCurvature(s)
