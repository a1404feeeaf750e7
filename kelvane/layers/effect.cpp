/*
 * Supplies the behaviour that concrete effects inherit, and a table of named parameters that can
 * be set and read as text. Changes are tracked by per-channel revisions, which settingsChanged
 * bumps, settingsHash mixes in and the base block stores beside the UID. For drawing,
 * prepareTarget settles how a pass runs and which buffer it writes. The project is reached through
 * the owner layer, so an effect without an owner skips the steps that depend on one.
 */
#include "layers/effect.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "core/memorystream.h"
#include "core/profiler.h"
#include "core/serializer.h"
#include "gui/autowindow.h"
#include "gui/drawer.h"
#include "gui/layerchannels.h"
#include "layers/formatstage.h"
#include "layers/inputmap.h"
#include "layers/layer.h"
#include "layers/layerblendstage.h"
#include "layers/layerhash.h"
#include "layers/layeridcounter.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "layers/layerrenderswitches.h"
#include "layers/projectchannels.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

// UIDs at or above this are refused when read: the counter must never come near wrapping to 0,
// which stands for "no UID".
constexpr uint64_t kUidLimit = 1ull << 63;

// strtod must use up the whole text: "1.5x" is refused because end stops at the x. errno catches
// values out of range, and isfinite catches the words "inf" and "nan", which strtod accepts.
// r_value may have been written even when the answer is false.
bool parseNumber(const std::string& p_text, double& r_value) {
  if (p_text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  r_value = std::strtod(p_text.c_str(), &end);
  return end && *end == '\0' && errno == 0 && std::isfinite(r_value);
}

// A number that a float member can hold: past its range it would be stored as an infinity.
bool parseFloatNumber(const std::string& p_text, double& r_value) {
  return parseNumber(p_text, r_value) && std::isfinite(float(r_value));
}

// The text is read as a double, so "3.0" and "1e3" count as integers while "2.5" does not. A
// double holds every 32-bit integer exactly, and the range test comes before the cast, so the cast
// cannot overflow.
bool parseInteger(const std::string& p_text, long long& r_value, bool p_unsigned) {
  double value = 0.0;
  if (!parseNumber(p_text, value) || value != std::floor(value)) return false;
  if (p_unsigned ? (value < 0.0 || value > 4294967295.0) : (value < -2147483648.0 || value > 2147483647.0)) return false;
  r_value = static_cast<long long>(value);
  return true;
}

// Nine significant digits bring a finite float back exactly when parsed again: 0.1f prints as
// 0.100000001. A double is rounded to the same nine digits.
std::string formatNumber(double p_value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g", p_value);
  return text;
}

}  // namespace

const char* effectParameterKindName(EffectParameterKind p_kind) {
  switch (p_kind) {
    case EffectParameterKind::Bool: return "bool";
    case EffectParameterKind::Int: return "int";
    case EffectParameterKind::Unsigned: return "uint";
    case EffectParameterKind::Float: return "float";
    case EffectParameterKind::Double: return "double";
    case EffectParameterKind::Vect: return "vect";
    case EffectParameterKind::Projector: return "Projector";
    case EffectParameterKind::MaterialSurface: return "MaterialSurface";
    case EffectParameterKind::GradientMap: return "GradientMap";
    case EffectParameterKind::ChannelVects: return "vect[24]";
    case EffectParameterKind::ChannelInts: return "int[24]";
    case EffectParameterKind::ChannelFloats: return "float[24]";
    case EffectParameterKind::ChannelGradients: return "GradientData[24]";
    case EffectParameterKind::Levels: return "LevelData[24][5]";
    case EffectParameterKind::Curves: return "Spline[24][5]";
  }
  return "unknown";
}

// The bytes come out from the most significant down, so 0x46494C4C reads "FILL". They are not
// tested for being printable.
std::string effectTagText(uint32_t p_tag) {
  if (p_tag == 0) return "none";
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) text.push_back(char((p_tag >> shift) & 0xff));
  return text;
}

// Each construction draws a UID from the shared counter, even if a later deserialize replaces it
// with a stored one.
Effect::Effect() : uid(nextLayerId()) {}
Effect::~Effect() = default;

// ---- the base behaviour of the virtual interface

SmartReference<BufferPool::Buffer> Effect::render(LayerRenderer& r_renderer, SmartReference<BufferPool::Buffer> p_input,
                                                  int p_channel, const LayerBlendStage& p_stage) {
  // An input is handed on untouched, since the base effect adds nothing of its own. Without one,
  // an active stage still has to be drawn, so transparent black is sent through it into a new
  // buffer. A null result means that nothing was drawn.
  if (p_input) return p_input;
  // From here to endProfileZone there must be no early return, or the zone would stay open.
  beginProfileZone("Passthru render");
  SmartReference<BufferPool::Buffer> target;
  if (p_stage.isActive() && p_channel >= 0 && p_channel < kEffectChannels) {
    const ChannelFormat format = r_renderer.channelFormat(p_channel);
    target = r_renderer.acquireBuffer(format);
    if (target) {
      LayerRenderPass pass(p_channel, format);
      pass.blendStage = p_stage;
      const float empty[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      // Without a GPU texture the stage cannot be drawn: nothing is drawn and the backing stays.
      if (!target->hasGpuTexture() || !r_renderer.fillPassColor(*target, empty, pass)) {
        r_renderer.recycleBuffer(target);
        target = nullptr;
      }
    }
  }
  endProfileZone();
  return target;
}

// The mask keeps the shift defined for any int, so an index outside 0 to 31 wraps instead of being
// refused: 32 reads bit 0 and -1 reads bit 31.
bool Effect::isChannelEnabled(int p_channel) const { return (channelBits >> (uint32_t(p_channel) & 31u)) & 1u; }
uint32_t Effect::refreshMaterial(const MaterialResource*, bool) { return 0; }
void Effect::setGradientGray(int, bool) {}
bool Effect::usesPositionalData() const { return false; }
void Effect::placeGUI(Window*, void*, uint32_t) {}
void Effect::collectTools(std::vector<EffectToolRequest>& r_tools) { collectToolsFor(r_tools, nullptr, false); }

void Effect::collectToolsFor(std::vector<EffectToolRequest>& r_tools, Projector* p_projector, bool) {
  if (p_projector) {
    // Translation, rotation and scale only, then the unrestricted projector tool.
    const uint32_t masks[4] = {0x51, 0x82, 0x124, 0xE7};
    const char* icons[4] = {"toolbartranslate.tga", "toolbarrotate.tga", "toolbarscale.tga", nullptr};
    for (int i = 0; i < 4; ++i) r_tools.push_back({effectTag("VPPJ"), masks[i], icons[i], p_projector, owner});
  }
  for (const char* code : {"LPMS", "LPME", "LPPL", "LPPS", "LPFS", "LPUS", "LPCS", "WAND"})
    r_tools.push_back({effectTag(code), 0, nullptr, nullptr, owner});
}

// The argument comes back unchanged even when it is out of range and nothing was counted, so the
// result does not tell whether a revision moved.
int Effect::bumpRevision(int p_channel) {
  if (p_channel >= 0 && p_channel < kEffectChannels) ++revisions[p_channel];
  return p_channel;
}

void Effect::releaseCaches() {}

// Copies by writing this effect to memory and reading it back into r_copy, so a member that the
// subclass does not serialize keeps the value it has there. The read also brings over this
// effect's UID; the copy's own is saved first and put back last so that the two do not share one.
void Effect::copySettingsInto(Effect& r_copy) const {
  const uint64_t ownUid = r_copy.uid;
  MemoryWriteStream out(0x100000, 0x1000000);
  {
    Serializer writer(&out);
    serialize(writer);
  }
  MemoryReadStream in(out.data(), out.size());
  Serializer reader(&in);
  r_copy.deserialize(reader);
  r_copy.uid = ownUid;
}

// The clone gets the same owner but keeps the UID it was created with. It is null when no effect
// could be made for the tag.
SmartReference<Effect> Effect::clone() const {
  SmartReference<Effect> copy = createEffect(typeTag(), owner);
  if (copy) copySettingsInto(*copy);
  return copy;
}

void Effect::updateMaskState() {}

// Only revisions are mixed in here, not parameter values. A subclass whose values can change
// without a bump, as setParameter allows, has to hash them in its override. Effects that use
// positions also mix in the hash of the linked meshes, on enabled channels only, so that a mesh
// change invalidates their result.
uint64_t Effect::settingsHash(int p_channel) const {
  uint64_t hash = kLayerHashBasis;
  if (p_channel >= 0 && p_channel < kEffectChannels) hash = layerHashMix(hash, revisions[p_channel]);
  const LayerProject* project = getProject();
  if (project && usesPositionalData() && isChannelEnabled(p_channel)) hash = layerHashMix(hash, project->linkedMeshesHash);
  return hash;
}

bool Effect::deserialize(Serializer& r_serializer) { return readBaseBlock(r_serializer); }
bool Effect::serialize(Serializer& r_serializer) const { return writeBaseBlock(r_serializer); }

bool Effect::readBaseBlock(Serializer& r_serializer) {
  const bool rewind = r_serializer.rewindOnMiss;
  // The flag is raised only for the search for this block, and the caller's value is back before
  // any return. If the block is missing, the UID and revisions stay as they were.
  r_serializer.rewindOnMiss = true;
  Serializer::ReadBlock block("EfBase", r_serializer);
  r_serializer.rewindOnMiss = rewind;
  if (!block.found()) return false;
  int32_t count = kEffectChannels;
  block.readBlockI32("numHash", &count);
  // A negative count reads no revisions; more than 24 read 24, the rest are ignored.
  const int64_t wanted = count < 0 ? 0 : count;
  if (const Serializer::FieldHeader* field = block.findField("hashes")) {
    const int64_t expected = wanted * 8;
    if (int64_t(field->size) != expected)
      logError("ReadBlock read size error, field '%s' expected %u bytes, read %u. Check that this is a valid file, and "
               "that types are not mis-matched.",
               "hashes", unsigned(expected > 0xFFFFFFFFll ? 0xFFFFFFFFu : uint32_t(expected)), unsigned(field->size));
    // Copies the smallest of the stored count, 24 and the whole entries that the field really
    // holds; a size mismatch is logged but does not stop the read. With numHash 30 and a field of
    // 80 bytes, 240 bytes are expected, the error is logged and 10 revisions are read, while the
    // other 14 keep their values.
    int64_t entries = wanted < kEffectChannels ? wanted : kEffectChannels;
    if (entries > int64_t(field->size / 8)) entries = int64_t(field->size / 8);
    std::memcpy(revisions, block.fieldData(*field), size_t(entries) * 8);
  }
  uint64_t stored = 0;
  block.readBlockU64("UID", &stored);
  if (stored >= kUidLimit) {
    logWarning("effect UID %" PRIu64 " out of range; a fresh UID was given", stored);
    stored = 0;
  }
  // A UID taken from the file is reported to the counter so that UIDs handed out later stay clear
  // of it. Zero, whether stored or set by the range check above, leads to a new UID.
  if (stored != 0) {
    uid = stored;
    raiseLayerIdCounter(stored);
  } else {
    uid = nextLayerId();
  }
  return true;
}

// The field names and sizes must match what readBaseBlock looks up: 24 revisions of 8 bytes make
// the 192 bytes it expects for a numHash of 24.
bool Effect::writeBaseBlock(Serializer& r_serializer) const {
  Serializer::WriteBlock block("EfBase", r_serializer);
  block.addI32("numHash", kEffectChannels);
  block.addBytes("hashes", revisions, sizeof(revisions));
  block.addU64("UID", uid);
  return block.finish();
}

void Effect::restoreFromStasis() {}
// Both effects then carry one UID, and within the same project also one stasisKey, so this suits
// an effect that takes the place of another.
void Effect::adoptIdentity(const Effect& p_other) { uid = p_other.uid; }
void Effect::collectTextures(std::vector<SmartReference<Resource>>&) const {}
void Effect::collectMaterials(std::vector<SmartReference<Resource>>&) const {}
void Effect::reportMemory(ProjectMemoryReport&) const {}
void Effect::storeToStasis() {}
bool Effect::isAdjustment() const { return false; }
bool Effect::isNeighbourhoodFilter() const { return false; }

// Full coverage leaves no tile to skip, so it refuses. prepareTarget asks this for sparse drawing
// and again for its in-place path, so a refusal here rules out both.
bool Effect::allowsSparseTarget() const {
  // The owner layer's coverage test, when it is switched on.
  if (!LayerRenderSwitches::get(8) || !owner) return true;
  const LayerCoverage coverage = owner->getSparseCoverage();
  return !coverage.isFull();
}

void Effect::scaleUnits(float) {}

// The caller gets the inner window to fill, not the drawer around it. The drawer is added only
// when the parent is an AutoWindow; with a null or other parent the inner window is still
// returned, but nothing places it. A title over 127 characters is cut.
SmartReference<AutoWindow> Effect::createSettingsWindow(Window* p_parent, uint32_t) {
  char title[128];
  std::snprintf(title, sizeof title, "%s Settings", displayName().c_str());
  SmartReference<AutoWindow> inner(new AutoWindow);
  SmartReference<Drawer> drawer(new Drawer(title));
  drawer->setContent(SmartReference<AutoWindow>(inner.get()));
  if (auto* parent = dynamic_cast<AutoWindow*>(p_parent)) {
    parent->add(SmartReference<Control>(drawer.get()));
    parent->add(nullptr);
  }
  return inner;
}

// Input map 2 is bound only for projector modes 2 and 16, and the pass is left as it is when the
// project or a valid texture is missing. The pass receives a raw pointer into the project's
// texture resource, which must therefore outlive the draw.
void Effect::bindPassInputs(LayerRenderPass& r_pass) {
  LayerProject* project = getProject();
  if (!project || (r_pass.projector.mode != 2 && r_pass.projector.mode != 16)) return;
  TextureResource* texture = project->inputMapTexture(2);
  if (!texture || !texture->texture().valid()) return;
  const InputMap map = project->getInputMap(2, true);
  LayerInputMap bound;
  bound.enabled = true;
  bound.texture = &texture->texture();
  bound.pixelFormat = uint8_t(texture->texture().getDesc().format);
  bound.flipX = map.flipX;
  bound.flipY = map.flipY;
  bound.flipZ = map.flipZ;
  // Either source is enough to make the map left-handed: its own flag or the project's tangent
  // option.
  bound.leftHanded = map.leftHanded || project->mapOptions.tangentHandedness == 1;
  r_pass.inputMapStage.setInputMap(2, bound);
}

// Settles how the pass is drawn and returns the buffer to draw into. Coverage first decides
// whether drawing can be sparse; then comes the in-place path, and otherwise a newly acquired
// raster target. The pass is read as well as written, so its coverage, projector and output format
// must be set before the call. Null means either that nothing is visible or that no buffer could
// be had.
SmartReference<BufferPool::Buffer> Effect::prepareTarget(LayerRenderer& r_renderer,
                                                         SmartReference<BufferPool::Buffer> p_input, int p_channel,
                                                         LayerRenderPass& r_pass, const float p_clear[4]) {
  LayerProject* project = getProject();
  if (!project || project->linkedMeshesHash == 0) r_pass.generateGeometry = true;
  const bool noSparse = (r_renderer.flags & 4u) != 0;
  const bool active = LayerRenderer::coverageActive(r_pass.coverage);
  const bool empty = active && (r_pass.coverage.bounds[2] <= 0.0f ||
                                r_pass.coverage.bounds[3] <= 0.0f);
  bool sparse = false;
  // Empty coverage ends the call only while sparse drawing is possible. With switch 0 off or the
  // renderer's flag set, the effect goes on as a dense draw.
  if (empty) {
    if (LayerRenderSwitches::get(0) && !noSparse) return nullptr;  // nothing of the effect is visible
  } else {
    sparse = LayerRenderSwitches::get(0) && active && !noSparse;
  }
  // Both sides must divide into 16-texel tiles: 2048 x 1024 passes, 1000 x 1000 does not, since
  // 1000 % 16 is 8. allowsSparseTarget stands last, so the owner's coverage is fetched here only
  // when all else holds.
  sparse = sparse && r_renderer.width % 16 == 0 && r_renderer.height % 16 == 0 && allowsSparseTarget();
  r_pass.sparse = sparse;

  const ChannelFormat format = r_renderer.channelFormat(p_channel);
  // The clear colour as the target takes it: sparse targets of more than 4 texels clear alpha
  // (and green for one- and two-channel formats) so that untouched tiles read as empty.
  float clear[4] = {p_clear[0], p_clear[1], p_clear[2], p_clear[3]};
  // The lambda captures by reference: it edits the shared clear colour and sees the value sparse
  // has when it is called. Any step that turns sparse off must therefore come before the call. For
  // a sparse one-channel target, a clear of (1, 1, 1, 1) becomes (1, 0, 1, 0).
  auto prepareClear = [&](const BufferPool::Buffer& p_buffer) {
    if (int64_t(p_buffer.width()) * p_buffer.height() > 4 && !noSparse && sparse) {
      if (p_buffer.description.format.channelCount < 3) clear[1] = 0.0f;
      clear[3] = 0.0f;
    }
  };

  const bool srgbColor = r_pass.outputFormat().channelCount > 2 && r_pass.outputFormat().sRGB;
  // A positional pass is drawn over the project's meshes (or the preview ball) to know the
  // surface at each texel; a dispatch over the target knows only the texel, so such a pass
  // never runs as a compute pass (rasterising it in place keeps the meshes).
  const bool positional = r_pass.projector.positional();
  if (positional) r_pass.compute = false;
  // The in-place path needs switch 6 or 13, an output that is not sRGB colour, an effect that
  // supports compute and a renderer in its default state. Switch 13 wins when both are on: the
  // pass is rasterised in place and compute is off. A positional pass enters only with 13, because
  // compute was just ruled out for it.
  if (!srgbColor && (LayerRenderSwitches::get(6) || LayerRenderSwitches::get(13)) &&
      !(positional && !LayerRenderSwitches::get(13)) && allowsSparseTarget() && supportsCompute() &&
      r_renderer.isDefaultState()) {
    r_pass.compute = !LayerRenderSwitches::get(13);
    r_pass.rasterInPlace = LayerRenderSwitches::get(13);
    r_pass.sectorWidth = uint16_t(r_renderer.width / 16);
    r_pass.sectorHeight = uint16_t(r_renderer.height / 16);
    if (!p_input) {
      SmartReference<BufferPool::Buffer> target = r_renderer.acquireBuffer(format);
      if (target) {
        prepareClear(*target);
        r_renderer.fillBuffer(*target, clear);
      }
      return target;
    }
    // A full-size input with a GPU texture becomes the target itself, so the draw overwrites the
    // caller's buffer, and backingLoadStore tells the stage that backing and target are the same.
    // A 1 x 1 input is too small to draw into; like one without a GPU texture, it is copied into a
    // new buffer below.
    if (p_input->hasGpuTexture() && !(p_input->width() == 1 && p_input->height() == 1)) {
      r_pass.blendStage.backingLoadStore = true;
      return p_input;
    }
    SmartReference<BufferPool::Buffer> target = r_renderer.acquireBuffer(format);
    if (target) {
      generalProfiler().beginZone("Buffer Convert (compute/RIP)");
      r_renderer.copyBuffer(*target, *p_input);
      generalProfiler().endZone(false);
    }
    return target;
  }

  SmartReference<BufferPool::Buffer> target = r_renderer.acquireBuffer(format);
  if (!target) return nullptr;
  // The buffer actually acquired may be smaller than one tile. The flag already stored in the pass
  // has to be written again after this test, or pass and target would disagree.
  if (target->width() < 16 || target->height() < 16) sparse = false;
  r_pass.sparse = sparse;
  // A dense pass that is not positional gets its target uncleared unless the renderer's flag is
  // set, so it must write every texel itself.
  const bool needClear = sparse || positional || noSparse;
  // Sparse drawing leaves tiles untouched, so those must already show the input. It is copied in
  // first, and backingCopied tells the stage. Without an input, the branch below clears them to
  // empty instead.
  if (sparse && p_input) {
    generalProfiler().beginZone("Buffer Copy (sparse raster)");
    r_renderer.copyBuffer(*target, *p_input);
    generalProfiler().endZone(false);
    r_pass.blendStage.backingCopied = true;
  } else if (needClear) {
    prepareClear(*target);
    r_renderer.fillBuffer(*target, clear);
  }
  return target;
}

bool Effect::supportsCompute() const { return false; }
void Effect::resolveResources() {}
void Effect::handleEvent(const Event&) {}

// ---- non-virtual

LayerProject* Effect::getProject() const { return owner ? owner->getProject() : nullptr; }

// Mixing in the id of the project's owner keeps equal UIDs in two owned projects apart. The key
// follows the project the effect is in at the time of the call, so storing and restoring must
// happen under the same one.
uint64_t Effect::stasisKey() const {
  uint64_t hash = layerHashMix(kLayerHashBasis, uid);
  if (const LayerProject* project = getProject())
    if (project->owner) hash = layerHashMix(hash, project->ownerObjectId);
  return hash;
}

// Bumps all 24 channels, whichever setting changed, so every channel's hash moves. Code that knows
// the one channel affected can call bumpRevision for it alone.
void Effect::settingsChanged() {
  for (int c = 0; c < kEffectChannels; ++c) bumpRevision(c);
  markProjectDirty();
}

// The qualifier is needed: a bare name would find this member, which takes no argument.
void Effect::markProjectDirty() const { orvo::markProjectDirty(*this); }

// Two cases count: the effect is the base of its owner's mask, or the owner is itself a layer
// within a mask stack.
bool Effect::isMaskEffect() const {
  if (!owner) return false;
  return owner->maskBaseEffect.get() == this || owner->isInMaskStack();
}

void Effect::beginProfileZone(const char* p_suffix) const {
  generalProfiler().beginZone((displayName() + (p_suffix ? p_suffix : "")).c_str());
}

void Effect::endProfileZone() const { generalProfiler().endZone(false); }

// The first registration of a name wins; a second returns false and changes nothing. The member's
// address is kept raw and later cast by kind alone, so p_kind must match the real member and the
// member must live as long as this table. p_type is what tells a single vect from a list of 24.
bool Effect::registerParameter(const std::string& p_name, EffectParameterKind p_kind, const std::type_info& p_type,
                               void* p_member) {
  if (m_parameters.count(p_name)) return false;
  EffectParameter entry;
  entry.type = &p_type;
  entry.kind = p_kind;
  entry.member = p_member;
  m_parameters.emplace(p_name, entry);
  return true;
}

const EffectParameter* Effect::findParameter(const std::string& p_name) const {
  auto it = m_parameters.find(p_name);
  return it == m_parameters.end() ? nullptr : &it->second;
}

// Each case checks all its text before it writes, so a refused call leaves the member as it was. A
// negative channel means that none is named, and a per-channel list then takes the value in all 24
// entries.
bool Effect::setParameter(const std::string& p_name, const std::vector<std::string>& p_values, int p_channel) {
  const EffectParameter* entry = findParameter(p_name);
  if (!entry) {
    logError("%s has no parameter %s", displayName().c_str(), p_name.c_str());
    return false;
  }
  auto refuse = [&]() {
    logError("parameter %s of %s takes %s", p_name.c_str(), displayName().c_str(), effectParameterKindName(entry->kind));
    return false;
  };
  const bool perChannel = entry->kind == EffectParameterKind::ChannelVects ||
                          entry->kind == EffectParameterKind::ChannelFloats ||
                          entry->kind == EffectParameterKind::ChannelInts ||
                          // a vect registered over a per-channel list takes one channel or all
                          entry->kind == EffectParameterKind::Vect;
  // Channel 24 and above is refused for every kind, and 0 to 23 for kinds without channels. Vect
  // passes here because only its registered type tells whether it is a list, which its own case
  // tests.
  if (p_channel >= kEffectChannels || (p_channel >= 0 && !perChannel)) return refuse();
  switch (entry->kind) {
    case EffectParameterKind::Bool: {
      if (p_values.size() != 1 || (p_values[0] != "0" && p_values[0] != "1")) return refuse();
      *static_cast<bool*>(entry->member) = p_values[0] == "1";
      break;
    }
    case EffectParameterKind::Int:
    case EffectParameterKind::Unsigned: {
      long long value = 0;
      const bool isUnsigned = entry->kind == EffectParameterKind::Unsigned;
      if (p_values.size() != 1 || !parseInteger(p_values[0], value, isUnsigned)) return refuse();
      if (isUnsigned)
        *static_cast<uint32_t*>(entry->member) = uint32_t(value);
      else
        *static_cast<int32_t*>(entry->member) = int32_t(value);
      break;
    }
    case EffectParameterKind::Float:
    case EffectParameterKind::Double: {
      double value = 0.0;
      const bool isFloat = entry->kind == EffectParameterKind::Float;
      if (p_values.size() != 1 || !(isFloat ? parseFloatNumber(p_values[0], value) : parseNumber(p_values[0], value)))
        return refuse();
      if (isFloat)
        *static_cast<float*>(entry->member) = float(value);
      else
        *static_cast<double*>(entry->member) = value;
      break;
    }
    case EffectParameterKind::Vect:
    case EffectParameterKind::ChannelVects: {
      if (p_values.empty() || p_values.size() > 4) return refuse();
      double parsed[4] = {0, 0, 0, 0};
      for (size_t i = 0; i < p_values.size(); ++i)
        if (!parseFloatNumber(p_values[i], parsed[i])) return refuse();
      // A per-channel list: one channel, or every channel when none is named.
      const bool list = entry->kind == EffectParameterKind::ChannelVects || *entry->type == typeid(vect[kEffectChannels]);
      if (!list && p_channel >= 0) return refuse();  // one vect has no channels
      vect* values = static_cast<vect*>(entry->member);
      // For a list, channel 5 gives the range 5 to 5 and -1 gives 0 to 23. A single vect gives 0
      // to 0, so the loop never leaves it.
      const int first = list ? (p_channel >= 0 ? p_channel : 0) : 0;
      const int last = list ? (p_channel >= 0 ? p_channel : kEffectChannels - 1) : 0;
      for (int c = first; c <= last; ++c) {
        // The components are reached as adjacent floats starting at x. Only those given are
        // written: the values 0.5 and 1 set x and y, while z and w stay.
        float* v = &values[c].x;
        for (size_t i = 0; i < p_values.size(); ++i) v[i] = float(parsed[i]);
      }
      break;
    }
    case EffectParameterKind::ChannelFloats:
    case EffectParameterKind::ChannelInts: {
      if (p_values.size() != 1) return refuse();
      const bool isFloat = entry->kind == EffectParameterKind::ChannelFloats;
      double value = 0.0;
      long long integer = 0;
      if (isFloat ? !parseFloatNumber(p_values[0], value) : !parseInteger(p_values[0], integer, false)) return refuse();
      const int first = p_channel >= 0 ? p_channel : 0, last = p_channel >= 0 ? p_channel : kEffectChannels - 1;
      for (int c = first; c <= last; ++c) {
        if (isFloat)
          static_cast<float*>(entry->member)[c] = float(value);
        else
          static_cast<int32_t*>(entry->member)[c] = int32_t(integer);
      }
      break;
    }
    default:
      // Projectors, surfaces, gradients, levels and curves are set through their own editors.
      return refuse();
  }
  // The settings hash covers the value itself; the revisions are the panels' and tools' to bump.
  parameterChanged(p_name);
  markProjectDirty();
  return true;
}

void Effect::parameterChanged(const std::string&) {}

std::string Effect::parameterText(const std::string& p_name, int p_channel) const {
  const EffectParameter* entry = findParameter(p_name);
  if (!entry) return "";
  switch (entry->kind) {
    case EffectParameterKind::Bool: return *static_cast<const bool*>(entry->member) ? "1" : "0";
    case EffectParameterKind::Int: return std::to_string(*static_cast<const int32_t*>(entry->member));
    case EffectParameterKind::Unsigned: return std::to_string(*static_cast<const uint32_t*>(entry->member));
    case EffectParameterKind::Float: return formatNumber(*static_cast<const float*>(entry->member));
    case EffectParameterKind::Double: return formatNumber(*static_cast<const double*>(entry->member));
    case EffectParameterKind::Vect:
    case EffectParameterKind::ChannelVects: {
      // The same list test as in setParameter. A list read with a channel outside 0 to 23 shows
      // channel 0, and a single vect ignores the channel.
      const bool list = entry->kind == EffectParameterKind::ChannelVects || *entry->type == typeid(vect[kEffectChannels]);
      const vect& v = static_cast<const vect*>(entry->member)[list && p_channel >= 0 && p_channel < kEffectChannels ? p_channel : 0];
      return formatNumber(v.x) + " " + formatNumber(v.y) + " " + formatNumber(v.z) + " " + formatNumber(v.w);
    }
    default: return "";
  }
}

// Channels 10 and 12 clear to opaque mid-grey in place of their default value; the others take the
// default.
void channelClearColor(int p_channel, float r_rgba[4]) {
  if (p_channel == 10 || p_channel == 12) {
    r_rgba[0] = r_rgba[1] = r_rgba[2] = 0.5f;
    r_rgba[3] = 1.0f;
    return;
  }
  defaultChannelValue(p_channel, true, r_rgba);
}

// Only the active project is marked. A change to an effect in another project, or to one without
// an owner, leaves every dirty flag alone.
void markProjectDirty(const Effect& p_effect) {
  if (!p_effect.owner) return;
  LayerProject* project = p_effect.owner->getProject();
  if (project && project == activeLayerProject()) project->dirty = true;
}

}  // namespace orvo
