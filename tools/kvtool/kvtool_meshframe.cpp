// kvtool mesh expand | weld | split-mirrored | tangents | normals | sanitize: vertex rebuilding,
// tangent generators and normals on the first mesh of a file; tangent-method and shader-flags
// show the name parsers and the shader flags table.
#include <cstdio>
#include <string>

#include "kvtool_meshio.h"
#include "mesh/meshnormals.h"
#include "mesh/meshweld.h"
#include "mesh/tangentgenerator.h"

namespace {

using orvo::Mesh;
using orvo::SmartReference;

// Looks through all arguments, the verb and file names included, so a flag may stand anywhere on
// the line.
bool hasFlag(const kvtool::Args& p_args, const char* p_flag) {
  for (const std::string& a : p_args) {
    if (a == p_flag) return true;
  }
  return false;
}

// Reads IN (p_args[1]), runs p_work and writes OUT (p_args[2]).
template <class Work>
int transform(const kvtool::Args& p_args, Work p_work) {
  // p_work gets the first mesh and either sets the result and returns true, or returns false with
  // the reason in its error argument. A true return with a null result would crash below, where
  // the result's vertex count is read.
  const std::string& verb = p_args[0];
  if (p_args.size() < 3) return kvtool::fail("mesh " + verb + ": needs IN and OUT");
  std::vector<SmartReference<Mesh>> meshes;
  std::string error;
  if (!kvtool::loadMeshes(p_args[1], meshes, error)) return kvtool::fail("mesh " + verb + ": " + error);
  SmartReference<Mesh> result;
  // The error text must start empty, because normals decides between success and failure by
  // whether it still is.
  error.clear();
  if (!p_work(meshes[0], result, error)) return kvtool::fail("mesh " + verb + ": " + error);
  if (!kvtool::writeMeshes(p_args[2], {result})) return kvtool::fail("mesh " + verb + ": writing '" + p_args[2] + "' failed");
  std::printf("vertices=%u\n", result->numVertices());
  return 0;
}

int tangents(const kvtool::Args& p_args) {
  std::string method;
  long long number = 0;
  // The order of the tests matters: number is compared only after --method was found and its text
  // parsed. Methods run from 0 to 3, which also makes the later cast to 32 bits exact.
  if (!kvtool::option(p_args, "--method", method) || !kvtool::parseInt(method, number) || number < 0 || number > 3) {
    return kvtool::fail("mesh tangents: use 'mesh tangents IN OUT --method 0|1|2|3 [--fast]'");
  }
  const bool fast = hasFlag(p_args, "--fast");
  // Capturing by reference works because transform runs the function before it returns, while
  // number and fast still exist.
  return transform(p_args, [&](SmartReference<Mesh> p_mesh, SmartReference<Mesh>& r_out, std::string& r_error) {
    // A null result is the generator's only sign of failure here, so the message lists the
    // possible causes together.
    r_out = orvo::createTangentGenerator(int32_t(number))->generate(p_mesh, fast);
    if (!r_out) r_error = "the mesh lacks triangles, positions, normals or texture coordinates";
    return bool(r_out);
  });
}

int normals(const kvtool::Args& p_args) {
  const bool vertex = hasFlag(p_args, "--vertex"), fused = hasFlag(p_args, "--fused"), cage = hasFlag(p_args, "--cage");
  // The flags are added as 0 or 1 and must sum to one: none gives 0 and --vertex with --cage gives
  // 2, and both are refused.
  if (int(vertex) + int(fused) + int(cage) != 1) return kvtool::fail("mesh normals: use 'mesh normals IN OUT --vertex|--fused|--cage'");
  return transform(p_args, [&](SmartReference<Mesh> p_mesh, SmartReference<Mesh>& r_out, std::string& r_error) {
    // The normals are computed in place, so the mesh that was read is also the result. Just one of
    // the three calls below runs, as exactly one flag is set.
    r_out = p_mesh;
    if (vertex && !orvo::computeVertexNormals(p_mesh)) r_error = "the mesh has no positions";
    if (fused && !orvo::computeFusedNormals(p_mesh)) r_error = "the mesh has no 3-component positions and normals";
    if (cage && !orvo::computeSmoothCageNormals(p_mesh)) r_error = "the mesh has no positions and normals";
    return r_error.empty();
  });
}

}  // namespace

namespace kvtool {

int runMeshFrameVerb(const Args& p_args) {
  const std::string& verb = p_args[0];
  if (verb == "expand") {
    return transform(p_args, [](SmartReference<Mesh> p_mesh, SmartReference<Mesh>& r_out, std::string&) {
      r_out = orvo::expandMeshVertices(p_mesh);
      return true;
    });
  }
  if (verb == "weld") {
    // Without --ignore the mask stays 0 and no slot is ignored. The upper limit 0x7FF is 2047,
    // eleven bits, one for each slot that can be named.
    long long mask = 0;
    std::string text;
    if (option(p_args, "--ignore", text) && (!parseInt(text, mask) || mask < 0 || mask > 0x7FF)) {
      return fail("mesh weld: --ignore takes a slot mask from 0 to 2047");
    }
    return transform(p_args, [&](SmartReference<Mesh> p_mesh, SmartReference<Mesh>& r_out, std::string&) {
      r_out = orvo::weldMeshVertices(p_mesh, uint32_t(mask));
      return true;
    });
  }
  if (verb == "split-mirrored") {
    return transform(p_args, [](SmartReference<Mesh> p_mesh, SmartReference<Mesh>& r_out, std::string&) {
      r_out = orvo::splitMirroredVertices(p_mesh);
      return true;
    });
  }
  if (verb == "tangents") return tangents(p_args);
  if (verb == "normals") return normals(p_args);
  if (verb == "sanitize") {
    const bool normalsOnly = hasFlag(p_args, "--normals-only");
    return transform(p_args, [&](SmartReference<Mesh> p_mesh, SmartReference<Mesh>& r_out, std::string&) {
      // Changes the mesh in place and has no failure to report, so the same mesh is handed on for
      // writing.
      orvo::sanitizeTangentFrame(p_mesh, normalsOnly);
      r_out = p_mesh;
      return true;
    });
  }
  if (verb == "tangent-method") {
    // This verb and shader-flags print a result for their arguments alone: they read no mesh and
    // bypass transform.
    if (p_args.size() != 2) return fail("mesh tangent-method: use 'mesh tangent-method TEXT'");
    std::printf("method=%d handedness=%d\n", orvo::parseTangentMethod(p_args[1].c_str()),
                orvo::parseTangentHandedness(p_args[1].c_str()));
    return 0;
  }
  if (verb == "shader-flags") {
    long long method = 0, interpolation = 0;
    // The values are checked as 64-bit numbers before the casts below, so a method outside the
    // 32-bit range is refused instead of being turned into another one.
    if (p_args.size() != 3 || !parseInt(p_args[1], method) || !parseInt(p_args[2], interpolation) || method < INT32_MIN ||
        method > INT32_MAX || interpolation < 0 || interpolation > 1) {
      return fail("mesh shader-flags: use 'mesh shader-flags METHOD 0|1'");
    }
    orvo::TangentShaderFlags flags = orvo::tangentSpaceShaderFlags(int32_t(method), int32_t(interpolation));
    std::printf("orthogonalize=%d normalize=%d generate_bitangent=%d\n", flags.orthogonalize ? 1 : 0, flags.normalize ? 1 : 0,
                flags.generateBitangent ? 1 : 0);
    return 0;
  }
  // Tells the caller that the verb is not handled here; it differs from the 0 of a successful run.
  return -1;
}

}  // namespace kvtool
