// BakeExecutor: the GPU machinery around the bake passes, one per baker: the map textures of a
// bake, the tiling of an output larger than the trace storage, supersampling and its resolve,
// and the post-processing of a finished map (edge padding, the Soften filter, the alpha fill).
//
// Tiles: e = output width / storage width (halved until it fits, doubling e) times 2^level; the
// output is rendered in e x e tiles of the storage size, tile n at column n mod e and row n div e,
// each drawn with the scale-bias (2e, 2e, -2 column - 1, -2 row - 1) (y negated where targets
// run downwards) and resolved into its share of the output. One tile at level 0 renders
// straight into the output.
//
// The map textures are kept by the executor under their file names between bakes (the stand-in
// for the resource cache's texture entries, which the preview materials and texture projects
// will read once they exist). So is the last run's trace storage, for the next run of the same
// size (about 660 MB at 4096 x 4096): on a device that is the CPU, fresh memory of that size
// costs the kernel's zeroing of every page again, a tenth of a normal bake. Every pass writes
// the storage's rays, targets and results before it reads them, as the passes of one run do.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bake/bakerequest.h"
#include "cpr/blendstate.h"
#include "cpr/buffer.h"
#include "cpr/output.h"
#include "cpr/rasterstate.h"
#include "cpr/texture.h"
#include "resource/shaderresource.h"

namespace orvo {

class BakerPass;

// The tile layout of a pass: tiles per side for an output size, a storage size and a level. The
// output is split until a tile fits the storage on both sides (the storage halves both sides
// together, so a tall output needs as many splits as its height asks for).
uint32_t bakeTilesPerSide(int32_t p_outputWidth, int32_t p_outputHeight, int32_t p_storageWidth,
                          int32_t p_storageHeight, int32_t p_level);
// The scale-bias of tile p_tile (of p_perSide per side) for drawing meshes in texture space.
void bakeTileScaleBias(uint32_t p_tile, uint32_t p_perSide, bool p_flipY, float r_scaleBias[4]);
// Whether supersampled tiles resolve through sums over the whole output instead of each tile
// into its own share: where a side is not a multiple of the tiles per side a tile starts or
// ends inside an output texel (or is narrower than one), and only the sums give each texel the
// mean of all its samples. The sums take two float textures of the output's size per map, so a
// large output that is merely uneven keeps the per-tile resolve.
bool bakeResolvesBySums(int32_t p_outputWidth, int32_t p_outputHeight, uint32_t p_perSide);
// The trace storage size: both sides halved (never below 1) while either exceeds p_limit.
void bakeTraceSize(int32_t p_width, int32_t p_height, int32_t p_limit, int32_t& r_width, int32_t& r_height);
// Padding in texels from the mode (0 none, 1 moderate, 2 extreme, 3 custom) and custom size;
// the custom size is truncated, clamped to 0..width and written back.
int32_t bakePaddingTexels(int32_t p_mode, float& r_size, int32_t p_width, int32_t p_height);
// Edge padding works on blocks of kBakePadBlock x kBakePadBlock texels. A padding step changes
// only uncovered texels next to covered ones, so a texel at chessboard distance d from coverage
// changes at step d (draw d - 1 of the ping-pong) and never again. The survey gives a word per
// block (row by row, p_columns a row): bit 0 covered texels, bit 1 uncovered ones. r_blocks gets
// a record per block that some draw after the first can change: its column | row << 16 and the
// range of draws that must redraw it, first | last << 16 (the draws that change it and the one
// after, which copies its new texels into the other texture; bounds from the block distance to
// coverage). Empty when padding p_texels changes nothing.
constexpr uint32_t kBakePadBlock = 16;
struct BakePadBlock {
  uint32_t block;
  uint32_t draws;
};
void bakePadBlocks(const uint32_t* p_flags, uint32_t p_columns, uint32_t p_rows, int32_t p_texels,
                   std::vector<BakePadBlock>& r_blocks);
// The bake scheduling preference: "High", "Moderate", "Responsive" for 0, 1, 2, else "";
// names back to 0, 1, 2, and 3 for a null or any other name.
const char* bakeSchedulingName(int32_t p_value);
int32_t parseBakeScheduling(const char* p_name);
// The scheduling cap of the trace storage: 4096 for 0 and 1, 2048 for 2, none (65536) else.
int32_t bakeSchedulingLimit(int32_t p_value);

class BakeExecutor {
 public:
  BakeExecutor();
  ~BakeExecutor();
  BakeExecutor(const BakeExecutor&) = delete;
  BakeExecutor& operator=(const BakeExecutor&) = delete;

  // The map texture kept under p_fileName, reused when it matches, else made (again);
  // r_madeAnew tells which. Null when it cannot be made.
  cpr::Texture* createMapTexture(uint8_t p_pixelFormat, const std::string& p_fileName, bool p_isColor,
                                 int32_t p_width, int32_t p_height, bool p_mipmapped, bool& r_madeAnew);
  // Forgets the map texture of that file name.
  void releaseMapTexture(const std::string& p_fileName);
  // The trace storage for a run: the one kept from the last run when it has this size and
  // backend (with hemisphere rays when asked), else one made anew once the kept one is freed.
  // Null when it cannot be made; nothing is kept then.
  SmartReference<TraceBackendBakeStorage> traceStorage(TraceBackend& r_backend, int32_t p_width, int32_t p_height,
                                                       bool p_hemispheres);
  // Frees the kept trace storage (with the run's last reference).
  void releaseTraceStorage();
  // beginBake, the tiles (clear, bake, resolve), finishBake. False when the temporary surfaces
  // could not be made or the pass failed (both logged).
  bool runPass(BakerPass& r_pass, BakeContext& r_context);
  bool allocateTempSurfaces(cpr::Output& r_output, int32_t p_width, int32_t p_height);
  void padOutput(cpr::Output& r_output, int32_t p_texels);
  void softenOutput(cpr::Output& r_output, const BakeContext& p_context);
  void fillOutput(cpr::Output& r_output, uint8_t p_fillMode);
  // Releases the temporary textures and outputs (end of a run).
  void releaseTempSurfaces();

 private:
  bool shadersReady(ShaderResource* p_shader);
  // The sums of a pass resolved by sums (bakeResolvesBySums): made and cleared for the output's
  // colour targets; false when they cannot be made.
  bool beginResolveSums(cpr::Output& r_output);
  // Adds the tile in the temporary textures (column, row of e per side) into the sums.
  void addTileToSums(cpr::Output& r_output, uint32_t p_column, uint32_t p_row, uint32_t p_perSide,
                     uint8_t p_resolveMode);
  // Writes the means of the sums into the output's maps.
  void resolveSums(cpr::Output& r_output, uint32_t p_perSide, uint8_t p_resolveMode);

  cpr::Output m_tileOutput;
  cpr::Texture m_fallbackTexture;
  SmartReference<ShaderResource> m_resolveShaders[12];
  std::unique_ptr<cpr::Texture> m_tempTextures[4];
  cpr::Output m_tempOutputs[4];
  SmartReference<ShaderResource> m_sumShaders[2];   // without and with RESOLVE_COVERED_ALPHA
  SmartReference<ShaderResource> m_meanShaders[3];  // one per resolve variant
  std::unique_ptr<cpr::Texture> m_sumTextures[8];   // covered and all sums of colour target i at 2i, 2i + 1
  cpr::Output m_sumOutputs[4];
  cpr::BlendState m_sumState;
  SmartReference<ShaderResource> m_padShader;
  SmartReference<ShaderResource> m_padBlockShader;   // the padding step over listed blocks
  SmartReference<ShaderResource> m_padSurveyShader;  // the covered and uncovered blocks
  cpr::Buffer m_padSurvey;
  cpr::Buffer m_padBlocks;
  SmartReference<ShaderResource> m_filterShader;
  SmartReference<ShaderResource> m_flatFillShader;
  cpr::BlendState m_opaqueAlphaState;
  cpr::BlendState m_alphaCutState;
  cpr::BlendState m_alphaFloorState;  // alpha = max(alpha, 0) after the cut in float formats
  cpr::RasterState m_rasterState;
  std::map<std::string, std::unique_ptr<cpr::Texture>> m_mapTextures;
  SmartReference<TraceBackendBakeStorage> m_traceStorage;
  const TraceBackend* m_traceStorageBackend = nullptr;
};

}  // namespace orvo
