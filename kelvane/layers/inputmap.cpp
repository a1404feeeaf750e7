/*
 * Describes a texture input and gets it loaded in one of two ways: by a background job from its
 * reference text, or directly by resource name. refresh starts the job or takes a cached texture,
 * load waits for the job or loads by name, and a successful load ends in setResource, which
 * rewrites the source from the texture. A name that failed is remembered, so repeated getTexture
 * calls do not load it by name again until resetLoadState or setResource clears that memory.
 */
#include "layers/inputmap.h"

#include "core/jobqueue.h"
#include "core/log.h"
#include "resource/resource.h"
#include "resource/texturereference.h"

namespace orvo {

namespace {

struct TypeEntry {
  const char* identifier;
  const char* name;
  int channel;
};

// Indexed by InputMapType, so the rows must keep the enum's order; a row out of place would give a
// type the channel of another. Index 19 still needs its identifier, because
// InputMapProcessor::prepass adds one shader define per type.
const TypeEntry kTypes[INPUT_MAP_MAX_ENUM] = {
    {"INPUT_AO", "AO", 7},
    {"INPUT_CURVATURE", "Curvature", -1},
    {"INPUT_NORMAL", "Normal", 1},
    {"INPUT_NORMAL_OBJECT", "Normal Object", -1},
    {"INPUT_THICKNESS", "Thickness", 14},
    {"INPUT_GENERIC", "Generic", -1},
    {"INPUT_ALBEDO", "Albedo", 2},
    {"INPUT_GLOSS", "Gloss", 4},
    {"INPUT_ROUGHNESS", "Roughness", 5},
    {"INPUT_METALNESS", "Metalness", 6},
    {"INPUT_SPECULAR", "Specular", 3},
    {"INPUT_TRANSPARENCY", "Transparency", 9},
    {"INPUT_EMISSIVE", "Emissive", 13},
    {"INPUT_HEIGHT", "Height", 10},
    {"INPUT_CAVITY", "Cavity", 8},
    {"INPUT_MATERIAL_ID", "Material ID", -1},
    {"INPUT_OBJECT_ID", "Object ID", -1},
    {"INPUT_UV_ISLAND", "UV Island", -1},
    {"INPUT_GROUP_ID", "Group ID", -1},
    {"INPUT_ALBEDO_METAL_DEPRECATED", "Invalid Input Enum", -1},
    {"INPUT_BUMP", "Bump", 12},
    {"INPUT_FUZZ", "Fuzz", 17},
    {"INPUT_TRANSMISSION_MASK", "Transmission Mask", 15},
    {"INPUT_SHEEN", "Sheen", 18},
    {"INPUT_SHEEN_ROUGHNESS", "Sheen Roughness", 19},
    {"INPUT_ANISO_DIR", "Anisotropic Dir.", 16},
    {"INPUT_CUSTOM", "Custom", 20},
    {"INPUT_REFRACTION_DEPTH", "Refraction Depth", 21},
    {"INPUT_GLINT", "Glint", 22},
    {"INPUT_GLINT_ROUGHNESS", "Glint Roughness", 23},
};

constexpr uint64_t kFnvStart = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

// Multiplying before the xor makes this FNV-1; the other order is FNV-1a and would give different
// hashes.
void fnv(uint64_t& r_hash, uint8_t p_byte) {
  r_hash *= kFnvPrime;
  r_hash ^= p_byte;
}

}  // namespace

const char* inputMapTypeName(int32_t p_type) {
  return p_type >= 0 && p_type < INPUT_MAP_MAX_ENUM ? kTypes[p_type].name : "Invalid Input Enum";
}

const char* inputMapTypeIdentifier(int32_t p_type) {
  return p_type >= 0 && p_type < INPUT_MAP_MAX_ENUM ? kTypes[p_type].identifier : "";
}

int inputMapChannel(int32_t p_type) {
  return p_type >= 0 && p_type < INPUT_MAP_MAX_ENUM ? kTypes[p_type].channel : -1;
}

bool InputMapSource::setReference(const std::string& p_text, SmartReference<TextureLoadJob>* r_job) {
  cpr::TextureDesc desc;
  uint32_t flags = TEXTURE_FLAG_MIPS | TEXTURE_FLAG_WATCH;
  bool visible = true;
  SmartReference<TextureLoadJob> job = readTextureReference(p_text, desc, flags, &visible, true);
  if (!job) return false;
  // A job that already carries its resource needs no run in the queue. The name then comes from
  // the resource if it has one, else from the job's path.
  if (!job->resource) defaultJobQueue().submit(job);
  name = job->resource && job->resource->name() ? std::string(job->resource->name()) : job->path;
  this->flags = int32_t(job->flags);
  reference = p_text;
  if (r_job) *r_job = job;
  return true;
}

InputMap::InputMap(const InputMap& p_other) { *this = p_other; }

InputMap& InputMap::operator=(const InputMap& p_other) {
  if (this == &p_other) return *this;
  shown = p_other.shown;
  enabled = p_other.enabled;
  flipX = p_other.flipX;
  flipY = p_other.flipY;
  flipZ = p_other.flipZ;
  leftHanded = p_other.leftHanded;
  type = p_other.type;
  // The job stays with the map it was started for; the copy can still load by source.name. The
  // failure memory is copied below, so the copy does not retry a name that failed.
  pendingLoad.release();
  texture = p_other.texture;
  source = p_other.source;
  m_failedName = p_other.m_failedName;
  return *this;
}

void InputMap::setResource(const SmartReference<TextureResource>& p_texture) {
  texture = p_texture;
  if (texture) {
    source.name = texture->name() ? texture->name() : "";
    source.flags = int32_t(texture->flags());
    source.reference = texture->writeReference(true);
    // The same value hash() takes from the texture, so the hash stays equal when just the source
    // is left and the settings have not changed.
    source.stamp = texture->settingsHash();
  } else {
    source = InputMapSource();
  }
  m_failedName.clear();
}

namespace {
uint64_t g_loadsRun = 0;
}  // namespace

uint64_t InputMap::loadsRun() { return g_loadsRun; }

cpr::Texture* InputMap::getTexture() {
  if (!texture && (pendingLoad || !source.name.empty())) load();
  return texture ? &texture->texture() : nullptr;
}

void InputMap::load() {
  if (texture || (!pendingLoad && source.name.empty())) return;
  bool fresh = false;
  SmartReference<TextureResource> loaded;
  std::string error;
  if (pendingLoad) {
    // Counted before the outcome is known, so failed loads count as well.
    ++g_loadsRun;
    loaded = resolvePendingTexture(pendingLoad, &error);
    fresh = true;
  } else {
    // A name whose load failed before is not tried again until the state is reset.
    if (m_failedName == source.name) return;
    ++g_loadsRun;
    // Looked up before the load, which may itself fill the cache; a texture found here is not
    // logged as newly loaded.
    Resource* cached = findResource(source.name.c_str());
    cpr::TextureDesc desc;
    loaded = getTextureResource(source.name.c_str(), desc, uint32_t(source.flags), false, &error);
    fresh = cached == nullptr;
  }
  if (loaded) {
    // setResource overwrites source.name, so the requested name is kept for the log.
    const std::string name = source.name;
    setResource(loaded);
    if (fresh) logInfo("InputMap Loaded: %s", name.c_str());
    return;
  }
  if (m_failedName != source.name) logError("failed to load InputMap resource %s, input lost!", source.name.c_str());
  m_failedName = source.name;
}

void InputMap::refresh() {
  // A cached resource is taken at once through load. Otherwise a job starts, provided nothing is
  // loaded or pending, there is a reference text and the name has not failed before.
  if (!source.name.empty() && findResource(source.name.c_str())) {
    load();
    return;
  }
  if (texture || pendingLoad || source.name.empty() || source.reference.empty() || m_failedName == source.name) return;
  cpr::TextureDesc desc;
  uint32_t flags = 0;
  bool visible = true;
  pendingLoad = readTextureReference(source.reference, desc, flags, &visible, true);
  if (pendingLoad && !pendingLoad->resource) defaultJobQueue().submit(pendingLoad);
}

void InputMap::ensureLoaded() {
  if (!texture && (pendingLoad || !source.name.empty())) load();
}

// Tells that the map is described, not that its texture is loaded: an enabled map whose load
// failed still counts through its source name.
bool InputMap::present() const { return enabled && (texture || pendingLoad || !source.name.empty()); }

// The stamp goes in low byte first, so the value does not depend on the machine's byte order. The
// type is not part of it; InputMapProcessor::settingsHash adds its own.
uint64_t InputMap::hash() const {
  uint64_t h = kFnvStart;
  for (bool flag : {shown, enabled, flipX, flipY, flipZ, leftHanded}) fnv(h, flag ? 1 : 0);
  const uint32_t stamp = texture ? texture->settingsHash() : source.stamp;
  for (int i = 0; i < 4; ++i) fnv(h, uint8_t(stamp >> (8 * i)));
  return h;
}

void InputMap::resetLoadState() {
  pendingLoad.release();
  m_failedName.clear();
}

}  // namespace orvo
