// Baker map editor canvas: the UV wireframe in one colour.
uniform float4 uWireframeColor;

BEGIN_PARAMS
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  OUT_COLOR0 = uWireframeColor;
}
