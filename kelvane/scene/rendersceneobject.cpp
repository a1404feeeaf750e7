/*
 * Holds the render object's settings and saves, loads, repairs and checks them. One table of
 * tagged fields drives both directions: writeRenderBlock walks it to fill the "RenSO" block, and
 * readRenderBlock walks it again, repairing each number right after it is read. Older tags, the
 * denoiser's limits and the camera and pass lists follow once the table is done, because they
 * depend on repaired values or need several fields together. Camera uids are taken as stored;
 * validateRenderLists later matches them with the scene. The output path checks work on the same
 * image and video options, and may ask the user through a chooser shared by all render objects.
 */
#include "scene/rendersceneobject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/actionnames.h"
#include "core/filesystem.h"
#include "core/log.h"
#include "core/path.h"
#include "core/preferences.h"
#include "core/serializer.h"
#include "denoise/denoisefactory.h"
#include "scene/camerasceneobject.h"
#include "scene/fourcc.h"
#include "scene/meshdrawrecord.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"
#include "scene/vptool.h"

namespace orvo {

namespace {

// Null until setOutputPathChooser is called; checkOutputPath then logs an error instead of asking.
RenderSceneObject::OutputPathChooser s_chooser = nullptr;
void (*s_destroyHook)() = nullptr;

// The list fields are gathered into arrays; their table entries carry no address.
void* none(RenderSceneObject&) { return nullptr; }

// The lambda captures nothing and finds the member in whichever object it is given, so one table
// serves every render object. For an array member the address is that of its first element, and
// the field's count says how many follow.
#define RS(member) [](RenderSceneObject& r) -> void* { return &r.member; }

// Each entry gives the stored tag, the kind, the number of values and the way to the member. Kinds
// are 'b' bool, 'i' int32_t, 'u' uint32_t, 'f' float, 's' string and 'L' list. The kind must match
// the member's real type, since writeField and readField cast a void pointer by it alone. Fields
// are found by tag, so renaming one cuts off the values already saved under the old name.
std::vector<RenderSettingField> makeFields() {
  using F = RenderSettingField;
  // The order here is the order of writing. A new setting with a limited range also needs a rule
  // in listMaximum or repairField, otherwise any finite number or any integer is accepted from a
  // file.
  return {
      F{"bgcolor", 'f', 4, RS(options.backgroundColor)},
      F{"shadRes", 'u', 1, RS(options.shadowQuality)},
      F{"ssrefl", 'b', 1, RS(options.localReflections)},
      F{"ssreflB", 'f', 1, RS(options.localReflectionBrightness)},
      F{"ssdif", 'b', 1, RS(options.localDiffuse)},
      F{"ssdifB", 'f', 1, RS(options.localDiffuseBrightness)},
      F{"ssdifD", 'f', 1, RS(options.localDiffuseDistance)},
      F{"rtEnable", 'b', 1, RS(options.rayTracing)},
      F{"rtCau", 'u', 1, RS(options.causticsQuality)},
      F{"rtALS", 'b', 1, RS(options.advancedLightSampling)},
      F{"rtNBnc", 'u', 1, RS(options.reflectionBounces)},
      F{"rtNBncT", 'u', 1, RS(options.transmissionBounces)},
      F{"rtNSpp", 'u', 1, RS(options.raysPerPixelLog2)},
      F{"rtClamp", 'f', 1, RS(options.directClamp)},
      F{"rtClampI", 'f', 1, RS(options.indirectClamp)},
      F{"rtDiffI", 'f', 1, RS(options.diffuseIntensity)},
      F{"rtReflI", 'f', 1, RS(options.reflectionIntensity)},
      F{"rtDnM", 'i', 1, RS(options.denoise.mode)},
      F{"rtDnQ", 'i', 1, RS(options.denoise.quality)},
      F{"rtDnS", 'f', 1, RS(options.denoise.strength)},
      F{"rtDnRt", 'b', 1, RS(options.denoise.realTime)},
      F{"rtDnFade", 'b', 1, RS(options.denoise.fade)},
      F{"rtDnWhen", 'i', 1, RS(options.denoise.startAt)},
      F{"acmCount", 'u', 1, RS(options.accumulationCount)},
      F{"csmOn", 'b', 1, RS(options.cascadedShadows)},
      F{"csmBias", 'f', 1, RS(options.cascadeDistance)},
      F{"shdBias", 'f', 1, RS(options.shadowBias)},
      F{"occMode", 'i', 1, RS(options.occlusionMode)},
      F{"occCompA", 'b', 1, RS(options.occlusionCompositeAmbient)},
      F{"occCompD", 'b', 1, RS(options.occlusionCompositeDiffuse)},
      F{"occCompS", 'b', 1, RS(options.occlusionCompositeSpecular)},
      F{"occStr", 'f', 1, RS(options.occlusionStrength)},
      F{"occSize", 'f', 1, RS(options.occlusionSize)},
      F{"occColor", 'f', 3, RS(options.occlusionColor)},
      F{"occRTStr", 'f', 1, RS(options.rtOcclusionStrength)},
      F{"occRTURD", 'b', 1, RS(options.rtOcclusionUseRayDistance)},
      F{"occRTRD", 'f', 1, RS(options.rtOcclusionRayDistance)},
      F{"dwire", 'b', 1, RS(options.wireframe)},
      F{"dwireC", 'f', 4, RS(options.wireframeColor)},
      F{"wireCull", 'b', 1, RS(options.componentView.cullWireframe)},
      F{"norSpace", 'i', 1, RS(options.componentView.normalSpace)},
      F{"norFlip", 'b', 3, RS(options.componentView.normalFlip)},
      F{"depNorm", 'i', 1, RS(options.componentView.depthNormalization)},
      F{"depDith", 'b', 1, RS(options.componentView.depthDither)},
      F{"posNorm", 'i', 1, RS(options.componentView.positionNormalization)},
      F{"posDith", 'b', 1, RS(options.componentView.positionDither)},
      F{"albEng", 'b', 1, RS(options.componentView.albedoEnergyConservation)},
      F{"aoStr", 'f', 1, RS(options.componentView.occlusionStrength)},
      F{"aoRTURD", 'b', 1, RS(options.componentView.occlusionUseRayDistance)},
      F{"aoRTRD", 'f', 1, RS(options.componentView.occlusionRayDistance)},
      F{"lpdA", 'b', 1, RS(options.componentView.lightingFlags[LIGHTING_FLAGS_DIFFUSE_COMPLETE].albedo)},
      F{"lpdTs", 'b', 1, RS(options.componentView.lightingFlags[LIGHTING_FLAGS_DIFFUSE_COMPLETE].refraction)},
      F{"lpDA", 'b', 1, RS(options.componentView.lightingFlags[LIGHTING_FLAGS_LIGHTING_DIRECT].albedo)},
      F{"lpDS", 'b', 1, RS(options.componentView.lightingFlags[LIGHTING_FLAGS_LIGHTING_DIRECT].scatter)},
      F{"lpDdA", 'b', 1, RS(options.componentView.lightingFlags[LIGHTING_FLAGS_DIFFUSE_DIRECT].albedo)},
      F{"lpDdS", 'b', 1, RS(options.componentView.lightingFlags[LIGHTING_FLAGS_DIFFUSE_DIRECT].scatter)},
      F{"lpDdTs", 'b', 1, RS(options.componentView.lightingFlags[LIGHTING_FLAGS_DIFFUSE_DIRECT].refraction)},
      F{"lpsTs", 'b', 1, RS(options.componentView.lightingFlags[LIGHTING_FLAGS_SPECULAR_COMPLETE].refraction)},
      F{"lpIsTs", 'b', 1, RS(options.componentView.lightingFlags[LIGHTING_FLAGS_SPECULAR_INDIRECT].refraction)},
      F{"lpIdTs", 'b', 1, RS(options.componentView.lightingFlags[LIGHTING_FLAGS_DIFFUSE_INDIRECT].refraction)},
      F{"imgPath", 's', 1, RS(images.outputPath)},
      F{"imgOW", 'b', 1, RS(images.overwrite)},
      F{"imgFmt", 'i', 1, RS(images.format)},
      F{"imgW", 'u', 1, RS(images.width)},
      F{"imgH", 'u', 1, RS(images.height)},
      F{"imgSamp", 'i', 1, RS(images.samples)},
      F{"imgQual", 'i', 1, RS(images.compressionQuality)},
      F{"imgA", 'b', 1, RS(images.transparency)},
      F{"imgDnM", 'i', 1, RS(images.denoise.mode)},
      F{"imgDnQ", 'i', 1, RS(images.denoise.quality)},
      F{"imgDnS", 'f', 1, RS(images.denoise.strength)},
      F{"vidPath", 's', 1, RS(videos.outputPath)},
      F{"vidOW", 'b', 1, RS(videos.overwrite)},
      F{"vidFmt", 'i', 1, RS(videos.format)},
      F{"vidW", 'u', 1, RS(videos.width)},
      F{"vidH", 'u', 1, RS(videos.height)},
      F{"vidSamp", 'i', 1, RS(videos.samples)},
      F{"vidQual", 'i', 1, RS(videos.compressionQuality)},
      F{"vidA", 'b', 1, RS(videos.transparency)},
      F{"vidDnM", 'i', 1, RS(videos.denoise.mode)},
      F{"vidDnQ", 'i', 1, RS(videos.denoise.quality)},
      F{"vidDnS", 'f', 1, RS(videos.denoise.strength)},
      F{"capCamC", 'L', 1, none},
      F{"capCamI", 'L', 0, none},
      F{"capCamE", 'L', 0, none},
      F{"capPasC", 'L', 1, none},
      F{"capPasM", 'L', 0, none},
      F{"capPasE", 'L', 0, none},
      F{"logo", 'b', 1, RS(watermarkEnabled)},
      F{"hideLogo", 'b', 1, RS(hideLogo)},
      F{"logoX", 'f', 1, RS(watermarkPosition[0])},
      F{"logoY", 'f', 1, RS(watermarkPosition[1])},
      F{"logoSize", 'f', 1, RS(watermarkSize)},
      F{"logoDark", 'b', 1, RS(watermarkDark)},
      F{"logoColr", 'b', 1, RS(watermarkColored)},
  };
}

#undef RS

// Must not be given an 'L' field: its address is null, and the lists are written by
// writeRenderBlock itself.
void writeField(Serializer::WriteBlock& r_block, const RenderSettingField& p_field, RenderSceneObject& r_object) {
  void* at = p_field.address(r_object);
  switch (p_field.kind) {
    case 'b': r_block.addBools(p_field.tag, static_cast<const bool*>(at), p_field.count); break;
    case 'i': r_block.addI32s(p_field.tag, static_cast<const int32_t*>(at), p_field.count); break;
    // Unsigned values go out as raw 4-byte units, so a count of 1 writes 4 bytes; readField takes
    // them back with readBlockU32.
    case 'u': r_block.addBytes(p_field.tag, at, 4 * p_field.count); break;
    case 'f': r_block.addFloats(p_field.tag, static_cast<const float*>(at), p_field.count); break;
    case 's': r_block.addString(p_field.tag, *static_cast<const std::string*>(at)); break;
    default: break;
  }
}

// Mirrors writeField kind by kind; a kind added to one needs its case in the other. The value
// lands directly in the object, which is why the caller keeps a copy of the old bytes for
// repairField.
bool readField(Serializer::ReadBlock& r_block, const RenderSettingField& p_field, RenderSceneObject& r_object) {
  void* at = p_field.address(r_object);
  switch (p_field.kind) {
    case 'b': return r_block.readBlockBool(p_field.tag, static_cast<bool*>(at), p_field.count);
    case 'i': return r_block.readBlockI32(p_field.tag, static_cast<int32_t*>(at), p_field.count);
    case 'u': return r_block.readBlockU32(p_field.tag, static_cast<uint32_t*>(at), p_field.count);
    case 'f': return r_block.readBlockFloat(p_field.tag, static_cast<float*>(at), p_field.count);
    case 's': return r_block.readBlockString(p_field.tag, static_cast<std::string*>(at), 1);
    default: return false;
  }
}

// GPU denoising falls back to the CPU without a GPU denoiser; with one, High quality is more
// than it can hold in a frame and becomes Medium.
void fixGPUDenoise(DenoiseSettings& r_denoise, bool p_gpuDenoise) {
  // Mode 2 is the GPU and mode 1 the CPU; anything else is left alone.
  if (r_denoise.mode != 2) return;
  // Only one of the two changes happens. From mode 2 and quality 2, a machine without GPU
  // denoising gets mode 1 and keeps quality 2, while one with it stays in mode 2 and gets quality
  // 1.
  if (!p_gpuDenoise) r_denoise.mode = 1;
  else if (r_denoise.quality == 2) r_denoise.quality = 1;
}

// How many values of p_size bytes a stored field holds (0 when absent).
uint32_t storedValues(const Serializer::ReadBlock& p_block, const char* p_tag, uint32_t p_size) {
  // The division drops an incomplete last value: 20 stored bytes hold two 8-byte uids.
  const Serializer::FieldHeader* field = p_block.findField(p_tag);
  return field ? uint32_t(field->size / p_size) : 0;
}

// Reads N values of a list field, but never more than are stored: the serializer reports the
// size error for a short array, and the entries past the stored values are dropped.
// The count is not trusted: nothing beyond the stored values is allocated or read.
template <typename T>
std::vector<T> readListArray(Serializer::ReadBlock& r_block, const char* p_tag, uint32_t p_count) {
  // The smaller of the announced and the stored count sets the size. An announced count of 1000000
  // with 24 bytes of uids gives a vector of 3, so a damaged count cannot cause a huge allocation.
  const uint32_t stored = storedValues(r_block, p_tag, sizeof(T));
  std::vector<T> values(std::min(p_count, stored), T{});
  if (p_count > 0 && stored >= p_count) {
    r_block.readBlockBytes(p_tag, values.data(), uint32_t(sizeof(T) * p_count));
  } else if (p_count > 0) {
    // Short: the serializer reports the size error; the stored values are kept.
    std::vector<T> all(stored + 1, T{});
    // Asking for one value more than is stored is what makes the request too long for the field;
    // the buffer has room for that extra value. With 5 announced and 3 stored, 4 are requested and
    // the first 3 are returned.
    r_block.readBlockBytes(p_tag, all.data(), uint32_t(sizeof(T) * (stored + 1)));
    std::copy(all.begin(), all.begin() + stored, values.begin());
  }
  return values;
}

// These limits apply to values read from a file: bounces are cut to 64, sample and accumulation
// counts to 65536.
constexpr int64_t kMaxRayBounces = 64;
constexpr int64_t kMaxRenderSamples = 65536;

// The largest value of each list setting (its lowest is 0).
int64_t listMaximum(const char* p_tag) {
  // Maxima are inclusive indices, so 2 means three items, and 12 for the formats still admits
  // "Auto".
  static const struct {
    const char* tag;
    int64_t maximum;
  } kLists[] = {{"shadRes", 2}, {"rtCau", 2},   {"rtNSpp", 4},  {"rtDnM", 2},   {"rtDnQ", 2},   {"occMode", 2},
                {"norSpace", 2}, {"depNorm", 2}, {"posNorm", 2}, {"imgFmt", 12}, {"imgDnM", 2}, {"imgDnQ", 2},
                {"vidFmt", 12},  {"vidDnM", 2},  {"vidDnQ", 2}};
  for (const auto& list : kLists)
    if (!std::strcmp(list.tag, p_tag)) return list.maximum;
  // -1 marks a tag that is no list; repairField then goes on to its count rules.
  return -1;
}

// A stored value no control can give (a damaged or foreign file): a NaN or infinite number, a
// list index past its items, a denoise strength outside 0..1 or a count outside its range, is
// replaced by the value the object held before reading; counts are clamped into their range.
void repairField(const RenderSettingField& p_field, RenderSceneObject& r_object, const std::vector<uint8_t>& p_before) {
  // The previous bytes in p_before must come from this same field and cover all its values, as
  // they are read back here by the field's kind.
  void* at = p_field.address(r_object);
  const char* tag = p_field.tag;
  if (p_field.kind == 'f') {
    auto* values = static_cast<float*>(at);
    const auto* before = reinterpret_cast<const float*>(p_before.data());
    // The two clamp settings may be positive infinity, which readRenderBlock itself uses for no
    // clamping. They are refused only for NaN and negative infinity; other floats must be finite.
    const bool noClamp = !std::strcmp(tag, "rtClamp") || !std::strcmp(tag, "rtClampI");
    const bool unit = !std::strcmp(tag, "rtDnS") || !std::strcmp(tag, "imgDnS") || !std::strcmp(tag, "vidDnS");
    // Values are judged one by one, so a colour with a NaN in its second channel gets only that
    // channel back from the old value.
    for (uint32_t i = 0; i < p_field.count; ++i) {
      const float v = values[i];
      const bool valid = noClamp ? !std::isnan(v) && v > -std::numeric_limits<float>::infinity()
                                 : std::isfinite(v) && (!unit || (v >= 0.0f && v <= 1.0f));
      if (!valid) values[i] = before[i];
    }
    return;
  }
  if (p_field.kind != 'i' && p_field.kind != 'u') return;
  const int64_t maximum = listMaximum(tag);
  for (uint32_t i = 0; i < p_field.count; ++i) {
    // 64 bits hold both kinds without a change of sign: an unsigned 4294967295 stays large and
    // fails the test against a maximum, rather than turning into -1.
    const int64_t v = p_field.kind == 'i' ? int64_t(static_cast<int32_t*>(at)[i]) : int64_t(static_cast<uint32_t*>(at)[i]);
    int64_t repaired = v;
    // An index past the list has no nearest meaning, so the old value returns instead of a clamped
    // one: a stored imgFmt of 13 over an earlier 1 gives 1, not 12.
    if (maximum >= 0 && (v < 0 || v > maximum)) {
      repaired = p_field.kind == 'i' ? int64_t(reinterpret_cast<const int32_t*>(p_before.data())[i])
                                     : int64_t(reinterpret_cast<const uint32_t*>(p_before.data())[i]);
    } else if (!std::strcmp(tag, "rtNBnc") || !std::strcmp(tag, "rtNBncT")) {
      // Both bounce fields are unsigned, so only the upper end needs a limit: 500 becomes 64 and 0
      // stays 0.
      repaired = std::min<int64_t>(v, kMaxRayBounces);
    } else if (!std::strcmp(tag, "acmCount") || !std::strcmp(tag, "imgSamp") || !std::strcmp(tag, "vidSamp")) {
      // At least one sample is kept: 0 becomes 1, and 100000 becomes 65536.
      repaired = std::clamp<int64_t>(v, 1, kMaxRenderSamples);
    } else if (!std::strcmp(tag, "rtDnWhen")) {
      // Only the lower bound is set here. The upper one is the accumulation count, which comes
      // later in the table, so readRenderBlock applies it after the loop.
      repaired = std::max<int64_t>(v, 1);
    }
    if (p_field.kind == 'i') static_cast<int32_t*>(at)[i] = int32_t(repaired);
    else static_cast<uint32_t*>(at)[i] = uint32_t(repaired);
  }
}

// Gives the size of the plain bytes to keep before a read. Strings and lists give 0, which makes
// readRenderBlock skip both the copy and the repair; a std::string must not be copied with memcpy.
size_t fieldBytes(const RenderSettingField& p_field) {
  switch (p_field.kind) {
    case 'b': return p_field.count;
    case 'i':
    case 'u':
    case 'f': return 4 * size_t(p_field.count);
    default: return 0;
  }
}

}  // namespace

// The sign is tested before the cast, since a negative code would become a huge unsigned index.
const char* renderPassKindName(int32_t p_pass) { return p_pass >= 0 ? sceneViewModeName(uint32_t(p_pass)) : ""; }

const std::vector<RenderSettingField>& renderSettingFields() {
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid.
  static const std::vector<RenderSettingField> fields = makeFields();
  return fields;
}

RenderSceneObject::RenderSceneObject(Scene* p_scene) : SceneObject(p_scene) {
  flags |= SOF_NO_COPY;
  // The output folder as the preference names it, written the same with or without its
  // trailing '/' (as the document's export paths are).
  std::string folder = preferences().outputDirectory;
  // Backslashes are turned first so that a trailing one is removed too: "out\" becomes "out/" and
  // then "out". The loop stops at one character, which keeps a lone "/".
  toForwardSlashes(folder);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  images.outputPath = folder;
  videos.outputPath = folder;
  // Only the video output departs from the defaults of RenderOutputOptions, which are PNG and
  // denoise quality 2.
  videos.format = RENDER_FORMAT_MP4;
  videos.denoise.quality = 1;
  // The same single enabled pass that validateRenderLists puts back when the list is empty.
  renderPasses.push_back({0, true});
  if (AnimatedPropertySet* set = getPropertySet()) {
    for (const char* name : {"Visible", "SetCameraTarget"})
      if (AnimatedProperty* property = set->findAnimatedProperty(name, nullptr, true)) property->hidden = 1;
  }
}

RenderSceneObject::~RenderSceneObject() {
  // Runs whenever any render object is destroyed, and the hook is not told which one.
  if (s_destroyHook) s_destroyHook();
}

void RenderSceneObject::setOutputPathChooser(OutputPathChooser p_chooser) { s_chooser = p_chooser; }

void RenderSceneObject::setDestroyHook(void (*p_hook)()) { s_destroyHook = p_hook; }

// Reacts only to mesh changes, by taking the changed submesh's parent mesh out of the traceable
// scene. The event carries a uid rather than a pointer, so the object is looked up anew and may no
// longer exist.
void RenderSceneObject::handleEvent(Event& p_event) {
  const auto* change = dynamic_cast<const EventMeshChange*>(&p_event);
  if (!change || !scene) return;
  SceneTraceable* traceable = scene->getTraceableScene();
  if (!traceable) return;
  SceneObject* object = scene->findObjectById(uint64_t(change->uid));
  // The type code is what makes the static_cast below valid, so this test has to stay before it.
  if (!object || object->getTypeCode() != fourCC("SMHO")) return;
  if (MeshSceneObject* mesh = static_cast<SubMeshSceneObject*>(object)->getParentMesh())
    traceable->removeTraceableMesh(*mesh);
}

void RenderSceneObject::addViewportTools(std::vector<SmartReference<VPTool>>& r_tools) { keepSelectionTools(r_tools); }

bool RenderSceneObject::write(Serializer& p_serializer) {
  const bool ok = SceneObject::write(p_serializer);
  // The block is written first and combined with ok afterwards; with the operands swapped, a
  // failed base write would skip the block.
  return writeRenderBlock(p_serializer) && ok;
}

void RenderSceneObject::read(Serializer& p_serializer) {
  // The base record comes first, in the order write produces.
  SceneObject::read(p_serializer);
  readRenderBlock(p_serializer);
}

bool RenderSceneObject::writeRenderBlock(Serializer& p_serializer) const {
  // The table's address functions take a mutable object. writeField only reads through them, so
  // the object is not changed.
  RenderSceneObject& self = const_cast<RenderSceneObject&>(*this);
  Serializer::WriteBlock block("RenSO", p_serializer);
  // The lists are split into parallel arrays, where entry i of the uids belongs to entry i of the
  // flags. Flags are stored as 4-byte 0 or 1.
  std::vector<uint64_t> uids;
  std::vector<uint32_t> cameraFlags, passFlags;
  std::vector<int32_t> passCodes;
  for (const RenderCamera& camera : cameras) {
    uids.push_back(camera.uid);
    cameraFlags.push_back(camera.enabled ? 1 : 0);
  }
  for (const RenderPass& pass : renderPasses) {
    passCodes.push_back(pass.renderPass);
    passFlags.push_back(pass.enabled ? 1 : 0);
  }
  for (const RenderSettingField& field : renderSettingFields()) {
    if (field.kind != 'L') {
      // The count's entry writes all three fields of its list; the other 'L' entries match neither
      // test and add nothing. Two cameras give a count of 2, 16 bytes of uids and 8 bytes of
      // flags.
      writeField(block, field, self);
    } else if (!std::strcmp(field.tag, "capCamC")) {
      block.addU32("capCamC", uint32_t(uids.size()));
      block.addBytes("capCamI", uids.data(), uint32_t(8 * uids.size()));
      block.addBytes("capCamE", cameraFlags.data(), uint32_t(4 * cameraFlags.size()));
    } else if (!std::strcmp(field.tag, "capPasC")) {
      block.addU32("capPasC", uint32_t(passCodes.size()));
      block.addBytes("capPasM", passCodes.data(), uint32_t(4 * passCodes.size()));
      block.addBytes("capPasE", passFlags.data(), uint32_t(4 * passFlags.size()));
    }
  }
  return block.finish();
}

void RenderSceneObject::readRenderBlock(Serializer& p_serializer) {
  Serializer::ReadBlock block("RenSO", p_serializer);
  // Without the block every setting keeps its value, and the camera and pass lists are not
  // cleared.
  if (!block.found()) return;
  for (const RenderSettingField& field : renderSettingFields()) {
    // The lists need their counts first and are read together at the end.
    if (field.kind == 'L') continue;
    // The copy has to be taken before readField overwrites the member, as repairField falls back
    // to it.
    std::vector<uint8_t> before(fieldBytes(field));
    if (!before.empty()) std::memcpy(before.data(), field.address(*this), before.size());
    readField(block, field, *this);
    if (!before.empty()) repairField(field, *this, before);
  }

  // Older forms of fields.
  if (!block.findField("shadRes")) {
    // The old tag is consulted only when the new one is absent, so a file with both follows the
    // new one. The old switch maps to quality 0 or 1; with neither tag stored, the quality becomes
    // 0.
    bool big = false;
    block.readBlockBool("bigshad", &big);
    options.shadowQuality = big ? 1 : 0;
  }
  if (!block.findField("occMode")) {
    // Handled like the shadow switch: on becomes mode 1, and off or not stored becomes mode 0.
    bool occlusion = false;
    block.readBlockBool("occ", &occlusion);
    options.occlusionMode = occlusion ? 1 : 0;
  }
  if (!block.findField("dwire")) block.readBlockBool("drawWire", &options.wireframe);
  if (!block.findField("dwireC")) block.readBlockFloat("wireCol", options.wireframeColor, 4);
  if (!block.findField("logoSize")) block.readBlockFloat("logoS", &watermarkSize);

  // A clamp of 1000 or more means no clamp at all: 1000 becomes infinity, while 999 stays a real
  // limit.
  const float infinity = std::numeric_limits<float>::infinity();
  if (options.directClamp >= 1000.0f) options.directClamp = infinity;
  if (options.indirectClamp >= 1000.0f) options.indirectClamp = infinity;
  const bool gpuDenoise = isGPUDenoiseSupported();
  fixGPUDenoise(options.denoise, gpuDenoise);
  // Denoising must not start later than the last accumulated frame: a start of 300 with a count of
  // 256 becomes 256. The count is capped at INT32_MAX so that the comparison is between signed
  // values.
  if (options.denoise.startAt > int32_t(std::min<uint32_t>(options.accumulationCount, INT32_MAX)))
    options.denoise.startAt = int32_t(options.accumulationCount);
  fixGPUDenoise(images.denoise, gpuDenoise);
  fixGPUDenoise(videos.denoise, gpuDenoise);

  // Cleared before filling, so that reading into a used object replaces its lists and the
  // constructor's default pass does not remain beside the stored ones.
  cameras.clear();
  renderPasses.clear();
  uint32_t count = 0;
  block.readBlockU32("capCamC", &count);
  {
    const std::vector<uint64_t> uids = readListArray<uint64_t>(block, "capCamI", count);
    const std::vector<uint32_t> enabled = readListArray<uint32_t>(block, "capCamE", count);
    // The uid array decides the length. A camera without a stored flag counts as enabled: with 3
    // uids and 2 flags, the third is on.
    for (size_t i = 0; i < uids.size(); ++i) cameras.push_back({uids[i], i < enabled.size() ? enabled[i] != 0 : true});
  }
  // Reset so that the camera count cannot serve as the pass count if none is read.
  count = 0;
  block.readBlockU32("capPasC", &count);
  {
    const std::vector<int32_t> codes = readListArray<int32_t>(block, "capPasM", count);
    const std::vector<uint32_t> enabled = readListArray<uint32_t>(block, "capPasE", count);
    for (size_t i = 0; i < codes.size(); ++i)
      renderPasses.push_back({codes[i], i < enabled.size() ? enabled[i] != 0 : true});
  }
}

// Brings the lists into a usable state. Cameras are checked only with a scene; the pass list gets
// its default either way.
void RenderSceneObject::validateRenderLists() {
  if (scene) {
    cameras.erase(std::remove_if(cameras.begin(), cameras.end(),
                                 [this](const RenderCamera& p_camera) {
                                   // Drops uids whose object is gone and those that now belong to
                                   // something other than a camera.
                                   SceneObject* object = scene->findObjectById(p_camera.uid);
                                   return !object || object->getTypeCode() != fourCC("CAMO");
                                 }),
                  cameras.end());
    // The main camera steps in only when no listed camera is left, disabled ones included. Without
    // a main camera the list stays empty.
    if (cameras.empty() && scene->mainCamera) cameras.push_back({scene->mainCamera->uid, true});
  }
  if (renderPasses.empty()) renderPasses.push_back({0, true});
}

bool RenderSceneObject::checkImageOutputPath(bool p_interactive) { return checkOutputPath(images, false, p_interactive); }

bool RenderSceneObject::checkVideoOutputPath(bool p_interactive) { return checkOutputPath(videos, true, p_interactive); }

// True when the path is empty, when its folder exists or when the user chose a new one; false when
// the folder is missing and nobody can be asked, or the chooser was cancelled. The path's slashes
// may already have been changed even when the result is false.
bool RenderSceneObject::checkOutputPath(RenderOutputOptions& r_output, bool p_video, bool p_interactive) {
  // The check's changes to the stored path are edits of the output's settings and are undone as
  // such: left unnamed, the step was an "Unnamed Action", or "Change Frame" after a video (the
  // sequence's frame moves name the step when nothing else has).
  const char* const stepName = p_video ? "Modify Video Settings" : "Modify Image Settings";
  const std::string stored = r_output.outputPath;
  toForwardSlashes(r_output.outputPath);
  // The step is named only if the slashes really changed, so a check that alters nothing names no
  // action.
  if (r_output.outputPath != stored) setPendingActionNameIfNone(stepName);
  // Taken from the format before a newly chosen path can change it, so that the chooser lists the
  // current type first.
  const FileTypeSet types = p_video ? videoOutputFileTypes(r_output.format) : imageOutputFileTypes(r_output.format);
  if (r_output.outputPath.empty()) return true;
  const std::string path = pathMakeAbsolute(r_output.outputPath.c_str(), getCurrentDirectory());
  std::string folder, name;
  // A trailing '/' marks the whole path as a folder without a file name. Otherwise
  // "/work/out/shot.png" splits into the folder "/work/out/" and the name "shot".
  if (path.back() == '/') {
    folder = path;
  } else {
    const size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    name = pathStripExtension(path.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
  }
  // This name is only the chooser's suggestion; it is not written into the stored path here.
  if (name.empty()) name = "qxrender";
  if (!folder.empty() && folderExists(folder.c_str())) return true;
  // Scripted or unattended checks end here with a logged error, as does an interactive one before
  // a chooser is set.
  if (!p_interactive || !s_chooser) {
    logError(p_video ? "Video output path (%s) doesn't exist." : "Image output path (%s) doesn't exist.", folder.c_str());
    return false;
  }
  std::string chosen;
  if (!s_chooser(p_video ? "Video output path doesn't exist. Choose new output path?"
                         : "Image output path doesn't exist. Choose new output path?",
                 types, name.c_str(), chosen))
    return false;
  setPendingActionNameIfNone(stepName);
  const std::string relative = pathMakeRelative(chosen.c_str(), getCurrentDirectory());
  // A path that would climb out of the current directory is kept as chosen; one below it is stored
  // relative.
  r_output.outputPath = relative.find("..") != std::string::npos ? chosen : relative;
  // The format follows the extension the user picked. An extension that setFormatFromPath does not
  // know leaves the format as it was, and the check still succeeds.
  r_output.setFormatFromPath(p_video);
  return true;
}

}  // namespace orvo
