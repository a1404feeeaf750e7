// The records of a bake: how a bake is asked for (BakeOptions), what one bake run is given
// (BakeRequest), the executor's state during a run (BakeContext) and what a raycast pass's
// operations are handed while it renders a tile (RaycastCallContext).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bake/bakegroupinput.h"
#include "bake/bakeoutputfiles.h"
#include "core/smartreference.h"
#include "renderer/tracebackend.h"

namespace cpr {
class Output;
class Texture;
}  // namespace cpr

namespace orvo {

class BakeExecutor;
class BakerPass;
class ProgressWindow;
class Scene;
class TextureResource;

struct BakeOptions {
  bool writeFiles = true;    // deliver the maps to mapsBaked (files, PSD)
  bool quickPreview = false; // the normal and height/position passes only, one sample per texel
  SmartReference<TextureResource> brushMask;  // re-bake only under this mask
  bool interactive = false;  // a missing output folder may be answered with a dialog
  // Scripts and tests: the trace storage's largest side as scheduling would cap it (0: none),
  // and a cancel after this many tiles (-1: never).
  int32_t traceLimit = 0;
  int32_t cancelAfterTiles = -1;
  // The bake scheduling (0 High, 1 Moderate, 2 Responsive); -1 the user's bakeScheduling
  // preference.
  int32_t scheduling = -1;
  // Read between tiles: set (by a signal handler or a progress window) to cancel the bake.
  const volatile int* cancelRequest = nullptr;
};

// After each pass: the pass and one texture per map (null for maps not written).
using BakeMapsCallback = std::function<void(BakerPass*, std::vector<cpr::Texture*>&)>;

struct BakeRequest {
  Scene* scene = nullptr;  // the scene of the baker (the light passes render it)
  TraceableSceneView* traceScene = nullptr;
  TraceBackend* traceBackend = nullptr;  // the trace scene's backend
  std::string outputPath;
  int32_t width = 2048;
  int32_t height = 2048;
  uint8_t pixelFormat = 0;  // cpr::BGRA8, RGBA16 or RGBA_FLOAT32
  int32_t sampleLevel = 0;  // 4^level samples per texel
  bool useTransforms = true;
  bool smoothCage = true;
  bool ignoreBackFaces = true;
  int32_t tangentOrientation = 0;  // 0 right-handed, 1 left-handed
  int32_t tangentSpace = 0;        // 0..3, 4 keeps each mesh's own
  int32_t tangentCalculation = 0;
  bool applyTangentSpace = true;
  int32_t padding = 0;  // texels
  float soften = 0.0f;
  const cpr::Texture* brushMask = nullptr;
  bool writeFiles = true;
  float boundsMin[3] = {1e30f, 1e30f, 1e30f};
  float boundsMax[3] = {-1e30f, -1e30f, -1e30f};
  std::vector<PsdLayer>* psdLayers = nullptr;
  BakeMapsCallback mapsBaked;
  // Told of each file a pass writes itself (the UV island outlines): its path, the output size
  // and whether it was written.
  std::function<void(const std::string&, int32_t, int32_t, bool)> fileWritten;
  // The trace-storage side the scheduling allows (4096 High and Moderate, 2048 Responsive).
  int32_t schedulingLimit = 4096;
  // The bake scheduling preference (0 High, 1 Moderate, 2 Responsive): the hemisphere passes'
  // rays per dispatch.
  int32_t scheduling = 0;
  // Cancel after this many tiles of the run (scripts and tests); -1 never.
  int32_t cancelAfterTiles = -1;
  const volatile int* cancelRequest = nullptr;
};

// What a raycast pass's rays and first hits in the trace storage were made from: the tile and
// group, the pass settings that shape the ray setup, and the brush mask it reads.
struct BakePrimaryHits {
  bool valid = false;
  uint32_t tile = 0;
  uint32_t tileCount = 0;
  uint32_t group = 0;
  float scaleBias[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float traceDirScale = 0.0f;
  float traceBias = 0.0f;
  bool useCagePaint = false;
  bool skipStencil = false;
  const cpr::Texture* brushMask = nullptr;
  bool sameRays(const BakePrimaryHits& p_other) const {
    return tile == p_other.tile && tileCount == p_other.tileCount && group == p_other.group &&
           scaleBias[0] == p_other.scaleBias[0] && scaleBias[1] == p_other.scaleBias[1] &&
           scaleBias[2] == p_other.scaleBias[2] && scaleBias[3] == p_other.scaleBias[3] &&
           traceDirScale == p_other.traceDirScale && traceBias == p_other.traceBias &&
           useCagePaint == p_other.useCagePaint && skipStencil == p_other.skipStencil &&
           brushMask == p_other.brushMask;
  }
};

struct BakeContext : BakeRequest {
  BakeExecutor* executor = nullptr;
  const BakeGroupInput* groups = nullptr;
  uint32_t groupCount = 0;
  uint32_t tileCount = 0;
  uint32_t tile = 0;
  float tileScaleBias[4] = {2.0f, 2.0f, -1.0f, -1.0f};
  cpr::Output* output = nullptr;
  bool cancelled = false;
  // The window of the pass that is running (opened by its beginBake, closed when the pass
  // ends): its bar follows the tiles and its Cancel cancels the bake.
  std::shared_ptr<ProgressWindow> progress;
  SmartReference<TraceBackendBakeStorage> storage;
  uint32_t tilesDone = 0;  // over the whole run, for cancelAfterTiles
  // The rays and first hits the storage holds while they can be reused: a pass that shares
  // them and sets its rays up the same way (the normal and hemisphere passes of one run over one
  // tile) skips its own ray setup and trace.
  BakePrimaryHits primaryHits;

  // Whether the bake is to stop: the run's cancel request or the pass's window's Cancel.
  bool cancelAsked() const;
  // Moves the pass's window (when it has one) to p_done (0 to 1) of group p_group's work on the
  // current tile.
  void showTileProgress(uint32_t p_group, float p_done) const;
};

class SubMeshSceneObject;

struct RaycastCallContext {
  BakeContext* context = nullptr;
  BakeContext* request = nullptr;  // what derived passes read their request fields from
  const BakeGroupInput* group = nullptr;
  uint32_t groupIndex = 0;
  TraceableSceneView* traceScene = nullptr;
  TraceBackendBakeStorage* storage = nullptr;
  SubMeshDrawItem* sourceInstance = nullptr;
  SubMeshSceneObject* destination = nullptr;
  uint32_t postIterations = 0;
};

}  // namespace orvo
