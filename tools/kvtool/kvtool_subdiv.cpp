// kvtool subdiv ...: polygons from the wireframe, the input level and the Catmull-Clark levels
// on the command line. FILE is a mesh file or an ".obj" fixture (the first mesh is used). Log
// lines of the subdivision code go to standard error.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/log.h"
#include "kvtool.h"
#include "kvtool_meshio.h"
#include "mesh/subdivision/adaptivemesh.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"
#include "mesh/subdivision/pntrianglemesh.h"
#include "mesh/subdivision/subdivlevel.h"
#include "mesh/subdivision/wireframesubdivision.h"

namespace kvtool {
// kvtool_subdivobject.cpp: the verbs on a mesh object; -1 when p_args[0] is none of them.
int runSubdivObjectVerb(const Args& p_args);
}  // namespace kvtool

namespace {

using orvo::Mesh;
using orvo::MeshSubdivisionDescriptor;
using orvo::SmartReference;
using orvo::SubDivLevel;

// One text serves both as the help of the area and as the message of every verb here whose
// arguments are too few or incomplete. The object and skinned verbs are not matched in runSubdiv
// itself; they go on to runSubdivObjectVerb.
const char* kUsage =
    "kvtool subdiv polys FILE\n"
    "kvtool subdiv input FILE [--no-uvs] [--no-sharpen] [--keep-hard-edges] [--corner-hard-edges] [--ranges C1,C2,...]\n"
    "kvtool subdiv levels FILE OUT --level N [the options of input]\n"
    "kvtool subdiv full FILE OUT --level N [--mode cc|regular] [--wireframe isolines|polygons] [the options of input]\n"
    "kvtool subdiv reduced FILE OUT --level N --reduction none|low|medium|high [the options of full]\n"
    "kvtool subdiv refresh FILE MOVED OUT --level N [the options of full]\n"
    "kvtool subdiv pn FILE OUT --level L [--smoothing S] [--no-uvs] [--ranges C1,C2,...]\n"
    "kvtool subdiv object FILE OUT --mode cc|regular|pn --level N [--pn-level L] [--reduction none|low|medium|high]\n"
    "    [--origins] [--off] [--ranges C1,C2,...] [--wireframe isolines|polygons] [--no-uvs] [--no-sharpen] [--tangents 0-3]\n"
    "    [--validate]\n"
    "kvtool subdiv skinned FILE SKIN OUT --level N [--mode cc|regular|pn] [--scale S] [--mismatch] [--validate]\n"
    "  (full, reduced and pn print counts of triangles and of line segments)";

// Compares whole arguments at any position, so a switch may stand before or after the options that
// take values. "--no-uvs" matches, "--no-uvs=1" does not.
bool flag(const kvtool::Args& p_args, const char* p_name) {
  for (const std::string& arg : p_args) {
    if (arg == p_name) return true;
  }
  return false;
}

// Puts the comma before every element but the first, so {4, 3, 3} gives "4,3,3" and an empty list
// gives empty text. T has to be a number type that std::to_string takes.
template <class T>
std::string joined(const std::vector<T>& p_values) {
  std::string text;
  for (size_t i = 0; i < p_values.size(); ++i) {
    if (i) text += ',';
    text += std::to_string(p_values[i]);
  }
  return text;
}

// Keeps only the first mesh of the file; the others are released with the local list. On failure
// r_mesh is left as it was and r_error comes from the loader.
bool loadMesh(const std::string& p_path, SmartReference<Mesh>& r_mesh, std::string& r_error) {
  std::vector<SmartReference<Mesh>> meshes;
  if (!kvtool::loadMeshes(p_path, meshes, r_error)) return false;
  r_mesh = meshes[0];
  return true;
}

// The descriptor of a run: settings from the options, the mesh as base with its sub-meshes.
bool makeDescriptor(const kvtool::Args& p_args, SmartReference<Mesh> p_mesh, MeshSubdivisionDescriptor& r_desc,
                    std::string& r_error) {
  // The switches are negative on the command line and positive in the descriptor: without any of
  // them, texture coordinates are interpolated and corners sharpened, while both hard-edge
  // settings stay off.
  r_desc.interpolateUVs = !flag(p_args, "--no-uvs");
  r_desc.separateUVTopology = r_desc.interpolateUVs;  // no owner, so no deformer asks for it
  r_desc.sharpenCorners = !flag(p_args, "--no-sharpen");
  r_desc.keepHardEdges = flag(p_args, "--keep-hard-edges");
  r_desc.cornerHardEdges = flag(p_args, "--corner-hard-edges");
  std::string text;
  // An absent option leaves the descriptor's own default in place, here and for the mode,
  // wireframe and reduction below. The text variable is reused and is read only after option() has
  // found its name.
  if (kvtool::option(p_args, "--level", text)) {
    long long level = 0;
    if (!kvtool::parseInt(text, level) || level < 1 || level > 16) {
      r_error = "--level takes a whole number from 1 to 16";
      return false;
    }
    // Both fields get the same value, so a run starts with the requested level as its actual one.
    r_desc.level = r_desc.requestedLevel = uint32_t(level);
  }
  if (kvtool::option(p_args, "--mode", text)) {
    if (text != "cc" && text != "regular") {
      r_error = "--mode takes cc or regular";
      return false;
    }
    r_desc.mode = text == "cc" ? orvo::SUBDIVISION_CATMULL_CLARK : orvo::SUBDIVISION_REGULAR;
  }
  if (kvtool::option(p_args, "--wireframe", text)) {
    if (text != "isolines" && text != "polygons") {
      r_error = "--wireframe takes isolines or polygons";
      return false;
    }
    r_desc.wireframeMode = text == "isolines" ? orvo::SUBDIVISION_WIRE_ISOLINES : orvo::SUBDIVISION_WIRE_POLYGONS;
  }
  if (kvtool::option(p_args, "--reduction", text)) {
    static const char* names[4] = {"none", "low", "medium", "high"};
    // 4 marks "no name matched", one past the last valid index. "medium" ends as 2; an unknown
    // word leaves 4 and is refused below.
    r_desc.reduction = 4;
    for (uint32_t i = 0; i < 4; ++i) {
      if (text == names[i]) r_desc.reduction = i;
    }
    if (r_desc.reduction == 4) {
      r_error = "--reduction takes none, low, medium or high";
      return false;
    }
  }
  r_desc.baseMesh = p_mesh;
  std::vector<orvo::SubMeshRange> ranges;
  // Turns the list of counts into consecutive ranges, each starting where the one before ended.
  // For "36,12" the first pass reads 36 and makes start 0, count 36; the second makes start 36,
  // count 12, and the total is 48.
  if (kvtool::option(p_args, "--ranges", text)) {
    uint64_t start = 0;
    size_t at = 0;
    while (at <= text.size()) {
      size_t comma = text.find(',', at);
      // The last count has no comma after it, so the end of the text stands in for one. That puts
      // the next position at size + 1, which ends the loop.
      if (comma == std::string::npos) comma = text.size();
      long long count = 0;
      // Three indices make a triangle, so a count that is not a multiple of 3 would split one
      // between two sub-meshes. A count of 0 is accepted and gives an empty range.
      if (!kvtool::parseInt(text.substr(at, comma - at), count) || count < 0 || count % 3 != 0) {
        r_error = "--ranges takes index counts (multiples of 3) separated by commas";
        return false;
      }
      // Ranges given by hand carry no wireframe lines: line start and line count are both 0. Only
      // the default range below covers the wireframe of the mesh.
      ranges.push_back({uint32_t(start), uint32_t(count), 0, 0});
      start += uint64_t(count);
      at = comma + 1;
    }
    // The total is compared once, after all counts are read. Covering fewer indices than the mesh
    // has is allowed; the rest then belongs to no range.
    if (start > p_mesh->numIndices()) {
      r_error = "--ranges cover " + std::to_string(start) + " indices, the mesh has " + std::to_string(p_mesh->numIndices());
      return false;
    }
  } else {
    ranges.push_back({0, p_mesh->numIndices(), 0, p_mesh->numWireframeIndices()});
  }
  // The three lists start out equal: the ranges of the base mesh, of the result and of the current
  // level.
  r_desc.baseSubMeshRanges = r_desc.subMeshRanges = r_desc.levelSubMeshRanges = ranges;
  return true;
}

// Prints one line per polygon group, then a summary. An incomplete extraction is reported as
// complete=0 and is not an error, so the exit status stays 0.
int runPolys(const kvtool::Args& p_args) {
  if (p_args.size() != 2) return kvtool::fail(kUsage);
  SmartReference<Mesh> mesh;
  std::string error;
  if (!loadMesh(p_args[1], mesh, error)) return kvtool::fail(error);
  // Groups that came with the file are dropped first, so that the printed ones are those found
  // from the wireframe.
  mesh->polyGroups.clear();
  bool complete = orvo::WireframeSubdivision::extractPolysFromMesh(*mesh);
  for (const orvo::PolyGroup& group : mesh->polyGroups) std::printf("group %u %u\n", group.indexStart, group.triangleCount);
  std::printf("groups=%zu complete=%d\n", mesh->polyGroups.size(), complete ? 1 : 0);
  return 0;
}

// Builds only level 0 and prints its counts and lists, without running any subdivision. It
// therefore needs no --level, unlike the verbs that go through generate.
int runInput(const kvtool::Args& p_args) {
  if (p_args.size() < 2) return kvtool::fail(kUsage);
  SmartReference<Mesh> mesh;
  std::string error;
  if (!loadMesh(p_args[1], mesh, error)) return kvtool::fail(error);
  SmartReference<MeshSubdivisionDescriptor> desc(new MeshSubdivisionDescriptor);
  if (!makeDescriptor(p_args, mesh, *desc, error)) return kvtool::fail(error);
  SubDivLevel level0;
  if (!level0.setupInput(*desc, mesh, desc->polygonMaterials)) return kvtool::fail("the input level could not be built");
  // Only the texture vertex of each seam entry is printed, gathered here so that joined can format
  // it.
  std::vector<uint32_t> seamEnds;
  for (const orvo::UVSeamVertex& seam : level0.uvSeamVertices) seamEnds.push_back(seam.uvVertex);
  std::printf("polygons=%zu sizes=%s inner=%u border=%u corners=%s seam_ends=%s dst_vertices=%u sub_quads=%u\n",
              level0.polySize.size(), joined(level0.polySize).c_str(), level0.numInnerHalfEdges,
              level0.numBorderHalfEdges, joined(level0.cornerVertices).c_str(), joined(seamEnds).c_str(),
              level0.numDstVertices, level0.numSubQuads);
  return 0;
}

// Writes each range as indexStart:indexCount:lineStart:lineCount. A single range of 36 indices and
// 24 line indices gives "0:36:0:24"; further ranges follow after a comma.
std::string rangesText(const std::vector<orvo::SubMeshRange>& p_ranges) {
  std::string text;
  for (size_t i = 0; i < p_ranges.size(); ++i) {
    const orvo::SubMeshRange& r = p_ranges[i];
    if (i) text += ',';
    text += std::to_string(r.indexStart) + ":" + std::to_string(r.indexCount) + ":" + std::to_string(r.lineStart) +
            ":" + std::to_string(r.lineCount);
  }
  return text;
}

// Runs the level chain itself instead of calling generate, because it needs the last level's quads
// after processing and has to set the wireframe mode before the setup.
int runLevels(const kvtool::Args& p_args) {
  std::string text;
  if (p_args.size() < 3 || !kvtool::option(p_args, "--level", text)) return kvtool::fail(kUsage);
  SmartReference<Mesh> mesh;
  std::string error;
  if (!loadMesh(p_args[1], mesh, error)) return kvtool::fail(error);
  SmartReference<MeshSubdivisionDescriptor> desc(new MeshSubdivisionDescriptor);
  if (!makeDescriptor(p_args, mesh, *desc, error)) return kvtool::fail(error);
  desc->wireframeMode = orvo::SUBDIVISION_WIRE_POLYGONS;  // its wireframe is the quads' edges
  orvo::SubDivLevelList levels;
  if (!SubDivLevel::setupSubdivLevels(*desc, levels)) return kvtool::fail("the subdivision levels could not be set up");
  // The deepest level outlives the chain when it is level 0, which the adaptive mesh keeps.
  const SubDivLevel& last = *levels.back();
  if (!SubDivLevel::processSubdivLevels(*desc, levels)) return kvtool::fail("the subdivision levels could not be processed");
  // The last level's sub-quads (texture topology when it is separate) become the faces: each
  // quad two triangles and one polygon group, its four edges the wireframe.
  const std::vector<uint32_t>& quads = last.uvSubQuads.empty() ? last.subQuads : last.uvSubQuads;
  // The processed mesh supplies the vertices; its triangle indices, wireframe and polygon groups
  // are overwritten below with those of the sub-quads.
  Mesh& out = *desc->fullSubdivisionMesh;
  const uint32_t faces = last.numSubQuads;
  uint32_t* indices = out.indices();
  // Four edges of two ends each make 8 entries per quad. The count is set before the pointer is
  // fetched, so the pointer refers to the resized list. An edge shared by two quads is written
  // once for each.
  out.setWireframeIndexCount(faces * 8);
  uint32_t* wire = out.wireframeIndices();
  out.polyGroups.clear();
  for (uint32_t f = 0; f < faces; ++f) {
    const uint32_t* q = quads.data() + size_t(f) * 4;
    // Splits the quad along the diagonal from q[0] to q[2], keeping its winding. The quad 4, 5, 6,
    // 7 becomes the triangles 4, 5, 6 and 4, 6, 7.
    const uint32_t tris[6] = {q[0], q[1], q[2], q[0], q[2], q[3]};
    std::copy(tris, tris + 6, indices + size_t(f) * 6);
    for (uint32_t k = 0; k < 4; ++k) {
      wire[size_t(f) * 8 + k * 2] = q[k];
      // The remainder closes the outline: at k = 3 the edge runs from q[3] back to q[0].
      wire[size_t(f) * 8 + k * 2 + 1] = q[(k + 1) % 4];
    }
    // A group holds its first index and its triangle count. Face 2 has indices 12 to 17, so its
    // group is {12, 2}.
    out.polyGroups.push_back({f * 6, 2});
  }
  if (!kvtool::writeMeshes(p_args[2], {desc->fullSubdivisionMesh})) return kvtool::fail("cannot write '" + p_args[2] + "'");
  std::printf("vertices=%u faces=%u ranges=%s\n", out.numVertices(), faces, rangesText(desc->subMeshRanges).c_str());
  return 0;
}

// Builds the full subdivision mesh of FILE with the options; false with r_error on failure.
bool generate(const kvtool::Args& p_args, const std::string& p_path, SmartReference<MeshSubdivisionDescriptor>& r_desc,
              std::string& r_error) {
  // Only the presence of --level is tested here; makeDescriptor parses it and checks its range.
  // The usage text travels as the error, so callers treat this case like any other failure.
  std::string text;
  if (!kvtool::option(p_args, "--level", text)) {
    r_error = kUsage;
    return false;
  }
  SmartReference<Mesh> mesh;
  if (!loadMesh(p_path, mesh, r_error)) return false;
  r_desc = new MeshSubdivisionDescriptor;
  if (!makeDescriptor(p_args, mesh, *r_desc, r_error)) return false;
  // The level list ends with this function. Callers work from what the descriptor holds
  // afterwards: the full mesh and the adaptive mesh.
  orvo::SubDivLevelList levels;
  if (!SubDivLevel::setupSubdivLevels(*r_desc, levels) || !SubDivLevel::processSubdivLevels(*r_desc, levels)) {
    r_error = "the subdivision levels could not be processed";
    return false;
  }
  return true;
}

// Nine significant digits are enough to read a float back exactly, which std::to_string with its
// six fixed decimals would not give for small thresholds.
std::string thresholdsText(const std::vector<float>& p_values) {
  std::string text;
  char number[32];
  for (size_t i = 0; i < p_values.size(); ++i) {
    std::snprintf(number, sizeof(number), "%.9g", double(p_values[i]));
    if (i) text += ',';
    text += number;
  }
  return text;
}

int runFull(const kvtool::Args& p_args) {
  if (p_args.size() < 3) return kvtool::fail(kUsage);
  SmartReference<MeshSubdivisionDescriptor> desc;
  std::string error;
  if (!generate(p_args, p_args[1], desc, error)) return kvtool::fail(error);
  const Mesh& out = *desc->fullSubdivisionMesh;
  if (!kvtool::writeMeshes(p_args[2], {desc->fullSubdivisionMesh})) return kvtool::fail("cannot write '" + p_args[2] + "'");
  std::printf("vertices=%u triangles=%u lines=%u thresholds=%s ranges=%s\n", out.numVertices(), out.numIndices() / 3,
              out.numWireframeIndices() / 2, thresholdsText(desc->adaptiveMesh->reductionThresholds).c_str(),
              rangesText(desc->subMeshRanges).c_str());
  return 0;
}

// Generates the full mesh first, then asks its adaptive mesh for index lists at the chosen
// reduction. The option must be present even for "none".
int runReduced(const kvtool::Args& p_args) {
  std::string text;
  if (p_args.size() < 3 || !kvtool::option(p_args, "--reduction", text)) return kvtool::fail(kUsage);
  SmartReference<MeshSubdivisionDescriptor> desc;
  std::string error;
  if (!generate(p_args, p_args[1], desc, error)) return kvtool::fail(error);
  std::vector<uint32_t> triangles, lines, origins;
  std::vector<orvo::PolyGroup> groups, runs;
  if (!desc->adaptiveMesh->generateIndices(*desc, triangles, lines, groups, runs, origins)) {
    return kvtool::fail("no index lists could be generated");
  }
  // The full mesh's vertex streams with the generated lists.
  Mesh& out = *desc->fullSubdivisionMesh;
  // Each list is resized before its pointer is taken and filled. The vertex streams stay at full
  // size, so vertices that no reduced triangle uses remain in the mesh.
  out.setIndexCount(uint32_t(triangles.size()));
  std::copy(triangles.begin(), triangles.end(), out.indices());
  out.setWireframeIndexCount(uint32_t(lines.size()));
  std::copy(lines.begin(), lines.end(), out.wireframeIndices());
  out.polyGroups = groups;
  if (!kvtool::writeMeshes(p_args[2], {desc->fullSubdivisionMesh})) return kvtool::fail("cannot write '" + p_args[2] + "'");
  std::printf("triangles=%zu lines=%zu runs=%zu ranges=%s\n", triangles.size() / 3, lines.size() / 2, runs.size(),
              rangesText(desc->subMeshRanges).c_str());
  return 0;
}

// Subdivides FILE, replaces the base positions by those of MOVED and recomputes the surfaces on
// the existing topology. Both files must therefore list their vertices in the same order; only the
// vertex count is compared.
int runRefresh(const kvtool::Args& p_args) {
  if (p_args.size() < 4) return kvtool::fail(kUsage);
  SmartReference<MeshSubdivisionDescriptor> desc;
  std::string error;
  if (!generate(p_args, p_args[1], desc, error)) return kvtool::fail(error);
  SmartReference<Mesh> moved;
  if (!loadMesh(p_args[2], moved, error)) return kvtool::fail(error);
  Mesh& base = *desc->baseMesh;
  if (moved->numVertices() != base.numVertices() || moved->components(orvo::MESH_ATTR_POSITION) != 3) {
    return kvtool::fail("'" + p_args[2] + "' does not have the vertices of '" + p_args[1] + "'");
  }
  // Only positions are taken over, three floats a vertex, written into the base mesh that the
  // descriptor refers to. This has to come before the two calls below, which work from the
  // descriptor.
  std::copy_n(moved->attribute(orvo::MESH_ATTR_POSITION), size_t(base.numVertices()) * 3, base.attribute(orvo::MESH_ATTR_POSITION));
  desc->adaptiveMesh->setupSurfaceNeighbors(*desc);
  if (!desc->adaptiveMesh->refreshAllSurfaces(*desc)) return kvtool::fail("the surfaces could not be refreshed");
  if (!kvtool::writeMeshes(p_args[3], {desc->fullSubdivisionMesh})) return kvtool::fail("cannot write '" + p_args[3] + "'");
  std::printf("vertices=%u\n", desc->fullSubdivisionMesh->numVertices());
  return 0;
}

// PN triangles through a descriptor without owner: L points on every base edge (clamped to the
// highest PN level), the smoothing from 0 to 1.
int runPN(const kvtool::Args& p_args) {
  std::string levelText;
  if (p_args.size() < 3 || !kvtool::option(p_args, "--level", levelText)) return kvtool::fail(kUsage);
  long long level = 0;
  if (!kvtool::parseInt(levelText, level) || level < 0) return kvtool::fail("--level takes a whole number from 0");
  double smoothing = 1.0;
  std::string text;
  if (kvtool::option(p_args, "--smoothing", text) && (!kvtool::parseDouble(text, smoothing) || smoothing < 0.0 || smoothing > 1.0)) {
    return kvtool::fail("--smoothing takes a number from 0 to 1");
  }
  SmartReference<Mesh> mesh;
  std::string error;
  if (!loadMesh(p_args[1], mesh, error)) return kvtool::fail(error);
  // The shared options without the level, whose range differs in PN mode.
  kvtool::Args rest;
  // Drops both options together with their values, so "pn A B --level 0 --no-uvs" leaves "pn A B
  // --no-uvs". With --level kept, makeDescriptor would refuse 0 and anything above 16.
  for (size_t i = 0; i < p_args.size(); ++i) {
    if (p_args[i] == "--level" || p_args[i] == "--smoothing") {
      ++i;
    } else {
      rest.push_back(p_args[i]);
    }
  }
  SmartReference<MeshSubdivisionDescriptor> desc(new MeshSubdivisionDescriptor);
  if (!makeDescriptor(rest, mesh, *desc, error)) return kvtool::fail(error);
  // Set after makeDescriptor, so it also replaces a mode chosen with --mode.
  desc->mode = orvo::SUBDIVISION_PN_TRIANGLES;
  // Limits the value to 32 bits before the cast; otherwise 4294967296 would wrap to 0 and turn a
  // huge level into none.
  desc->setPnTessellation(uint32_t(std::min<long long>(level, 0xffffffffLL)));
  desc->pnSmoothing = float(smoothing);
  desc->pnTriangleMesh = std::make_unique<orvo::PNTriangleMesh>();
  if (!desc->pnTriangleMesh->initFromMesh(*desc)) return kvtool::fail("the PN surface could not be set up");
  desc->fullSubdivisionMesh = desc->pnTriangleMesh->generateMesh(*desc);
  if (!desc->fullSubdivisionMesh) return kvtool::fail("the PN mesh could not be generated");
  const Mesh& out = *desc->fullSubdivisionMesh;
  if (!kvtool::writeMeshes(p_args[2], {desc->fullSubdivisionMesh})) return kvtool::fail("cannot write '" + p_args[2] + "'");
  std::printf("vertices=%u triangles=%u lines=%u\n", out.numVertices(), out.numIndices() / 3, out.numWireframeIndices() / 2);
  return 0;
}

// Verbs receive the full argument list, with the verb at 0 and the first file at 1. File names are
// read by position and so must directly follow the verb, ahead of the options.
int runSubdiv(const kvtool::Args& p_args) {
  if (p_args.empty()) return kvtool::fail(kUsage);
  // Comes before any verb runs, so that log lines stay out of the result lines on standard output.
  kvtool::logToStandardError();
  const std::string& verb = p_args[0];
  if (verb == "polys") return runPolys(p_args);
  if (verb == "input") return runInput(p_args);
  if (verb == "levels") return runLevels(p_args);
  if (verb == "full") return runFull(p_args);
  if (verb == "reduced") return runReduced(p_args);
  if (verb == "refresh") return runRefresh(p_args);
  if (verb == "pn") return runPN(p_args);
  const int onObject = kvtool::runSubdivObjectVerb(p_args);
  // Any value from 0 up is the exit status of a verb that was handled there; a negative one means
  // the verb is unknown there too, and the usage text follows.
  if (onObject >= 0) return onObject;
  return kvtool::fail(kUsage);
}

}  // namespace

KVTOOL_AREA("subdiv", kUsage, runSubdiv);
