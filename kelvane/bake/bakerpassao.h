// The hemisphere-traced passes: ambient occlusion (two independent maps), bent normals in
// tangent and object space, and thickness. Each stores its settings under its map's short code.
//
// After the raycast base has found every texel's source hit, the intersection step turns each
// hit into a hemisphere (a point lifted off the source surface and the source normal, or for
// thickness just inside it, reversed) in the bake's ray list. The first post-intersection
// iteration traces those hemispheres through the backend in batches (a running mean per texel);
// the resolve step then writes the map from it.
#pragma once

#include "bake/bakerpassraycast.h"

namespace orvo {

// The record handed to the backend's hemisphere trace for each batch.
using HemisphereTraceParams = TraceHemisphereParams;

// The batch plan of a hemisphere trace.
struct HemispherePlan {
  uint32_t raysPerSample = 1;  // rays per texel sample: rayCount (at most 4096) / 4^level, at least 1
  uint32_t batchSize = 32;     // rays per dispatch
  uint32_t batches = 1;
};

// The most hemisphere rays per texel.
constexpr uint32_t kMaxHemisphereRays = 4096;

// Rays per dispatch for the bake scheduling preference (0 High 32, 1 Moderate 16, 2 Responsive
// 8; any other value as High), doubled on the hardware backend (type 1).
uint32_t hemisphereBatchSize(int32_t p_scheduling, int32_t p_backendType);

class BakerPassAO : public BakerPassRaycast {
 public:
  BakerPassAO();
  void storedFields(std::vector<StoredField>& r_fields) override;
  // The stored fields; a non-finite search distance, floor strength or cavity weight takes
  // its default with a warning.
  void read(Serializer::ReadBlock& p_block) override;

  void clearOutput() override;
  bool sharesPrimaryHits() const override { return true; }
  void addIntersectionDefines(ShaderDefines& r_defines) override;
  void setIntersectionParams(RaycastCallContext& r_call) override;
  bool addPostIntersectionDefines(ShaderDefines& r_defines) override;
  bool nextPostIntersectionPass(RaycastCallContext& r_call, bool& r_failed) override;
  void setPostIntersectionParams(RaycastCallContext& r_call) override;

  // The plan for a supersampling level, a scheduling preference and a backend type.
  HemispherePlan plan(int32_t p_sampleLevel, int32_t p_scheduling, int32_t p_backendType) const;
  // The parameters of batch p_batch of a plan; p_floorHeight is the ground plane's height.
  HemisphereTraceParams traceParams(const HemispherePlan& p_plan, uint32_t p_batch, float p_floorHeight) const;
  // 0.00002 times the largest extent of the bake bounds (0 for empty bounds).
  static float hemisphereOffsetFor(const BakeContext& p_context);
  // Makes the occluders of the group the trace scene: its own sources, or with ignoreGroups
  // the sources of every group whose destination is not excluded (unless this group's is).
  bool buildHemisphereScene(RaycastCallContext& r_call);

  uint32_t rayCount = 256;
  bool twoSided = false;
  bool ignoreGroups = true;
  float searchDistance = 0.0f;  // 0 or less: unlimited
  bool dither = true;
  float cavityWeight = 0.0f;
  float floorStrength = 0.8f;
  bool floorOcclusion = false;
  bool writeDirection = false;
  float hemisphereOffset = 0.0f;  // computed per bake
  float minDistanceScale = 0.1f;

 protected:
  // The trace measures hit distances instead of visibility (thickness).
  bool m_measureDistance = false;
  // What a non-finite stored cavity weight becomes.
  float m_defaultCavityWeight = 0.0f;
};

class BakerPassAO2 : public BakerPassAO {
 public:
  BakerPassAO2();
};

class BakerPassBentNormal : public BakerPassAO {
 public:
  BakerPassBentNormal();
  ~BakerPassBentNormal() override;
  void storedFields(std::vector<StoredField>& r_fields) override;

  void clearOutput() override;
  void addIntersectionDefines(ShaderDefines& r_defines) override;
  void setSourceMeshParams(RaycastCallContext& r_call) override;
  bool addPostIntersectionDefines(ShaderDefines& r_defines) override;
  void setPostIntersectionParams(RaycastCallContext& r_call) override;
  void setPostDestinationMeshParams(RaycastCallContext& r_call) override;

  // uDstNormalMapFlip for a tangent orientation (1 left-handed); the object-space map's axes
  // are the object's, which the tangent orientation does not turn, as with Normals (Object).
  void flipParams(int32_t p_tangentOrientation, float r_flip[3]) const;

  bool flip[3] = {false, false, false};
  bool objectSpace = false;
  MaterialBindingSet materialDefaults;

 protected:
  struct ObjectSpace {};
  explicit BakerPassBentNormal(ObjectSpace);
};

class BakerPassBentNormalObj : public BakerPassBentNormal {
 public:
  BakerPassBentNormalObj();
  bool addPostIntersectionDefines(ShaderDefines& r_defines) override;
};

class BakerPassThickness : public BakerPassAO {
 public:
  BakerPassThickness();
  void storedFields(std::vector<StoredField>& r_fields) override;

  void clearOutput() override;
  void addIntersectionDefines(ShaderDefines& r_defines) override;
  bool addPostIntersectionDefines(ShaderDefines& r_defines) override;
  void setPostIntersectionParams(RaycastCallContext& r_call) override;

  // uRange: 1 / (largest bake extent x thicknessScale), 0 when that is not positive.
  float rangeFor(const BakeContext& p_context) const;

  bool gamma = true;
  float thicknessScale = 0.5f;
};

}  // namespace orvo
