// QuickDraw line segments: one quad of uLineWidth device pixels along the projected uP1 -> uP2
// per draw, six vertex indices without vertex input. At an end whose neighbouring segment is
// known (uPrevDir at uP1, uNextDir at uP2, zero when there is none) the quad's edge follows the
// mitre between the two segments, so strips and loops join without gaps or overlaps. A segment
// that crosses the camera plane is cut there; one wholly behind it vanishes. Colours and the u
// coordinate run from end to end, v across (0 on the right side, 1 on the left).
#include "quickcommon.h"

uniform float uLineWidth;
uniform float3 uP1;
uniform float3 uP2;
uniform float3 uPrevDir;
uniform float3 uNextDir;
uniform float4 uColor1;
uniform float4 uColor2;
uniform float uTex1;
uniform float uTex2;

// (end, side) of each corner: two counter-clockwise triangles.
static const float2 kCorners[6] = {float2(0.0, -1.0), float2(1.0, -1.0), float2(0.0, 1.0),
                                   float2(0.0, 1.0), float2(1.0, -1.0), float2(1.0, 1.0)};

static const float kNearW = 1e-5;

float2 leftOf(float2 p_direction)
{
  return float2(-p_direction.y, p_direction.x);
}

// The unit offset across the line at one end: the segment's own normal, or the mitre with the
// neighbouring segment's normal when the neighbour is on screen and not folded back. A
// neighbour that is not a finite point (a NaN or infinite vertex of the strip) gives no join,
// so the segment is drawn whole without it.
float2 joinOffset(float2 p_normal, float3 p_neighbour, float2 p_endPixels, bool p_before)
{
  if (!(dot(p_neighbour, p_neighbour) > 0.0)) return p_normal;
  float3 end = p_before ? uP1 : uP2;
  float4 clip = quickClip(p_before ? end - p_neighbour : end + p_neighbour);
  if (!(clip.w > kNearW)) return p_normal;
  float2 along = p_before ? p_endPixels - quickPixels(clip) : quickPixels(clip) - p_endPixels;
  if (any(isnan(along)) || any(isinf(along))) return p_normal;
  float lengthAlong = length(along);
  if (lengthAlong < 1e-4) return p_normal;
  float2 sum = p_normal + leftOf(along / lengthAlong);
  float sumLength = length(sum);
  if (sumLength < 1e-3) return p_normal;
  float2 mitre = sum / sumLength;
  // Sharp turns would give long spikes: the mitre is limited to four half-widths.
  return mitre / max(dot(mitre, p_normal), 0.25);
}

BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float4, outColor)
  OUTPUT1(float2, outTexCoord)
END_PARAMS
{
  float2 corner = kCorners[vertexId % 6];
  float4 clip1 = quickClip(uP1);
  float4 clip2 = quickClip(uP2);
  float t1 = 0.0;
  float t2 = 1.0;
  if (clip1.w <= kNearW && clip2.w <= kNearW)
  {
    outColor = uColor1;
    outTexCoord = float2(uTex1, 0.0);
    OUT_POSITION = float4(0.0, 0.0, -1.0, 1.0);
    return;
  }
  // Cut at the camera plane.
  if (clip1.w <= kNearW) t1 = (kNearW - clip1.w) / (clip2.w - clip1.w);
  if (clip2.w <= kNearW) t2 = (kNearW - clip1.w) / (clip2.w - clip1.w);
  float4 a = lerp(clip1, clip2, t1);
  float4 b = lerp(clip1, clip2, t2);
  float2 pixelsA = quickPixels(a);
  float2 pixelsB = quickPixels(b);
  float2 direction = pixelsB - pixelsA;
  float segmentLength = length(direction);
  direction = segmentLength > 1e-6 ? direction / segmentLength : float2(1.0, 0.0);
  float2 normal = leftOf(direction);
  float2 offset = corner.x < 0.5 ? (t1 > 0.0 ? normal : joinOffset(normal, uPrevDir, pixelsA, true))
                                 : (t2 < 1.0 ? normal : joinOffset(normal, uNextDir, pixelsB, false));
  float2 pixels = (corner.x < 0.5 ? pixelsA : pixelsB) + offset * (corner.y * 0.5 * uLineWidth);
  float4 end = corner.x < 0.5 ? a : b;
  float t = corner.x < 0.5 ? t1 : t2;
  outColor = lerp(uColor1, uColor2, t);
  outTexCoord = float2(lerp(uTex1, uTex2, t), corner.y * 0.5 + 0.5);
  OUT_POSITION = float4(quickPixelsToNDC(pixels), end.z / end.w, 1.0);
}
