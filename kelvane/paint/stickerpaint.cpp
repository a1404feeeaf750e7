// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/stickerpaint.h"

#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "cpr/blendstate.h"
#include "cpr/rasterstate.h"
#include "cpr/render.h"
#include "paint/activepaintsurfacetexture.h"
#include "paint/paintsurfacecontext.h"
#include "paint/stickersolver.h"
#include "paint/surfacesample.h"
#include "paint/surfacemath.h"
#include "resource/shaderresource.h"
#include "resource/textureresource.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"

namespace orvo {
namespace LayerPainter {

using namespace surf;

namespace {

// Turns a range of brush splots into decal draws, taking one splot from solve to draw before the
// next begins. drawStickers picks a direction for the sticker's s axis, hands it with the hit and
// the radius to the shared solver, and reads the laid out triangles back from that solver's
// result. That result is overwritten by the next solve, so it has to be read in between. The
// helpers choose the axis for plain dabs and for symmetry copies. The raster and blend states and
// the list of solve radii outlive a call, until releaseStickerResources drops them.
struct StickerGpu {
  cpr::RasterState raster;
  cpr::BlendState blend;
  bool made = false;
};

// Makes the states on the first call that finds the renderer initialized. Before that it returns
// them unmade and leaves made false, so a later call tries again.
StickerGpu& stickerGpu() {
  static StickerGpu s_gpu;
  if (!s_gpu.made && cpr::Render::isInitialized()) {
    cpr::RasterStateDesc raster;
    raster.cullMode = cpr::CULL_NONE;
    s_gpu.raster.create(raster);
    // The stroke buffer's union of flow and maximum of opacity.
    cpr::BlendStateDesc blend;
    blend.blendEnable = 1;
    // New colour s over stored d gives s * (1 - d) + d: 0.5 over 0.5 becomes 0.75, and values
    // within 0..1 cannot pass 1. Alpha keeps the larger value, so 0.5 over 0.8 stays 0.8.
    blend.srcColor = cpr::BLEND_ONE_MINUS_DST_COLOR;
    blend.dstColor = cpr::BLEND_ONE;
    blend.blendOpColor = cpr::BLEND_OP_ADD;
    blend.srcAlpha = cpr::BLEND_ONE;
    blend.dstAlpha = cpr::BLEND_ONE;
    blend.blendOpAlpha = cpr::BLEND_OP_MAX;
    blend.writeMask = cpr::COLOR_WRITE_ALL;
    s_gpu.blend.create(blend);
    s_gpu.made = true;
  }
  return s_gpu;
}

// Length of one row of the matrix's upper 3x3, which is the object's scale along that axis. The
// sign of a mirrored axis is lost here.
float axisLength(const matrix& p_m, int p_axis) {
  return std::sqrt(p_m.m[4 * p_axis] * p_m.m[4 * p_axis] + p_m.m[4 * p_axis + 1] * p_m.m[4 * p_axis + 1] +
                   p_m.m[4 * p_axis + 2] * p_m.m[4 * p_axis + 2]);
}

void setCorners(const char* p_name, const Vector4 (&p_values)[3]) {
  float values[12];
  for (int k = 0; k < 3; ++k) {
    values[4 * k] = p_values[k].x;
    values[4 * k + 1] = p_values[k].y;
    values[4 * k + 2] = p_values[k].z;
    values[4 * k + 3] = p_values[k].w;
  }
  cpr::Render::setVec4Array(p_name, values, 3);
}

// The sticker's s axis for a surface normal: any direction across it (the brush matrix turns
// the tip).
Vector4 acrossNormal(const Vector4& p_normal) {
  // The helper direction must not run along the normal, or the cross product vanishes. A normal of
  // (0, 0, 1) is crossed with Y and gives (1, 0, 0); past 0.9 in y, X takes over. A zero normal
  // ends in the fallback on X below.
  const Vector4 across = std::fabs(p_normal.y) < 0.9f ? Vector4{0, 1, 0, 0} : Vector4{1, 0, 0, 0};
  Vector4 u = normalized(cross(across, p_normal));
  if (!finite3(u) || !(length(u) > 0.0f)) u = {1, 0, 0, 0};
  return u;
}

// Whether a direction can be the sticker's s axis at a normal: finite and across the normal.
bool usableAxis(const Vector4& p_axis, const Vector4& p_normal) {
  // Callers pass a normalized axis, so its length is about 1, or 0 when the dab carries no axis;
  // 0.5 tells the two apart.
  if (!finite3(p_axis) || !(length(p_axis) > 0.5f)) return false;
  const float n = length(p_normal);
  // An axis within about 2.5 degrees of the normal is refused, because its projection onto the
  // surface would be too short to give a steady direction. With a zero normal there is nothing to
  // compare and the axis passes.
  return !(n > 0.0f) || std::fabs(dot(p_axis, p_normal)) < 0.999f * n;
}

// Compares exactly, without a tolerance, so a symmetry matrix that differs from identity by
// rounding alone counts as a copy.
bool isIdentity(const matrix& p_m) {
  const matrix identity = matrix::identity();
  for (int i = 0; i < 16; ++i)
    if (p_m.m[i] != identity.m[i]) return false;
  return true;
}

// A symmetry copy's s axis (world space) at its world normal: the s axis its source has at the
// source's normal, taken through the copy's reflection or rotation, so the copy is the source
// mirrored or turned rather than the source moved. p_toObject and p_toWorld take the normal
// into the space where the source's axis is chosen and back (both identity for world space).
Vector4 copyAcross(const matrix& p_symmetry, const Vector4& p_worldNormal, const matrix& p_toObject,
                   const matrix& p_toWorld) {
  matrix back = p_symmetry;
  if (!invertMatrix(back)) return acrossNormal(transformDirection4(p_toObject, p_worldNormal));
  // Example for a mirror in x, with both other matrices identity: a copy's normal (1, 0, 0) goes
  // back to (-1, 0, 0), whose axis is (0, 0, 1), and the mirror leaves that as it is. Choosing
  // directly at (1, 0, 0) would give (0, 0, -1), the opposite direction.
  const Vector4 sourceNormal = normalized(transformDirection4(p_toObject, transformDirection4(back, p_worldNormal)));
  const Vector4 sourceAcross = transformDirection4(p_toWorld, acrossNormal(sourceNormal));
  return normalized(transformDirection4(p_symmetry, sourceAcross));
}

// Determinant of the upper 3x3, wanted for its sign: negative for a reflection, positive for a
// rotation or for two reflections combined.
float determinant3(const matrix& p_m) {
  return p_m.m[0] * (p_m.m[5] * p_m.m[10] - p_m.m[6] * p_m.m[9]) -
         p_m.m[4] * (p_m.m[1] * p_m.m[10] - p_m.m[2] * p_m.m[9]) +
         p_m.m[8] * (p_m.m[1] * p_m.m[6] - p_m.m[2] * p_m.m[5]);
}

}  // namespace

std::vector<float>& stickerSolveRadii() {
  static std::vector<float> s_radii;
  return s_radii;
}

void drawStickers(const std::vector<Splot>& p_splots, const BrushSettings& p_brush, int32_t p_first, int32_t p_last) {
  const State& s = state();
  const int32_t n = int32_t(p_splots.size());
  if (n == 0 || p_first >= n) return;
  // The end is settled before it is compared with the start. With 5 splots, first 3 and last -1,
  // last becomes 4 and two splots are drawn; compared earlier, the -1 would have thrown the range
  // away. These returns also come before any render state is pushed.
  if (p_last < 0 || p_last >= n) p_last = n - 1;
  if (p_first < 0 || p_first > p_last) return;
  StickerGpu& g = stickerGpu();
  cpr::RenderStateScope scope(true);
  cpr::Render::beginDebugEvent("Stickers");
  cpr::Render::pushRasterState(&g.raster);
  cpr::Render::pushBlendState(&g.blend);
  uint32_t flags = PAINT_USE_FALLOFF | PAINT_STICKER;
  if (p_brush.tip.tipTexture) flags |= PAINT_USE_TEXTURE;
  if (p_brush.tip.pixelMode) flags |= PAINT_PIXEL_MODE;
  if (s.overlayMode) flags |= PAINT_USE_OVERLAY;
  if (p_brush.stencil.enabled && p_brush.stencil.texture) flags |= PAINT_USE_STENCIL;
  PaintShaderKey key;
  key.flags = flags;
  key.projection = p_brush.projection;
  // Every splot has its own triangles from its own solve, so splots are not batched and the
  // uniform arrays below hold one element.
  key.splotCount = 1;
  key.is2D = 0;
  ShaderResource* shader = getPaintShader(key);
  if (bindPaintShader(shader, key)) {
    bindBrushUniforms(p_brush, flags);
    cpr::Render::setFloat("uStickerMode", 1.0f);
    cpr::Render::setFloat("uFake2D", 0.0f);
    cpr::Render::setFloat("uStrokeSampling", 1.0f);
    if (p_brush.tip.tipTexture) cpr::Render::setTexture("tBrushTex", &p_brush.tip.tipTexture->texture());
    p_brush.stencil.bindShader(1.0f);
    cpr::Render::setTexture("tStencilTex", activePaintSurfaceTexture(0));
    cpr::Render::setFloat("uFlip", cpr::Render::getPlatformInfo().flipVertical ? -1.0f : 1.0f);
    StickerSolver& solver = sharedStickerSolver();
    for (int32_t i = p_first; i <= p_last; ++i) {
      const Splot& splot = p_splots[size_t(i)];
      SubMeshSceneObject* named = nullptr;
      const float radius = splot.radius;
      float solvedRadius = 0.0f;
      // A sub-mesh without a parent mesh is logged and not dropped: with parent null the splot
      // takes the branch that works from its frame.
      MeshSceneObject* parent = splot.subMesh ? splot.subMesh->getParentMesh() : nullptr;
      if (splot.subMesh && !parent)
        logWarning("SubMesh has somehow become the child of something other than a MeshObject");
      int32_t triangle = splot.triangle;
      const bool copy = !isIdentity(splot.symmetryTransform);
      const Vector4 axis = {splot.stickerAxis[0], splot.stickerAxis[1], splot.stickerAxis[2], 0};
      if (parent && triangle < 0) {
        // A dab placed between samples knows its sub-mesh, not its triangle: the one under it.
        const Vector4 n = {splot.surfaceNormal[0], splot.surfaceNormal[1], splot.surfaceNormal[2], 0};
        // The ray starts one radius above the surface and its vector is two radii long, so it ends
        // as far below: for a radius of 0.5, from 0.5 above to 0.5 below. The floor of 0.001 keeps
        // the vector from vanishing at radius zero.
        const float reach = std::max(radius, 0.001f);
        const Vector4 origin = {splot.surfacePosition[0] + n.x * reach, splot.surfacePosition[1] + n.y * reach,
                                splot.surfacePosition[2] + n.z * reach, 1};
        const PaintSample hit = sampleNearRay({splot.subMesh}, origin, {-2 * n.x * reach, -2 * n.y * reach, -2 * n.z * reach, 0});
        // A hit on another sub-mesh is ignored. The triangle then stays negative and the splot is
        // placed by its frame.
        if (hit.subMesh == splot.subMesh) triangle = hit.triangle;
      }
      if (parent && triangle >= 0) {
        // Around the hit, in the mesh object's space.
        const matrix world = parent->getWorldTransform();
        matrix inverse = world;
        if (!invertAffineMatrix(inverse)) inverse = matrix::identity();
        Vector4 normal = transformDirection4(
            inverse, {splot.surfaceNormal[0], splot.surfaceNormal[1], splot.surfaceNormal[2], 0});
        if (length(normal) > 0.0f) normal = normalized(normal);
        Vector4 position = transformPoint4(
            inverse, {splot.surfacePosition[0], splot.surfacePosition[1], splot.surfacePosition[2], 1});
        // Geometric mean of the three axis scales. An object scaled by 1, 2 and 4 gives about 2,
        // so a world radius of 1 is solved as about 0.5 object units.
        const float scale = std::pow(axisLength(world, 0) * axisLength(world, 1) * axisLength(world, 2), 0.333f);
        // The splot's radius is in world units; the solve walks the mesh in object units.
        solvedRadius = radius / std::max(0.0001f, scale);
        // The sticker's s axis follows the dab's frame, as the other alignments' tips do, so its
        // turn on the surface goes on smoothly along a stroke and follows the stroke's alignment.
        Vector4 u = acrossNormal(normal);
        const Vector4 objectAxis = normalized(transformDirection4(inverse, axis));
        // Three choices in order: the dab's own axis, for a symmetry copy the source's axis
        // carried over, and otherwise the one from acrossNormal. The axis need not be exactly
        // perpendicular, since the solver projects it onto the face, but it must not run along the
        // normal.
        if (usableAxis(objectAxis, normal)) {
          u = objectAxis;
        } else if (copy) {
          const Vector4 worldNormal = {splot.surfaceNormal[0], splot.surfaceNormal[1], splot.surfaceNormal[2], 0};
          const Vector4 worldU = copyAcross(splot.symmetryTransform, worldNormal, inverse, world);
          const Vector4 objectU = normalized(transformDirection4(inverse, worldU));
          if (finite3(objectU) && length(objectU) > 0.0f) u = objectU;
        }
        // The solver takes position by reference and moves it slightly into the triangle when it
        // lies on an edge or outside, so it may differ afterwards.
        solver.solve(splot.subMesh, solvedRadius, uint32_t(triangle), position, u,
                     StickerSolver::kLayerPainterRays);
        named = splot.subMesh;
      } else {
        // Without a hit: under the splot's frame.
        const Vector4 n = normalized({splot.surfaceNormal[0], splot.surfaceNormal[1], splot.surfaceNormal[2], 0});
        Vector4 x = normalized(cross(std::fabs(n.y) < 0.9f ? Vector4{0, 1, 0, 0} : Vector4{1, 0, 0, 0}, n));
        // Here the axis is flattened onto the plane across the normal, because the frame built
        // below needs perpendicular rows.
        const Vector4 along = normalized(sub(axis, mul(n, dot(axis, n))));
        if (usableAxis(normalized(axis), n) && finite3(along)) {
          x = along;
        } else if (copy) {
          // This branch works in world space throughout, hence the identity for both conversions.
          const Vector4 turned = copyAcross(splot.symmetryTransform, n, matrix::identity(), matrix::identity());
          const Vector4 flat = normalized(sub(turned, mul(n, dot(turned, n))));
          if (finite3(flat) && length(flat) > 0.5f) x = flat;
        }
        const Vector4 y = cross(n, x);
        matrix frame = matrix::identity();
        // The row order matters to placeByRay: it casts against row 2 from just above row 3, and
        // takes the s axis from row 0.
        const Vector4 rows[4] = {x, y, n, {splot.surfacePosition[0], splot.surfacePosition[1], splot.surfacePosition[2], 1}};
        for (int r = 0; r < 4; ++r) {
          frame.m[4 * r] = rows[r].x;
          frame.m[4 * r + 1] = rows[r].y;
          frame.m[4 * r + 2] = rows[r].z;
          frame.m[4 * r + 3] = r == 3 ? 1.0f : 0.0f;
        }
        // Left in world units, as placeByRay scales the radius itself for the object it hits.
        solvedRadius = radius;
        // Works on the same shared solver, so its triangles are found in solver.result too. It
        // empties the result first, so a miss leaves no triangles and named null.
        StickerSolver::placeByRay(paintSubMeshes(), radius, frame, &named);
      }
      // Listed before the test for an empty result, so a splot that lays out no triangles still
      // keeps its place in the order. Overlay draws are left out.
      if (!s.overlayMode) stickerSolveRadii().push_back(solvedRadius);
      const std::vector<StickerTriangle> triangles = solver.result;
      if (triangles.empty()) continue;
      // Drawn at texture coordinates anywhere on the meshes: the composite takes everything.
      if (!s.overlayMode) state().strokeBoxed = false;
      const float flow = splot.flow, opacity = splot.opacity, hardness = splot.hardness, warp = splot.warp;
      cpr::Render::setFloatArray("uFlow", &flow, 1);
      cpr::Render::setFloatArray("uOpacity", &opacity, 1);
      cpr::Render::setFloatArray("uHardness", &hardness, 1);
      cpr::Render::setFloatArray("uWarp", &warp, 1);
      const float splotRadius = 1e6f;  // the square's edge is hard
      cpr::Render::setFloatArray("uSplotRadius", &splotRadius, 1);
      cpr::Render::setIntArray("uBrushFrame", &splot.frame, 1);
      cpr::Render::setIntArray("uBrushSeed", &splot.seed, 1);
      const float refNorm[4] = {splot.refNormal.x, splot.refNormal.y, splot.refNormal.z, splot.refNormal.w};
      cpr::Render::setVec4Array("uRefNorm", refNorm, 1);
      // A reflected copy is the source seen in a mirror: its sticker's t axis runs the other way.
      matrix brushMatrix = splot.brushMatrix;
      // Rotated copies and double mirrors keep their t axis; a negative determinant alone turns it
      // over.
      if (copy && determinant3(splot.symmetryTransform) < 0.0f) {
        matrix flip = matrix::identity();
        flip.m[5] = -1.0f;
        brushMatrix = multiplyMatrix(brushMatrix, flip);
      }
      cpr::Render::setMatrixArray("uModelBrushMatrix", brushMatrix.m, 1);
      const matrix identity = matrix::identity();
      cpr::Render::setMatrixArray("uPostTransform", identity.m, 1);
      cpr::Render::setMatrixArray("uStencilViewProjectionMatrix", splot.stencilMatrix.m, 1);
      cpr::Render::setFloat("uBrushAspect", p_brush.tip.tipAspect());
      // The triangles' positions are in world space already.
      MeshSceneObject* object = named ? named->getParentMesh() : nullptr;
      const matrix model = object ? object->getWorldTransform() : matrix::identity();
      matrix inverse = model;
      if (!invertAffineMatrix(inverse)) inverse = matrix::identity();
      // The solver puts positions in world space but copies normals and tangents as the mesh
      // stores them, so they still need the object's matrices. The inverse transpose keeps normals
      // perpendicular under uneven scale: with x doubled, (1, 1, 0) becomes (0.5, 1, 0) and not
      // (2, 1, 0).
      const matrix normalMatrix = transposedMatrix(inverse);
      cpr::Render::setMatrix("uModelMatrix", model.m);
      cpr::Render::setMatrix("uNormalMatrix", normalMatrix.m);
      float minU = 100.0f, minV = 100.0f, maxU = -100.0f, maxV = -100.0f;
      for (const StickerTriangle& t : triangles)
        for (const Vector4& uv : t.texcoord) {
          minU = std::min(minU, uv.x);
          maxU = std::max(maxU, uv.x);
          minV = std::min(minV, uv.y);
          maxV = std::max(maxV, uv.y);
        }
      // Range of whole texture tiles the triangles touch, the end excluded. Coordinates from -0.3
      // to 0.4 give -1 and 1, so tiles -1 and 0 are drawn.
      const int32_t u0 = int32_t(std::floor(minU)), u1 = int32_t(std::ceil(maxU));
      const int32_t v0 = int32_t(std::floor(minV)), v1 = int32_t(std::ceil(maxV));
      cpr::Render::setVertexLayout(nullptr);
      cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
      // At most 64 tiles are drawn along each axis, which bounds the work when coordinates are
      // spread very far; tiles beyond that are skipped.
      for (int32_t u = u0; u < u1 && u - u0 < 64; ++u)
        for (int32_t v = v0; v < v1 && v - v0 < 64; ++v) {
          const float shift[2] = {float(u), float(v)};
          cpr::Render::setVec2Array("uUVShift", shift, 1);
          for (const StickerTriangle& t : triangles) {
            Vector4 verts[3];
            // Maps the sticker's square from 0..1 to -1..1, so its middle, 0.5, lands on 0.
            // Corners outside the square go past 1 in size.
            for (int k = 0; k < 3; ++k) verts[k] = {t.sticker[k].x * 2.0f - 1.0f, t.sticker[k].y * 2.0f - 1.0f, 0, 1};
            setCorners("uVerts", verts);
            setCorners("uUVs", t.texcoord);
            setCorners("uModelUVs", t.texcoord);
            setCorners("uModelNorms", t.normal);
            setCorners("uModelTangents", t.tangent);
            setCorners("uModelBitangents", t.bitangent);
            // No vertex buffer is bound: the three corners come from the uniform arrays set just
            // above, all in the same corner order, which is why each triangle is a draw of its
            // own.
            cpr::Render::draw(3);
          }
        }
    }
    cpr::Render::setShader(nullptr);
  }
  // Outside the shader test, so the pushed states are popped even when the shader could not be
  // bound.
  cpr::Render::popBlendState();
  cpr::Render::popRasterState();
  cpr::Render::endDebugEvent();
}

void releaseStickerResources() {
  StickerGpu& g = stickerGpu();
  g.raster.destroy();
  g.blend.destroy();
  // With the flag cleared, the next stickerGpu call creates the states again instead of handing
  // out destroyed ones.
  g.made = false;
  stickerSolveRadii().clear();
}

}  // namespace LayerPainter
}  // namespace orvo
