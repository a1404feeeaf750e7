// Backdrop: one screen rectangle without vertex input, six vertices (two triangles). uRect
// holds the clip-space x of the left and right edge and y of the bottom and top edge; the
// picture's first row (texture v = 0) goes to the top edge.
uniform float4 uRect[1];

static const float2 kCorners[6] = {float2(0.0, 0.0), float2(1.0, 0.0), float2(0.0, 1.0),
                                   float2(1.0, 1.0), float2(0.0, 1.0), float2(1.0, 0.0)};

BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float2, outTexCoord)
END_PARAMS
{
  float2 corner = kCorners[vertexId % 6];
  float4 rect = uRect[0];
  float2 position = float2(lerp(rect.x, rect.y, corner.x), lerp(rect.z, rect.w, corner.y));
  outTexCoord = float2(corner.x, 1.0 - corner.y);
  OUT_POSITION = float4(position, 0.5, 1.0);
}
