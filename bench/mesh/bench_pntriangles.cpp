// PN triangles on a 10k-quad torus (20k triangles, texture seams where the coordinates wrap):
// setting up the surface and generating a level (what a mesh object in PN mode does when its
// tessellation changes), and re-evaluating in place after a smoothing change (the slider).
// Catmull-Clark level 3 of the same torus runs beside it: PN level 7 gives the same number of
// triangles (64 per base triangle, against 64 quads of two triangles per base quad).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "mesh/mesh.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"
#include "mesh/subdivision/pntrianglemesh.h"
#include "mesh/subdivision/subdivlevel.h"
#include "mesh/subdivision/wireframesubdivision.h"

namespace {

using orvo::Mesh;
using orvo::MeshSubdivisionDescriptor;
using orvo::SmartReference;

// 100 x 100 quads; the last row and column repeat the first with other texture coordinates.
SmartReference<Mesh> torus() {
  // The grid has 101 x 101 = 10,201 vertices for 100 x 100 quads, with six triangle indices
  // (60,000) and eight wireframe indices (80,000) per quad.
  const uint32_t rings = 100, sides = 100, n = (rings + 1) * (sides + 1);
  orvo::MeshDesc desc;
  desc.numVertices = n;
  desc.numIndices = rings * sides * 6;
  desc.numWireframeIndices = rings * sides * 8;
  SmartReference<Mesh> mesh(new Mesh(desc));
  float* p = mesh->setVertexAttribute(orvo::MESH_ATTR_POSITION, 3);
  float* nr = mesh->setVertexAttribute(orvo::MESH_ATTR_NORMAL, 3);
  float* uv = mesh->setVertexAttribute(orvo::MESH_ATTR_TEXCOORD0, 2);
  for (uint32_t i = 0; i <= rings; ++i) {
    for (uint32_t j = 0; j <= sides; ++j) {
      // The modulo brings row 100 back to angle 0 exactly, so the repeated vertices match the
      // first ones bit for bit. Without it, sin(2 * M_PI) would leave a tiny nonzero value and the
      // seam positions would differ.
      const double a = 2 * M_PI * (i % rings) / rings, b = 2 * M_PI * (j % sides) / sides;
      const double r = 1.0 + 0.35 * std::cos(b);
      const uint32_t v = i * (sides + 1) + j;
      p[v * 3] = float(r * std::cos(a)), p[v * 3 + 1] = float(r * std::sin(a)), p[v * 3 + 2] = float(0.35 * std::sin(b));
      // The normal is the direction from the centre of the tube, already of unit length: cos²b
      // (cos²a + sin²a) + sin²b = 1.
      nr[v * 3] = float(std::cos(b) * std::cos(a)), nr[v * 3 + 1] = float(std::cos(b) * std::sin(a));
      nr[v * 3 + 2] = float(std::sin(b));
      // The unwrapped i and j are used here, so the coordinates end at 1 where the first row or
      // column has 0. This difference is what makes the seam.
      uv[v * 2] = float(i) / rings, uv[v * 2 + 1] = float(j) / sides;
    }
  }
  uint32_t* idx = mesh->indices();
  uint32_t* wire = mesh->wireframeIndices();
  for (uint32_t i = 0; i < rings; ++i) {
    for (uint32_t j = 0; j < sides; ++j) {
      // A row is sides + 1 = 101 vertices long. Quad (0, 0) has the corners 0, 101, 102, 1 and
      // gives the triangles 0, 101, 102 and 0, 102, 1; the last quad ends at vertex 10,200.
      const uint32_t a = i * (sides + 1) + j, b = a + sides + 1, c = b + 1, d = a + 1;
      const uint32_t quad[6] = {a, b, c, a, c, d};
      // Only the four sides of the quad are listed, not the diagonal a-c; a side shared by two
      // quads appears twice.
      const uint32_t edges[8] = {a, b, b, c, c, d, d, a};
      for (uint32_t k = 0; k < 6; ++k) *idx++ = quad[k];
      for (uint32_t k = 0; k < 8; ++k) *wire++ = edges[k];
    }
  }
  return mesh;
}

SmartReference<MeshSubdivisionDescriptor> pnDescriptor(SmartReference<Mesh> p_mesh, uint32_t p_level) {
  SmartReference<MeshSubdivisionDescriptor> desc(new MeshSubdivisionDescriptor);
  desc->baseMesh = p_mesh;
  desc->mode = orvo::SUBDIVISION_PN_TRIANGLES;
  desc->setPnTessellation(p_level);
  // One range covers the whole mesh, {0, 60000, 0, 80000} for the torus.
  desc->baseSubMeshRanges = desc->subMeshRanges = {{0, p_mesh->numIndices(), 0, p_mesh->numWireframeIndices()}};
  return desc;
}

void BM_PNTrianglesGenerate(benchmark::State& state) {
  SmartReference<Mesh> mesh = torus();
  uint32_t vertices = 0;
  for (auto _ : state) {
    // A new descriptor and PN surface in each iteration keep the setup from the base mesh inside
    // the measured time; only the torus is shared.
    SmartReference<MeshSubdivisionDescriptor> desc = pnDescriptor(mesh, uint32_t(state.range(0)));
    desc->pnTriangleMesh = std::make_unique<orvo::PNTriangleMesh>();
    SmartReference<Mesh> out;
    if (desc->pnTriangleMesh->initFromMesh(*desc)) out = desc->pnTriangleMesh->generateMesh(*desc);
    // A failed setup leaves out null as well, so one check covers both steps.
    if (!out) {
      state.SkipWithError("PN generation failed");
      break;
    }
    vertices = out->numVertices();
    benchmark::DoNotOptimize(out->attribute(orvo::MESH_ATTR_TANGENT));
  }
  state.counters["vertices"] = double(vertices);
}
BENCHMARK(BM_PNTrianglesGenerate)->Arg(2)->Arg(7)->Unit(benchmark::kMillisecond);

void BM_PNTrianglesSmoothingUpdate(benchmark::State& state) {
  SmartReference<Mesh> mesh = torus();
  SmartReference<MeshSubdivisionDescriptor> desc = pnDescriptor(mesh, uint32_t(state.range(0)));
  desc->pnTriangleMesh = std::make_unique<orvo::PNTriangleMesh>();
  desc->pnTriangleMesh->initFromMesh(*desc);
  SmartReference<Mesh> out = desc->pnTriangleMesh->generateMesh(*desc);
  bool low = false;
  for (auto _ : state) {
    // The value alternates 0.5, 1.0, 0.5 and so on, so an iteration never asks for the smoothing
    // of the one before it.
    desc->pnSmoothing = (low = !low) ? 0.5f : 1.0f;
    if (!desc->pnTriangleMesh->updateMesh(*desc, *out)) {
      state.SkipWithError("update failed");
      break;
    }
    benchmark::DoNotOptimize(out->attribute(orvo::MESH_ATTR_POSITION));
  }
  state.counters["vertices"] = double(out->numVertices());
}
BENCHMARK(BM_PNTrianglesSmoothingUpdate)->Arg(7)->Unit(benchmark::kMillisecond);

void BM_CatmullClarkLevel3SameTorus(benchmark::State& state) {
  SmartReference<Mesh> mesh = torus();
  for (auto _ : state) {
    SmartReference<MeshSubdivisionDescriptor> desc(new MeshSubdivisionDescriptor);
    desc->baseMesh = mesh;
    // Three levels turn 10,000 quads into 10,000 x 4³ = 640,000.
    desc->requestedLevel = desc->level = 3;
    desc->baseSubMeshRanges = desc->subMeshRanges = {{0, mesh->numIndices(), 0, mesh->numWireframeIndices()}};
    orvo::SubDivLevelList levels;
    if (!orvo::SubDivLevel::setupSubdivLevels(*desc, levels) || !orvo::SubDivLevel::processSubdivLevels(*desc, levels)) {
      state.SkipWithError("subdivision failed");
      break;
    }
    benchmark::DoNotOptimize(desc->fullSubdivisionMesh->attribute(orvo::MESH_ATTR_TANGENT));
  }
}
BENCHMARK(BM_CatmullClarkLevel3SameTorus)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
