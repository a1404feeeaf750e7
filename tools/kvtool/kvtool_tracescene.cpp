// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool trace rays / scene: the traceable scene of a scene on the compute backend.
//
// kvtool trace rays SCENE --rays RAYS -o HITS [--cull] [--first-hit] [--material NAME=FILE]...
//   Updates the scene's traceable scene on a compute backend, then traces one compute thread
//   per ray through the trace library (data/shader/test/traceRays.comp; the dispatch size comes
//   from the ray count through data/shader/common/dispatch.comp). RAYS: records of 8 float32
//   (origin xyz, tmin, direction xyz, tmax). HITS: 16 bytes per ray, float32 t, uint32
//   instance, uint32 sub-mesh number within the instance, uint32 triangle; a miss is t -1 and
//   three 0xFFFFFFFF. --cull culls back faces, --first-hit takes the first hit found. Last line
//   "rays=N hits=H backend=Generic Compute".
//
// kvtool trace scene SCENE [--then SCRIPT]... [--fail-upload] [--material NAME=FILE]...
//   Updates, then for each --then runs the `scene run` script on the same scene and updates
//   again. Each backend call prints "call NAME [key=value]...", each update
//   "update K ok=0|1 instances=N visible=V geometries=G objectIndexBits=8|16|32 atlasLayers=A
//   emptyMesh=0|1" (K from 0). A failed update invalidates the traceable scene, as a scene does.
//   --fail-upload makes the next creation of the node buffer fail once.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/logconsole.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_scenescript.h"
#include "kvtool_trace.h"
#include "resource/shaderdefines.h"
#include "resource/shaderresource.h"
#include "trace/generictracebackend.h"
#include "trace/traceablescene.h"

namespace kvtool {

namespace {

// The compute backend with every call printed before it is passed on.
class PrintingTraceBackend : public orvo::GenericTraceBackend {
 public:
  // Calls that return nothing are printed before the base call. Calls with a result are printed
  // after it, because their line carries that result, so anything the base call itself prints
  // comes ahead of them.
  void clear() override {
    std::printf("call clear\n");
    GenericTraceBackend::clear();
  }
  // The printed handle is the one the base class gave out. The later updateMesh, removeMesh and
  // buildScene lines show the same numbers, so one mesh can be followed through the whole output.
  uint32_t addMesh(orvo::TraceableMesh& p_mesh, const std::vector<orvo::TraceSubMeshRange>& p_ranges,
                   uint32_t p_flags) override {
    const uint32_t handle = GenericTraceBackend::addMesh(p_mesh, p_ranges, p_flags);
    std::printf("call addMesh ranges=%zu flags=0x%02x handle=%u\n", p_ranges.size(), p_flags, handle);
    return handle;
  }
  // Both the handle passed in and the value returned are printed, since callers receive the second
  // as a result of its own.
  uint32_t updateMesh(uint32_t p_handle, const std::vector<orvo::TraceSubMeshRange>& p_ranges, uint32_t p_flags) override {
    const uint32_t handle = GenericTraceBackend::updateMesh(p_handle, p_ranges, p_flags);
    std::printf("call updateMesh handle=%u ranges=%zu flags=0x%02x result=%u\n", p_handle, p_ranges.size(), p_flags, handle);
    return handle;
  }
  void removeMesh(uint32_t p_handle) override {
    std::printf("call removeMesh handle=%u\n", p_handle);
    GenericTraceBackend::removeMesh(p_handle);
  }
  // The handles are printed in instance order with repeats kept: instances using handles 3, 3 and
  // 5 give "instances=3 handles=3,3,5". An empty list prints "handles=" with nothing after it.
  // Transforms and options are passed on but not printed.
  bool buildScene(const std::vector<uint32_t>& p_handles, const std::vector<orvo::matrix>& p_transforms,
                  const orvo::TraceSceneBuildOptions& p_options) override {
    const bool ok = GenericTraceBackend::buildScene(p_handles, p_transforms, p_options);
    std::string handles;
    for (uint32_t h : p_handles) {
      if (!handles.empty()) handles.push_back(',');
      handles.append(std::to_string(h));
    }
    std::printf("call buildScene instances=%zu handles=%s ok=%d\n", p_handles.size(), handles.c_str(), ok ? 1 : 0);
    return ok;
  }
  bool setScatterMask(const std::vector<uint8_t>& p_mask) override {
    const bool ok = GenericTraceBackend::setScatterMask(p_mask);
    std::printf("call setScatterMask bytes=%zu ok=%d\n", p_mask.size(), ok ? 1 : 0);
    return ok;
  }
  bool setTransparency(cpr::Texture* p_atlas, const std::vector<orvo::TraceTransparencyDesc>& p_descs) override {
    const bool ok = GenericTraceBackend::setTransparency(p_atlas, p_descs);
    std::printf("call setTransparency descriptions=%zu ok=%d\n", p_descs.size(), ok ? 1 : 0);
    return ok;
  }
  void clearTransparency() override {
    std::printf("call clearTransparency\n");
    GenericTraceBackend::clearTransparency();
  }
  bool updateInstanceData() override {
    const bool ok = GenericTraceBackend::updateInstanceData();
    std::printf("call updateInstanceData ok=%d\n", ok ? 1 : 0);
    return ok;
  }
  // The option fields go straight to %u through a variable argument list, so a field changed to a
  // 64-bit type would need another format here.
  bool compileCameraPrograms(const orvo::TraceProgramOptions& p_options) override {
    const bool ok = GenericTraceBackend::compileCameraPrograms(p_options);
    std::printf("call compileCameraPrograms cutout=%u dither=%u subsurface=%u index8=%u index16=%u backdrop=%u ok=%d\n",
                p_options.transparencyCutout, p_options.transparencyDither, p_options.subsurfaceDiffusion,
                p_options.objectIndices8, p_options.objectIndices16, p_options.backdrop, ok ? 1 : 0);
    return ok;
  }
};

// One struct serves both verbs. The rays verb fills rays, out, cull and firstHit; the scene verb
// fills then and failUpload. An empty scene means that no SCENE has been taken yet, which is how
// parseCommon recognises the positional argument.
struct Common {
  std::string scene;
  std::vector<std::string> materials;
  std::vector<std::string> then;
  std::string rays, out;
  bool cull = false, firstHit = false, failUpload = false;
};

// False with the message printed for an unknown or incomplete argument.
bool parseCommon(const Args& p_args, bool p_rays, Common& r_common) {
  // Index 0 is the verb itself, which the messages below reuse.
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    const bool hasNext = i + 1 < p_args.size();
    // Skipped rather than stored: GpuSession is handed the same argument list.
    if (a == "--validate") continue;
    // An option that takes a value matches only when another argument follows, so ++i stays in
    // range. "trace rays S --rays" therefore falls through the chain and is reported as an
    // unexpected argument.
    if (a == "--material" && hasNext) r_common.materials.push_back(p_args[++i]);
    else if (p_rays && a == "--rays" && hasNext) r_common.rays = p_args[++i];
    else if (p_rays && a == "-o" && hasNext) r_common.out = p_args[++i];
    else if (p_rays && a == "--cull") r_common.cull = true;
    else if (p_rays && a == "--first-hit") r_common.firstHit = true;
    else if (!p_rays && a == "--then" && hasNext) r_common.then.push_back(p_args[++i]);
    else if (!p_rays && a == "--fail-upload") r_common.failUpload = true;
    else if (r_common.scene.empty() && (a.empty() || a[0] != '-')) r_common.scene = a;
    else {
      // Reached by unknown options, options of the other verb, options lacking their value, and a
      // second positional argument.
      fail("trace " + p_args[0] + ": unexpected argument '" + a + "'");
      return false;
    }
  }
  // An empty string is accepted as SCENE in the loop but leaves the field empty, so it is caught
  // here too.
  if (r_common.scene.empty()) {
    fail("trace " + p_args[0] + ": expected SCENE");
    return false;
  }
  if (p_rays && (r_common.rays.empty() || r_common.out.empty())) {
    fail("trace rays: expected --rays RAYS and -o HITS");
    return false;
  }
  return true;
}

// Called for failed updates as well, and before the caller invalidates, so the counts show the
// state that the update left behind.
void printUpdate(int p_index, bool p_ok, const orvo::TraceableScene& p_traceable) {
  std::printf("update %d ok=%d instances=%zu visible=%zu geometries=%llu objectIndexBits=%u atlasLayers=%zu emptyMesh=%d\n",
              p_index, p_ok ? 1 : 0, p_traceable.instances().size(), p_traceable.visibleInstanceCount(),
              (unsigned long long)p_traceable.geometryCount(), orvo::traceObjectIndexBits(p_traceable.geometryCount()),
              p_traceable.atlasLayerCount(), p_traceable.hasMeshKeyZero() ? 1 : 0);
  // With stdout going to a pipe or file the text would otherwise stay buffered. Flushing puts the
  // line out before the next script runs and keeps it in step with the log on standard error.
  std::fflush(stdout);
}

int runScene(const Args& p_args) {
  Common common;
  // parseCommon has already printed the message, so only the exit code is left to return.
  if (!parseCommon(p_args, false, common)) return 1;
  GpuSession session(p_args);
  if (!session.isOpen()) return fail("trace scene: no GPU device");
  orvo::setLogConsoleLevel(orvo::LOG_INFO);
  int result = 0;
  {
    // The scene, backend and traceable scene live in this block so that these references are gone
    // before session.close() runs below. They go in reverse order: traceable scene, backend,
    // scene.
    orvo::SmartReference<orvo::Scene> scene = loadRenderScene(common.scene, common.materials);
    if (!scene) return 1;
    orvo::SmartReference<PrintingTraceBackend> backend(new PrintingTraceBackend());
    if (!backend->isValid()) return fail("trace scene: Embree could not make a device");
    {
      orvo::TraceableScene traceable(*scene, *backend);
      // Armed once, ahead of the loop, so it strikes the first update that creates a node buffer.
      // Adding --then shows how a later update behaves afterwards.
      if (common.failUpload) backend->failNextNodeBufferCreation();
      // The bound is inclusive because update 0 runs without a script. Two --then scripts give
      // updates 0, 1 and 2, with script k - 1 run just before update k.
      for (size_t k = 0; k <= common.then.size(); ++k) {
        // A failing script ends the loop with exit code 1, but the session is still closed and
        // checked.
        if (k > 0 && !runSceneScript(scene, common.then[k - 1])) {
          result = 1;
          break;
        }
        const bool ok = traceable.update(true);
        printUpdate(int(k), ok, traceable);
        // A failed update is reported only as ok=0. It leaves the exit code alone and the loop
        // goes on to the next script.
        if (!ok) traceable.invalidate();
      }
    }
  }
  // A failed close takes precedence over the result gathered above.
  if (!session.close()) return fail("trace scene: the validation layer reported problems");
  return result;
}

// The ray file is read and checked before the GPU session opens, so bad input is refused without
// making a device. After the traceable scene exists, failures are stored in result instead of
// returned, which lets the session close normally.
int runRays(const Args& p_args) {
  Common common;
  if (!parseCommon(p_args, true, common)) return 1;
  std::vector<uint8_t> rays;
  {
    // Binary mode matters: on Windows, text mode would translate some byte values and damage the
    // floats.
    FILE* file = std::fopen(common.rays.c_str(), "rb");
    if (!file) return fail("trace rays: cannot read " + common.rays);
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) rays.insert(rays.end(), chunk, chunk + got);
    std::fclose(file);
  }
  // Eight float32 make 32 bytes. A file of 100 bytes leaves 4 over and is refused.
  if (rays.size() % 32 != 0) return fail("trace rays: " + common.rays + " is not a whole number of 32-byte rays");
  const uint64_t count = rays.size() / 32;
  if (count == 0) return fail("trace rays: " + common.rays + " holds no ray");
  // At 64 rays per group the limit gives 62500 groups, which stays under the 65535 per dimension
  // that Direct3D allows. It also keeps the casts of count to 32 bits exact.
  if (count > 4000000) return fail("trace rays: more than 4000000 rays");
  GpuSession session(p_args);
  if (!session.isOpen()) return fail("trace rays: no GPU device");
  int result = 0;
  uint64_t hitCount = 0;
  {
    orvo::SmartReference<orvo::Scene> scene = loadRenderScene(common.scene, common.materials);
    if (!scene) return 1;
    orvo::SmartReference<orvo::GenericTraceBackend> backend(new orvo::GenericTraceBackend());
    if (!backend->isValid()) return fail("trace rays: Embree could not make a device");
    std::vector<uint8_t> hits(count * 16);
    {
      orvo::TraceableScene traceable(*scene, *backend);
      if (!traceable.update(false)) {
        result = fail("trace rays: the traceable scene could not be updated");
      } else {
        // The same options go to addTraceRayLibrary, which prepares the program's defines, and
        // later to bindTraceRay. Keep them unchanged between the two calls so that the compiled
        // program and its bindings agree.
        orvo::TraceRayOptions options;
        options.cullBackFaces = common.cull;
        options.acceptFirstHit = common.firstHit;
        orvo::ShaderDefines defines;
        // Has to come before getShaderResource, which takes the finished set of defines.
        backend->addTraceRayLibrary(defines, options);
        orvo::SmartReference<orvo::ShaderResource> program = orvo::getShaderResource("data/shader/test/traceRays.comp", defines);
        orvo::ShaderDefines argsDefines;
        // A separate set of defines keeps those of the trace library out of the shared dispatch
        // program.
        argsDefines.addDefine({"DISPATCH_CALCARGS_OP", "", ""});
        orvo::SmartReference<orvo::ShaderResource> argsProgram =
            orvo::getShaderResource("data/shader/common/dispatch.comp", argsDefines);
        if (!program || !program->waitForShader() || !argsProgram || !argsProgram->waitForShader()) {
          result = fail("trace rays: the trace programs did not compile");
        } else {
          cpr::Buffer rayBuffer, hitBuffer, counters, args;
          cpr::BufferDesc desc;
          desc.data = rays.data();
          desc.size = rays.size();
          // With a 16-byte stride each ray spans two elements, origin with tmin and then direction
          // with tmax. A hit fills exactly one.
          desc.shaderStride = 16;
          desc.type = cpr::BUFFER_SHADER;
          const bool raysMade = rayBuffer.create(desc);
          // Resetting the description keeps the ray data pointer from being taken as the initial
          // contents of the hit buffer.
          desc = cpr::BufferDesc();
          desc.size = hits.size();
          desc.shaderStride = 16;
          desc.type = cpr::BUFFER_LOAD_STORE;
          const bool hitsMade = hitBuffer.create(desc);
          // Only the first word is given, and the language sets the other 15 to zero. The count
          // sits at offset 0, matching uCountArgsOffset below.
          const uint32_t counterWords[16] = {uint32_t(count)};
          desc = cpr::BufferDesc();
          desc.data = counterWords;
          desc.size = sizeof(counterWords);
          desc.type = cpr::BUFFER_LOAD_STORE_RAW;
          const bool countersMade = counters.create(desc);
          // The description is reused on purpose: the argument buffer keeps the 64-byte size of
          // the counter buffer and changes only its data and type.
          desc.data = nullptr;
          desc.type = cpr::BUFFER_LOAD_STORE_RAW | cpr::BUFFER_INDIRECT;
          const bool argsMade = args.create(desc);
          if (!raysMade || !hitsMade || !countersMade || !argsMade) {
            result = fail("trace rays: the ray buffers could not be made");
          } else {
            cpr::OutputDesc argsOutputDesc;
            argsOutputDesc.loadStore[0].buffer = &counters;
            argsOutputDesc.loadStore[1].buffer = &args;
            cpr::Output argsOutput;
            argsOutput.create(argsOutputDesc);
            cpr::Render::setOutput(&argsOutput);
            cpr::Render::setShader(&argsProgram->shader());
            // The 64 is the number of threads per group in x. For example, 1000 rays need 16
            // groups, which is 1024 threads, so uRayCount also passes the exact count to the trace
            // program.
            const int32_t groupSize[3] = {64, 1, 1};
            cpr::Render::setInt3Array("uGroupSize", groupSize, 1);
            cpr::Render::setInt("uCountArgsOffset", 0);
            // This dispatch fills the argument buffer that dispatchIndirect reads, so it must be
            // issued first.
            cpr::Render::dispatch(1, 1, 1);

            cpr::OutputDesc outputDesc;
            outputDesc.loadStore[0].buffer = &hitBuffer;
            cpr::Output output;
            output.create(outputDesc);
            // Replacing the output also unbinds the argument buffer from writing before the
            // indirect dispatch reads it.
            cpr::Render::setOutput(&output);
            cpr::Render::setShader(&program->shader());
            cpr::Render::setBuffer("bRays", &rayBuffer);
            cpr::Render::setInt("uRayCount", int32_t(count));
            backend->bindTraceRay(0, options);
            cpr::Render::dispatchIndirect(&args, 0);
            // The hit buffer is released as an output before it is mapped for reading.
            cpr::Render::setOutput(nullptr);
            if (const void* mapped = hitBuffer.map(cpr::BUFFER_MAP_READ)) {
              std::memcpy(hits.data(), mapped, hits.size());
              hitBuffer.unmap();
            } else {
              result = fail("trace rays: the hits could not be read back");
            }
          }
        }
      }
    }
    // After a failure the hits vector still holds zeros, and a t of 0 would count as a hit.
    // Counting and writing are therefore skipped unless every step succeeded.
    if (result == 0) {
      for (uint64_t i = 0; i < count; ++i) {
        float t;
        // Copying the bytes avoids reading a float through a pointer into a byte array. A miss
        // stores -1, so t >= 0 selects the hits, including one at distance 0.
        std::memcpy(&t, &hits[i * 16], 4);
        if (t >= 0.0f) ++hitCount;
      }
      if (!writeOutput(common.out, hits.data(), hits.size())) result = fail("trace rays: cannot write " + common.out);
    }
  }
  // Closing before the summary means the "rays=" line appears only when the session closed without
  // reported problems. The hits file has been written by then either way.
  if (!session.close()) return fail("trace rays: the validation layer reported problems");
  if (result == 0) std::printf("rays=%llu hits=%llu backend=Generic Compute\n", (unsigned long long)count, (unsigned long long)hitCount);
  return result;
}

}  // namespace

// p_args must not be empty; run() checks that before calling. A negative value means "not my
// verb", so the verbs here must not return negative exit codes.
int runTraceGpuVerb(const Args& p_args) {
  if (p_args[0] == "rays") return runRays(p_args);
  if (p_args[0] == "scene") return runScene(p_args);
  return -1;
}

}  // namespace kvtool
