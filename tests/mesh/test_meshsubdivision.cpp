// The subdivision driver without a scene: the descriptor's settings, skin weights carried to
// an auxiliary rig, the scattered posing pass, the reduced mesh of a seamed surface, and the
// messages of operations that need an owner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "anim/animationdeformerskeleton.h"
#include "core/log.h"
#include "mesh/objfixture.h"
#include "mesh/skinblend.h"
#include "mesh/skinrig.h"
#include "mesh/subdivision/adaptivemesh.h"
#include "mesh/subdivision/meshsubdivision.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"

namespace {

using orvo::AnimationDeformerSkeleton;
using orvo::Mesh;
using orvo::MeshSubdivision;
using orvo::MeshSubdivisionDescriptor;
using orvo::SmartReference;

// The warnings logged since it was made.
struct LogWatch {
  // The count is taken when the watch is constructed, so the watch has to be declared before the
  // call whose message is expected; entries logged earlier are never searched.
  uint32_t from = orvo::logEntryCount();
  // Matches by substring, so a test can quote just the stable part of a message. The end of the
  // range is read again at each step, and an index for which getLogEntry returns false is passed
  // over.
  bool saw(const char* p_text) const {
    for (uint32_t i = from; i < orvo::logEntryCount(); ++i) {
      orvo::LogEntry entry;
      if (orvo::getLogEntry(i, entry) && entry.text.find(p_text) != std::string::npos) return true;
    }
    return false;
  }
};

TEST(SubdivisionSettings, SettersClampAndSameSettingsComparesEveryUserSetting) {
  SmartReference<MeshSubdivisionDescriptor> d(new MeshSubdivisionDescriptor);
  // Levels are kept in 1 to 6. The last pair shows that the clamp must come before any narrowing
  // to 32 bits: 1 << 40 cut to its low 32 bits is 0, which would end up as 1 instead of 6.
  const std::pair<int64_t, uint32_t> levels[] = {{-3, 1}, {0, 1}, {1, 1}, {4, 4}, {6, 6}, {9, 6}, {1ll << 40, 6}};
  for (const auto& [given, kept] : levels) {
    d->setLevel(given);
    EXPECT_EQ(d->level, kept) << given;
  }
  // Here 0 is a legal value and stays; only the upper bound of 16 applies. 0xFFFFFFFF must count
  // as a huge unsigned number, since read as a signed -1 it would not land on 16.
  const std::pair<uint32_t, uint32_t> tessellations[] = {{0, 0}, {7, 7}, {16, 16}, {40, 16}, {0xFFFFFFFFu, 16}};
  for (const auto& [given, kept] : tessellations) {
    d->setPnTessellation(given);
    EXPECT_EQ(d->pnTessellation, kept) << given;
  }

  // Each edit has to move one field away from its default, otherwise the two descriptors stay
  // equal and the loop below fails. A setting added to sameSettings needs its own entry here to be
  // covered.
  const std::vector<std::function<void(MeshSubdivisionDescriptor&)>> edits = {
      [](MeshSubdivisionDescriptor& r) { r.enabled = true; },
      [](MeshSubdivisionDescriptor& r) { r.mode = orvo::SUBDIVISION_REGULAR; },
      [](MeshSubdivisionDescriptor& r) { r.level = 3; },
      [](MeshSubdivisionDescriptor& r) { r.wireframeMode = 1; },
      [](MeshSubdivisionDescriptor& r) { r.keepHardEdges = true; },
      [](MeshSubdivisionDescriptor& r) { r.cornerHardEdges = true; },
      [](MeshSubdivisionDescriptor& r) { r.reduction = 2; },
      [](MeshSubdivisionDescriptor& r) { r.sharpenCorners = false; },
      [](MeshSubdivisionDescriptor& r) { r.pnTessellation = 5; },
      [](MeshSubdivisionDescriptor& r) { r.pnSmoothing = 0.5f; }};
  for (size_t i = 0; i < edits.size(); ++i) {
    // A fresh pair for each edit keeps the difference to a single field, so a field that the
    // comparison ignores cannot hide behind an earlier edit.
    SmartReference<MeshSubdivisionDescriptor> a(new MeshSubdivisionDescriptor), b(new MeshSubdivisionDescriptor);
    EXPECT_TRUE(MeshSubdivisionDescriptor::sameSettings(*a, *b));
    edits[i](*b);
    EXPECT_FALSE(MeshSubdivisionDescriptor::sameSettings(*a, *b)) << "edit " << i;
  }
  // Generated state does not count as a setting.
  SmartReference<MeshSubdivisionDescriptor> a(new MeshSubdivisionDescriptor), b(new MeshSubdivisionDescriptor);
  b->appliedLevel = 2;
  b->lastLevel = 2;
  EXPECT_TRUE(MeshSubdivisionDescriptor::sameSettings(*a, *b));
}

// A parse error is recorded as a test failure but does not stop the caller, which still receives
// whatever mesh the fixture holds.
SmartReference<Mesh> obj(const std::string& p_text) {
  orvo::ObjFixture fixture;
  std::string error;
  EXPECT_TRUE(orvo::parseObjFixture(p_text, fixture, error)) << error;
  return fixture.mesh;
}

// Two quads side by side with a texture seam along their shared edge: the seam's vertices
// exist twice at one position.
const char* kSeamedQuads =
    "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 0 1 0\nv 1 1 0.3\nv 2 1 0\n"
    "vt 0 0\nvt 0.5 0\nvt 0.5 1\nvt 0 1\nvt 0.6 0\nvt 1 0\nvt 1 1\nvt 0.6 1\n"
    "f 1/1 2/2 5/3 4/4\nf 2/5 3/6 6/7 5/8\n";

// Fills in by hand the inputs that generateMesh works from: mode, level, base mesh and submesh
// ranges. No owner is attached, so the result has no skinning rig, which the last test relies on.
SmartReference<MeshSubdivisionDescriptor> generated(const char* p_obj, uint32_t p_level, uint32_t p_mode) {
  SmartReference<Mesh> mesh = obj(p_obj);
  SmartReference<MeshSubdivisionDescriptor> d(new MeshSubdivisionDescriptor);
  d->mode = p_mode;
  d->setLevel(p_level);
  // Copied from the stored level rather than from p_level, so the request carries the value after
  // clamping.
  d->requestedLevel = d->level;
  d->baseMesh = mesh;
  // One range spans the whole mesh: triangle indices from 0 to the index count, then wireframe
  // indices likewise. The base, current and level lists all start out the same.
  d->baseSubMeshRanges = d->subMeshRanges = d->levelSubMeshRanges = {{0, mesh->numIndices(), 0, mesh->numWireframeIndices()}};
  EXPECT_TRUE(MeshSubdivision::generateMesh(*d));
  return d;
}

TEST(SubdivisionReducedMesh, RepresentativesLeadTheirGroupsAndEveryVertexIsUsed) {
  for (uint32_t mode : {orvo::SUBDIVISION_CATMULL_CLARK, orvo::SUBDIVISION_REGULAR}) {
    SmartReference<MeshSubdivisionDescriptor> d = generated(kSeamedQuads, 2, mode);
    ASSERT_TRUE(d->fullSubdivisionMesh);
    SmartReference<Mesh> reduced = MeshSubdivision::createReducedMesh(*d);
    ASSERT_TRUE(reduced);
    EXPECT_TRUE(reduced->isDynamic());
    const uint32_t n = reduced->numVertices();
    // One flag per reduced vertex, set by either a triangle or a wireframe index. A flag still 0
    // at the end would be a vertex that was kept although nothing draws it.
    std::vector<uint8_t> referenced(n, 0);
    for (uint32_t i = 0; i < reduced->numIndices(); ++i) referenced[reduced->indices()[i]] = 1;
    for (uint32_t i = 0; i < reduced->numWireframeIndices(); ++i) referenced[reduced->wireframeIndices()[i]] = 1;
    EXPECT_EQ(std::count(referenced.begin(), referenced.end(), 0), 0) << "mode " << mode;

    // The seam is 2^2 + 1 vertices long: one group each, its representative first and smallest.
    const auto& groups = reduced->sharedVertexPositions;
    EXPECT_EQ(groups.size(), 5u) << "mode " << mode;
    const float* p = reduced->attribute(orvo::MESH_ATTR_POSITION);
    for (const std::vector<uint32_t>& group : groups) {
      // A vertex whose position is unique gets no group at all, which is why the count above is
      // just the seam. The check also guards the group[0] reads below.
      ASSERT_GE(group.size(), 2u);
      EXPECT_EQ(*std::min_element(group.begin(), group.end()), group[0]);
      EXPECT_TRUE(std::is_sorted(group.begin(), group.end()));
      // The copies must agree in every bit of their three floats, not merely be close, or the
      // surface could open along the seam.
      for (uint32_t v : group) EXPECT_EQ(std::memcmp(p + size_t(v) * 3, p + size_t(group[0]) * 3, 12), 0);
    }
    // Every kept vertex carries the full mesh's streams at its old index.
    const Mesh& full = *d->fullSubdivisionMesh;
    // A record links two numberings: vertexIndex counts in the full mesh, reducedIndex in the
    // reduced one. Records not marked used are left out of the comparison.
    for (const orvo::AdaptiveVertex& record : d->adaptiveMesh->vertices) {
      if (!record.used) continue;
      ASSERT_LT(record.reducedIndex, n);
      EXPECT_EQ(std::memcmp(p + size_t(record.reducedIndex) * 3, full.attribute(orvo::MESH_ATTR_POSITION) + size_t(record.vertexIndex) * 3, 12), 0);
      // Positions alone cannot tell the two copies of a seam vertex apart. The texture coordinates
      // can (0.5 on one side, 0.6 on the other), so this catches a record that points at the wrong
      // copy.
      EXPECT_EQ(std::memcmp(reduced->attribute(orvo::MESH_ATTR_TEXCOORD0) + size_t(record.reducedIndex) * 2,
                            full.attribute(orvo::MESH_ATTR_TEXCOORD0) + size_t(record.vertexIndex) * 2, 8),
                0);
    }
  }
}

TEST(SubdivisionReducedMesh, NeedsAnAdaptiveMeshAndPNMeshesAreShownAsGenerated) {
  SmartReference<MeshSubdivisionDescriptor> d(new MeshSubdivisionDescriptor);
  LogWatch log;
  EXPECT_FALSE(MeshSubdivision::createReducedMesh(*d));
  EXPECT_TRUE(log.saw("MeshSubdivision::createReducedMesh - no adaptive mesh"));
  d->mode = orvo::SUBDIVISION_PN_TRIANGLES;
  d->fullSubdivisionMesh = obj(kSeamedQuads);
  // The pointers are compared, so the PN mode must hand back the very same mesh and not a copy. It
  // does so although the descriptor still has no adaptive mesh.
  EXPECT_EQ(MeshSubdivision::createReducedMesh(*d).get(), d->fullSubdivisionMesh.get());
}

// The link arrays are packed vertex after vertex, with linkCounts saying how many belong to each.
// The output table has one row per vertex and one column per cluster, here 4 rows of 3.
TEST(SubdivisionSkin, DenseWeightsFromTheLinkMapSkipBadLinks) {
  AnimationDeformerSkeleton skin;
  skin.allocateClusters(3);
  skin.vertexCount = 4;
  skin.linkCounts = {2, 0, 2, 1};
  skin.linkClusters = {1, 0, 7, 2, 1};
  skin.linkWeights = {0.25f, 0.75f, 0.5f, 0.5f, 1.0f};
  skin.linkCount = 5;
  std::vector<float> table(4 * 3, 0.0f);
  // The filler 99 shows that an offset is written for vertex 1 too, although it has no links.
  std::vector<uint32_t> offsets(4, 99);
  LogWatch log;
  // A bad cluster index is logged and its link dropped, but the call still succeeds.
  EXPECT_TRUE(MeshSubdivision::getVertexClusterWeights(skin, skin.clusterCount(), table.data(), offsets.data()));
  EXPECT_TRUE(log.saw("Generating aux skinrig cluster index 7 exceeds numClusters 3"));
  // Running sums of the counts 2, 0, 2, 1. The dropped link to cluster 7 still takes up its place,
  // so vertex 3 starts at 4 and not at 3.
  EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 2, 2, 4}));
  // Vertex 0 lists cluster 1 before cluster 0, yet its row reads 0.75, 0.25 because columns follow
  // the cluster index. Vertex 2 keeps just 0.5 for cluster 2: the lost half is not spread over the
  // remaining links.
  EXPECT_EQ(table, (std::vector<float>{0.75f, 0.25f, 0, 0, 0, 0, 0, 0, 0.5f, 0, 1.0f, 0}));

  // A link map longer than the link total: the links past it are skipped.
  skin.linkCount = 4;
  // The first call left 1.0 in the entry checked at the end, so without this clearing the zero
  // there would prove nothing about the second call.
  std::fill(table.begin(), table.end(), 0.0f);
  LogWatch after;
  MeshSubdivision::getVertexClusterWeights(skin, skin.clusterCount(), table.data(), offsets.data());
  // The counts still add up to 5. Vertex 3 starts at offset 4, so its link j = 0 gives 4 + 0,
  // which is no longer below the total of 4.
  EXPECT_TRUE(after.saw("cluster offset + j 4 exceeds totalEntries 4"));
  EXPECT_EQ(table[3 * 3 + 1], 0.0f);
}

// The input is a dense table, the row of vertex v starting at v * clusters. Vertex 1 is left all
// zero and must come out with a count of 0.
TEST(SubdivisionSkin, AuxRigKeepsPositiveWeightsInClusterOrderUpTo255Links) {
  const uint32_t clusters = 300;
  std::vector<float> weights(3 * clusters, 0.0f);
  weights[0 * clusters + 5] = 0.5f;
  weights[0 * clusters + 2] = 0.5f;
  weights[0 * clusters + 9] = -0.25f;  // not a link
  // All 300 weights of vertex 2 are positive, but a link count is stored in 8 bits, so the last 45
  // clusters have to be dropped.
  for (uint32_t c = 0; c < clusters; ++c) weights[2 * clusters + c] = 1.0f / clusters;
  std::unique_ptr<orvo::PosedSkinRig> rig = orvo::createAuxSkinRig(weights.data(), 3, clusters);
  ASSERT_TRUE(rig);
  EXPECT_FALSE(rig->rigid);
  EXPECT_EQ(rig->tan, -2);
  EXPECT_EQ(rig->clusterCount(), clusters);
  EXPECT_EQ(rig->vertexCount, 3u);
  EXPECT_EQ(rig->restPositions.size(), 9u);
  EXPECT_EQ(rig->linkCounts, (std::vector<uint8_t>{2, 0, 255}));
  // 2 + 0 + 255 links. Vertex 2 therefore begins at link 2 and ends at link 256, the indices
  // checked below.
  EXPECT_EQ(rig->linkCount, 257u);
  // Cluster 2 comes before 5 although 5 was written first: the order is that of the row, not of
  // assignment.
  EXPECT_EQ(rig->linkClusters[0], 2);
  EXPECT_EQ(rig->linkClusters[1], 5);
  EXPECT_EQ(rig->linkClusters[2], 0);     // the third vertex keeps clusters 0 to 254
  EXPECT_EQ(rig->linkClusters[256], 254);
  EXPECT_FLOAT_EQ(rig->linkWeights[0], 0.5f);
}

// Traces one translated, one skipped and one unlinked vertex through the pass. Inputs are indexed
// by source vertex, outputs by the entry that destinations names for it.
TEST(SubdivisionSkin, ScatteredPassWritesOnlyItsDestinationsAndKeepsUnlinkedVertices) {
  // Vertex 0 has no link, vertex 1 is skipped, vertex 2 moves by a translation to entry 0.
  const float source[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const float rest[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  const uint8_t counts[3] = {0, 1, 1};
  const uint16_t clusters[2] = {0, 0};
  const float weights[2] = {1.0f, 1.0f};
  orvo::matrix m = orvo::matrix::identity();
  m.m[12] = 10.0f;
  const uint8_t associate[1] = {0};
  const uint32_t destinations[3] = {2, orvo::kNoDestination, 0};
  // Four entries for three vertices, all preset to -1, so that any entry the pass should not touch
  // shows up if it was written.
  std::vector<float> positions(4 * 3, -1.0f), normals(4 * 3, -1.0f), tangents(4 * 3, -1.0f), bitangents(4 * 3, -1.0f);
  orvo::SkinBlendPass pass;
  pass.source = source;
  pass.restNormals = pass.restTangents = pass.restBitangents = rest;
  pass.linkCounts = counts;
  pass.linkClusters = clusters;
  pass.linkWeights = weights;
  pass.clusterMatrices = &m;
  pass.associateForm = associate;
  pass.clusterCount = 1;
  pass.vertexCount = 3;
  pass.linkCount = 2;
  pass.scale = 2.0f;
  pass.positions = positions.data();
  pass.normals = normals.data();
  pass.tangents = tangents.data();
  pass.bitangents = bitangents.data();
  pass.destinations = destinations;
  pass.destinationCount = 4;
  pass.keepUnlinked = true;
  orvo::runSkinBlendPass(pass);
  // Entry 0 is vertex 2: (7 + 10, 8, 9) times the scale 2. Entry 2 is vertex 0, kept without a
  // matrix but still scaled: (1, 2, 3) times 2. Entries 1 and 3 have no source.
  const std::vector<float> expected = {34, 16, 18, -1, -1, -1, 2, 4, 6, -1, -1, -1};
  EXPECT_EQ(positions, expected);
  // Neither the translation nor the scale alters the normal, so entry 0 holds the rest normal as
  // it was.
  EXPECT_EQ(std::vector<float>(normals.begin(), normals.begin() + 6), (std::vector<float>{0, 0, 1, -1, -1, -1}));
  // Entry 2 received a position but no normal: for an unlinked vertex, the pass leaves the normal
  // in the destination alone.
  EXPECT_EQ(std::vector<float>(normals.begin() + 6, normals.end()), std::vector<float>(6, -1.0f));
}

// Supplies the missing pieces one at a time, so each call gets past the previous check and stops
// at the next. One watch is enough because the messages differ.
TEST(SubdivisionSkin, OperationsThatNeedAnOwnerSayWhatIsMissing) {
  SmartReference<MeshSubdivisionDescriptor> d = generated(kSeamedQuads, 1, orvo::SUBDIVISION_CATMULL_CLARK);
  EXPECT_FALSE(d->skinRig);  // no owner, no skeleton
  LogWatch log;
  EXPECT_FALSE(MeshSubdivision::updateVertexBuffers(*d, 1.0f));
  EXPECT_TRUE(log.saw("MeshSubdivision::updateVertexBuffers - no skinning rig"));
  // Every vertex is bound with weight 1 to a single cluster. The weight table is a temporary that
  // lives only until the end of this statement.
  d->skinRig = orvo::createAuxSkinRig(std::vector<float>(d->fullSubdivisionMesh->numVertices(), 1.0f).data(),
                                      d->fullSubdivisionMesh->numVertices(), 1);
  EXPECT_FALSE(MeshSubdivision::updateVertexBuffers(*d, 1.0f));
  EXPECT_TRUE(log.saw("MeshSubdivision::updateVertexBuffers - no matching skin deformer"));
  EXPECT_FALSE(MeshSubdivision::deformAdaptiveMesh(*d, *d->skinRig, 1.0f));
  EXPECT_TRUE(log.saw("MeshSubdivision::deformAdaptiveMesh - no subdiv mesh or buffer"));
  uint32_t start = 0;
  EXPECT_FALSE(MeshSubdivision::polyGroupOriginStartTriangle(*d, 0, start));
  EXPECT_TRUE(log.saw("MeshSubdivision::polyGroupOriginStartTriangle - no origin for triangle 0"));

  d->reset();
  EXPECT_EQ(d->appliedLevel, 0u);
  EXPECT_FALSE(d->adaptiveMesh || d->skinRig || d->baseMesh || d->fullSubdivisionMesh);
  EXPECT_TRUE(d->baseSubMeshRanges.empty() && d->polyGroupRanges.empty() && d->polyGroupOrigins.empty());
  EXPECT_EQ(d->level, 1u);  // settings stay
}

}  // namespace
