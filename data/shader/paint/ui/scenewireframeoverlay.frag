// A painted mesh's wireframe around the cursor, fragment stage: uWireframeColor at full alpha
// within uFalloffStart pixels of uCursorCoords (pixels of the viewport, top-left origin),
// fading to nothing over the next uFalloffDistance pixels.
uniform float4 uWireframeColor;
uniform float2 uCursorCoords;
uniform float uFalloffStart;
uniform float uFalloffDistance;

BEGIN_PARAMS
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float distance = length(IN_POSITION.xy - uCursorCoords);
  float fade = 1.0 - saturate((distance - uFalloffStart) / max(uFalloffDistance, 1e-3));
  float alpha = uWireframeColor.a * fade;
  if (alpha <= 0.001) discard;
  OUT_COLOR0 = float4(uWireframeColor.rgb, alpha);
}
