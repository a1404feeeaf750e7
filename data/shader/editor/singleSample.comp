// One texel read back: the texture sampled at uTexCoord with its own sampler at level 0, the
// colour written to the first element of the bound buffer. One thread.
USE_TEXTURE2D(tTexture);
uniform float2 uTexCoord;
USE_LOADSTORE_BUFFER(float4, bResult, 0);

COMPUTE(1, 1, 1)
{
  bResult[0] = texture2DLod(tTexture, uTexCoord, 0.0);
}
