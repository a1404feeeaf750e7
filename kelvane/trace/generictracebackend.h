// GenericTraceBackend: the trace backend on plain compute shaders. Meshes get BVHs built on the
// CPU (BVHBuilder) and kept as records; buildScene concatenates every mesh's nodes, vertices
// and indices into three GPU buffers (when meshes changed), builds the per-instance records and
// the top-level BVH over the instances' world boxes, and uploads them. Shaders built with
// addTraceRayLibrary walk these buffers with data/shader/trace/generic/traceRay.
//
// Main thread only; BVH builds block while Embree's worker threads build.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <embree3/rtcore.h>

#include "cpr/buffer.h"
#include "cpr/uploadbuffer.h"
#include "renderer/tracebackend.h"
#include "resource/shaderresource.h"
#include "trace/bvhbuilder.h"

namespace orvo {

class Mesh;

// One instance as the shaders read it: the inverse transform's first three columns and its
// translation, where the instance's mesh starts in the global buffers, and its flags.
struct BVHInstanceRecord {
  float inverse[12];
  uint32_t firstNode;
  uint32_t firstVertex;
  uint32_t firstIndex;
  uint32_t flags;
};
static_assert(sizeof(BVHInstanceRecord) == 64, "BVHInstanceRecord is a 64-byte GPU record");

// One geometry (sub-mesh of an instance): the instance and the instance's first reference.
struct BVHSubmeshRef {
  uint32_t instance;
  uint32_t firstRef;
};
static_assert(sizeof(BVHSubmeshRef) == 8, "BVHSubmeshRef is an 8-byte GPU record");

struct GenericMeshRecord {
  TraceableMesh* traceable = nullptr;
  SmartReference<Mesh> mesh;  // held so the index array stays for the next upload
  FlatBVH bvh;
  std::vector<BVHVertex> vertices;
  std::vector<BVHMeshRange> ranges;  // the sub-meshes' triangles, by sub-mesh
  uint32_t subMeshCount = 0;
  uint32_t firstNode = 0, firstVertex = 0, firstIndex = 0;
  uint32_t flags = 0;
  BVHBounds bounds = BVHBounds::empty();  // set only for meshes built from deformed positions
};

// The hit record of a bake ray as the bake programs write it: distance (-1 for a miss or no
// ray), instance, triangle and the barycentrics as two half floats.
void packBakeHit(float p_t, uint32_t p_instance, uint32_t p_primitive, float p_u, float p_v, uint32_t (&r_record)[4]);
// The unit direction of a bake ray's octahedral w word.
void decodeBakeDirection(uint32_t p_bits, float (&r_direction)[3]);

// The settings of a mesh BVH for mesh flags p_flags (medium quality with bit 0x20).
BVHBuildSettings meshBVHSettings(uint32_t p_flags);

// The trace programs, in this order: five camera programs (miss by colour, sky, blurred sky,
// sky light, none), direct, indirect, indirect volumetric, bake without and with back-face
// culling, bake hemisphere without and with, and the hemisphere trace of visibility bakes
// (stopping at a ray's first hit: only whether it is blocked counts) without and with.
enum TraceProgram : uint32_t {
  TRACE_PROGRAM_CAMERA_COLOR = 0,
  TRACE_PROGRAM_CAMERA_NO_MISS = 4,
  TRACE_PROGRAM_DIRECT = 5,
  TRACE_PROGRAM_INDIRECT = 6,
  TRACE_PROGRAM_INDIRECT_VOLUMETRIC = 7,
  TRACE_PROGRAM_BAKE = 8,
  TRACE_PROGRAM_BAKE_HEMISPHERE = 10,
  TRACE_PROGRAM_BAKE_VISIBILITY = 12,
  TRACE_PROGRAM_COUNT = 14,
};

// The direct, indirect and volumetric indirect programs that read their rays' hits from the
// backend's hit list (traced by Embree on a device that is the CPU) instead of walking the
// BVHs: slots past the trace programs, TRACE_PROGRAM_LISTED + 0, 1 and 2 in that order.
constexpr uint32_t TRACE_PROGRAM_LISTED = TRACE_PROGRAM_COUNT;
constexpr uint32_t kTraceProgramSlots = TRACE_PROGRAM_LISTED + 3;
// The trace program a slot is built from: itself, or for a listed slot the program it lists for.
inline uint32_t traceProgramBase(uint32_t p_index) {
  return p_index >= TRACE_PROGRAM_LISTED ? TRACE_PROGRAM_DIRECT + (p_index - TRACE_PROGRAM_LISTED) : p_index;
}

// The source file of trace program p_index.
const char* traceProgramSource(uint32_t p_index);
// The trace library options of program p_index for the program options.
TraceRayOptions traceProgramRayOptions(uint32_t p_index, const TraceProgramOptions& p_options);
// The camera-trace program of a frame: the miss mode (0 colour, 1 sky, 2 blurred sky, 3 sky
// light), at every sample of the accumulation.
uint32_t cameraTraceProgram(int32_t p_missMode, int32_t p_sampleIndex);
// Groups of 8 x 8 covering a frame.
inline uint32_t cameraTraceGroups(uint32_t p_size) { return (p_size + 7) / 8; }

// The instance flags of mesh flags: 0x02 becomes 0x04 with 0x40, and 0x10 with culling.
uint32_t instanceRecordFlags(uint32_t p_meshFlags, bool p_cullBackFaces);

// A transparency description as the shaders read it: the index word (layer, tiled bit 10,
// mode from bit 11) and the two words of half-float scale and offset (wrap 0 sets bit 15 of
// word 0, wrap 2 bit 31).
void packTransparencyDesc(const TraceTransparencyDesc& p_desc, uint32_t& r_index, uint32_t (&r_words)[2]);

class GenericTraceBackend : public TraceBackend {
 public:
  // p_builderThreads: Embree's worker threads for BVH builds (0: its default, every core).
  explicit GenericTraceBackend(uint32_t p_builderThreads = 0);
  ~GenericTraceBackend() override;

  // False when Embree could not make a device.
  bool isValid() const { return m_device != nullptr; }
  RTCDevice device() const { return m_device; }

  const char* name() const override { return "Generic Compute"; }
  int32_t type() const override { return TRACE_BACKEND_GENERIC; }
  void clear() override;
  uint32_t addMesh(TraceableMesh& p_mesh, const std::vector<TraceSubMeshRange>& p_ranges, uint32_t p_flags) override;
  uint32_t updateMesh(uint32_t p_handle, const std::vector<TraceSubMeshRange>& p_ranges, uint32_t p_flags) override;
  void removeMesh(uint32_t p_handle) override;
  bool buildScene(const std::vector<uint32_t>& p_handles, const std::vector<matrix>& p_transforms,
                  const TraceSceneBuildOptions& p_options) override;
  bool setScatterMask(const std::vector<uint8_t>& p_mask) override;
  bool setTransparency(cpr::Texture* p_atlas, const std::vector<TraceTransparencyDesc>& p_descs) override;
  void clearTransparency() override;
  bool compileCameraPrograms(const TraceProgramOptions& p_options) override;
  bool compileBakePrograms(const TraceProgramOptions& p_options) override;
  void addTraceRayLibrary(ShaderDefines& r_defines, const TraceRayOptions& p_options) override;
  // 1 while the mesh nodes are split across the node buffers (the library is then built with
  // TraceSplitNodes), else 0.
  uint32_t traceRayLibraryLayout() const override { return m_splitNodes ? 1u : 0u; }
  void bindTraceRay(uint32_t p_slot, const TraceRayOptions& p_options) override;
  void traceCamera(TraceBackendFrameStorage& r_frame, const SceneRenderContext& p_context,
                   const TraceLensParams& p_lens, uint32_t p_seed) override;
  void traceDirect(TraceBackendFrameStorage& r_frame, uint32_t p_stride, uint32_t p_seed) override;
  void traceDirectScattering(TraceBackendFrameStorage& r_frame, uint32_t p_stride, uint32_t p_seed) override;
  void traceIndirect(TraceBackendFrameStorage& r_frame, uint32_t p_stride, uint32_t p_seed) override;
  void traceIndirectVolumetric(TraceBackendFrameStorage& r_frame, uint32_t p_stride, uint32_t p_seed,
                               uint32_t p_pathState) override;
  bool traceBake(TraceBackendBakeStorage& r_bake, uint32_t p_cullBackFaces) override;
  bool traceBakeHemisphere(TraceBackendBakeStorage& r_bake, const TraceHemisphereParams& p_params) override;

  // The program of slot p_index (null before it was compiled) and the defines it was asked with.
  ShaderResource* program(uint32_t p_index) const {
    return p_index < kTraceProgramSlots ? m_programs[p_index].get() : nullptr;
  }

  // Binds the scene's buffers (and the transparency ones when asked and an atlas is set).
  void bindSceneResources(bool p_transparency);

  // The mesh records by handle, and the scene arrays of the last buildScene.
  const std::map<uint32_t, GenericMeshRecord>& meshes() const { return m_meshes; }
  const std::vector<BVHInstanceRecord>& instanceRecords() const { return m_instances; }
  const std::vector<BVHSubmeshRef>& submeshRefs() const { return m_submeshRefs; }
  const FlatBVH& topLevel() const { return m_topLevel; }
  bool meshesDirty() const { return m_dirty; }

  // Where the bake's rays and the final render's light and indirect rays are traced: -1 as the
  // device suits (on Embree's CPU queries when the device reports no ray tracing and is the CPU
  // itself, else the compute programs), 0 the compute programs, 1 Embree's CPU queries.
  void setCpuTrace(int32_t p_mode) { m_cpuTraceMode = p_mode; }
  // Whether the bake's rays are traced on the CPU now.
  bool cpuTrace() const;

  // Test seam: the CPU trace reads the rays through read-back copies and writes its records
  // through upload memory, as on a device whose memory is not host-visible.
  void copyCpuTraceMemory(bool p_copy) { m_cpuTraceCopies = p_copy; }
  // Test seam: the next creation of the node buffer fails once.
  void failNextNodeBufferCreation() { m_failNodeBuffer = true; }
  // Test seam: node buffers of at most p_bytes each from the next upload on (0: as the device
  // allows), so that small scenes split their nodes.
  void limitNodeBufferBytes(uint64_t p_bytes) { m_nodeBufferLimit = p_bytes; }

 private:
  bool uploadMeshGeometry();
  // The Embree scene over the last buildScene's instances, built on first use after a scene
  // build; null when Embree could not build it.
  RTCScene cpuScene();
  // Drops the Embree scenes: every mesh's (with p_meshes) and the instances'.
  void releaseCpuScenes(bool p_meshes);
  // Drops one mesh's Embree scene and the instances' scene.
  void releaseCpuMeshScene(uint32_t p_handle);
  // The first triangle of each sub-mesh of every instance's mesh (null for an instance whose
  // mesh has no Embree scene), looked up once per trace.
  std::vector<const std::vector<uint32_t>*> instanceFirstTriangles() const;
  bool traceBakeOnCpu(TraceBackendBakeStorage& r_bake, bool p_cullBackFaces);
  bool traceBakeHemisphereOnCpu(TraceBackendBakeStorage& r_bake, const TraceHemisphereParams& p_params);
  // Traces the first rays of a frame's ray list (as many as counter word p_counter says, at most
  // p_stride) with Embree into m_cpuHits, the hit list the listed programs read; p_occlusion:
  // only whether each ray is blocked (light rays). False when the list cannot be traced here.
  bool traceFrameListOnCpu(TraceBackendFrameStorage& r_frame, int32_t p_counter, cpr::Buffer* p_rays,
                           uint32_t p_stride, bool p_occlusion);
  // Whether trace program p_index's rays go to Embree (a CPU trace, and no transparency atlas
  // that only the programs read).
  bool cpuTraceProgram(uint32_t p_index) const;
  // The listed slot of program p_base (direct, indirect or volumetric indirect), requested from
  // the program's own defines when it is not yet.
  uint32_t listedProgram(uint32_t p_base);
  // Whether the top level is one node over a single instance (the hemisphere trace then walks
  // its rays with the lane walk, TraceSingleInstance).
  bool singleInstanceScene() const;
  // The layout program p_index needs for the current scene: 1 the split walk, 2 the lane walk.
  uint32_t programLayout(uint32_t p_index) const;
  // Requests program p_index with the defines and those of its layout; false when the cache
  // gives nothing.
  bool requestProgram(uint32_t p_index, const ShaderDefines& p_defines);
  // Requests again, with the layout's defines as the scene now needs them, every program built
  // for another layout.
  void requestProgramsForLayout();
  // Finishes the program's compile and binds it; false when it is missing or did not compile.
  bool bindProgram(uint32_t p_index);
  void traceDirectList(TraceBackendFrameStorage& r_frame, uint32_t p_stride, uint32_t p_seed, int32_t p_counter,
                       cpr::Buffer* p_rays);
  void traceIndirectList(TraceBackendFrameStorage& r_frame, uint32_t p_stride, uint32_t p_seed, uint32_t p_program,
                         int32_t p_pathState);
  // Binds the program of slot p_index, and the hit list when it is a listed one.
  bool bindTraceListProgram(uint32_t p_index);
  bool traceProgramTransparency(uint32_t p_index) const;
  // Drops the instances, their sub-mesh references and the top-level structure with their buffers.
  void clearInstances();
  // Rewrites the buffer in place when its element count is unchanged, else recreates it; with
  // p_texels it is also readable as a typed view of four-channel 32-bit texels.
  bool updateOrCreateShaderBuffer(cpr::Buffer& r_buffer, uint32_t& r_count, const void* p_data, uint32_t p_count,
                                  uint32_t p_stride, const char* p_name, bool p_texels = false);

  RTCDevice m_device = nullptr;
  std::map<uint32_t, GenericMeshRecord> m_meshes;
  uint32_t m_nextHandle = 1;
  std::vector<BVHInstanceRecord> m_instances;
  std::vector<BVHSubmeshRef> m_submeshRefs;
  FlatBVH m_topLevel;
  cpr::Buffer m_topLevelBuffer, m_instanceBuffer, m_submeshRefBuffer;
  uint32_t m_topLevelCount = 0, m_instanceCount = 0, m_submeshRefCount = 0;
  // The mesh nodes in up to kNodeChunks buffers of 2^m_nodeChunkShift nodes (a shader binding
  // reaches a limited range).
  static constexpr uint32_t kNodeChunks = 4;
  cpr::Buffer m_nodeBuffers[kNodeChunks];
  uint32_t m_nodeChunkShift = 21;
  bool m_splitNodes = false;  // the nodes fill more than the first buffer
  cpr::Buffer m_indexBuffer, m_vertexBuffer;
  cpr::Texture* m_atlas = nullptr;
  cpr::Buffer m_transparencyIndexBuffer, m_transparencyDescBuffer;
  cpr::Buffer m_scatterMaskBuffer;
  SmartReference<ShaderResource> m_programs[kTraceProgramSlots];
  ShaderDefines m_programDefines[kTraceProgramSlots];  // as requested, for a request again
  uint32_t m_programLayouts[kTraceProgramSlots] = {};  // the node layout each was built for
  TraceProgramOptions m_programOptions;
  bool m_dirty = false;
  // The Embree side of the CPU trace: a scene of one geometry per sub-mesh for each mesh
  // handle, with the first triangle of each sub-mesh, and the scene over the instances.
  struct CpuMeshScene {
    RTCScene scene = nullptr;
    std::vector<uint32_t> firstTriangles;
  };
  std::map<uint32_t, CpuMeshScene> m_cpuMeshScenes;
  RTCScene m_cpuScene = nullptr;
  std::vector<uint32_t> m_instanceHandles;  // the mesh handle of each instance
  std::vector<matrix> m_instanceTransforms;
  // The hits of the last frame ray list traced with Embree, two 16-byte words per ray, as big
  // as the largest list so far.
  cpr::Buffer m_cpuHits;
  // Where the CPU trace of frame ray lists writes its hits before they are uploaded, kept
  // between traces so that its memory is not made again for each (the bake's results go
  // through their storage's own, which goes with the bake).
  cpr::UploadBuffer m_cpuUpload;
  uint32_t m_builderThreads = 0;
  int32_t m_cpuTraceMode = -1;
  bool m_cpuTraceCopies = false;
  bool m_failNodeBuffer = false;
  uint64_t m_nodeBufferLimit = 0;
};

}  // namespace orvo
