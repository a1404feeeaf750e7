// The stroke buffer with the project selection: red = the stroke's flow, held to its opacity,
// times the selection; green = the opacity.
uniform float2 uBufferSizeInv;
USE_TEXTURE2D(tFlow);
USE_TEXTURE2D(tOpacity);
USE_TEXTURE2D(tSelection);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float2 uv = inTexCoord;
  float flow = texture2DLod(tFlow, uv, 0.0).r;
  float opacity = texture2DLod(tOpacity, uv, 0.0).a;
  float selection = texture2DLod(tSelection, uv, 0.0).r;
  OUT_COLOR0 = float4(min(flow, opacity) * selection, opacity, 0.0, 1.0);
}
