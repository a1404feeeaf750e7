// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/paintpassshared.h"
#include "paint/layerpaintcomposite.h"

namespace orvo {

// Builds one process-wide set of shaders, render states and small textures on the first call and
// hands the same static object to every later caller. The made flag alone decides whether get()
// builds. releaseShared() empties the set and clears the flag, so a get() after it builds
// everything again in the same object, and references to the struct stay valid while the handles
// inside it change.
PaintPassShared& PaintPassShared::get() {
  static PaintPassShared s_shared;
  if (!s_shared.made) {
    s_shared.made = true;
    s_shared.filterShader =
        getShaderResource("data/shader/paint/floodfillfilter.vert", "data/shader/paint/floodfillfilter.frag");
    s_shared.combineShader =
        getShaderResource("data/shader/paint/layerpaintcomposite.vert", "data/shader/paint/floodfillmask.frag");
    ShaderDefines generated;
    // The same two files as combineShader; the define asks for a second permutation of them, so
    // the two are held apart.
    generated.addDefine({"GENERATE_GEOMETRY", "1", ""});
    s_shared.combineShaderGenerated = getShaderResource("data/shader/paint/layerpaintcomposite.vert",
                                                        "data/shader/paint/floodfillmask.frag", generated);
    s_shared.stencilRemapShader =
        getShaderResource("data/shader/paint/stencilremap.vert", "data/shader/paint/stencilremap.frag");
    s_shared.gradient2DShader =
        getShaderResource("data/shader/paint/layerpaintcomposite.vert", "data/shader/paint/layerpaintgradient2D.frag");
    s_shared.gradient3DShader = getShaderResource("data/shader/paint/layer/effectbase.vert",
                                                  "data/shader/paint/layerpaintgradient3D.frag");
    // Colour keeps the larger of source and destination, so the order of overlapping triangles
    // does not matter: 0.3 drawn over 0.7 stays 0.7. Alpha is replaced by the source's.
    cpr::BlendStateDesc maximum;
    maximum.blendEnable = 1;
    maximum.srcColor = maximum.dstColor = cpr::BLEND_ONE;
    maximum.blendOpColor = cpr::BLEND_OP_MAX;
    maximum.srcAlpha = cpr::BLEND_ONE;
    maximum.dstAlpha = cpr::BLEND_ZERO;
    maximum.blendOpAlpha = cpr::BLEND_OP_ADD;
    s_shared.filterBlend.create(maximum);
    s_shared.opaqueBlend.create(cpr::BlendStateDesc());
    cpr::RasterStateDesc raster;
    raster.cullMode = cpr::CULL_NONE;
    s_shared.noCulling.create(raster);
    s_shared.outlinePrepassShader = getShaderResource("data/shader/paint/ui/selectionoutlineprepass.vert",
                                                      "data/shader/paint/ui/selectionoutlineprepass.frag");
    s_shared.outlineShader =
        getShaderResource("data/shader/paint/ui/selectionoutline.vert", "data/shader/paint/ui/selectionoutline.frag");
    // The strict comparison means that at equal depth the surface drawn first stays.
    cpr::DepthStencilStateDesc depth;
    depth.depthTest = depth.depthWrite = 1;
    depth.depthTestFunc = cpr::COMPARE_LESS;
    s_shared.outlineDepth.create(depth);
    // Colour is mixed by source alpha: 0.25 gives a quarter of the new colour and three quarters
    // of the old. Alpha is overwritten, not accumulated.
    cpr::BlendStateDesc over;
    over.blendEnable = 1;
    over.srcColor = cpr::BLEND_SRC_ALPHA;
    over.dstColor = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
    over.srcAlpha = cpr::BLEND_ONE;
    over.dstAlpha = cpr::BLEND_ZERO;
    over.blendOpColor = over.blendOpAlpha = cpr::BLEND_OP_ADD;
    over.writeMask = cpr::COLOR_WRITE_ALL;
    s_shared.outlineBlend.create(over);
    s_shared.white = getTextureResource("data/texture/white.tga", cpr::TextureDesc(), 0, true);
    s_shared.flatNormal = getTextureResource("data/texture/flatnormal.dds", cpr::TextureDesc(), 0, true);
  }
  return s_shared;
}

// Reaches the set through get(), which builds it first if nothing had used it, so shader loading
// and the device must still work at this point.
void PaintPassShared::releaseShared() {
  PaintPassShared& s = get();
  s.filterShader.reset();
  s.combineShader.reset();
  s.combineShaderGenerated.reset();
  s.stencilRemapShader.reset();
  s.gradient2DShader.reset();
  s.gradient3DShader.reset();
  // The paint target's composite draws share the layer painter's composite resources; they go
  // too unless the painter still composites into a paint effect.
  if (!LayerPaintComposite::currentEffect()) LayerPaintComposite::shutdown();
  s.outlinePrepassShader.reset();
  s.outlineShader.reset();
  s.outlineDepth.destroy();
  s.outlineBlend.destroy();
  s.filterBlend.destroy();
  s.opaqueBlend.destroy();
  s.noCulling.destroy();
  s.white.reset();
  s.flatNormal.reset();
  s.made = false;
}

}  // namespace orvo
