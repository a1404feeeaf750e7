// BakerPassRaycast: the base of every pass that traces rays from the destination meshes to the
// sources, and BakerPassCageEstimate, the pass that measures the cage offset (run only by the
// cage estimate, outside the baker's pass list).
//
// One call of bake renders one tile: per group, the custom cage positions (when the group has
// a cage), the stencil count of the destination triangles over each texel, one ray per covered
// texel (written by the last triangle over it, or the first with skipsStencilFill), the trace
// of all rays against the group's sources, then the destinations drawn once per source
// instance with the intersection shader, which shades the texels whose ray hit that instance.
//
// Rays are traced by the backend's bake trace program (TraceBackend::traceBake), with back
// faces culled when the bake ignores them.
#pragma once

#include "bake/bakerequest.h"
#include "bake/bakerpass.h"
#include "cpr/depthstencilstate.h"
#include "cpr/rasterstate.h"
#include "cpr/texture.h"
#include "resource/shaderresource.h"

namespace orvo {

class BakerPassRaycast : public BakerPass {
 public:
  BakerPassRaycast();
  ~BakerPassRaycast() override;

  void loadShaders() override;
  bool bake(BakeContext& r_context) override;
  // The eight colour targets to (0, 0, 0, 0) only.
  void clearOutput() override;
  void beginBake(BakeContext& r_context) override;

  // Makes the group's source meshes the trace scene; false (trace scene invalidated) on failure.
  virtual bool buildIntersectionScene(RaycastCallContext& r_call);
  // The define group of the pass's shading step. Every pass with a shading program replaces
  // it; the passes still without one add nothing, so their program does not build and the pass
  // ends with "baker pass failed".
  virtual void addIntersectionDefines(ShaderDefines& r_defines) { (void)r_defines; }
  virtual void setIntersectionParams(RaycastCallContext& r_call) { (void)r_call; }
  virtual void setSourceMeshParams(RaycastCallContext& r_call) { (void)r_call; }
  virtual void setDestinationMeshParams(RaycastCallContext& r_call) { (void)r_call; }
  virtual void endIntersection(RaycastCallContext& r_call) { (void)r_call; }
  virtual bool addPostIntersectionDefines(ShaderDefines& r_defines) {
    (void)r_defines;
    return false;
  }
  // Exactly one iteration unless replaced.
  virtual bool nextPostIntersectionPass(RaycastCallContext& r_call, bool& r_failed) {
    r_failed = false;
    return r_call.postIterations == 0;
  }
  virtual void setPostIntersectionParams(RaycastCallContext& r_call) { (void)r_call; }
  virtual void setPostDestinationMeshParams(RaycastCallContext& r_call) { (void)r_call; }
  virtual void endPostIntersectionPass(RaycastCallContext& r_call) { (void)r_call; }
  virtual bool skipsStencilFill() { return false; }
  // True: the intersection step draws each sub-mesh of a source instance on its own, shading
  // only the hits on its triangles, with setSourceMeshParams per sub-mesh (passes that read the
  // hit sub-mesh's material). The shader's source index then counts sub-meshes.
  virtual bool drawsPerSourceItem() { return false; }

  // The dither amplitude in 8-bit steps: 1 / 2^level when the first colour target is 8-bit.
  static float ditherAmount(const BakeContext& p_context);

  bool useCagePaint = true;   // bind the destinations' painted offset and skew maps
  bool showProgress = false;  // report progress in beginBake
  float traceDirScale = 1.0f;
  float traceBias = 0.0f;

 protected:
  SmartReference<ShaderResource> m_cageSetupShader, m_stencilFillShader;
  // The ray setup [writing through the storage's views: no, yes][with neutral masks: no, yes],
  // made on first use.
  SmartReference<ShaderResource> m_raySetupShaders[2][2];
  // The intersection shading in the forms of the views it reads through, made on first use:
  // [the sources' vertex views: none, words, triples][the index views: none, triples][the trace
  // storage's views: none, texels] (intersectionShader).
  SmartReference<ShaderResource> m_intersectionShaders[3][2][2];
  SmartReference<ShaderResource> m_postIntersectionShader;
  // The intersection shading that reads every view the group's sources and the storage have.
  ShaderResource* intersectionShader(const std::vector<SubMeshDrawItem*>& p_items, const BakeContext& p_context);
  cpr::Texture m_whiteTexture, m_halfTexture, m_blackTexture;
  cpr::RasterState m_rasterState;
  cpr::DepthStencilState m_stencilFillState, m_raySetupState, m_firstWriterState, m_noDepthState;
  bool m_gpuReady = false;

 private:
  bool prepareGpu();
  bool traceRays(BakeContext& r_context);
};

// Traces outwards from the destination surface against the destination's own meshes
// (bakerpasscageestimate.cpp); its one map holds the self-hit distance over the offset range.
class BakerPassCageEstimate : public BakerPassRaycast {
 public:
  BakerPassCageEstimate();
  // Every colour target to (1, 1, 1, 0): the whole offset range where nothing is hit.
  void clearOutput() override;
  // The trace bias: 0.000001 times the largest extent of the bake bounds.
  void beginBake(BakeContext& r_context) override;
  bool buildIntersectionScene(RaycastCallContext& r_call) override;
  void addIntersectionDefines(ShaderDefines& r_defines) override;
  void setIntersectionParams(RaycastCallContext& r_call) override;
};

}  // namespace orvo
