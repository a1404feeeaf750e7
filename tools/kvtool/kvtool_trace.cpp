// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool trace: the ray tracer's building blocks.
//
// kvtool trace bvh MESH.obj [--quality 0|1|2] [--nodes OUT] [--vertices OUT]
//   The mesh BVH with the compute backend's mesh settings (quality 2 unless given) over one
//   sub-mesh range per "usemtl" group in file order (one range over the whole mesh when the file
//   has none); writes the node array (64-byte records) and the vertex array (16-byte records)
//   as raw files. Last line "bvh triangles=T leaves=L interior=I nodes=N".
//
// kvtool trace dirtable -o OUT
//   The bake direction table as float32 x, y, z, 0; prints "directions=4096".
//
// kvtool trace backend [--switch TEXT] [--preference 0|1]
//   The start-up choice of a "-trace-backend TEXT" switch and the backend it makes on this
//   device with that preference; the log line goes to standard error, and the last line is
//   "choice=C name=NAME type=T".
#include <cstdio>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/logconsole.h"
#include "core/preferences.h"
#include "cpr/render.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_trace.h"
#include "mesh/objfixture.h"
#include "trace/bvhbuilder.h"
#include "renderer/directiontable.h"
#include "trace/generictracebackend.h"
#include "trace/tracebackendchoice.h"

namespace kvtool {

namespace {

int runBvh(const Args& p_args) {
  if (p_args.size() < 2) return fail("trace bvh: expected MESH.obj");
  std::string text;
  long long quality = 2;
  if (option(p_args, "--quality", text) && (!parseInt(text, quality) || quality < 0 || quality > 2))
    return fail("trace bvh: --quality must be 0, 1 or 2");
  orvo::ObjFixture fixture;
  std::string error;
  if (!orvo::readObjFixture(p_args[1], fixture, error)) return fail("trace bvh: " + error);
  std::vector<orvo::BVHMeshRange> ranges;
  for (const orvo::ObjIndexRange& range : fixture.materials) ranges.push_back({range.firstIndex, range.indexCount});
  if (ranges.empty()) ranges.push_back({0, fixture.mesh->numIndices()});

  kvtool::logToStandardError();
  RTCDevice device = rtcNewDevice(nullptr);
  if (!device) return fail("trace bvh: Embree could not make a device");
  orvo::BVHBuildSettings settings = orvo::meshBVHSettings(0);
  settings.quality = int32_t(quality);
  std::vector<orvo::BVHVertex> vertices;
  orvo::FlatBVH flat;
  uint32_t counts[2] = {0, 0};
  bool built = false;
  {
    orvo::BVHBuilder builder(settings, device);
    if (!builder.setMeshPrimitives(*fixture.mesh, ranges, &vertices, nullptr)) {
      rtcReleaseDevice(device);
      return fail("trace bvh: the mesh has no triangle");
    }
    built = builder.build(counts);
    if (built) builder.flatten(flat);
  }
  rtcReleaseDevice(device);
  if (!built) return fail("trace bvh: the BVH could not be built");
  std::string path;
  if (option(p_args, "--nodes", path) && !writeOutput(path, flat.nodes.data(), flat.nodes.size() * sizeof(orvo::BVHNode)))
    return fail("trace bvh: cannot write " + path);
  if (option(p_args, "--vertices", path) &&
      !writeOutput(path, vertices.data(), vertices.size() * sizeof(orvo::BVHVertex)))
    return fail("trace bvh: cannot write " + path);
  std::printf("bvh triangles=%u leaves=%u interior=%u nodes=%zu\n", fixture.mesh->numTriangles(), counts[0], counts[1],
              flat.nodes.size());
  return 0;
}

int runDirTable(const Args& p_args) {
  std::string path;
  if (!option(p_args, "-o", path)) return fail("trace dirtable: expected -o OUT");
  const auto& table = orvo::bakeDirectionTable();
  if (!writeOutput(path, table.data(), table.size() * sizeof(float))) return fail("trace dirtable: cannot write " + path);
  std::printf("directions=%u\n", orvo::kBakeDirectionCount);
  return 0;
}

int runBackend(const Args& p_args) {
  std::string text;
  int32_t choice = orvo::TRACE_BACKEND_PREFERENCE;
  if (option(p_args, "--switch", text)) choice = orvo::parseTraceBackendChoice(text.c_str());
  if (option(p_args, "--preference", text)) {
    long long preference = 0;
    if (!parseInt(text, preference) || (preference != 0 && preference != 1))
      return fail("trace backend: --preference must be 0 or 1");
    orvo::preferences().rayTraceBackend = int32_t(preference);
  }
  GpuSession session(p_args);
  if (!session.isOpen()) return fail("trace backend: no GPU device");
  orvo::setLogConsoleLevel(orvo::LOG_INFO);
  int result = 0;
  {
    orvo::SmartReference<orvo::TraceBackend> backend = orvo::createTraceBackend(choice);
    if (!backend) result = fail("trace backend: no backend could be made");
    else std::printf("choice=%d name=%s type=%d\n", choice, backend->name(), backend->type());
  }
  if (!session.close()) return fail("trace backend: the validation layer reported problems");
  return result;
}

// trace dxr select: whether the adapter offers the inline ray-tracing extensions, and the
// backend a DXR request gets (the compute one unless the hardware backend can be made).
int runDxr(const Args& p_args) {
  const std::string sub = p_args.size() > 1 ? p_args[1] : std::string();
  if (sub == "shaders")
    return fail("trace dxr shaders: the ray-query programs are not part of this build (its HLSL compiler has no "
                "ray queries)");
  if (sub != "select") return fail("trace dxr: expected select or shaders");
  GpuSession session(p_args);
  if (!session.isOpen()) return fail("trace dxr select: no GPU device");
  int result = 0;
  {
    const bool extensions = cpr::Render::getPlatformInfo().rayQueryExtensions;
    orvo::SmartReference<orvo::TraceBackend> backend = orvo::createTraceBackend(orvo::TRACE_BACKEND_DXR);
    if (!backend) result = fail("trace dxr select: no backend could be made");
    else std::printf("extensions=%d backend=%s\n", extensions ? 1 : 0, backend->name());
  }
  if (!session.close()) return fail("trace dxr select: the validation layer reported problems");
  return result;
}

int run(const Args& p_args) {
  if (p_args.empty()) return fail("trace: expected a verb");
  const std::string& verb = p_args[0];
  if (verb == "bvh") return runBvh(p_args);
  if (verb == "dirtable") return runDirTable(p_args);
  if (verb == "backend") return runBackend(p_args);
  if (verb == "dxr") return runDxr(p_args);
  const int handled = runTraceGpuVerb(p_args);
  if (handled >= 0) return handled;
  return fail("trace: unknown verb '" + verb + "'");
}

}  // namespace

KVTOOL_AREA("trace",
            "trace bvh MESH.obj [--quality 0|1|2] [--nodes OUT] [--vertices OUT]\n"
            "trace dirtable -o OUT\n"
            "trace backend [--switch TEXT] [--preference 0|1] [--validate]\n"
            "trace dxr select [--validate]\n"
            "trace rays SCENE --rays RAYS -o HITS [--cull] [--first-hit] [--material NAME=FILE]... [--validate]\n"
            "trace scene SCENE [--then SCRIPT]... [--fail-upload] [--material NAME=FILE]... [--validate]",
            run);

}  // namespace kvtool
