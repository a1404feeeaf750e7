// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "resource/skyboxresource.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <vector>

#include <sys/stat.h>

#include "bc/blockcompression.h"
#include "core/filestream.h"
#include "core/filetype.h"
#include "core/job.h"
#include "core/jobqueue.h"
#include "core/log.h"
#include "core/logconsole.h"
#include "core/memorystream.h"
#include "core/safefilewriter.h"
#include "core/missingfiles.h"
#include "core/path.h"
#include "core/serializer.h"
#include "image/cubemap.h"
#include "image/imageops.h"
#include "image/mipmap.h"
#include "image/pixelaccess.h"
#include "image/pixelformats.h"
#include "image/resize.h"
#include "imagefile/ddsfile.h"
#include "imagefile/imagefile.h"
#include "imagefile/zpic.h"
#include "cpr/platforminfo.h"
#include "cpr/render.h"

namespace orvo {

namespace {

constexpr uint32_t kReflectionFaceSize = 256;

const char* const kSkyShaderFiles[4][2] = {{nullptr, nullptr},
                                           {"data/shader/scene/sky.vert", "data/shader/scene/sky.frag"},
                                           {"data/shader/scene/sky.vert", "data/shader/scene/skyFiltered.frag"},
                                           {"data/shader/scene/sky.vert", "data/shader/scene/skySH.frag"}};

const char* const kSkyParameterNames[SKY_PARAM_COUNT] = {"uLightMatrix",   "uInverseProjection", "uInverseView",
                                                         "tSkyTexture",    "uSkyBrightness",     "uSkyCoefficients",
                                                         "uSampleKernel",  "uSampleLod"};

// The two clip-space triangles covering the output.
const float kQuad[12] = {-1, -1, 1, -1, -1, 1, 1, 1, -1, 1, 1, -1};

// Texels of an RGBA32F image whose colour is not a finite number (a NaN or an infinity of a
// damaged or badly written HDR file) become black: the lighting integrates every texel of the
// sky, so a single one would make the whole scene's light NaN or infinite. Answers how many.
uint64_t blackenNonFiniteTexels(Image& r_image) {
  uint64_t count = 0;
  for (uint32_t layer = 0; layer < r_image.layerCount(); ++layer)
    for (uint32_t mip = 0; mip < r_image.mipCount(); ++mip) {
      ImageLevel& level = r_image.level(layer, mip);
      float* texel = reinterpret_cast<float*>(level.data);
      for (uint64_t i = 0; i < level.byteSize / (4 * sizeof(float)); ++i, texel += 4) {
        if (std::isfinite(texel[0]) && std::isfinite(texel[1]) && std::isfinite(texel[2])) continue;
        texel[0] = texel[1] = texel[2] = 0.0f;
        ++count;
      }
    }
  return count;
}

// One image block: the payload read whole and decoded from memory, so a damaged image can
// never read past its block; the stream is left after the block.
ImageHandle readImageBlock(Serializer& p_serializer, const char* p_name, bool p_zpic) {
  Serializer::DataBlockReader block = openDataBlock(p_name, p_serializer);
  if (!block.found()) {
    logError("invalid skybox (missing %s block)", p_name);
    return nullptr;
  }
  std::vector<uint8_t> payload(block.payloadSize());
  if (p_serializer.stream->read(payload.data(), int64_t(payload.size())) != int64_t(payload.size())) {
    logError("invalid skybox (short %s block)", p_name);
    return nullptr;
  }
  MemoryReadStream memory(payload.data(), int64_t(payload.size()));
  ImageHandle image = p_zpic ? readZPIC(memory) : readDDS(memory);
  if (!image) logError("invalid skybox (unreadable %s block)", p_name);
  return image;
}

bool writeImageBlock(Serializer& p_serializer, const char* p_name, const ImageHandle& p_image, bool p_zpic) {
  Serializer::SizedBlock block(p_name, p_serializer);
  const bool written = p_zpic ? writeZPIC(p_image, *p_serializer.stream) : writeDDS(p_image, *p_serializer.stream);
  return block.finish() && written;
}

bool hasPixelFunctions(uint32_t p_format) {
  return pixelReader(p_format, false) != nullptr && pixelWriter(p_format, false) != nullptr;
}

}  // namespace

// --- Images -----------------------------------------------------------------------------------

ImageHandle packReflectionR11G11B10(const ImageHandle& p_image) {
  if (!hasLevels(p_image) || p_image->format() != cpr::RGBA_FLOAT16) return nullptr;
  ImageDesc desc = p_image->desc();
  desc.format = cpr::R11G11B10_FLOAT;
  ImageHandle packed = createImageWithMips(desc);
  if (!packed) return nullptr;
  for (uint32_t i = 0; i < p_image->levelCount(); ++i) {
    const ImageLevel& from = p_image->levels()[i];
    ImageLevel& to = packed->levels()[i];
    const uint64_t count = uint64_t(from.width) * from.height * from.depth;
    const uint16_t* halves = reinterpret_cast<const uint16_t*>(from.data);
    uint32_t* words = reinterpret_cast<uint32_t*>(to.data);
    for (uint64_t p = 0; p < count; ++p) {
      auto channel = [&](int c, int shift) -> uint32_t {
        const uint16_t half = halves[p * 4 + c];
        return (half & 0x8000) ? 0u : uint32_t(half >> shift);
      };
      words[p] = channel(0, 4) | (channel(1, 4) << 11) | (channel(2, 5) << 22);
    }
  }
  return packed;
}

ImageHandle computeSkyImportanceMap(const ImageHandle& p_cube, float& r_average) {
  r_average = 0.0f;
  if (!hasLevels(p_cube) || p_cube->layerCount() != 6 || !pixelReader(p_cube->format(), false)) {
    logError("cannot create skybox importance map: invalid input image");
    return nullptr;
  }
  const uint32_t width = std::max(2u, 8u * std::max(p_cube->width(), p_cube->height()));
  const uint32_t height = width / 2;
  ImageDesc desc;
  desc.width = width;
  desc.height = height;
  desc.format = cpr::R_FLOAT16;
  ImageHandle map = createImage(desc);
  if (!map) return nullptr;
  CubeImageAccessor cube(p_cube);
  uint16_t* texels = reinterpret_cast<uint16_t*>(map->level(0, 0).data);
  for (uint32_t i = 0; i < height; ++i) {
    const float t = (float(i) / float(height) - 0.5f) * float(M_PI);
    const float ct = std::cos(t), st = std::sin(t);
    for (uint32_t j = 0; j < width; ++j) {
      const float p = (float(j) / float(width) - 0.5f) * 2.0f * float(M_PI);
      const float direction[3] = {std::cos(p) * ct, st, std::sin(p) * ct};
      const RGBAFloat c = sampleCubeDirection(cube, direction);
      texels[uint64_t(i) * width + j] = floatToHalf((0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]) * ct);
    }
  }
  if (!generateImageMips(map, false)) return nullptr;
  const ImageLevel& last = map->level(0, map->mipCount() - 1);
  r_average = halfToFloat(*reinterpret_cast<const uint16_t*>(last.data));
  if (r_average == 0.0f) {
    ImageDesc flat;
    flat.width = 2;
    flat.height = 1;
    flat.format = cpr::R_FLOAT16;
    map = createImage(flat);
    if (!map) return nullptr;
    uint16_t* ones = reinterpret_cast<uint16_t*>(map->level(0, 0).data);
    ones[0] = ones[1] = floatToHalf(1.0f);
    if (!generateImageMips(map, false)) return nullptr;
  }
  return map;
}

// --- SkyBoxResource ---------------------------------------------------------------------------

SkyBoxResource::SkyBoxResource() {
  for (uint32_t mode = 1; mode < 4; ++mode) {
    // The blurred mode draws its pre-blurred background with the sharp program whenever the
    // filter can make it: its own program, the fallback, waits for the first present under the
    // start-up hold (shaderresource.h).
    std::optional<DeferredShaderCompiles> deferred;
    if (mode == SKY_DRAW_FILTERED) deferred.emplace();
    shaders[mode] = getShaderResource(kSkyShaderFiles[mode][0], kSkyShaderFiles[mode][1]);
    for (uint16_t& index : parameterIndices[mode]) index = cpr::Shader::kNotFound;
  }
  cpr::BufferDesc buffer;
  buffer.data = kQuad;
  buffer.size = sizeof(kQuad);
  buffer.type = cpr::BUFFER_VERTEX;
  vertexBuffer.create(buffer);
  cpr::DepthStencilStateDesc depth;
  depth.depthTest = 0;
  depth.depthWrite = 0;
  depthStencilState.create(depth);
}

SkyBoxResource::~SkyBoxResource() = default;

bool SkyBoxResource::selectShader(uint32_t p_mode) {
  ShaderResource* shader = shaders[p_mode].get();
  if (!shader || !shader->waitForShader()) return false;
  if (!parametersFound[p_mode]) {
    parametersFound[p_mode] = true;
    for (uint32_t p = 0; p < SKY_PARAM_COUNT; ++p)
      parameterIndices[p_mode][p] = shader->shader().findParameter(kSkyParameterNames[p]);
  }
  // The quad's layout is the same for every mode: made with the first draw.
  if (!vertexLayout.valid(false)) {
    cpr::VertexLayoutDesc layout;
    layout.add(0, cpr::ATTRIB_FORMAT_FLOAT2, 0);
    vertexLayout.createFromVertexBuffer(layout, &shader->shader(), &vertexBuffer);
  }
  cpr::Render::setShader(&shader->shader());
  return true;
}

bool SkyBoxResource::buildTextures(ImageHandle p_reflection, ImageHandle p_background, ImageHandle p_importance) {
  const cpr::TextureDesc defaults;
  filter.reset();
  if (p_reflection) {
    reflectionImage = p_reflection;
    ImageHandle upload = reflectionImage;
    const cpr::PlatformInfo& info = cpr::Render::getPlatformInfo();
    if (reflectionImage->format() == cpr::RGBA_FLOAT16 && info.formats[cpr::R11G11B10_FLOAT].sampled)
      upload = packReflectionR11G11B10(reflectionImage);
    reflectionTexture = createTextureResource(defaults, upload, 0);
    if (!reflectionTexture) return false;
  }
  if (!p_importance && reflectionImage) p_importance = computeSkyImportanceMap(reflectionImage, averageLuminance);
  if (p_importance) {
    importanceImage = p_importance;
    importanceTexture = createTextureResource(defaults, importanceImage, 0);
    if (!importanceTexture) return false;
  }
  backgroundImage = p_background ? p_background : reflectionImage;
  if (backgroundImage == reflectionImage) {
    backgroundTexture = reflectionTexture;
  } else if (backgroundImage) {
    backgroundTexture = createTextureResource(defaults, backgroundImage, 0);
    if (!backgroundTexture) return false;
  }
  return true;
}

bool SkyBoxResource::recomputeLighting(float p_lightClamp) {
  const float clamp = p_lightClamp > 0.0f ? p_lightClamp * averageLuminance : std::numeric_limits<float>::infinity();
  if (!SphericalHarmonics::projectCubeImage(reflectionImage, skyCoefficients, &backgroundCoefficients, clamp)) {
    logError("cannot create sphere light encoding");
    return false;
  }
  lightingCoefficients = skyCoefficients;
  lightingCoefficients.convolveCosine();
  backgroundCoefficients.convolveCosine();
  return true;
}

void SkyBoxResource::releaseImages() {
  importanceImage = nullptr;
  reflectionImage = nullptr;
  backgroundImage = nullptr;
}

bool SkyBoxResource::saveFile(const char* p_path) const {
  // Without its reflection image the file would hold no sky that can be read back.
  if (!reflectionImage) {
    logError("cannot write sky %s: the sky's images were released", p_path ? p_path : "");
    return false;
  }
  SafeFileWriter file(p_path);
  if (file.isOpen() && writeSkyBox(*this, file, false) && file.commit()) return true;
  logError("cannot write sky %s", p_path ? p_path : "");
  return false;
}

// --- Reading and writing ----------------------------------------------------------------------

namespace {

// What made a GGX-filtered reflection: the device it was made on, as text.
std::string filterDeviceText() {
  const cpr::PlatformInfo& info = cpr::Render::getPlatformInfo();
  return std::string(info.adapterName) + "; " + info.driverInfo + "; " + info.compilerVersion;
}

// A hash of an image's description and every texel of every level.
uint64_t imageHash(const Image& p_image) {
  constexpr uint64_t kPrime = 0x100000001b3ull;
  uint64_t hash = 0xcbf29ce484222325ull;
  auto mix = [&](uint64_t p_word) {
    hash = (hash ^ p_word) * kPrime;
    hash ^= hash >> 29;
  };
  const ImageDesc& desc = p_image.desc();
  mix(desc.width);
  mix(desc.height);
  mix(uint64_t(desc.layers) << 16 | uint64_t(desc.mipCount) << 8 | desc.format);
  for (uint32_t i = 0; i < p_image.levelCount(); ++i) {
    const ImageLevel& level = p_image.levels()[i];
    const uint64_t words = level.byteSize / 8;
    for (uint64_t w = 0; w < words; ++w) {
      uint64_t word;
      std::memcpy(&word, level.data + w * 8, 8);
      mix(word);
    }
    uint64_t tail = 0;
    std::memcpy(&tail, level.data + words * 8, size_t(level.byteSize - words * 8));
    mix(tail ^ level.byteSize);
  }
  return hash;
}

// A GGX-filtered reflection read from its file, with what it was made from.
struct StoredGGXReflection {
  ImageHandle cube;
  std::string device;
  float samples[SkyFilter::kGGXSamples][3] = {};
  float dither = 0.0f;
};

// Reads the ".qxggx" file of p_path when there is one and it was made from p_reflection;
// anything else leaves r_stored empty (a missing file silently, the others with a warning).
void readSkyGGXBlocks(const std::string& p_path, const ImageHandle& p_reflection, StoredGGXReflection& r_stored) {
  r_stored = StoredGGXReflection();
  FileStream file;
  if (!p_reflection || !file.open(p_path.c_str(), FILE_MODE_READ)) return;
  Serializer serializer(&file);
  uint64_t hash = 0, cubeHash = 0;
  bool complete;
  {
    Serializer::ReadBlock block("QXSkyGGX", serializer);
    complete = block.found() && block.readBlockU64("reflhash", &hash) && block.readBlockU64("cubehash", &cubeHash) &&
               block.readBlockString("device", &r_stored.device) &&
               block.readBlockBytes("samples", r_stored.samples, sizeof(r_stored.samples)) &&
               block.readBlockFloat("dither", &r_stored.dither);
  }
  if (!complete) {
    logWarning("%s is not a filtered sky reflection; the sky's is made anew", p_path.c_str());
    return;
  }
  if (hash != imageHash(*p_reflection)) {
    logWarning("%s was made from another sky image; the sky's filtered reflection is made anew", p_path.c_str());
    return;
  }
  Serializer::DataBlockReader block = openDataBlock("GGXImg", serializer);
  std::vector<uint8_t> payload(block.found() ? block.payloadSize() : 0);
  if (!block.found() || file.read(payload.data(), int64_t(payload.size())) != int64_t(payload.size())) {
    logWarning("%s is cut short; the sky's filtered reflection is made anew", p_path.c_str());
    return;
  }
  MemoryReadStream memory(payload.data(), int64_t(payload.size()));
  ImageHandle cube = readDDS(memory);
  if (!cube || cube->format() != cpr::RGBA_FLOAT16 || cube->layerCount() != 6) {
    logWarning("%s holds no readable filtered cube; the sky's is made anew", p_path.c_str());
    return;
  }
  // Texels changed on disk would be uploaded as they stand (a flipped bit can make a NaN that
  // spreads through every reflection), so the cube must be the one that was written.
  if (imageHash(*cube) != cubeHash) {
    logWarning("%s is damaged; the sky's filtered reflection is made anew", p_path.c_str());
    return;
  }
  r_stored.cube = std::move(cube);
}

void readSkyGGXFile(const std::string& p_path, const ImageHandle& p_reflection, StoredGGXReflection& r_stored) {
  try {
    readSkyGGXBlocks(p_path, p_reflection, r_stored);
  } catch (const std::bad_alloc&) {
    r_stored = StoredGGXReflection();
    logWarning("not enough memory to read %s; the sky's filtered reflection is made anew", p_path.c_str());
  }
}

// What a sky file holds, read and decoded without a graphics device: a worker can read it.
struct SkyFileContents {
  float brightness = 1.0f;
  float backgroundBrightness = 1.0f;
  uint8_t useImportance = 1;
  float averageLuminance = 0.0f;
  SphericalHarmonics skyCoefficients;
  SphericalHarmonics lightingCoefficients;
  SphericalHarmonics backgroundCoefficients;
  ImageHandle reflection, background, importance;
  StoredGGXReflection ggx;  // from the file beside the sky's, when it has one
};

// Numbers of the "QXSky" block that are no finite number (only a damaged file holds one) keep
// the values they would replace: a NaN brightness or lighting coefficient blackens every frame
// the sky lights, and the sky lights' brightness follows the sky's. True when all were finite.
bool readFiniteSkyFloat(Serializer::ReadBlock& p_block, const char* p_tag, float* r_value) {
  float stored = *r_value;
  p_block.readBlockFloat(p_tag, &stored);
  if (!std::isfinite(stored)) return false;
  *r_value = stored;
  return true;
}

bool readFiniteCoefficients(Serializer::ReadBlock& p_block, const char* p_tag, SphericalHarmonics& r_harmonics) {
  SphericalHarmonics stored = r_harmonics;
  p_block.readBlockBytes(p_tag, stored.coefficients, sizeof(stored.coefficients));
  bool finite = true;
  for (int i = 0; i < 9; ++i)
    for (int c = 0; c < 4; ++c) {
      if (std::isfinite(stored.coefficients[i][c])) r_harmonics.coefficients[i][c] = stored.coefficients[i][c];
      else finite = false;
    }
  return finite;
}

// Reads the blocks from the stream's position; false after a logged error.
bool readSkyBlocks(Stream& p_stream, SkyFileContents& r_contents) {
  Serializer serializer(&p_stream);
  bool hasReflection = false, hasBackground2 = false, hasBackground = false, hasImportance = false;
  {
    Serializer::ReadBlock block("QXSky", serializer);
    if (block.found()) {
      bool finite = readFiniteSkyFloat(block, "bright", &r_contents.brightness);
      finite = readFiniteSkyFloat(block, "bgbright", &r_contents.backgroundBrightness) && finite;
      finite = readFiniteCoefficients(block, "sphere", r_contents.skyCoefficients) && finite;
      r_contents.lightingCoefficients = r_contents.skyCoefficients;
      r_contents.lightingCoefficients.convolveCosine();
      r_contents.backgroundCoefficients = r_contents.lightingCoefficients;
      finite = readFiniteCoefficients(block, "bgsphere", r_contents.backgroundCoefficients) && finite;
      finite = readFiniteSkyFloat(block, "avgLum", &r_contents.averageLuminance) && finite;
      if (!finite) logWarning("the sky's settings hold numbers that are not finite; they are left out");
      block.readBlockBool("hasrefl", &hasReflection);
      block.readBlockBool("hasbg2", &hasBackground2);
      block.readBlockBool("hasbg", &hasBackground);
      block.readBlockBool("hasImp", &hasImportance);
      bool useImportance = r_contents.useImportance != 0;
      block.readBlockBool("useImp", &useImportance);
      r_contents.useImportance = useImportance ? 1 : 0;
    }
    if (!block.found() || !hasReflection) {
      logError("invalid skybox (has no specular image data)");
      return false;
    }
  }
  if (!(r_contents.reflection = readImageBlock(serializer, "ReflImg", false))) return false;
  if (hasBackground2) {
    if (!(r_contents.background = readImageBlock(serializer, "BackImg2", true))) return false;
  } else if (hasBackground) {
    if (!(r_contents.background = readImageBlock(serializer, "BackImg", false))) return false;
  }
  return !hasImportance || (r_contents.importance = readImageBlock(serializer, "ImpImg", false));
}

// readSkyBlocks where memory runs out (a large sky under a memory limit) as a logged error:
// the caller goes on with the sky it has, and nothing read so far is kept.
bool readSkyFile(Stream& p_stream, SkyFileContents& r_contents) {
  try {
    return readSkyBlocks(p_stream, r_contents);
  } catch (const std::bad_alloc&) {
    r_contents = SkyFileContents();
    logError("cannot read the sky: not enough memory for its images");
    return false;
  }
}

// The sky of what a file held, its textures made. Main thread only.
SmartReference<SkyBoxResource> buildSkyBox(const SkyFileContents& p_contents) {
  SmartReference<SkyBoxResource> sky = new SkyBoxResource;
  sky->brightness = p_contents.brightness;
  sky->backgroundBrightness = p_contents.backgroundBrightness;
  sky->useImportance = p_contents.useImportance;
  sky->averageLuminance = p_contents.averageLuminance;
  sky->skyCoefficients = p_contents.skyCoefficients;
  sky->lightingCoefficients = p_contents.lightingCoefficients;
  sky->backgroundCoefficients = p_contents.backgroundCoefficients;
  if (!sky->buildTextures(p_contents.reflection, p_contents.background, p_contents.importance)) {
    // Without a graphics device (command-line tools) no sky becomes textures: that is no fault
    // of the file.
    if (cpr::Render::isInitialized())
      logError("invalid skybox (its images cannot become textures)");
    else
      logDebug("skybox not loaded: no graphics device for its textures");
    return nullptr;
  }
  const StoredGGXReflection& ggx = p_contents.ggx;
  if (ggx.cube) {
    if (ggx.device == filterDeviceText())
      sky->filter.offerGGXReflection(ggx.cube, sky->reflectionTexture, ggx.samples, ggx.dither);
    else
      logDebug("the sky's stored filtered reflection was made on another device (%s)", ggx.device.c_str());
  }
  // The lit scene filters the sky's reflection, unless the file's own filtered cube stands in:
  // the filter's program compiles beside the sky's, which are waited for where a sky is first
  // drawn.
  if (!sky->filter.hasOfferedGGXReflection()) sky->filter.startCompiling();
  return sky;
}

// Reads the sky file and the filtered reflection beside it; false after a logged error.
bool readSkyFileAndFilter(const std::string& p_located, FileStream& r_file, SkyFileContents& r_contents) {
  if (!readSkyFile(r_file, r_contents)) return false;
  readSkyGGXFile(skyGGXFilePath(p_located), r_contents.reflection, r_contents.ggx);
  return true;
}

// A sky file read on a worker, for the getSkyBoxResource that asks for its path.
class SkyFileReadJob : public Job {
 public:
  explicit SkyFileReadJob(std::string p_located) : located(std::move(p_located)) {}
  void run() override {
    FileStream file;
    opened = file.open(located.c_str(), FILE_MODE_READ);
    read = opened && readSkyFileAndFilter(located, file, contents);
  }

  const std::string located;
  bool opened = false;
  bool read = false;
  SkyFileContents contents;
};

// The reads started and not yet asked for, by located path. Main thread only.
std::map<std::string, SmartReference<SkyFileReadJob>>& skyFileReads() {
  static std::map<std::string, SmartReference<SkyFileReadJob>> s_reads;
  return s_reads;
}

std::string locateSkyFile(const char* p_path) {
  std::string located = p_path;
  FileTypeSet skies;
  addFileTypeByExtension(skies, "qxsky");
  locateFile(located, skies, true);
  return located;
}

// The file a path names (its macros expanded), as the device and inode that stay the same
// however the path is spelt; nothing for a path that names no file.
std::optional<std::pair<dev_t, ino_t>> fileIdentity(const char* p_path) {
  if (!p_path || !*p_path) return std::nullopt;
  std::string path = p_path;
  if (path.find('%') != std::string::npos) pathExpandMacros(path);
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return std::make_pair(info.st_dev, info.st_ino);
}

// The sky already read from the located file under another spelling of its path (relative or
// absolute, through "..", a link): one file is one sky, whatever path asks for it.
SkyBoxResource* cachedSkyOfFile(const std::string& p_located) {
  const auto wanted = fileIdentity(p_located.c_str());
  if (!wanted) return nullptr;
  SmartReference<ResourceCacheIterator> at;
  const char* name = nullptr;
  while (Resource* resource = nextResource(at, &name)) {
    if (resource->typeCode() != RESOURCE_SKYBOX || !name || !*name) continue;
    if (fileIdentity(name) == wanted) return static_cast<SkyBoxResource*>(resource);
  }
  return nullptr;
}

}  // namespace

SmartReference<SkyBoxResource> readSkyBox(Stream& p_stream) {
  SkyFileContents contents;
  return readSkyFile(p_stream, contents) ? buildSkyBox(contents) : nullptr;
}

bool writeSkyBox(const SkyBoxResource& p_sky, Stream& p_stream, bool p_ddsOnly) {
  Serializer serializer(&p_stream);
  const bool distinctBackground = p_sky.backgroundImage && p_sky.backgroundImage != p_sky.reflectionImage;
  const bool background2 = !p_ddsOnly && distinctBackground && p_sky.backgroundImage->format() == cpr::BC6H;
  const bool background = distinctBackground && !background2;
  bool ok;
  {
    Serializer::WriteBlock block("QXSky", serializer);
    block.addFloat("bright", p_sky.brightness);
    block.addFloat("bgbright", p_sky.backgroundBrightness);
    block.addBytes("sphere", p_sky.skyCoefficients.coefficients, sizeof(p_sky.skyCoefficients.coefficients));
    if (std::memcmp(p_sky.backgroundCoefficients.coefficients, p_sky.lightingCoefficients.coefficients,
                    sizeof(p_sky.lightingCoefficients.coefficients)) != 0)
      block.addBytes("bgsphere", p_sky.backgroundCoefficients.coefficients,
                     sizeof(p_sky.backgroundCoefficients.coefficients));
    block.addFloat("avgLum", p_sky.averageLuminance);
    block.addBool("hasrefl", bool(p_sky.reflectionImage));
    block.addBool("hasbg2", background2);
    block.addBool("hasbg", background);
    block.addBool("hasImp", bool(p_sky.importanceImage));
    block.addBool("useImp", p_sky.useImportance != 0);
    ok = block.finish();
  }
  if (p_sky.reflectionImage) ok = writeImageBlock(serializer, "ReflImg", p_sky.reflectionImage, false) && ok;
  if (background2) ok = writeImageBlock(serializer, "BackImg2", p_sky.backgroundImage, true) && ok;
  if (background) ok = writeImageBlock(serializer, "BackImg", p_sky.backgroundImage, false) && ok;
  if (p_sky.importanceImage) ok = writeImageBlock(serializer, "ImpImg", p_sky.importanceImage, false) && ok;
  return ok;
}

SmartReference<SkyBoxResource> getSkyBoxResource(const char* p_path) {
  if (!p_path || !*p_path) return nullptr;
  if (Resource* cached = findResource(p_path)) {
    if (cached->typeCode() == RESOURCE_SKYBOX)
      return SmartReference<SkyBoxResource>(static_cast<SkyBoxResource*>(cached));
  }
  const std::string located = locateSkyFile(p_path);
  if (SkyBoxResource* same = cachedSkyOfFile(located)) return SmartReference<SkyBoxResource>(same);
  SmartReference<SkyBoxResource> sky;
  auto started = skyFileReads().find(located);
  if (started != skyFileReads().end()) {
    // Read on a worker since the start: only the textures are left to make.
    const SmartReference<SkyFileReadJob> job = started->second;
    skyFileReads().erase(started);
    job->wait();
    if (!job->opened) {
      logError("cannot open sky %s", located.c_str());
      return nullptr;
    }
    logDebug("opening sky %s...", located.c_str());
    if (job->read) sky = buildSkyBox(job->contents);
  } else {
    FileStream file;
    if (!file.open(located.c_str(), FILE_MODE_READ)) {
      logError("cannot open sky %s", located.c_str());
      return nullptr;
    }
    logDebug("opening sky %s...", located.c_str());
    SkyFileContents contents;
    if (readSkyFileAndFilter(located, file, contents)) sky = buildSkyBox(contents);
  }
  if (sky) registerResource(sky.get(), located.c_str());
  return sky;
}

std::string skyGGXFilePath(const std::string& p_skyPath) {
  const size_t dot = p_skyPath.rfind('.');
  const size_t slash = p_skyPath.rfind('/');
  const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (extension ? p_skyPath.substr(0, dot) : p_skyPath) + ".qxggx";
}

bool writeSkyGGXFile(SkyBoxResource& p_sky, const float (*p_samples)[3], float p_dither, const char* p_path) {
  if (!p_sky.reflectionImage || !p_sky.filter.ggxReflection(p_sky.reflectionTexture, p_samples, p_dither)) {
    logError("cannot filter the sky's reflection");
    return false;
  }
  const ImageHandle cube = p_sky.filter.readMadeGGXReflection();
  if (!cube) {
    logError("cannot read the sky's filtered reflection back");
    return false;
  }
  SafeFileWriter file(p_path);
  bool ok = file.isOpen();
  if (ok) {
    Serializer serializer(&file);
    {
      Serializer::WriteBlock block("QXSkyGGX", serializer);
      block.addU64("reflhash", imageHash(*p_sky.reflectionImage));
      block.addU64("cubehash", imageHash(*cube));
      block.addString("device", filterDeviceText());
      block.addBytes("samples", p_samples, sizeof(float) * 3 * SkyFilter::kGGXSamples);
      block.addFloat("dither", p_dither);
      ok = block.finish();
    }
    ok = writeImageBlock(serializer, "GGXImg", cube, false) && ok && file.commit();
  }
  if (!ok) logError("cannot write %s", p_path ? p_path : "");
  return ok;
}

void startReadingSkyBox(const char* p_path) {
  if (!p_path || !*p_path || findResource(p_path)) return;
  const std::string located = locateSkyFile(p_path);
  if (cachedSkyOfFile(located)) return;
  SmartReference<SkyFileReadJob>& job = skyFileReads()[located];
  if (job) return;
  job = new SkyFileReadJob(located);
  defaultJobQueue().submit(job);
}

SmartReference<SkyBoxResource> createSkyBoxFromImage(const char* p_path, float p_lightClamp) {
  ImageHandle image = loadImageFile(p_path, true);
  if (!image) return nullptr;
  const uint32_t loadedFormat = image->format();
  if (!hasPixelFunctions(loadedFormat)) {
    logError("cannot use this texture format for sky box manipulation");
    return nullptr;
  }
  ImageHandle cube = image;
  if (image->layerCount() != 6) {
    const uint64_t w = image->width(), h = image->height();
    if (w * 4 == h * 3)
      cube = crossToCube(image, true);
    else if (w * 3 == h * 4)
      cube = crossToCube(image, false);
    else
      cube = panoramaToCube(image);
    if (!cube) {
      logError("cannot convert %s into a cube map", p_path);
      return nullptr;
    }
  }
  if (cube->format() != cpr::RGBA_FLOAT32) cube = convertImageFormat(cube, cpr::RGBA_FLOAT32);
  if (!cube) return nullptr;
  // 8- and 16-bit integer pictures hold sRGB values, grey ones as much as colour ones.
  if (loadedFormat == cpr::BGRA8 || loadedFormat == cpr::RGBA16 || loadedFormat == cpr::R8 ||
      loadedFormat == cpr::R16)
    imageSRGBToLinear(cube);
  if (const uint64_t blackened = blackenNonFiniteTexels(*cube))
    logWarning("sky image %s: %llu texels that are not finite numbers are taken as black", p_path,
               static_cast<unsigned long long>(blackened));

  // Block-compressed textures are made of whole 4x4 blocks: faces of other sizes (the 2x2 faces
  // of a panorama narrower than 16 texels) keep their texels uncompressed.
  ImageHandle background = cube->width() % 4 == 0 && cube->height() % 4 == 0
                               ? compressImageBC6H(cube)
                               : convertImageFormat(cube, cpr::RGBA_FLOAT16);
  ImageHandle reflection = resizeImage(cube, kReflectionFaceSize, kReflectionFaceSize, cpr::RGBA_FLOAT16);
  if (!background || !reflection || (reflection->mipCount() < 2 && !generateImageMips(reflection, false))) {
    logError("cannot build the sky images of %s", p_path);
    return nullptr;
  }
  SmartReference<SkyBoxResource> sky = new SkyBoxResource;
  if (!sky->buildTextures(reflection, background, nullptr)) {
    logError("cannot build the sky textures of %s", p_path);
    return nullptr;
  }
  sky->filter.startCompiling();
  if (!sky->recomputeLighting(p_lightClamp)) return nullptr;
  return sky;
}

}  // namespace orvo
