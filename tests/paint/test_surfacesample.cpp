// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "cpr/texture.h"
#include "layers/layerproject.h"
#include "material/materialcreate.h"
#include "paint/activepaintsurfacetexture.h"
#include "paint/brushsettings.h"
#include "paint/painttoolpalette.h"
#include "resource/resource.h"
#include "resource/textureresource.h"
#include "paint/paintsurfacecontext.h"
#include "paint/surfacesample.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"
#include "surfacefixtures.h"

using namespace orvo;
using namespace orvo::surftest;

namespace {

// Two quads in z = 0 facing +z: the first (triangles 0, 1) over x 0..1, the second (triangles
// 2, 3) over x 2..3 with u running -1..0; normals +z, tangents +x, bitangents +y (or -y with
// p_leftHanded, which makes the frame left-handed).
SmartReference<Mesh> makeQuads(bool p_leftHanded) {
  // Corners run counterclockwise seen from +z. Both quads are cut from lower left to upper right,
  // so triangles 0 and 2 lie below that diagonal and 1 and 3 above it; the picking tests depend on
  // this when they expect a triangle number.
  SmartReference<Mesh> mesh = makeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0, 0, 3, 0, 0, 3, 1, 0, 2, 1, 0},
                                       {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7},
                                       {0, 0, 1, 0, 1, 1, 0, 1, -1, 0, 0, 0, 0, 1, -1, 1});
  // One vector is passed per attribute, so the eight vertices share a frame and the corner weights
  // change just position and uv.
  const float n[3] = {0, 0, 1}, t[3] = {1, 0, 0}, b[3] = {0, p_leftHanded ? -1.0f : 1.0f, 0};
  mesh->setVertexAttribute(MESH_ATTR_NORMAL, 3, n);
  mesh->setVertexAttribute(MESH_ATTR_TANGENT, 3, t);
  mesh->setVertexAttribute(MESH_ATTR_BITANGENT, 3, b);
  return mesh;
}

}  // namespace

// Fixture for samples taken from one scaled and moved object. World x is object x times 2 plus 10,
// and y and z are doubled, so object point (1, 1, 0) is expected at (12, 2, 0).
class SurfaceSamples : public ::testing::Test {
 protected:
  // A mesh object moved by (10, 0, 0) and scaled by 2 with one sub-mesh per given range.
  SubMeshSceneObject* addObject(SmartReference<Mesh> p_mesh, uint32_t p_first, uint32_t p_count) {
    // The object is made on the first call. Later calls add a sub-mesh to that same object and
    // leave their p_mesh unused, so the index ranges they pass refer to the first mesh.
    if (!object) {
      object = SmartReference<MeshSceneObject>(new MeshSceneObject(scene.get()));
      scene->addObject(object);
      object->mesh = p_mesh;
      object->setTranslation({10, 0, 0});
      object->setScale({2, 2, 2});
    }
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
    object->addChild(sub, false);
    sub->setup(nullptr, p_first, p_count, 0, 0);
    return sub.get();
  }
  // The paint context outlives a test, while the scene and its sub-meshes do not. It is reset here
  // because TearDown runs before the fixture's members are destroyed, so the next test does not
  // start with a list of dead sub-meshes.
  void TearDown() override { paintSurfaceContext() = PaintSurfaceContext(); }

  // Declared before object, so the scene is built first and its reference is dropped last.
  SmartReference<Scene> scene{new Scene(false)};
  SmartReference<MeshSceneObject> object;
};

TEST_F(SurfaceSamples, CornerWeightsGiveThatCornersAttributesInWorldSpace) {
  SubMeshSceneObject* sub = addObject(makeQuads(false), 0, 12);
  const PaintSample s = getSurfaceData(sub, 0, {0, 0, 1});  // corner 2: (1, 1, 0), uv (1, 1)
  EXPECT_EQ(s.subMesh, sub);
  EXPECT_EQ(s.triangle, 0);
  EXPECT_FLOAT_EQ(s.position.x, 12.0f);
  EXPECT_FLOAT_EQ(s.position.y, 2.0f);
  EXPECT_FLOAT_EQ(s.position.w, 1.0f);
  EXPECT_FLOAT_EQ(s.uv.x, 1.0f);
  EXPECT_FLOAT_EQ(s.uv.y, 1.0f);
  EXPECT_FLOAT_EQ(s.normal.z, 1.0f);
  EXPECT_FLOAT_EQ(s.tangent.x, 1.0f);
  EXPECT_FLOAT_EQ(s.faceNormal.z, 1.0f);
  EXPECT_FLOAT_EQ(s.refNormal.z, 1.0f);
  // Four floats per row: f[5] is the bitangent's y, f[10] the normal's z and f[12] the position's
  // x.
  const float* f = s.frame.m;  // rows tangent, bitangent, normal, position
  EXPECT_FLOAT_EQ(f[0], 1.0f);
  EXPECT_FLOAT_EQ(f[5], 1.0f);
  EXPECT_FLOAT_EQ(f[10], 1.0f);
  EXPECT_FLOAT_EQ(f[12], 12.0f);
}

TEST_F(SurfaceSamples, LeftHandedFrameTakesBitangentCrossNormalAsItsFirstRow) {
  SubMeshSceneObject* sub = addObject(makeQuads(true), 0, 12);
  // With the bitangent at -y, tangent x bitangent points to -z, against the normal. Flipping the
  // first row gives rows (-1, 0, 0), (0, -1, 0), (0, 0, 1), whose determinant is +1, so the frame
  // is a pure rotation again.
  const PaintSample s = getSurfaceData(sub, 0, {0.3f, 0.3f, 0.4f});
  EXPECT_FLOAT_EQ(s.tangent.x, 1.0f);  // the field keeps the interpolated tangent
  EXPECT_FLOAT_EQ(s.frame.m[0], -1.0f);  // (0, -1, 0) x (0, 0, 1) = (-1, 0, 0)
  EXPECT_FLOAT_EQ(s.frame.m[5], -1.0f);
}

TEST_F(SurfaceSamples, SubMeshOffsetsAndBadFaceIndices) {
  SubMeshSceneObject* second = addObject(makeQuads(false), 6, 6);
  // The face index counts from the sub-mesh's first index, while the returned triangle counts from
  // the start of the mesh. Weight 1 on the first corner picks vertex 4 at object x 2, hence world
  // x 2 * 2 + 10 = 14.
  const PaintSample s = getSurfaceData(second, 1, {1, 0, 0});
  EXPECT_EQ(s.triangle, 3);  // 6 / 3 + 1
  EXPECT_FLOAT_EQ(s.position.x, 14.0f);
  // Six indices make two faces, so 2 is the first index out of range. 0x7fffffff times 3 does not
  // fit in 32 bits, so a check made on the wrapped product could be misled. A refused face keeps
  // the sub-mesh but has triangle -1 and a usable frame.
  for (uint32_t bad : {2u, 100u, 0x7fffffffu}) {
    const PaintSample e = getSurfaceData(second, bad, {1, 0, 0});
    EXPECT_EQ(e.subMesh, second);
    EXPECT_EQ(e.triangle, -1);
    EXPECT_FLOAT_EQ(e.frame.m[0], 1.0f);
  }
  EXPECT_EQ(getSurfaceData(nullptr, 0, {1, 0, 0}).subMesh, nullptr);
}

TEST_F(SurfaceSamples, DegenerateTriangleHasAZeroFaceNormalAndNoNaN) {
  // The three corners lie on the x axis, so the edges' cross product is zero and dividing it by
  // its length would give NaN.
  SmartReference<Mesh> mesh = makeMesh({0, 0, 0, 1, 0, 0, 2, 0, 0}, {0, 1, 2});
  SubMeshSceneObject* sub = addObject(mesh, 0, 3);
  const PaintSample s = getSurfaceData(sub, 0, {0.2f, 0.3f, 0.5f});
  EXPECT_EQ(s.faceNormal.x, 0.0f);
  EXPECT_EQ(s.faceNormal.y, 0.0f);
  EXPECT_EQ(s.faceNormal.z, 0.0f);
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(s.frame.m[i])) << i;
}

TEST_F(SurfaceSamples, RayPickerWrapsUVAndFollowsTheReferenceMode) {
  // Two sub-meshes of one object, one per quad: the first covers world x 10 to 12, the second 14
  // to 16.
  SubMeshSceneObject* first = addObject(makeQuads(false), 0, 6);
  SubMeshSceneObject* second = addObject(makeQuads(false), 6, 6);
  paintSurfaceContext().subMeshes = {first, second};
  BrushSettings brush;
  brush.projection.refNormal = 0;
  PaintSample s;
  // World x 15.5 is object x 2.75 on the second quad, where u is -0.25.
  ASSERT_TRUE(sampleAlongRay({15.5f, 1, 5, 1}, {0, 0, -1, 0}, s, brush));
  EXPECT_EQ(s.subMesh, second);
  // -0.25 wraps to 0.75. World y 1 is object y 0.5, which is also v, and the ray drops from z 5 to
  // the plane z = 0.
  EXPECT_NEAR(s.uv.x, 0.75f, 1e-5f);
  EXPECT_NEAR(s.uv.y, 0.5f, 1e-5f);
  EXPECT_NEAR(s.hitRay.z, -5.0f, 1e-5f);
  EXPECT_FLOAT_EQ(s.refNormal.z, s.faceNormal.z);
  // s still holds the previous hit, so the null sub-mesh shows that a miss clears the sample.
  EXPECT_FALSE(sampleAlongRay({50, 1, 5, 1}, {0, 0, -1, 0}, s, brush));
  EXPECT_EQ(s.subMesh, nullptr);
  // World x 15 lies on the second quad, which is not in the list passed here.
  EXPECT_EQ(sampleNearRay({first}, {15, 1, 5, 1}, {0, 0, -1, 0}).subMesh, nullptr);
  // Just below 1 stays at the right edge (an 8192 texture's last column; a float sum of
  // u + 1000 turned it into 0), and far below -1000 the wrap is still inside the square.
  s.uv = {8191.9f / 8192.0f, -1234.25f, 0, 0};
  wrapSampleUV(s);
  EXPECT_EQ(int32_t(8192.0f * s.uv.x), 8191);
  EXPECT_NEAR(s.uv.y, 0.75f, 1e-4f);
}

TEST_F(SurfaceSamples, RangesPastTheIndexListAreReadUpToItsEnd) {
  SubMeshSceneObject* sub = addObject(makeQuads(false), 6, 3000);
  paintSurfaceContext().subMeshes = {sub};
  PaintSample s;
  ASSERT_TRUE(sampleAlongRay({15.5f, 1, 5, 1}, {0, 0, -1, 0}, s, BrushSettings()));
  // The mesh has 12 indices, so a range of 3000 from index 6 leaves triangles 2 and 3. The hit at
  // object (2.75, 0.5) is below the diagonal, which makes it triangle 2.
  EXPECT_EQ(s.triangle, 2);
  // This range starts beyond the last index, so it holds no triangle at all, and picking by ray or
  // by uv must fail without reading the list.
  SubMeshSceneObject* past = addObject(makeQuads(false), 300, 6);
  paintSurfaceContext().subMeshes = {past};
  EXPECT_FALSE(sampleAlongRay({15.5f, 1, 5, 1}, {0, 0, -1, 0}, s, BrushSettings()));
  MeshHit hit;
  SubMeshSceneObject* found = nullptr;
  EXPECT_FALSE(pickSubMeshAtUV({0.5f, 0.5f, 0, 0}, hit, found));
}

TEST_F(SurfaceSamples, WithoutAListTheCurrentProjectsLinkedMeshesArePainted) {
  SubMeshSceneObject* sub = addObject(makeQuads(false), 0, 12);
  // Set up again with a material, because addObject passes none and the project finds its
  // sub-meshes by material name.
  sub->setup(createMaterial("Painted", nullptr, false), 0, 12, 0, 0);
  LayerProject project;
  project.owner = object.get();  // any object of the scene reaches it
  PaintSample s;
  EXPECT_TRUE(paintSubMeshes().empty());  // no current project
  EXPECT_FALSE(sampleAlongRay({11, 1, 5, 1}, {0, 0, -1, 0}, s, BrushSettings()));

  // The project links the sub-mesh's material: it is painted on without a filled list; a
  // filled list still wins.
  setCurrentProject(&project);
  project.materialNames = {"Other"};
  EXPECT_TRUE(paintSubMeshes().empty());
  project.materialNames.push_back("Painted");
  ASSERT_EQ(paintSubMeshes(), std::vector<SubMeshSceneObject*>{sub});
  ASSERT_TRUE(sampleAlongRay({11, 1, 5, 1}, {0, 0, -1, 0}, s, BrushSettings()));
  EXPECT_EQ(s.subMesh, sub);
  SubMeshSceneObject* other = addObject(makeQuads(false), 6, 6);
  // This sub-mesh has no material, so the project does not link it. Getting it alone shows that
  // the filled list replaces the project's meshes and is not merged with them.
  paintSurfaceContext().subMeshes = {other};
  EXPECT_EQ(paintSubMeshes(), std::vector<SubMeshSceneObject*>{other});
  // The project is a local variable, and TearDown resets just the paint context, so the current
  // project is cleared before it goes out of scope.
  setCurrentProject(nullptr);
}

TEST_F(SurfaceSamples, NormalMapFallbacksWithoutAnImage) {
  PaintSample s;
  // A normal along +y tells the two fallbacks apart: mode 3 gives back the sample's own normal,
  // mode 2 the constant +z.
  s.normal = {0, 1, 0, 0};
  const Vector4 mode3 = sampleNormalMap(s, 3, nullptr), mode2 = sampleNormalMap(s, 2, nullptr);
  EXPECT_EQ(mode3.y, 1.0f);
  EXPECT_EQ(mode2.z, 1.0f);
}

TEST(ActivePaintSurfaceTexture, StencilOnlyWhenEnabledAndTextured) {
  PaintToolPalette palette;
  SmartReference<TextureResource> stencil(new TextureResource());
  BrushSettings brush;
  brush.stencil.texture = stencil;
  brush.stencil.enabled = false;
  palette.setBrush(1, brush);
  paintSurfaceContext().palette = &palette;
  EXPECT_NE(activePaintSurfaceTexture(1), &stencil->texture());  // disabled: the white texture
  brush.stencil.enabled = true;
  palette.setBrush(1, brush);
  EXPECT_EQ(activePaintSurfaceTexture(1), &stencil->texture());
  EXPECT_NE(activePaintSurfaceTexture(0), &stencil->texture());
  EXPECT_NE(activePaintSurfaceTexture(7), &stencil->texture());  // out of range: slot 0
  cpr::Texture processed;
  paintSurfaceContext().processedStencil = &processed;
  // Once set, the processed stencil takes the place of the resource's own texture for the enabled
  // slot.
  EXPECT_EQ(activePaintSurfaceTexture(1), &processed);
  // The context points at the local palette and texture, and this test has no fixture to reset it.
  paintSurfaceContext() = PaintSurfaceContext();
  releaseAllResources();
}
