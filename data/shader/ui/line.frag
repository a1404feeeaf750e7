// Line meshes: vertex colour times uColor's colour, alpha times uAlpha, times the texture at
// (u along, v across); with uFadeBackSide the parts behind the mesh's origin fade to a quarter.
// Written premultiplied for the line renderer's blend state.
uniform float4 uColor;
uniform float uAlpha;
uniform float uFadeBackSide;
USE_TEXTURE2D(tHandle);

BEGIN_PARAMS
  INPUT0(float4, inColor)
  INPUT1(float2, inTexCoord)
  INPUT2(float, inFacing)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float4 color = float4(inColor.rgb * uColor.rgb, inColor.a * uAlpha) * texture2D(tHandle, inTexCoord);
  if (uFadeBackSide > 0.5) color.a *= lerp(0.25, 1.0, smoothstep(-0.15, 0.15, inFacing));
  OUT_COLOR0 = float4(color.rgb * color.a, color.a);
}
