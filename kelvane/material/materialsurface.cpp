// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/materialsurface.h"

#include <cjson/cJSON.h>
#include <cstring>

#include "core/datafolder.h"
#include "core/event.h"
#include "core/filesystem.h"
#include <unistd.h>
#include "core/log.h"
#include "core/missingfiles.h"
#include "core/filetype.h"
#include "core/path.h"
#include "material/materialevents.h"
#include "material/materialfile.h"
#include "material/materialresource.h"
#include "material/matfieldtexture.h"
#include "resource/texturereference.h"
#include "resource/texturestatistics.h"

namespace orvo {

namespace {

// Holds the state behind a material fill and keeps it consistent as it is edited, stored, restored
// and evicted. Changing the material or a texture leads to refreshDefaults, which recomputes the
// default colours that the fill pass later compares the chosen colours with. Channel textures can
// be unfinished jobs or pending text, and finishTextureLoads and loadPendingTextures turn those
// into textures. Both stored forms find the material again by name and then refresh the defaults
// without resetting colours, so the colours just read survive.
bool isObject(const JSONNode& p_node) { return p_node.isValid() && cJSON_IsObject(p_node.item()); }

// The material a stored surface names: the scene's material of that name, else a material file
// of that name. Both stored forms relink so; a tool preset naming a palette material would
// otherwise come back without it.
SmartReference<MaterialResource> materialByName(const std::string& p_name) {
  // The type test is what makes the cast valid: a resource of another type under the same name
  // falls through to the file lookup.
  Resource* cached = findResource(p_name.c_str());
  if (cached && cached->typeCode() == RESOURCE_MATERIAL) return static_cast<MaterialResource*>(cached);
  return loadMaterial(p_name.c_str(), p_name.c_str(), false);
}

// Guards indexing into channels and channelRevision, and also shifts of 1u by the channel, which
// stay inside 32 bits because the highest index is 23.
bool inRange(int p_channel) { return p_channel >= 0 && p_channel < MATERIAL_SURFACE_CHANNELS; }

// Gives the folder with forward slashes and no trailing slash or dot, so that a name starting with
// a slash can be appended directly. For example "C:\work\." becomes "C:/work/." and then
// "C:/work". The size test keeps a bare "/" from being emptied.
std::string workingFolder() {
  std::string folder = pathMakeAbsolute(".");
  for (char& c : folder)
    if (c == '\\') c = '/';
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '.')) folder.pop_back();
  return folder;
}

// The working folder's data file, else the program's data folder's (tools run elsewhere).
SmartReference<TextureResource> substituteTexture(const char* p_file) {
  std::string path = workingFolder() + p_file;
  // The names passed in start with a slash to suit the join above; dataFilePath gets the name
  // without it.
  if (::access(path.c_str(), R_OK) != 0) path = dataFilePath(p_file + 1);
  return getTextureResource(path.c_str(), cpr::TextureDesc(), 0, false);
}

// Blocks until the job is done. The wait comes first because the job's fields are only settled
// afterwards; a job that then holds neither a resource nor an image is run on this thread before
// it is resolved.
SmartReference<TextureResource> resolveJob(SmartReference<TextureLoadJob>& r_job) {
  r_job->wait();
  if (!r_job->resource && !r_job->image) r_job->run();
  return resolvePendingTexture(r_job);
}

}  // namespace

MaterialSurface::MaterialSurface(SmartReference<MaterialResource> p_material) {
  // The kind flags have to be set before any refresh, because refreshDefaults uses them to decide
  // which defaults are reduced to grey.
  for (int n = 0; n < MATERIAL_SURFACE_CHANNELS; ++n) channels[n].flags = channelKindFlags(n);
  // With a null material this sets every channel to mode 0 and returns before refreshing, as the
  // pointer has not changed.
  setMaterial(std::move(p_material), true);
  whiteTexture = substituteTexture("/data/texture/white.tga");
  grayTexture = substituteTexture("/data/texture/gray.tga");
  // Channels 10 and 12 start at the value of the gray texture that fillUniforms substitutes for
  // them. A flat 0.5 against a reference of 0.5 gives a value scale of 1, so nothing shifts.
  channels[10].setColor(0.5f, 0.5f, 0.5f);
  channels[12].setColor(0.5f, 0.5f, 0.5f);
  channels[1].settings[0].leftHandedNormals = projectNormalsLeftHanded();
}

MaterialSurface::MaterialSurface(const MaterialSurface& p_other) { copyFrom(p_other); }

MaterialSurface& MaterialSurface::operator=(const MaterialSurface& p_other) {
  // Self-assignment is skipped because the memcpy in copyFrom must not be given overlapping
  // memory. The assigned surface keeps its own fill target.
  if (this != &p_other) copyFrom(p_other);
  return *this;
}

MaterialSurface::~MaterialSurface() = default;

// Members are copied by hand, so a new member has to be added here or copies will lose it.
// Textures, material and fill shader are shared by reference. texturesDeferred must travel with
// the channels, since it decides whether their pending text is ever loaded.
void MaterialSurface::copyFrom(const MaterialSurface& p_other) {
  for (int n = 0; n < MATERIAL_SURFACE_CHANNELS; ++n) channels[n] = p_other.channels[n];
  projector = p_other.projector;
  std::memcpy(channelRevision, p_other.channelRevision, sizeof(channelRevision));
  solidMat = p_other.solidMat;
  texturesDeferred = p_other.texturesDeferred;
  whiteTexture = p_other.whiteTexture;
  grayTexture = p_other.grayTexture;
  m_material = p_other.m_material;
  m_fillShader = p_other.m_fillShader;
}

// The modes are set before the pointer is compared, so passing the current material again still
// puts every channel back in mode 1, but refreshes no defaults.
void MaterialSurface::setMaterial(SmartReference<MaterialResource> p_material, bool p_refresh) {
  const bool has = p_material != nullptr;
  for (MaterialChannel& ch : channels) {
    ch.mode = has ? 1 : 0;
    if (has) ch.settings[1].contrast = 1.0f;
  }
  if (p_material.get() == m_material.get()) return;
  m_material = std::move(p_material);
  if (p_refresh) refreshDefaults(ALL_CHANNELS_MASK, true);
}

uint32_t MaterialSurface::detachMaterial(const MaterialResource* p_material, bool p_allowed) {
  // The null test matters: without it a null argument would match a surface that has no material.
  if (!p_allowed || !p_material || p_material != m_material.get()) return 0;
  setMaterial(nullptr, true);
  return refreshMaterialChannels();
}

uint32_t MaterialSurface::refreshMaterialChannels() {
  uint32_t mask = 0;
  for (int n = 0; n < MATERIAL_SURFACE_CHANNELS; ++n)
    if (channels[n].mode == 1) {
      // Bit n stands for channel n, so channels 0 and 2 in mode 1 give a mask of 5. With no such
      // channel the mask is 0 and refreshDefaults returns at once.
      mask |= 1u << n;
      channels[n].settings[1].contrast = 1.0f;
    }
  refreshDefaults(mask, true);
  return mask;
}

void MaterialSurface::setChannelColor(int p_channel, float p_red, float p_green, float p_blue) {
  if (!inRange(p_channel)) return;
  MaterialChannel& ch = channels[p_channel];
  ch.setColor(p_red, p_green, p_blue);
  // With no material and no usable texture there is nothing to average, so a fixed default is
  // stored. Its components do not sum to zero, which keeps fillUniforms from switching on
  // replaceColor as it does for the zeros refreshDefaults leaves.
  if (!m_material && (texturesDeferred || !ch.textureEnabled || !ch.texture)) {
    float* d = ch.record().defaultColor;
    if (p_channel == 1) {
      d[0] = 0.5f, d[1] = 0.5f, d[2] = 1.0f;
    } else {
      d[0] = d[1] = d[2] = 1.0f;
    }
    d[3] = 0.0f;
  }
}

void MaterialSurface::setChannelTexture(int p_channel, SmartReference<TextureResource> p_texture) {
  if (!inRange(p_channel)) return;
  // The comparison is with the active texture, which is null for a disabled channel or one driven
  // by the material. Passing null there changes nothing, while passing the channel's own hidden
  // texture enables it again.
  if (p_texture.get() == getActiveChannelTexture(p_channel).get()) return;
  MaterialChannel& ch = channels[p_channel];
  ch.textureEnabled = true;
  ch.setTexture(std::move(p_texture));
  // Runs after the texture is in place, because the refresh averages whichever texture is active
  // at that moment.
  refreshDefaults(1u << p_channel, true);
  // hash() folds in this counter, so the hash input changes even if the channel's own hash does
  // not.
  ++channelRevision[p_channel];
}

void MaterialSurface::getChannelColor(int p_channel, float r_rgba[4]) const {
  if (!inRange(p_channel)) {
    r_rgba[0] = r_rgba[1] = r_rgba[2] = r_rgba[3] = 0.0f;
    return;
  }
  channels[p_channel].getColor(r_rgba);
  // Alpha is 1 for every valid channel, whatever getColor wrote; an index out of range yields 0
  // there.
  r_rgba[3] = 1.0f;
}

// Returns the texture even when it is disabled or the material supplies the channel;
// getActiveChannelTexture applies those two tests.
SmartReference<TextureResource> MaterialSurface::getChannelTexture(int p_channel) const {
  if (texturesDeferred || !inRange(p_channel)) return nullptr;
  return channels[p_channel].texture;
}

SmartReference<TextureResource> MaterialSurface::getActiveChannelTexture(int p_channel) const {
  if (texturesDeferred || !inRange(p_channel)) return nullptr;
  const MaterialChannel& ch = channels[p_channel];
  // Mode 1 hides the texture only while a material is set; without one, an enabled texture is
  // still used.
  if (!ch.textureEnabled || (m_material && ch.mode == 1)) return nullptr;
  return ch.texture;
}

ChannelSource MaterialSurface::channelSource(int p_channel) const {
  return inRange(p_channel) ? channels[p_channel].source(*this, p_channel) : CHANNEL_SOURCE_COLOR;
}

// Recomputes the default colour of each channel in the mask. The active texture comes first, then
// the material's statistics, then zeros. Bits above channel 23 are dropped, and an empty mask does
// nothing, not even load deferred textures.
void MaterialSurface::refreshDefaults(uint32_t p_mask, bool p_resetColors) {
  p_mask &= ALL_CHANNELS_MASK;
  if (!p_mask) return;
  // Deferred textures are loaded first, because getActiveChannelTexture returns none while the
  // flag is set and the averages would then come from the wrong source. A refresh with a non-empty
  // mask therefore ends the deferral.
  if (texturesDeferred) {
    loadPendingTextures();
    finishTextureLoads();
  }
  // Computed once, since the same hash is passed along for each channel that takes its average
  // from the material.
  const uint64_t materialHash = m_material ? m_material->computeHash() : 0;
  const bool metal = projectUsesMetalWorkflow();
  for (int n = 0; n < MATERIAL_SURFACE_CHANNELS; ++n) {
    if (!(p_mask & (1u << n))) continue;
    MaterialChannel& ch = channels[n];
    // Comes before the defaults are written, so the values stored below replace whatever the reset
    // leaves in them.
    if (p_resetColors) ch.resetColor(n);
    // Channel 1 is not averaged: it gets the flat normal, x and y at 0.5 and z at 1, whatever its
    // source.
    if (n == 1) {
      float* d = ch.record().defaultColor;
      d[0] = 0.5f, d[1] = 0.5f, d[2] = 1.0f, d[3] = 0.0f;
      continue;
    }
    float* written = nullptr;
    if (SmartReference<TextureResource> texture = getActiveChannelTexture(n)) {
      textureMeanColor(texture.get(), ch.settings[0].defaultColor);
      written = ch.settings[0].defaultColor;
    } else if (m_material) {
      const TextureStatistics average =
          materialChannelStatistics(m_material.get(), uint32_t(n), metal ? 1 : 0, materialHash);
      written = ch.record().defaultColor;
      std::memcpy(written, average.mean, 16);
    } else {
      // Both records are cleared, so the default is zero whichever one is in use. fillUniforms
      // takes a zero sum as the sign to replace the colour instead of shifting it.
      std::memset(ch.settings[0].defaultColor, 0, 16);
      std::memset(ch.settings[1].defaultColor, 0, 16);
    }
    // A grey channel keeps the largest of red, green and blue in all three: a mean of (0.2, 0.6,
    // 0.4) becomes (0.6, 0.6, 0.6, 0). The pointer is still null when zeros were stored, so that
    // case is skipped.
    if (written && (ch.flags & CHANNEL_KIND_GRAYSCALE)) {
      float m = written[0];
      if (written[1] > m) m = written[1];
      if (written[2] > m) m = written[2];
      written[0] = written[1] = written[2] = m;
      written[3] = 0.0f;
    }
  }
}

bool MaterialSurface::refreshChannelDefault(int p_channel) {
  if (!inRange(p_channel)) return false;
  float before[4];
  channels[p_channel].getDefaultColor(before);
  refreshDefaults(1u << p_channel, false);
  float after[4];
  channels[p_channel].getDefaultColor(after);
  // Compares bits, not numbers: 0.0 turning into -0.0 counts as a change, while an identical NaN
  // does not.
  return std::memcmp(before, after, 16) != 0;
}

uint64_t MaterialSurface::hash(int p_channel) const {
  uint64_t h = projector.hash(FNV1_OFFSET_BASIS);
  if (m_material) {
    h = fnv1Fold64(h, m_material->computeHash());
    // solidMat counts only with a material, just as write stores it only then, so toggling it
    // without one leaves the hash alone.
    h = fnv1Fold64(h, solidMat ? 1 : 0);
  }
  // A negative index also falls through to the hash over all channels.
  if (p_channel >= 0 && p_channel < MATERIAL_SURFACE_CHANNELS) {
    h = fnv1Fold64(h, channels[p_channel].hash());
    return fnv1Fold64(h, channelRevision[p_channel]);
  }
  for (int n = 0; n < MATERIAL_SURFACE_CHANNELS; ++n) {
    h = fnv1Fold64(h, channels[n].hash());
    h = fnv1Fold64(h, channelRevision[n]);
  }
  return h;
}

// --- Binary form --------------------------------------------------------------------------------

void MaterialSurface::write(Serializer& r_serializer) const {
  {
    Serializer::WriteBlock block("MatSrf", r_serializer);
    block.addBool("hasMat", m_material != nullptr);
    block.addBool("AMBFixed", true);
    if (m_material) {
      block.addString("matName", m_material->name() ? m_material->name() : "unknown");
      block.addBool("solidMat", solidMat);
    }
    projector.write(block);
    const uint8_t count = MATERIAL_SURFACE_CHANNELS;
    block.addBytes("numC", &count, 1);
    block.finish();
  }
  // Channels follow the closed "MatSrf" block in index order and without an id, so read depends on
  // this order and on the stored count.
  for (const MaterialChannel& ch : channels) ch.write(r_serializer);
}

bool MaterialSurface::read(Serializer& r_serializer, bool p_deferTextures) {
  const bool history = r_serializer.context != 0;
  bool found = false, intact = true;
  uint32_t count = 0;
  {
    Serializer::ReadBlock block("MatSrf", r_serializer);
    found = block.found();
    intact = !block.refused();
    if (found) {
      uint8_t byte = 0;
      const bool hasMat = block.readBlockBytes("hasMat", &byte, 1) && byte != 0;
      block.readBlockBytes("AMBFixed", &byte, 1);
      if (hasMat) {
        if (block.readBlockBytes("solidMat", &byte, 1)) solidMat = byte != 0;
        std::string name;
        if (block.readBlockString("matName", &name, 1)) {
          m_material = materialByName(name);
        }
      }
      projector.read(block);
      // "numC" is one byte; of a field of another size the first byte is used after the report.
      if (const Serializer::FieldHeader* field = block.findField("numC")) {
        if (field->size >= 1) count = uint8_t(*block.fieldData(*field));
        if (field->size != 1) block.readBlockBytes("numC", &byte, 1);
      }
    }
  }
  if (found) {
    // A stored count of 30 reads 24 channels into the surface and 6 into the scratch channel
    // below; a count of 20 leaves channels 20 to 23 as they were. Reading stops at the first
    // channel that fails.
    const uint32_t own = count < uint32_t(MATERIAL_SURFACE_CHANNELS) ? count : MATERIAL_SURFACE_CHANNELS;
    for (uint32_t n = 0; n < own && intact; ++n) intact = channels[n].read(r_serializer, p_deferTextures);
    for (uint32_t n = own; n < count && intact; ++n) {
      // Extra channels are read only to move the stream past them, and with textures deferred
      // because the result is discarded.
      MaterialChannel scratch;
      intact = scratch.read(r_serializer, true);
    }
    // Has to match the flag the channels were read with, since it tells later calls whether to
    // look for pending text.
    texturesDeferred = p_deferTextures;
  }
  // Must precede the refresh, which loads the pending text: a path corrected afterwards would come
  // too late. Reads with a non-zero serializer context skip the search for files.
  if (p_deferTextures && !history) relinkTextureFiles();
  refreshDefaults(ALL_CHANNELS_MASK, false);
  return found && intact;
}

// --- JSON form ----------------------------------------------------------------------------------

JSONNode MaterialSurface::defaultJSONOptions() {
  // toJSON treats a missing key as true, so these defaults export the same as an options object
  // with no keys.
  JSONNode options;
  options.makeObject();
  options.setBool("Material Projection", true);
  options.setBool("Material Properties", true);
  return options;
}

JSONNode MaterialSurface::toJSON(JSONNode p_target, const JSONNode& p_options) const {
  if (!isObject(p_target)) p_target.makeObject();
  bool projection = true, properties = true;
  if (isObject(p_options)) {
    bool value;
    // Only a stored false switches a part off; a missing key or options that are no object leave
    // it on.
    if (p_options.getBool("Material Projection", value) && !value) projection = false;
    if (p_options.getBool("Material Properties", value) && !value) properties = false;
  }
  if (projection) projector.toJSON(p_target.addObject("projection"));
  if (properties) {
    const char* name = m_material && m_material->name() ? m_material->name() : "";
    p_target.setString("material", name);
    JSONNode array = p_target.addChannels();
    for (int n = 0; n < MATERIAL_SURFACE_CHANNELS; ++n) {
      JSONNode entry = array.appendObject();
      entry.setString("id", channelName(n));
      JSONNode data = entry.addData();
      channels[n].toJSON(data);
    }
  }
  return p_target;
}

bool MaterialSurface::fromJSON(const JSONNode& p_source) {
  if (!isObject(p_source)) return false;
  std::string name;
  // An absent key keeps the current material, while an empty name drops it.
  if (p_source.getString("material", name)) {
    m_material = name.empty() ? nullptr : materialByName(name);
  }
  const JSONNode projection = p_source.get("projection");
  if (isObject(projection)) projector.fromJSON(projection);
  const JSONNode array = p_source.get("channels");
  if (array.isArray()) {
    for (int i = 0; i < array.childCount(); ++i) {
      const JSONNode entry = array.child(i);
      std::string id;
      // Entries are matched by name, not position, so they may come in any order. One without an
      // id or with an unknown name is skipped, and channels not mentioned keep their settings.
      if (!entry.getString("id", id)) continue;
      const int n = channelFromName(id.c_str());
      if (n < 0) continue;
      channels[n].fromJSON(entry.get("data"));
    }
  }
  refreshDefaults(ALL_CHANNELS_MASK, false);
  finishTextureLoads();
  return true;
}

// --- Textures -----------------------------------------------------------------------------------

void MaterialSurface::finishTextureLoads() {
  for (MaterialChannel& ch : channels) {
    if (!ch.loadJob) continue;
    // The job is taken out of the channel before it is resolved, so setTexture does not run while
    // the channel still points to it.
    SmartReference<TextureLoadJob> job = std::move(ch.loadJob);
    ch.loadJob = nullptr;
    ch.setTexture(resolveJob(job));
  }
}

void MaterialSurface::loadPendingTextures() {
  if (!texturesDeferred) return;
  // Cleared before the loop, so the texture queries answer again and a second call returns at
  // once.
  texturesDeferred = false;
  for (MaterialChannel& ch : channels) {
    if (ch.pendingTextureText.empty()) continue;
    cpr::TextureDesc desc;
    uint32_t flags = 0;
    SmartReference<TextureLoadJob> job = readTextureReference(ch.pendingTextureText, desc, flags, nullptr, false);
    // A reference that yields no job leaves the channel without a texture; a channel with no
    // pending text keeps what it has.
    ch.setTexture(job ? resolveJob(job) : nullptr);
    ch.pendingTextureText.clear();
  }
}

void MaterialSurface::ensureTexturesLoaded() {
  if (!texturesDeferred) return;
  loadPendingTextures();
  finishTextureLoads();
}

void MaterialSurface::evictTextures() {
  if (texturesDeferred) return;
  for (MaterialChannel& ch : channels) {
    if (!ch.texture) continue;
    TextureResource* texture = ch.texture.get();
    const bool cached = isResourceRegistered(texture);
    // The cache holds one reference of its own.
    if (texture->refCount() <= (cached ? 2 : 1)) {
      // A count of 2 for a registered texture means that only the cache and this channel hold it.
      // A texture with more holders stays registered and merely leaves this channel.
      logInfo("evicting resource: %s", texture->name() ? texture->name() : "");
      if (cached) releaseResource(texture);
    }
    // The text is taken while the channel still holds its reference. Clearing the channel first
    // could free the texture that the raw pointer refers to.
    ch.pendingTextureText = channelTextureReference(*texture);
    ch.setTexture(nullptr);
  }
  texturesDeferred = true;
}

void MaterialSurface::relinkTextureFiles() {
  static const char kMarker[] = "@Tex file \"";
  for (MaterialChannel& ch : channels) {
    std::string& text = ch.pendingTextureText;
    if (text.empty()) continue;
    const size_t marker = text.find(kMarker);
    if (marker == std::string::npos) continue;
    const size_t open = marker + sizeof(kMarker) - 1;  // just after the opening quote
    // Looks for the closing quote, passing over quotes that follow a backslash. In a text that
    // starts with the marker and the name a/b.png, open is 11 and close is 18. Without a closing
    // quote the name runs to the end of the text.
    size_t close = open;
    while (close < text.size() && !(text[close] == '"' && (close == open || text[close - 1] != '\\'))) ++close;
    std::string file = text.substr(open, close - open);
    logInfo("Found filename %s\n", file.c_str());
    std::string path = pathMakeAbsolute(file.c_str());
    // The text is rewritten only when the file turned up in another place; any other result leaves
    // the reference as stored.
    if (locateFile(path, FileTypeSet(), false) == LOCATE_FOUND_ELSEWHERE) {
      file = pathMakeRelative(path.c_str());
      logInfo("Filename changed to %s\n", file.c_str());
      // Starts after the old closing quote, because the line below adds a new one. The options
      // that follow the name are kept.
      const std::string rest = close < text.size() ? text.substr(close + 1) : std::string();
      text = text.substr(0, open) + file + "\"" + rest;
    }
  }
}

void MaterialSurface::collectTextures(std::vector<SmartReference<TextureResource>>& r_textures) {
  ensureTexturesLoaded();
  // ensureTexturesLoaded does nothing when textures are not deferred, so jobs still running from
  // an ordinary read are finished here.
  finishTextureLoads();
  for (const MaterialChannel& ch : channels)
    if (ch.texture) r_textures.push_back(ch.texture);
}

void MaterialSurface::collectMaterials(std::vector<MaterialResource*>& r_materials) const {
  // Hands out a plain pointer without adding a reference, so the caller must not keep it beyond
  // the life of the material.
  if (m_material) r_materials.push_back(m_material.get());
}

void MaterialSurface::reportMemory(const TextureMemoryCounter& p_counter) {
  if (!p_counter.add) return;
  if (!texturesDeferred)
    for (const MaterialChannel& ch : channels)
      if (ch.texture) p_counter.add(p_counter.user, &ch.texture->texture(), 0);
  if (!m_material) return;
  // Nothing here removes duplicates: a texture used by two channels or two fields is passed to the
  // counter twice.
  for (int slot = 0; slot < 16; ++slot) {
    SmartReference<MaterialSubroutine> subroutine = m_material->getSubroutine(slot);
    if (!subroutine) continue;
    for (const SmartReference<MatField>& field : subroutine->fields()) {
      const auto* box = dynamic_cast<const MatFieldTexture*>(field.get());
      if (box && box->box().texture()) p_counter.add(p_counter.user, &box->box().texture()->texture(), 1);
    }
  }
}

AutoWindow* MaterialSurface::placeEditor(MaterialSurface* p_surface, AutoWindow& r_parent, uint32_t* p_mask,
                                         uint32_t p_allowed, bool p_flag, const Function<void()>& p_change) {
  auto place = materialSurfaceHooks().placeEditor;
  return place ? place(p_surface, r_parent, p_mask, p_allowed, p_flag, p_change) : nullptr;
}

void MaterialSurface::handleEvent(Event& p_event) {
  bool refresh = false;
  if (materialSurfaceHooks().texturesReloaded && materialSurfaceHooks().texturesReloaded(p_event)) refresh = true;
  if (auto* change = dynamic_cast<EventMaterialChange*>(&p_event))
    refresh = refresh || (m_material && change->material.get() == m_material.get() &&
                          (change->slotMask != 0 || change->subroutineReplaced || change->fieldChanged));
  // Colours are kept, since an event changes what the averages are taken from and not what was
  // chosen. Like any full refresh, it also loads deferred textures.
  if (refresh) refreshDefaults(ALL_CHANNELS_MASK, false);
}

}  // namespace orvo
