// The unit direction through a point of a cube face (0-5: +x, -x, +y, -y, +z, -z), given as
// texture coordinates with the top row at v = 0, as cube faces are stored and sampled.
float3 skyFilterDirection(int p_face, float2 p_uv)
{
  float2 c = p_uv * 2.0 - 1.0;
  float3 d;
  if (p_face == 0) d = float3(1.0, -c.y, -c.x);
  else if (p_face == 1) d = float3(-1.0, -c.y, c.x);
  else if (p_face == 2) d = float3(c.x, 1.0, c.y);
  else if (p_face == 3) d = float3(c.x, -1.0, -c.y);
  else if (p_face == 4) d = float3(c.x, -c.y, 1.0);
  else d = float3(-c.x, -c.y, -1.0);
  return normalize(d);
}
