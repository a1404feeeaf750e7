// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// GenericTraceBackend's CPU trace: on a device that is the CPU itself and has no ray tracing,
// the bake's rays and the final render's light and indirect rays go to Embree's CPU queries
// instead of the compute programs, which such a driver runs several times slower than Embree
// on the same cores. The scene is the same one the
// compute programs walk: one Embree scene per mesh handle (a triangle geometry per sub-mesh over
// the record's vertices and the mesh's indices) and a top scene of one instance per instance
// record, built on the first CPU trace after a scene build. Rays are read from the bake storage,
// traced in fixed ranges on the range workers and written back as the same hit records, so the
// results depend neither on the thread count nor on the order the ranges run in. A frame's ray
// list is traced into the backend's hit list, which the listed direct and indirect programs
// read in place of their walk; the camera's rays are made and traced inside its program, with
// no list between, and stay there.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/rangeworkers.h"
#include "cpr/render.h"
#include "mesh/mesh.h"
#include "renderer/tracebackendbakestorage.h"
#include "renderer/tracebackendframestorage.h"
#include "trace/generictracebackend.h"

namespace orvo {

namespace {

// Rays per range and per Embree stream call.
constexpr uint32_t kCpuTraceRange = 4096;
// The largest ray origin component Embree accepts.
constexpr float kCpuTraceLargest = 1.0e18f;

uint32_t cpuTraceFloatBits(float p_value) {
  uint32_t bits;
  std::memcpy(&bits, &p_value, sizeof(bits));
  return bits;
}

// A half float rounded to the nearest, ties to even, as the GPU's conversion does; values past
// the half range become infinities and NaN stays NaN. Always inlined, like the record packing
// and the direction decoding below, so that the ray loops pay no call per ray for them.
[[gnu::always_inline]] inline uint32_t cpuTraceHalf(float p_value) {
  const uint32_t bits = cpuTraceFloatBits(p_value);
  const uint32_t sign = (bits >> 16) & 0x8000u;
  const uint32_t magnitude = bits & 0x7FFFFFFFu;
  if (magnitude > 0x7F800000u) return sign | 0x7E00u;
  if (magnitude >= 0x477FF000u) return sign | 0x7C00u;  // rounds past the largest half
  if (magnitude < 0x38800000u) {
    // Subnormal halves: the value in units of 2^-24, rounded to even.
    if (magnitude < 0x33000000u) return sign;
    const uint32_t exponent = magnitude >> 23;
    const uint32_t mantissa = (magnitude & 0x7FFFFFu) | 0x800000u;
    // The value is mantissa * 2^(exponent - 150), in units of 2^-24 mantissa >> (126 - exponent).
    const uint32_t shift = 126u - exponent;
    const uint32_t whole = mantissa >> shift;
    const uint32_t rest = mantissa & ((1u << shift) - 1u);
    const uint32_t half = 1u << (shift - 1u);
    const uint32_t rounded = whole + ((rest > half || (rest == half && (whole & 1u))) ? 1u : 0u);
    return sign | rounded;
  }
  const uint32_t rebased = magnitude - 0x38000000u;  // exponent 127 -> 15
  const uint32_t whole = rebased >> 13;
  const uint32_t rest = rebased & 0x1FFFu;
  const uint32_t rounded = whole + ((rest > 0x1000u || (rest == 0x1000u && (whole & 1u))) ? 1u : 0u);
  return sign | rounded;
}

[[gnu::always_inline]] inline void cpuTracePackHit(float p_t, uint32_t p_instance, uint32_t p_primitive, float p_u,
                                                  float p_v, uint32_t (&r_record)[4]) {
  r_record[0] = cpuTraceFloatBits(p_t);
  r_record[1] = p_instance;
  r_record[2] = p_primitive;
  r_record[3] = cpuTraceHalf(p_u) | (cpuTraceHalf(p_v) << 16);
}

[[gnu::always_inline]] inline void cpuTraceDecodeDirection(uint32_t p_bits, float (&r_direction)[3]) {
  const int32_t qx = int32_t(p_bits << 16) >> 16;
  const int32_t qy = int32_t(p_bits) >> 16;
  float x = float(qx) / 32767.0f, y = float(qy) / 32767.0f;
  const float z = 1.0f - std::fabs(x) - std::fabs(y);
  if (z < 0.0f) {
    const float nx = (1.0f - std::fabs(y)) * (x >= 0.0f ? 1.0f : -1.0f);
    const float ny = (1.0f - std::fabs(x)) * (y >= 0.0f ? 1.0f : -1.0f);
    x = nx;
    y = ny;
  }
  const float length = std::sqrt(x * x + y * y + z * z);
  r_direction[0] = x / length;
  r_direction[1] = y / length;
  r_direction[2] = z / length;
}

// The back-face test of the compute walk: a hit is kept only when the triangle's corners run
// counter-clockwise seen from the ray's origin, on instances that cull back faces. The context
// carries the instance records, so that the filter finds each hit's instance flags.
struct CpuTraceCullContext {
  RTCIntersectContext base;
  const BVHInstanceRecord* instances;
  uint32_t instanceCount;
};

void cpuTraceCullFilter(const RTCFilterFunctionNArguments* p_args) {
  const auto* context = reinterpret_cast<const CpuTraceCullContext*>(p_args->context);
  for (unsigned i = 0; i < p_args->N; ++i) {
    if (p_args->valid[i] != -1) continue;
    const unsigned instance = RTCHitN_instID(p_args->hit, p_args->N, i, 0);
    if (instance >= context->instanceCount || (context->instances[instance].flags & 0x10u) == 0u) continue;
    // Embree's geometric normal is (v1 - v0) x (v2 - v0) in the instance's space, where the
    // filter also sees the ray: a face counter-clockwise from the origin has the ray against it.
    const float facing = RTCRayN_dir_x(p_args->ray, p_args->N, i) * RTCHitN_Ng_x(p_args->hit, p_args->N, i) +
                         RTCRayN_dir_y(p_args->ray, p_args->N, i) * RTCHitN_Ng_y(p_args->hit, p_args->N, i) +
                         RTCRayN_dir_z(p_args->ray, p_args->N, i) * RTCHitN_Ng_z(p_args->hit, p_args->N, i);
    if (!(facing < 0.0f)) p_args->valid[i] = 0;
  }
}

// Light rays pass the instances that cast no shadows (without flag 0x08), as the compute walk's
// shadow mask leaves them out.
void cpuTraceShadowFilter(const RTCFilterFunctionNArguments* p_args) {
  const auto* context = reinterpret_cast<const CpuTraceCullContext*>(p_args->context);
  for (unsigned i = 0; i < p_args->N; ++i) {
    if (p_args->valid[i] != -1) continue;
    const unsigned instance = RTCHitN_instID(p_args->hit, p_args->N, i, 0);
    if (instance >= context->instanceCount || (context->instances[instance].flags & 0x08u) == 0u) p_args->valid[i] = 0;
  }
}

// Whether any instance asks for its back faces to be culled (flag 0x10), with culling on.
bool cpuTraceCulls(bool p_cullBackFaces, const std::vector<BVHInstanceRecord>& p_instances) {
  return p_cullBackFaces && std::any_of(p_instances.begin(), p_instances.end(), [](const BVHInstanceRecord& p_instance) {
           return (p_instance.flags & 0x10u) != 0u;
         });
}

// A worker's query context, the cull filter on when it culls. With p_coherent its rays go to
// Embree as coherent rays (neighbouring texels' rays leave nearby points in nearly the same
// direction), which it traces as packets. Occlusion queries never do: Embree's coherent
// occlusion traversal can spin without end on some runs over a batch of plain rays (an open
// floor's occlusion rays, every one of them missing), so they take the stream traversal,
// which answers each ray the same.
void initCpuTraceContext(CpuTraceCullContext& r_context, bool p_cull, const std::vector<BVHInstanceRecord>& p_instances,
                         bool p_coherent) {
  rtcInitIntersectContext(&r_context.base);
  r_context.base.flags = p_coherent ? RTC_INTERSECT_CONTEXT_FLAG_COHERENT : RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT;
  if (p_cull) r_context.base.filter = cpuTraceCullFilter;
  r_context.instances = p_instances.data();
  r_context.instanceCount = uint32_t(p_instances.size());
}

// Embree takes origins within about 1.8e18 of zero; one past that or not a number hits
// nothing, as in the compute walk, where its every comparison fails.
// One ray for Embree's queries: origin, direction and interval, every mask bit, no hit yet.
void setCpuTraceRay(RTCRayHit& r_hit, const float* p_origin, const float* p_direction, float p_tnear, float p_tfar) {
  r_hit.ray.org_x = p_origin[0];
  r_hit.ray.org_y = p_origin[1];
  r_hit.ray.org_z = p_origin[2];
  r_hit.ray.tnear = p_tnear;
  r_hit.ray.dir_x = p_direction[0];
  r_hit.ray.dir_y = p_direction[1];
  r_hit.ray.dir_z = p_direction[2];
  r_hit.ray.time = 0.0f;
  r_hit.ray.tfar = p_tfar;
  r_hit.ray.mask = 0xFFFFFFFFu;
  r_hit.ray.id = 0;
  r_hit.ray.flags = 0;
  r_hit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
  r_hit.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
}

bool cpuTraceOriginUsable(const float* p_origin) {
  return std::fabs(p_origin[0]) <= kCpuTraceLargest && std::fabs(p_origin[1]) <= kCpuTraceLargest &&
         std::fabs(p_origin[2]) <= kCpuTraceLargest;
}

// A buffer the CPU trace reads, once the GPU has written it: the buffer's own memory where the
// device's memory is host-visible (the software driver's is) and p_inPlace holds, else a read
// mapping, a copy closed with the access. Null data when neither can be had.
class CpuTraceRead {
 public:
  CpuTraceRead(cpr::Buffer& r_buffer, bool p_inPlace) : m_buffer(r_buffer) {
    m_data = p_inPlace ? r_buffer.hostMemory() : nullptr;
    if (m_data) return;
    m_data = r_buffer.map(cpr::BUFFER_MAP_READ);
    m_mapped = m_data != nullptr;
  }
  ~CpuTraceRead() {
    if (m_mapped) m_buffer.unmap();
  }
  CpuTraceRead(const CpuTraceRead&) = delete;
  CpuTraceRead& operator=(const CpuTraceRead&) = delete;
  const void* data() const { return m_data; }

 private:
  cpr::Buffer& m_buffer;
  const void* m_data = nullptr;
  bool m_mapped = false;
};

// The first p_bytes of a buffer the CPU trace writes its records into: the buffer's own memory
// where it is host-visible and p_inPlace holds (once the GPU is done with it), else the upload
// memory, which
// finish() uploads. With p_keep the bytes start as the buffer holds them; otherwise they are
// undefined until written. The rest of the buffer is left as it is.
class CpuTraceWrite {
 public:
  CpuTraceWrite(cpr::Buffer& r_buffer, cpr::UploadBuffer& r_upload, uint64_t p_bytes, bool p_keep, bool p_inPlace)
      : m_buffer(r_buffer), m_upload(r_upload), m_bytes(p_bytes) {
    m_data = p_inPlace ? r_buffer.hostMemory() : nullptr;
    if (m_data) return;
    // The read waits for the GPU, so that the upload memory an earlier trace uploaded from is
    // free again.
    if (p_keep) {
      CpuTraceRead stored(r_buffer, false);
      if (!stored.data()) return;
      m_data = r_upload.prepare(p_bytes);
      if (m_data) std::memcpy(m_data, stored.data(), size_t(p_bytes));
    } else {
      m_data = r_upload.prepare(p_bytes);
    }
    m_uploads = m_data != nullptr;
  }
  CpuTraceWrite(const CpuTraceWrite&) = delete;
  CpuTraceWrite& operator=(const CpuTraceWrite&) = delete;
  void* data() const { return m_data; }
  // The written bytes where the GPU reads them: false when they could not be uploaded.
  bool finish() { return !m_uploads || m_buffer.uploadFrom(m_upload, m_bytes, 0); }

 private:
  cpr::Buffer& m_buffer;
  cpr::UploadBuffer& m_upload;
  uint64_t m_bytes;
  void* m_data = nullptr;
  bool m_uploads = false;
};

// Counter word p_word of a counter buffer; false when it cannot be read.
bool readCounterWord(cpr::Buffer& r_counters, uint32_t p_word, uint32_t& r_count) {
  if (uint64_t(p_word + 1) * 4 > r_counters.getDesc().size) return false;
  CpuTraceRead counters(r_counters, true);
  if (!counters.data()) return false;
  std::memcpy(&r_count, static_cast<const uint32_t*>(counters.data()) + p_word, sizeof(r_count));
  return true;
}

// The ray count the setup pass left in the bake's counters; false when they cannot be read.
bool readBakeRayCount(TraceBackendBakeStorage& r_bake, uint32_t& r_count) {
  return readCounterWord(r_bake.counters, 0, r_count);
}

uint32_t cpuTraceHash(uint32_t p_value) {
  const uint32_t state = p_value * 747796405u + 2891336453u;
  const uint32_t word = ((state >> ((state >> 28u) + 4u)) ^ state) * 277803737u;
  return (word >> 22u) ^ word;
}

uint32_t cpuTraceReverseBits(uint32_t p_value) {
  p_value = ((p_value >> 1) & 0x55555555u) | ((p_value & 0x55555555u) << 1);
  p_value = ((p_value >> 2) & 0x33333333u) | ((p_value & 0x33333333u) << 2);
  p_value = ((p_value >> 4) & 0x0F0F0F0Fu) | ((p_value & 0x0F0F0F0Fu) << 4);
  p_value = ((p_value >> 8) & 0x00FF00FFu) | ((p_value & 0x00FF00FFu) << 8);
  return (p_value >> 16) | (p_value << 16);
}

// The second dimension of the Sobol sequence (the first is the bit-reversed index).
uint32_t cpuTraceSobol2(uint32_t p_index) {
  uint32_t result = 0u;
  for (uint32_t v = 0x80000000u; p_index != 0u; p_index >>= 1u, v ^= v >> 1u)
    if (p_index & 1u) result ^= v;
  return result;
}

void cpuTraceNormalize(float (&r_v)[3]) {
  const float length = std::sqrt(r_v[0] * r_v[0] + r_v[1] * r_v[1] + r_v[2] * r_v[2]);
  for (float& c : r_v) c /= length;
}

// Entries per run of the hemisphere trace: a run's texels share their scrambling.
constexpr uint32_t kCpuHemisphereRunShift = 3;
// Entries a hemisphere batch traces together.
constexpr uint32_t kCpuHemisphereEntries = 64;

}  // namespace

void packBakeHit(float p_t, uint32_t p_instance, uint32_t p_primitive, float p_u, float p_v, uint32_t (&r_record)[4]) {
  cpuTracePackHit(p_t, p_instance, p_primitive, p_u, p_v, r_record);
}

void decodeBakeDirection(uint32_t p_bits, float (&r_direction)[3]) { cpuTraceDecodeDirection(p_bits, r_direction); }

bool GenericTraceBackend::cpuTrace() const {
  if (m_cpuTraceMode >= 0) return m_cpuTraceMode == 1;
  const cpr::PlatformInfo& info = cpr::Render::getPlatformInfo();
  return info.cpuDevice && !info.rayTracingSupport;
}

void GenericTraceBackend::releaseCpuScenes(bool p_meshes) {
  if (m_cpuScene) rtcReleaseScene(m_cpuScene);
  m_cpuScene = nullptr;
  if (!p_meshes) return;
  for (auto& [handle, mesh] : m_cpuMeshScenes)
    if (mesh.scene) rtcReleaseScene(mesh.scene);
  m_cpuMeshScenes.clear();
}

void GenericTraceBackend::releaseCpuMeshScene(uint32_t p_handle) {
  releaseCpuScenes(false);
  auto found = m_cpuMeshScenes.find(p_handle);
  if (found == m_cpuMeshScenes.end()) return;
  if (found->second.scene) rtcReleaseScene(found->second.scene);
  m_cpuMeshScenes.erase(found);
}

RTCScene GenericTraceBackend::cpuScene() {
  if (m_cpuScene || !m_device || m_instances.empty()) return m_cpuScene;
  RTCScene top = rtcNewScene(m_device);
  if (!top) return nullptr;
  for (size_t i = 0; i < m_instanceHandles.size(); ++i) {
    const uint32_t handle = m_instanceHandles[i];
    auto record = m_meshes.find(handle);
    if (record == m_meshes.end()) continue;
    CpuMeshScene& mesh = m_cpuMeshScenes[handle];
    if (!mesh.scene) {
      const GenericMeshRecord& source = record->second;
      mesh.scene = rtcNewScene(m_device);
      // The back-face test runs as the context's filter, which Embree calls only for scenes
      // that enable it.
      if (mesh.scene) rtcSetSceneFlags(mesh.scene, RTC_SCENE_FLAG_CONTEXT_FILTER_FUNCTION);
      mesh.firstTriangles.clear();
      const uint32_t indexCount = source.mesh ? uint32_t(source.mesh->numIndices()) : 0u;
      for (const BVHMeshRange& range : source.ranges) {
        // Geometry ids follow the sub-meshes; a range past the indices or without a triangle
        // holds no geometry, as it holds no leaf in the compute walk's tree.
        const uint32_t geometryId = uint32_t(mesh.firstTriangles.size());
        mesh.firstTriangles.push_back(range.firstIndex / 3);
        const uint32_t triangles = range.indexCount / 3;
        if (!mesh.scene || triangles == 0 || uint64_t(range.firstIndex) + uint64_t(triangles) * 3 > indexCount ||
            source.vertices.empty())
          continue;
        RTCGeometry geometry = rtcNewGeometry(m_device, RTC_GEOMETRY_TYPE_TRIANGLE);
        rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, source.vertices.data(), 0,
                                   sizeof(BVHVertex), source.vertices.size());
        rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, source.mesh->indices(),
                                   size_t(range.firstIndex) * sizeof(uint32_t), sizeof(uint32_t) * 3, triangles);
        rtcCommitGeometry(geometry);
        rtcAttachGeometryByID(mesh.scene, geometry, geometryId);
        rtcReleaseGeometry(geometry);
      }
      if (mesh.scene) rtcCommitScene(mesh.scene);
    }
    if (!mesh.scene) continue;
    RTCGeometry instance = rtcNewGeometry(m_device, RTC_GEOMETRY_TYPE_INSTANCE);
    rtcSetGeometryInstancedScene(instance, mesh.scene);
    // The compute walk traces an instance whose transform cannot be inverted untransformed.
    matrix transform = m_instanceTransforms[i], inverse = transform;
    if (!invertAffineMatrix(inverse) || !std::all_of(transform.m, transform.m + 16, [](float p_v) { return std::isfinite(p_v); }))
      transform = matrix::identity();
    rtcSetGeometryTransform(instance, 0, RTC_FORMAT_FLOAT4X4_COLUMN_MAJOR, transform.m);
    rtcCommitGeometry(instance);
    rtcAttachGeometryByID(top, instance, uint32_t(i));
    rtcReleaseGeometry(instance);
  }
  rtcCommitScene(top);
  if (rtcGetDeviceError(m_device) != RTC_ERROR_NONE) {
    logError("GenericTraceBackend: Embree could not build the CPU trace scene");
    rtcReleaseScene(top);
    return nullptr;
  }
  m_cpuScene = top;
  return m_cpuScene;
}

std::vector<const std::vector<uint32_t>*> GenericTraceBackend::instanceFirstTriangles() const {
  std::vector<const std::vector<uint32_t>*> triangles(m_instances.size(), nullptr);
  for (size_t i = 0; i < triangles.size() && i < m_instanceHandles.size(); ++i) {
    auto found = m_cpuMeshScenes.find(m_instanceHandles[i]);
    if (found != m_cpuMeshScenes.end()) triangles[i] = &found->second.firstTriangles;
  }
  return triangles;
}

bool GenericTraceBackend::traceBakeOnCpu(TraceBackendBakeStorage& r_bake, bool p_cullBackFaces) {
  RTCScene scene = cpuScene();
  if (!scene && !m_instances.empty()) return false;
  // The ray setup's pass ends before its rays are read.
  cpr::Render::setOutput(nullptr);
  const uint64_t capacity = r_bake.rays.getDesc().size / 16;
  uint32_t rayCount = 0;
  if (!readBakeRayCount(r_bake, rayCount)) return false;
  const uint32_t count = uint32_t(std::min<uint64_t>(rayCount, std::min<uint64_t>(capacity, r_bake.results.getDesc().size / 16)));
  if (count == 0) return true;
  CpuTraceRead mappedRays(r_bake.rays, !m_cpuTraceCopies);
  if (!mappedRays.data()) return false;
  // Only the traced entries' records are written: the results past them stay as they are, as
  // the compute program leaves them.
  CpuTraceWrite written(r_bake.results, r_bake.cpuResults, uint64_t(count) * 16, false, !m_cpuTraceCopies);
  uint32_t* out = static_cast<uint32_t*>(written.data());
  if (!out) return false;
  const float* rays = static_cast<const float*>(mappedRays.data());
  const bool cull = cpuTraceCulls(p_cullBackFaces, m_instances);
  const uint32_t instanceCount = uint32_t(m_instances.size());
  const std::vector<const std::vector<uint32_t>*> firstTriangles = instanceFirstTriangles();
  auto traceRange = [&](uint32_t p_first, uint32_t p_end) {
    CpuTraceCullContext context;
    initCpuTraceContext(context, cull, m_instances, true);
    RTCRayHit batch[kCpuTraceRange];
    uint32_t entries[kCpuTraceRange];
    for (uint32_t first = p_first; first < p_end; first += kCpuTraceRange) {
      const uint32_t end = std::min(p_end, first + kCpuTraceRange);
      uint32_t n = 0;
      for (uint32_t e = first; e < end; ++e) {
        const float* ray = rays + size_t(e) * 4;
        uint32_t bits;
        std::memcpy(&bits, ray + 3, sizeof(bits));
        uint32_t* record = out + size_t(e) * 4;
        const bool usable = cpuTraceOriginUsable(ray);
        if (bits == 0u || !scene || !usable) {
          cpuTracePackHit(-1.0f, 0xFFFFFFFFu, 0xFFFFFFFFu, 0.0f, 0.0f, *reinterpret_cast<uint32_t(*)[4]>(record));
          continue;
        }
        float direction[3];
        cpuTraceDecodeDirection(bits, direction);
        setCpuTraceRay(batch[n], ray, direction, 0.0f, 3.0e38f);
        entries[n++] = e;
      }
      if (n == 0) continue;
      rtcIntersect1M(scene, &context.base, batch, n, sizeof(RTCRayHit));
      for (uint32_t k = 0; k < n; ++k) {
        const RTCRayHit& h = batch[k];
        uint32_t(&record)[4] = *reinterpret_cast<uint32_t(*)[4]>(out + size_t(entries[k]) * 4);
        const uint32_t instance = h.hit.instID[0];
        const std::vector<uint32_t>* triangles = instance < instanceCount ? firstTriangles[instance] : nullptr;
        if (h.hit.geomID == RTC_INVALID_GEOMETRY_ID || !triangles || h.hit.geomID >= triangles->size()) {
          cpuTracePackHit(-1.0f, 0xFFFFFFFFu, 0xFFFFFFFFu, 0.0f, 0.0f, record);
          continue;
        }
        cpuTracePackHit(h.ray.tfar, instance, (*triangles)[h.hit.geomID] + h.hit.primID, h.hit.u, h.hit.v, record);
      }
    }
  };
  // Fixed ranges, each written only by the thread that traces it; one thread traces them all
  // when the backend was made for one.
  if (m_builderThreads == 1) traceRange(0, count);
  else forEachRange(count, kCpuTraceRange * 4, traceRange);
  return written.finish();
}

bool GenericTraceBackend::traceBakeHemisphereOnCpu(TraceBackendBakeStorage& r_bake, const TraceHemisphereParams& p_params) {
  RTCScene scene = cpuScene();
  if (!scene && !m_instances.empty()) return false;
  cpr::Render::setOutput(nullptr);
  uint32_t rayCount = 0;
  if (!readBakeRayCount(r_bake, rayCount)) return false;
  const uint64_t resultBytes = r_bake.results.getDesc().size;
  const uint32_t count = uint32_t(std::min<uint64_t>(
      rayCount, std::min<uint64_t>(r_bake.hemisphereRays.getDesc().size / 16, resultBytes / 16)));
  if (count == 0 || p_params.rayCount <= 0) return true;
  // Every entry's result may blend with the stored one, and an entry without a hemisphere keeps
  // it: the traced entries start from the stored results.
  CpuTraceWrite written(r_bake.results, r_bake.cpuResults, uint64_t(count) * 16, true, !m_cpuTraceCopies);
  float* out = static_cast<float*>(written.data());
  if (!out) return false;
  CpuTraceRead mappedEntries(r_bake.hemisphereRays, !m_cpuTraceCopies);
  if (!mappedEntries.data()) return false;
  const uint32_t* entries = static_cast<const uint32_t*>(mappedEntries.data());
  const bool cull = cpuTraceCulls(p_params.cullBackFaces, m_instances);
  const uint32_t perEntry = uint32_t(p_params.rayCount);
  const uint32_t seed = cpuTraceHash(uint32_t(p_params.seed) * 0x9e3779b9u + 0x85ebca6bu);
  const TraceHemisphereParams params = p_params;
  auto traceRange = [&](uint32_t p_first, uint32_t p_end) {
    CpuTraceCullContext context;
    // The k-th rays of a run's texels go to Embree side by side, as coherent rays where they
    // measure distances.
    initCpuTraceContext(context, cull, m_instances, params.measureDistance);
    std::vector<RTCRayHit> batch(size_t(kCpuHemisphereEntries) * perEntry);
    std::vector<float> weights(batch.size());
    for (uint32_t first = p_first; first < p_end; first += kCpuHemisphereEntries) {
      const uint32_t end = std::min(p_end, first + kCpuHemisphereEntries);
      const uint32_t group = end - first;
      // Ray k of entry e sits at k * group + e; entries without a hemisphere trace no ray.
      // An entry whose rays cannot hit anything (from nowhere, an empty interval, an empty
      // scene) still gets its directions and weights, and its result is that of every ray
      // missing, as the compute program writes it.
      bool hemisphere[kCpuHemisphereEntries];
      bool traced[kCpuHemisphereEntries];
      bool anyTraced = false;
      for (uint32_t e = 0; e < group; ++e) {
        const uint32_t index = first + e;
        const uint32_t* entry = entries + size_t(index) * 4;
        float origin[3];
        std::memcpy(origin, entry, sizeof(origin));
        hemisphere[e] = entry[3] != 0u;
        traced[e] = hemisphere[e] && scene && params.minDistance <= params.maxDistance && cpuTraceOriginUsable(origin);
        anyTraced = anyTraced || traced[e];
        if (!hemisphere[e]) continue;
        float n[3];
        cpuTraceDecodeDirection(entry[3], n);
        const float up[3] = {std::fabs(n[2]) < 0.999f ? 0.0f : 1.0f, 0.0f, std::fabs(n[2]) < 0.999f ? 1.0f : 0.0f};
        float tx[3] = {up[1] * n[2] - up[2] * n[1], up[2] * n[0] - up[0] * n[2], up[0] * n[1] - up[1] * n[0]};
        cpuTraceNormalize(tx);
        const float tz[3] = {tx[1] * n[2] - tx[2] * n[1], tx[2] * n[0] - tx[0] * n[2], tx[0] * n[1] - tx[1] * n[0]};
        const uint32_t scrambleU = cpuTraceHash((index >> kCpuHemisphereRunShift) ^ seed);
        const uint32_t scrambleV = cpuTraceHash(scrambleU ^ 0x68bc21ebu);
        for (uint32_t k = 0; k < perEntry; ++k) {
          const uint32_t sample = uint32_t(params.rayIndexStart) + k;
          const float u = float((cpuTraceReverseBits(sample) ^ scrambleU) >> 8) / 16777216.0f;
          const float v = float((cpuTraceSobol2(sample) ^ scrambleV) >> 8) / 16777216.0f;
          const float radius = std::sqrt(u);
          const float phi = 6.28318530718f * v;
          const float cosTheta = std::sqrt(std::max(1.0f - u, 0.0f));
          float d[3];
          for (int c = 0; c < 3; ++c) d[c] = tx[c] * (radius * std::cos(phi)) + n[c] * cosTheta + tz[c] * (radius * std::sin(phi));
          cpuTraceNormalize(d);
          RTCRayHit& h = batch[size_t(k) * group + e];
          if (traced[e]) {
            setCpuTraceRay(h, origin, d, params.minDistance, params.maxDistance);
          } else {
            // A ray Embree leaves alone (an empty interval from the world's centre) that keeps
            // its direction for the sums below, which count it open.
            const float centre[3] = {0.0f, 0.0f, 0.0f};
            setCpuTraceRay(h, centre, d, 1.0f, -1.0f);
          }
          weights[size_t(k) * group + e] = std::max(cosTheta * params.cosineScaleBias[0] + params.cosineScaleBias[1], 0.0f);
        }
      }
      // Entries without a hemisphere fill their slots with rays that cannot hit.
      for (uint32_t e = 0; e < group; ++e) {
        if (hemisphere[e]) continue;
        for (uint32_t k = 0; k < perEntry; ++k) {
          RTCRayHit& h = batch[size_t(k) * group + e];
          std::memset(&h, 0, sizeof(h));
          h.ray.dir_z = 1.0f;
          h.ray.tnear = 1.0f;
          h.ray.tfar = -1.0f;
          h.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        }
      }
      const unsigned rays = group * perEntry;
      if (anyTraced && params.measureDistance) {
        rtcIntersect1M(scene, &context.base, batch.data(), rays, sizeof(RTCRayHit));
      } else if (anyTraced) {
        // A blocked ray's tfar becomes -infinity; the ray part of each record is what is traced.
        rtcOccluded1M(scene, &context.base, &batch[0].ray, rays, sizeof(RTCRayHit));
      }
      for (uint32_t e = 0; e < group; ++e) {
        if (!hemisphere[e]) continue;
        const uint32_t index = first + e;
        float origin[3];
        std::memcpy(origin, entries + size_t(index) * 4, sizeof(origin));
        float value = 0.0f, total = 0.0f, open[3] = {0.0f, 0.0f, 0.0f};
        for (uint32_t k = 0; k < perEntry; ++k) {
          const RTCRayHit& h = batch[size_t(k) * group + e];
          const float weight = weights[size_t(k) * group + e];
          const bool blocked =
              traced[e] && (params.measureDistance ? h.hit.geomID != RTC_INVALID_GEOMETRY_ID : h.ray.tfar < 0.0f);
          const float d[3] = {h.ray.dir_x, h.ray.dir_y, h.ray.dir_z};
          total += weight;
          if (params.measureDistance) {
            if (blocked) value += weight * h.ray.tfar;
            continue;
          }
          float seen = blocked ? 0.0f : 1.0f;
          if (!blocked && params.floorOcclusion > 0.0f && d[1] < 0.0f) {
            const float toFloor = (params.floorHeight - origin[1]) / d[1];
            if (toFloor >= 0.0f && toFloor <= params.maxDistance) seen = 1.0f - params.floorOcclusion;
          }
          value += weight * seen;
          if (!blocked)
            for (int c = 0; c < 3; ++c) open[c] += d[c] * weight;
        }
        float result[4] = {params.measureDistance ? 0.0f : 1.0f, 0.0f, 0.0f, 0.0f};
        if (total > 0.0f) {
          result[0] = value / total;
          for (int c = 0; c < 3; ++c) result[1 + c] = open[c] / total;
        }
        float* target = out + size_t(index) * 4;
        for (int c = 0; c < 4; ++c) {
          float blended = params.rayIndexStart == 0 ? result[c] : target[c] * (1.0f - params.blend) + result[c] * params.blend;
          if (c > 0 && !params.writeDirection) blended = 0.0f;
          target[c] = blended;
        }
      }
    }
  };
  if (m_builderThreads == 1) traceRange(0, count);
  else forEachRange(count, kCpuHemisphereEntries * 4, traceRange);
  return written.finish();
}

bool GenericTraceBackend::traceFrameListOnCpu(TraceBackendFrameStorage& r_frame, int32_t p_counter,
                                              cpr::Buffer* p_rays, uint32_t p_stride, bool p_occlusion) {
  if (!r_frame.counters || !p_rays || !p_rays->valid() || p_counter < 0) return false;
  RTCScene scene = cpuScene();
  if (!scene && !m_instances.empty()) return false;
  // The passes that wrote the list end before it is read.
  cpr::Render::setOutput(nullptr);
  uint32_t listed = 0;
  if (!readCounterWord(*r_frame.counters, uint32_t(p_counter), listed)) return false;
  // A ray is two 16-byte words, and so is its hit.
  const uint32_t count = uint32_t(std::min<uint64_t>(listed, std::min<uint64_t>(p_stride, p_rays->getDesc().size / 32)));
  const uint64_t hitBytes = std::max<uint64_t>(p_stride, 1) * 32;
  if (!m_cpuHits.valid() || m_cpuHits.getDesc().size < hitBytes) {
    m_cpuHits.destroy();
    cpr::BufferDesc desc;
    desc.size = hitBytes;
    desc.shaderStride = 16;
    desc.type = cpr::BUFFER_SHADER;
    if (!m_cpuHits.create(desc)) {
      logError("GenericTraceBackend: failed to create the CPU trace's hit list");
      return false;
    }
  }
  if (count == 0) return true;
  CpuTraceRead mappedRays(*p_rays, !m_cpuTraceCopies);
  if (!mappedRays.data()) return false;
  CpuTraceWrite written(m_cpuHits, m_cpuUpload, uint64_t(count) * 32, false, !m_cpuTraceCopies);
  uint32_t* out = static_cast<uint32_t*>(written.data());
  if (!out) return false;
  const uint32_t* rays = static_cast<const uint32_t*>(mappedRays.data());
  const uint32_t instanceCount = uint32_t(m_instances.size());
  // Each instance's first sub-mesh reference and first triangle of each sub-mesh, looked up once.
  std::vector<uint32_t> firstRefs(instanceCount, 0u);
  for (const BVHSubmeshRef& ref : m_submeshRefs)
    if (ref.instance < instanceCount) firstRefs[ref.instance] = ref.firstRef;
  const std::vector<const std::vector<uint32_t>*> firstTriangles = instanceFirstTriangles();
  const BVHInstanceRecord* instances = m_instances.data();
  // The light list's rays (the direct light) are shadow rays.
  const bool shadowRays = p_occlusion && p_counter == 0 &&
                          std::any_of(m_instances.begin(), m_instances.end(),
                                      [](const BVHInstanceRecord& p_instance) { return (p_instance.flags & 0x08u) == 0u; });
  auto traceRange = [&](uint32_t p_first, uint32_t p_end) {
    CpuTraceCullContext cullContext;
    rtcInitIntersectContext(&cullContext.base);
    if (shadowRays) cullContext.base.filter = cpuTraceShadowFilter;
    cullContext.instances = instances;
    cullContext.instanceCount = instanceCount;
    RTCIntersectContext& context = cullContext.base;
    RTCRayHit batch[kCpuTraceRange];
    uint32_t entries[kCpuTraceRange];
    for (uint32_t first = p_first; first < p_end; first += kCpuTraceRange) {
      const uint32_t end = std::min(p_end, first + kCpuTraceRange);
      uint32_t n = 0;
      for (uint32_t e = first; e < end; ++e) {
        // The ray as the programs unpack it: origin, octahedral direction and tmax.
        const uint32_t* ray = rays + size_t(e) * 8;
        float origin[3], tmax;
        std::memcpy(origin, ray, sizeof(origin));
        std::memcpy(&tmax, ray + 7, sizeof(tmax));
        uint32_t* record = out + size_t(e) * 8;
        const uint32_t miss[8] = {0xBF800000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0u, 0u, 0u, 0xFFFFFFFFu};
        std::memcpy(record, miss, sizeof(miss));
        // A walk from tmin 0 to a tmax below it (or not a number) finds nothing.
        if (!scene || !cpuTraceOriginUsable(origin) || !(tmax >= 0.0f)) continue;
        float direction[3];
        cpuTraceDecodeDirection(ray[4], direction);
        setCpuTraceRay(batch[n], origin, direction, 0.0f, std::min(tmax, 3.0e38f));
        entries[n++] = e;
      }
      if (n == 0) continue;
      if (p_occlusion) {
        // A blocked ray's tfar becomes -infinity.
        rtcOccluded1M(scene, &context, &batch[0].ray, n, sizeof(RTCRayHit));
        for (uint32_t k = 0; k < n; ++k)
          if (batch[k].ray.tfar < 0.0f) out[size_t(entries[k]) * 8] = 0u;
        continue;
      }
      rtcIntersect1M(scene, &context, batch, n, sizeof(RTCRayHit));
      for (uint32_t k = 0; k < n; ++k) {
        const RTCRayHit& h = batch[k];
        const uint32_t instance = h.hit.instID[0];
        const std::vector<uint32_t>* triangles = instance < instanceCount ? firstTriangles[instance] : nullptr;
        if (h.hit.geomID == RTC_INVALID_GEOMETRY_ID || !triangles || h.hit.geomID >= triangles->size()) continue;
        // The walk's front face: the triangle's corners counter-clockwise seen from the origin,
        // in the instance's space, where Embree leaves the geometric normal (v1 - v0) x (v2 - v0).
        const float* c = instances[instance].inverse;
        const float d[3] = {c[0] * h.ray.dir_x + c[3] * h.ray.dir_y + c[6] * h.ray.dir_z,
                            c[1] * h.ray.dir_x + c[4] * h.ray.dir_y + c[7] * h.ray.dir_z,
                            c[2] * h.ray.dir_x + c[5] * h.ray.dir_y + c[8] * h.ray.dir_z};
        const bool front = d[0] * h.hit.Ng_x + d[1] * h.hit.Ng_y + d[2] * h.hit.Ng_z < 0.0f;
        uint32_t* record = out + size_t(entries[k]) * 8;
        record[0] = cpuTraceFloatBits(h.ray.tfar);
        record[1] = instance;
        record[2] = firstRefs[instance] + h.hit.geomID;
        record[3] = (*triangles)[h.hit.geomID] + h.hit.primID;
        record[4] = cpuTraceFloatBits(h.hit.u);
        record[5] = cpuTraceFloatBits(h.hit.v);
        record[6] = front ? 1u : 0u;
        record[7] = h.hit.geomID;
      }
    }
  };
  if (m_builderThreads == 1) traceRange(0, count);
  else forEachRange(count, kCpuTraceRange * 4, traceRange);
  return written.finish();
}

}  // namespace orvo
