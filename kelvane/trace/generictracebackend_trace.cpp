// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// GenericTraceBackend's trace programs and trace operations: the programs with their defines,
// and the camera, direct, indirect and bake traces with their uniforms, buffers and dispatch
// sizes. Every trace after the camera's is dispatched indirectly from a GPU counter
// that the pass before wrote, so ray counts are never read back, except where Embree traces
// the rays on a device that is the CPU (generictracebackend_cpu.cpp): there the direct and
// indirect traces read their list's count, trace it on the CPU and dispatch the listed
// programs, which take each ray's hit from the hit list and go on as the tracing ones do.
#include <algorithm>
#include <cmath>

#include "cpr/mat.h"
#include "cpr/render.h"
#include "render/cameraview.h"
#include "render/framebacking.h"
#include "render/scenerendercontext.h"
#include "render/traceframeoutput.h"
#include "renderer/dispatchargshelper.h"
#include "resource/shaderdefines.h"
#include "resource/skyboxresource.h"
#include "resource/textureresource.h"
#include "trace/generictracebackend.h"

namespace orvo {

namespace {

const char* const kCameraMissDefines[4] = {"TraceMissColor", "TraceMissSky", "TraceMissSkyBlur", "TraceMissSkySH"};

// Counter words and the argument bytes computed from them.
constexpr int32_t kLightCounter = 0;
constexpr int32_t kScatterCounter = 4;
constexpr int32_t kIndirectCounter = 8;
constexpr int32_t kHitCounter = 12;

void setInt2(const char* p_name, int32_t p_x, int32_t p_y) {
  const int32_t values[2] = {p_x, p_y};
  cpr::Render::setInt2Array(p_name, values, 1);
}

void setVec2(const char* p_name, float p_x, float p_y) {
  const float values[2] = {p_x, p_y};
  cpr::Render::setVec2Array(p_name, values, 1);
}

void setVec4(const char* p_name, float p_x, float p_y, float p_z, float p_w) {
  const float values[4] = {p_x, p_y, p_z, p_w};
  cpr::Render::setVec4Array(p_name, values, 1);
}

// "uRadianceStride" for the buffer form of the radiance, and the width the texture form
// addresses pixels with.
void bindRadianceStride(const TraceBackendFrameStorage& p_frame) {
  const TraceFrameOutput* radiance = p_frame.radiance;
  if (!radiance) return;
  if (radiance->radianceBuffer.valid())
    setInt2("uRadianceStride", int32_t(radiance->width * radiance->height), int32_t(radiance->width));
  cpr::Render::setInt("uRTWidth", int32_t(radiance->width));
}

// Runs the argument helper for one counter (with an optional clear) on an output: groups of
// p_groupSize threads that cover the counter.
void computeArguments(cpr::Output* p_output, int64_t p_layer, int32_t p_counter, int32_t p_clearOffset,
                      uint32_t p_clearCount, uint32_t p_groupSize = 64) {
  DispatchArgsHelper helper;
  helper.setGroupSize(p_groupSize, 1, 1);
  helper.setCountArgsOffset(p_counter);
  if (p_clearOffset >= 0) helper.setClear(p_clearOffset, p_clearCount);
  helper.run(p_output, p_layer);
}

}  // namespace

const char* traceProgramSource(uint32_t p_index) {
  p_index = traceProgramBase(p_index);
  if (p_index <= TRACE_PROGRAM_CAMERA_NO_MISS) return "data/shader/trace/traceCamera.comp";
  switch (p_index) {
    case TRACE_PROGRAM_DIRECT: return "data/shader/trace/traceDirect.comp";
    case TRACE_PROGRAM_INDIRECT: return "data/shader/trace/traceIndirect.comp";
    case TRACE_PROGRAM_INDIRECT_VOLUMETRIC: return "data/shader/trace/traceIndirectVolumetric.comp";
    case TRACE_PROGRAM_BAKE:
    case TRACE_PROGRAM_BAKE + 1: return "data/shader/trace/traceBake.comp";
    case TRACE_PROGRAM_BAKE_HEMISPHERE:
    case TRACE_PROGRAM_BAKE_HEMISPHERE + 1:
    case TRACE_PROGRAM_BAKE_VISIBILITY:
    case TRACE_PROGRAM_BAKE_VISIBILITY + 1: return "data/shader/trace/traceBakeHemisphere.comp";
    default: return "";
  }
}

TraceRayOptions traceProgramRayOptions(uint32_t p_index, const TraceProgramOptions& p_options) {
  p_index = traceProgramBase(p_index);
  TraceRayOptions options;
  options.transparencyCutout = p_options.transparencyCutout;
  options.transparencyDither = p_index < TRACE_PROGRAM_BAKE ? p_options.transparencyDither : 0;
  if (p_index <= TRACE_PROGRAM_CAMERA_NO_MISS) options.cullBackFaces = 1;
  if (p_index == TRACE_PROGRAM_DIRECT || p_index >= TRACE_PROGRAM_BAKE_VISIBILITY) options.acceptFirstHit = 1;
  if (p_index == TRACE_PROGRAM_INDIRECT_VOLUMETRIC) options.traceObject = 1;
  if (p_index == TRACE_PROGRAM_BAKE + 1 || p_index == TRACE_PROGRAM_BAKE_HEMISPHERE + 1 ||
      p_index == TRACE_PROGRAM_BAKE_VISIBILITY + 1)
    options.cullBackFaces = 1;
  return options;
}

// Every sample of the accumulation puts the background into the pixels its rays miss: the
// composite replaces the frame's colour with the traced radiance, so a miss left empty would
// show black in that frame and darken the accumulated background.
uint32_t cameraTraceProgram(int32_t p_missMode, int32_t /*p_sampleIndex*/) {
  return uint32_t(std::min(std::max(p_missMode, 0), 3));
}

bool GenericTraceBackend::singleInstanceScene() const {
  if (m_instances.size() != 1 || m_topLevel.nodes.size() != 1) return false;
  const BVHNode& root = m_topLevel.nodes[0];
  return root.code[0] != kBVHInteriorNode && root.code[1] != kBVHInteriorNode;
}

uint32_t GenericTraceBackend::programLayout(uint32_t p_index) const {
  const bool lanes = p_index >= TRACE_PROGRAM_BAKE_HEMISPHERE && p_index < TRACE_PROGRAM_COUNT && singleInstanceScene();
  return traceRayLibraryLayout() | (lanes ? 2u : 0u);
}

bool GenericTraceBackend::requestProgram(uint32_t p_index, const ShaderDefines& p_defines) {
  // The node layout's defines as the scene needs them now: the split walk, and the lane walk of
  // the hemisphere trace for a scene of one instance.
  ShaderDefines defines = p_defines;
  auto& list = defines.defines;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [](const ShaderDefine& p_define) {
                              return p_define.name == "TraceSplitNodes" || p_define.name == "TraceSingleInstance";
                            }),
             list.end());
  const uint32_t layout = programLayout(p_index);
  if (layout & 1u) defines.addDefine({"TraceSplitNodes", "", ""});
  if (layout & 2u) defines.addDefine({"TraceSingleInstance", "", ""});
  SmartReference<ShaderResource> program = getShaderResource(traceProgramSource(p_index), defines);
  m_programs[p_index] = program;
  m_programDefines[p_index] = defines;
  m_programLayouts[p_index] = layout;
  return bool(program);
}

bool GenericTraceBackend::compileCameraPrograms(const TraceProgramOptions& p_options) {
  m_programOptions = p_options;
  ShaderDefines common;
  addRadianceTextureDefine(common);
  common.addDefine({"TraceBackendGeneric", "", ""});
  if (p_options.objectIndices8)
    common.addDefine({"TypedObjectIndexStore8", "", ""});
  else if (p_options.objectIndices16)
    common.addDefine({"TypedObjectIndexStore16", "", ""});
  for (uint32_t i = 0; i <= TRACE_PROGRAM_INDIRECT_VOLUMETRIC; ++i) {
    ShaderDefines defines = common;
    if (i < TRACE_PROGRAM_CAMERA_NO_MISS) defines.addDefine({kCameraMissDefines[i], "", ""});
    if (i <= TRACE_PROGRAM_CAMERA_NO_MISS && p_options.backdrop) defines.addDefine({"TraceMissBackdrop", "", ""});
    if (i == TRACE_PROGRAM_INDIRECT_VOLUMETRIC && p_options.subsurfaceDiffusion)
      defines.addDefine({"TraceSubsurfaceDiffusion", "", ""});
    addTraceRayLibrary(defines, traceProgramRayOptions(i, p_options));
    if (!requestProgram(i, defines)) return false;
  }
  // The listed programs go with the options of the ones they list for: made now where the CPU
  // traces, on first use elsewhere.
  for (uint32_t i = TRACE_PROGRAM_LISTED; i < kTraceProgramSlots; ++i) {
    m_programs[i] = nullptr;
    if (cpuTrace()) listedProgram(traceProgramBase(i));
  }
  return m_programs[TRACE_PROGRAM_DIRECT] && m_programs[TRACE_PROGRAM_INDIRECT] &&
         m_programs[TRACE_PROGRAM_INDIRECT_VOLUMETRIC];
}

bool GenericTraceBackend::compileBakePrograms(const TraceProgramOptions& p_options) {
  for (uint32_t cull = 0; cull < 2; ++cull) {
    ShaderDefines defines;
    defines.addDefine({"TraceBackendGeneric", "", ""});
    addTraceRayLibrary(defines, traceProgramRayOptions(TRACE_PROGRAM_BAKE + cull, p_options));
    if (!requestProgram(TRACE_PROGRAM_BAKE + cull, defines)) return false;
    if (!requestProgram(TRACE_PROGRAM_BAKE_HEMISPHERE + cull, defines)) return false;
    ShaderDefines visibility;
    visibility.addDefine({"TraceBackendGeneric", "", ""});
    addTraceRayLibrary(visibility, traceProgramRayOptions(TRACE_PROGRAM_BAKE_VISIBILITY + cull, p_options));
    if (!requestProgram(TRACE_PROGRAM_BAKE_VISIBILITY + cull, visibility)) return false;
  }
  return true;
}

void GenericTraceBackend::requestProgramsForLayout() {
  for (uint32_t i = 0; i < kTraceProgramSlots; ++i) {
    if (!m_programs[i] || m_programLayouts[i] == programLayout(i)) continue;
    // The scene's nodes were split or joined, or its instances became one or several, since the
    // program was built: the same request with the layout's defines as the scene needs them now.
    const ShaderDefines defines = m_programDefines[i];
    requestProgram(i, defines);
  }
}

bool GenericTraceBackend::bindProgram(uint32_t p_index) {
  ShaderResource* shader = program(p_index);
  // A program that failed to compile has been released from the cache; nothing is traced.
  if (!shader || !shader->waitForShader()) return false;
  cpr::Render::setShader(&shader->shader());
  return true;
}

bool GenericTraceBackend::traceProgramTransparency(uint32_t p_index) const {
  const TraceRayOptions options = traceProgramRayOptions(p_index, m_programOptions);
  return options.transparencyCutout || options.transparencyDither;
}

void GenericTraceBackend::traceCamera(TraceBackendFrameStorage& r_frame, const SceneRenderContext& p_context,
                                      const TraceLensParams& p_lens, uint32_t p_seed) {
  const SceneRenderOptions* options = p_context.options;
  if (!options || !r_frame.radiance) return;
  const CameraView* view = p_context.view ? p_context.view : options;
  // The misses show what the background pass draws behind the scene: an orthographic view shows
  // the background colour, whatever the sky's backdrop mode (all its rays look one way).
  const int32_t missMode = view->projection == PROJECTION_ORTHOGRAPHIC ? 0 : int32_t(p_context.skyDrawValue[0]);
  const uint32_t index = cameraTraceProgram(p_context.sky ? missMode : 0, p_context.sampleIndex);
  cpr::Render::setOutput(&r_frame.cameraOutput, 0);
  cpr::Render::clear(cpr::Render::CLEAR_LOAD_STORE0, 0, 0, 0, 0, 1.0f, 0);
  if (!bindProgram(index)) return;
  const uint32_t w = options->width, h = options->height;
  cpr::Render::setInt("uCameraMode", int32_t(view->projection));
  setInt2("uScreenSize", int32_t(w), int32_t(h));
  setVec2("uInvScreenSize", 1.0f / float(w), 1.0f / float(h));
  cpr::Render::setMatrix("uInvView", cpr::Mat::getInverseView());
  cpr::Render::setMatrix("uInvProjection", cpr::Mat::getInverseProjection());
  setVec4("uLensParams", p_lens.lens[0], -p_lens.lens[1], p_lens.lens[2], p_lens.circularAperture ? 1.0f : 0.0f);
  setVec2("uLensRotation", p_lens.rotationCos, p_lens.rotationSin);
  if (p_lens.apertureImage) {
    const cpr::TextureDesc& desc = p_lens.apertureImage->getDesc();
    cpr::Render::setTexture("tLensImage", p_lens.apertureImage);
    setVec2("uLensImageInvDimensions", 1.0f / float(std::max<uint32_t>(desc.width, 1u)), 1.0f / float(std::max<uint32_t>(desc.height, 1u)));
    cpr::Render::setInt("uLensImageMaxLevel", int32_t(desc.mipLevels) - 1);
  }
  if (p_lens.backdrop) {
    cpr::Render::setTexture("tBackdrop", p_lens.backdrop);
    cpr::Render::setMatrix("uBackdropProjection", cpr::Mat::getTop(cpr::Mat::PROJECTION));
  }
  cpr::Render::setInt("uRTBufferStride", int32_t(w * h));
  cpr::Render::setInt("uNoiseSeed", int32_t(p_seed));
  // The lens point is the first pair of the pixel's low-discrepancy sequence (the hit shading
  // takes the pairs after it), at the sample's index over the whole accumulation.
  cpr::Render::setInt("uSampleIndex", p_context.sampleIndex * p_context.samplesPerPixel + p_context.traceIteration);
  cpr::Render::setInt("uSampleSeed", int32_t(p_context.samplerScramble));
  cpr::Render::setInt("uOutputFeatures", p_context.sampleIndex == 0 && p_context.featureOutput ? 1 : 0);
  if (index != 0 && p_context.sky) {
    const SkyBoxResource& sky = *p_context.sky;
    const TextureResource* texture = index == 1 ? sky.backgroundTexture.get() : sky.reflectionTexture.get();
    if (!texture) texture = sky.reflectionTexture.get();
    if (texture) cpr::Render::setTexture("tSkyTexture", &texture->texture());
    // The backdrop's brightness, as the background pass draws the sky.
    cpr::Render::setFloat("uSkyBrightness", sky.backgroundBrightness * sky.brightness);
    cpr::Render::setMatrix("uWorldToSkyTransform", sky.worldToSky);
    const float levels = texture ? float(texture->desc().mipLevels) - 1.0f : 0.0f;
    cpr::Render::setFloat("uSkyBlurLevel", index == 2 ? std::min(levels, p_context.skyDrawValue[1] * levels) : levels);
  } else {
    cpr::Render::setVec4Array("uBackgroundColor", p_context.backgroundColor, 1);
  }
  bindRadianceStride(r_frame);
  bindSceneResources(traceProgramTransparency(index));
  cpr::Render::dispatch(cameraTraceGroups(w), cameraTraceGroups(h), 1);
}

uint32_t GenericTraceBackend::listedProgram(uint32_t p_base) {
  const uint32_t slot = TRACE_PROGRAM_LISTED + (p_base - TRACE_PROGRAM_DIRECT);
  if (!m_programs[slot] && m_programs[p_base]) {
    ShaderDefines defines = m_programDefines[p_base];
    defines.addDefine({"TraceHitList", "", ""});
    requestProgram(slot, defines);
  }
  return slot;
}

bool GenericTraceBackend::cpuTraceProgram(uint32_t p_index) const {
  return cpuTrace() && !(traceProgramTransparency(p_index) && m_atlas);
}

bool GenericTraceBackend::bindTraceListProgram(uint32_t p_index) {
  if (!bindProgram(p_index)) return false;
  if (p_index >= TRACE_PROGRAM_LISTED) cpr::Render::setBuffer("bTraceHits", &m_cpuHits);
  return true;
}

void GenericTraceBackend::traceDirectList(TraceBackendFrameStorage& r_frame, uint32_t p_stride, uint32_t p_seed,
                                          int32_t p_counter, cpr::Buffer* p_rays) {
  // Where Embree traces the list, the listed program adds the light of the rays it found open;
  // a list it cannot trace goes to the tracing program.
  uint32_t index = TRACE_PROGRAM_DIRECT;
  if (cpuTraceProgram(index) && program(listedProgram(index)) &&
      traceFrameListOnCpu(r_frame, p_counter, p_rays, p_stride, true))
    index = listedProgram(index);
  computeArguments(&r_frame.dispatchArgumentsOutput, -1, p_counter, -1, 0);
  cpr::Render::setOutput(&r_frame.radianceOutput, 1);
  if (!bindTraceListProgram(index)) return;
  cpr::Render::setBuffer("bCounters", r_frame.counters);
  cpr::Render::setBuffer("bDirectRays", p_rays);
  cpr::Render::setInt("uRTCounterOffset", p_counter);
  cpr::Render::setInt("uRTBufferStride", int32_t(p_stride));
  cpr::Render::setInt("uNoiseSeed", int32_t(p_seed));
  bindRadianceStride(r_frame);
  bindSceneResources(traceProgramTransparency(TRACE_PROGRAM_DIRECT));
  cpr::Render::dispatchIndirect(r_frame.dispatchArguments, uint64_t(p_counter) * 4);
}

void GenericTraceBackend::traceDirect(TraceBackendFrameStorage& r_frame, uint32_t p_stride, uint32_t p_seed) {
  traceDirectList(r_frame, p_stride, p_seed, kLightCounter, r_frame.lightRays);
}

void GenericTraceBackend::traceDirectScattering(TraceBackendFrameStorage& r_frame, uint32_t p_stride,
                                                uint32_t p_seed) {
  traceDirectList(r_frame, p_stride, p_seed, kScatterCounter, r_frame.scatteringRays);
}

void GenericTraceBackend::traceIndirectList(TraceBackendFrameStorage& r_frame, uint32_t p_stride, uint32_t p_seed,
                                            uint32_t p_program, int32_t p_pathState) {
  if (cpuTraceProgram(p_program) && program(listedProgram(p_program)) &&
      traceFrameListOnCpu(r_frame, kIndirectCounter, r_frame.indirectRays, p_stride, false))
    p_program = listedProgram(p_program);
  // The hit counter starts again for the hits this trace produces.
  computeArguments(&r_frame.dispatchArgumentsOutput, -1, kIndirectCounter, kHitCounter, 4);
  cpr::Render::setOutput(&r_frame.hitOutput, 8);
  if (!bindTraceListProgram(p_program)) return;
  cpr::Render::setBuffer("bIndirectRays", r_frame.indirectRays);
  cpr::Render::setInt("uRTBufferStride", int32_t(p_stride));
  cpr::Render::setInt("uNoiseSeed", int32_t(p_seed));
  bindRadianceStride(r_frame);
  if (p_pathState >= 0) {
    cpr::Render::setBuffer("bPathState", r_frame.pathState[p_pathState & 1]);
    cpr::Render::setBuffer("bScatterMask", &m_scatterMaskBuffer);
  }
  bindSceneResources(traceProgramTransparency(p_program));
  cpr::Render::dispatchIndirect(r_frame.dispatchArguments, uint64_t(kIndirectCounter) * 4);
}

void GenericTraceBackend::traceIndirect(TraceBackendFrameStorage& r_frame, uint32_t p_stride, uint32_t p_seed) {
  traceIndirectList(r_frame, p_stride, p_seed, TRACE_PROGRAM_INDIRECT, -1);
}

void GenericTraceBackend::traceIndirectVolumetric(TraceBackendFrameStorage& r_frame, uint32_t p_stride,
                                                  uint32_t p_seed, uint32_t p_pathState) {
  traceIndirectList(r_frame, p_stride, p_seed, TRACE_PROGRAM_INDIRECT_VOLUMETRIC, int32_t(p_pathState & 1));
}

bool GenericTraceBackend::traceBake(TraceBackendBakeStorage& r_bake, uint32_t p_cullBackFaces) {
  const uint32_t index = TRACE_PROGRAM_BAKE + (p_cullBackFaces ? 1 : 0);
  // Embree traces the rays on a device that is the CPU, unless hits must be tested against the
  // transparency atlas, which only the programs read.
  if (cpuTrace() && !(traceProgramTransparency(index) && m_atlas)) return traceBakeOnCpu(r_bake, p_cullBackFaces != 0);
  computeArguments(&r_bake.dispatchArgumentsOutput, -1, 0, -1, 0);
  cpr::Render::setOutput(&r_bake.resultOutput, -1);
  if (!bindProgram(index)) return false;
  cpr::Render::setBuffer("bRays", &r_bake.rays);
  cpr::Render::setBuffer("bCount", &r_bake.counters);
  bindSceneResources(traceProgramTransparency(index));
  cpr::Render::dispatchIndirect(&r_bake.dispatchArguments, 0);
  return true;
}

bool GenericTraceBackend::traceBakeHemisphere(TraceBackendBakeStorage& r_bake, const TraceHemisphereParams& p_params) {
  if (!r_bake.hemisphereRays.valid()) return false;
  {
    const uint32_t program = (p_params.measureDistance ? TRACE_PROGRAM_BAKE_HEMISPHERE : TRACE_PROGRAM_BAKE_VISIBILITY) +
                             (p_params.cullBackFaces ? 1 : 0);
    if (cpuTrace() && !(traceProgramTransparency(program) && m_atlas)) return traceBakeHemisphereOnCpu(r_bake, p_params);
  }
  // The program's 64-thread groups take their runs of 64 entries from counter word 1, cleared
  // here, and the dispatch has twice the groups the entries need: a CPU driver gives each worker
  // thread a fixed share of a dispatch's groups, so a thread that runs ahead takes more runs
  // while a slower one takes fewer, and the groups left once every run is taken end at once.
  computeArguments(&r_bake.dispatchArgumentsOutput, -1, 0, 1, 1, 32);
  cpr::Render::setOutput(&r_bake.hemisphereOutput, -1);
  // A visibility bake reads only whether each ray is blocked: its rays stop at their first hit.
  const uint32_t index = (p_params.measureDistance ? TRACE_PROGRAM_BAKE_HEMISPHERE : TRACE_PROGRAM_BAKE_VISIBILITY) +
                         (p_params.cullBackFaces ? 1 : 0);
  // The lane walk is built for the scene's instance count, which a scene build can change
  // without uploading meshes.
  requestProgramsForLayout();
  if (!bindProgram(index)) return false;
  cpr::Render::setBuffer("bRays", &r_bake.hemisphereRays);
  cpr::Render::setInt("uRayCount", p_params.rayCount);
  cpr::Render::setInt("uRayCountTotal", p_params.rayCountTotal);
  cpr::Render::setInt("uRayIndexStart", p_params.rayIndexStart);
  cpr::Render::setFloat("uMinDistance", p_params.minDistance);
  cpr::Render::setFloat("uMaxDistance", p_params.maxDistance);
  cpr::Render::setFloat("uFloorOcclusion", p_params.floorOcclusion);
  cpr::Render::setFloat("uFloorHeight", p_params.floorHeight);
  setVec2("uCosineScaleBias", p_params.cosineScaleBias[0], p_params.cosineScaleBias[1]);
  cpr::Render::setFloat("uBlend", p_params.blend);
  cpr::Render::setInt("uWriteDirection", p_params.writeDirection ? 1 : 0);
  cpr::Render::setInt("uMeasureDistance", p_params.measureDistance ? 1 : 0);
  cpr::Render::setInt("uHemisphereSeed", int32_t(p_params.seed));
  bindSceneResources(traceProgramTransparency(index));
  cpr::Render::dispatchIndirect(&r_bake.dispatchArguments, 0);
  return true;
}

}  // namespace orvo
