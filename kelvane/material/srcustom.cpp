// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/srcustom.h"

#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <typeinfo>

#include "core/cursor.h"
#include "core/datafolder.h"
#include "core/filestream.h"
#include "core/log.h"
#include "core/textreader.h"
#include "cpr/mat.h"
#include "cpr/render.h"
#include "material/materialanimator.h"
#include "material/materialevents.h"
#include "material/materialgui.h"
#include "material/materialresource.h"
#include "material/matfieldtexture.h"
#include "material/paramannotation.h"
#include "render/scenerendercontext.h"
#include "resource/textureresource.h"

namespace orvo {

// --- Parameters -------------------------------------------------------------------------------

class SRCustom::ParamFloat : public SRCustom::Param {
 public:
  using Param::Param;
  // The uniform is set under the identifier declared in the shader text, so name must never be the
  // display label.
  void bind() const override { cpr::Render::setFloat(name.c_str(), value); }
  // The cast is unchecked: appendParam calls copyValue only after typeid has shown that both
  // parameters are of the same class.
  void copyValue(const Param& p_other) override { value = static_cast<const ParamFloat&>(p_other).value; }
  float value = 0.0f;
};

template <int N>
class ParamVector : public SRCustom::Param {
 public:
  using Param::Param;
  void copyValue(const Param& p_other) override {
    std::copy_n(static_cast<const ParamVector&>(p_other).values, N, values);
  }
  // Fields keep raw pointers into this array, so it must stay inside the heap-allocated parameter
  // and not become a container that can reallocate.
  float values[N] = {};
};

class SRCustom::ParamFloat2 : public ParamVector<2> {
 public:
  using ParamVector::ParamVector;
  void bind() const override { cpr::Render::setVec2Array(name.c_str(), values, 1); }
};

class SRCustom::ParamFloat3 : public ParamVector<3> {
 public:
  using ParamVector::ParamVector;
  void bind() const override { cpr::Render::setVec3Array(name.c_str(), values, 1); }
};

class SRCustom::ParamFloat4 : public ParamVector<4> {
 public:
  using ParamVector::ParamVector;
  void bind() const override { cpr::Render::setVec4Array(name.c_str(), values, 1); }
};

class SRCustom::ParamInt : public SRCustom::Param {
 public:
  using Param::Param;
  void bind() const override { cpr::Render::setInt(name.c_str(), value); }
  void copyValue(const Param& p_other) override { value = static_cast<const ParamInt&>(p_other).value; }
  int32_t value = 0;
};

class SRCustom::ParamBool : public SRCustom::Param {
 public:
  using Param::Param;
  // The shader declares this parameter as an int; only its annotation makes it a switch, hence 1
  // and 0.
  void bind() const override { cpr::Render::setInt(name.c_str(), value ? 1 : 0); }
  void copyValue(const Param& p_other) override { value = static_cast<const ParamBool&>(p_other).value; }
  bool value = false;
};

class SRCustom::ParamEnum : public SRCustom::Param {
 public:
  using Param::Param;
  // A selection beyond the labels (a list that shrank, a value from text) binds the last one.
  void bind() const override {
    // With three labels last is 2, so a selection of 7 binds 2 and one of -1 binds 0. An empty
    // list gives 0 rather than -1.
    const int32_t last = labels.empty() ? 0 : int32_t(labels.size()) - 1;
    cpr::Render::setInt(name.c_str(), selection < 0 ? 0 : std::min(selection, last));
  }
  // Only the selection is carried over. The labels stay those of the new annotation, which may be
  // fewer.
  void copyValue(const Param& p_other) override { selection = static_cast<const ParamEnum&>(p_other).selection; }
  std::vector<std::string> labels;
  int32_t selection = 0;
};

class SRCustom::ParamTexture : public SRCustom::Param {
 public:
  using Param::Param;
  void bind() const override {
    // A texture chosen by the user wins over the default; with neither, null is bound.
    const TextureResource* texture = chosen ? chosen.get() : defaultTexture.get();
    cpr::Render::setTexture(name.c_str(), texture ? &texture->texture() : nullptr);
  }
  void copyValue(const Param& p_other) override {
    const ParamTexture& other = static_cast<const ParamTexture&>(p_other);
    chosen = other.chosen;
    defaultTexture = other.defaultTexture;
  }
  SmartReference<TextureResource> chosen;
  SmartReference<TextureResource> defaultTexture;
};

// --- Construction -----------------------------------------------------------------------------

namespace {

const char* const kStageExtensions[] = {".vert", ".hull", ".dom", ".geom", ".frag"};

// The function-local static is built on first use, so the folder can be set even while other
// static objects are being initialised.
std::string& customFolderOverride() {
  static std::string s_folder;
  return s_folder;
}

// The custom shader folder with a trailing '/'.
std::string customFolder() {
  // The override comes first, then the data folder, then the working directory. This is worked out
  // at each call, so a new override applies to the next path built. The data folder is joined
  // without a separator and has to end in '/'.
  if (!customFolderOverride().empty()) return customFolderOverride();
  const std::string& data = dataFolder();
  if (!data.empty()) return data + "shader/mat/custom/";
  std::string folder;
  // getcwd returns null when the path does not fit, so the buffer doubles from 4096 bytes. Growth
  // stops at 1 MiB, which also ends the loop when the call fails for another reason.
  std::vector<char> buffer(4096);
  while (!::getcwd(buffer.data(), buffer.size()) && buffer.size() < (1u << 20)) buffer.resize(buffer.size() * 2);
  folder = buffer.data();
  std::replace(folder.begin(), folder.end(), '\\', '/');
  return folder + "/data/shader/mat/custom/";
}

}  // namespace

SRCustom::SRCustom(const SubroutinePlacement& p_placement) : MaterialSubroutine(p_placement) {
  m_default = getTextureResource("data/texture/white.tga", cpr::TextureDesc(), 0, true);
  // These two fields must be added first and stay two, because parseShader cuts the list back to
  // them with truncateFields(2) before it adds the parameters' own.
  addField(makeReference<MatFieldShaderFile>(&m_shaderFile, [this]() { parseShader(); }), true, false, true, false);
  addField(makeReference<MatFieldDummyInt>(&m_reloadSeed), true, false, true, false);
}

SRCustom::~SRCustom() {
  m_default = nullptr;
  m_params.clear();
}

// Without separators a name cannot lead out of the custom folder. Two dots in a row are refused
// anywhere, so "a..b" fails too. Reading the bytes as unsigned keeps those from 0x80 up, as in
// UTF-8 names, from counting as control characters.
bool SRCustom::isBareFileName(const std::string& p_name) {
  if (p_name.empty() || p_name.find("..") != std::string::npos) return false;
  for (unsigned char c : p_name)
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == '"' || c == '\'') return false;
  return true;
}

void SRCustom::setCustomFolder(const std::string& p_folder) {
  customFolderOverride() = p_folder;
  // An empty folder gets no slash: the override then stays empty and customFolder falls back to
  // its other choices.
  if (!p_folder.empty() && p_folder.back() != '/') customFolderOverride() += '/';
}

std::string SRCustom::customShaderFolder() { return customFolder(); }

std::string SRCustom::getShaderPath() const { return customFolder() + m_shaderFile; }

// Swaps the extension of the chosen file: for "glow.frag" the last dot is at 4 and the name has 9
// characters, so 5 are cut and ".vert" gives "glow.vert" in the custom folder. A name without a
// dot is kept whole. A refused name gives an empty string, which callers must test before use.
std::string SRCustom::stagePath(const char* p_extension) const {
  if (!isBareFileName(m_shaderFile)) return std::string();
  std::string path = getShaderPath();
  const size_t dot = m_shaderFile.rfind('.');
  if (dot != std::string::npos) path.resize(path.size() - (m_shaderFile.size() - dot));
  return path + p_extension;
}

// --- Parsing ----------------------------------------------------------------------------------

namespace {

// Rebinds the material's animated properties when it leaves scope, before the parameters it
// is declared after are released: animated fields of a subroutine already keyed must not stay
// bound to the storage of parameters a new parse replaced.
struct AnimationRelink {
  const MaterialSubroutine& subroutine;
  ~AnimationRelink() {
    MaterialResource* material = subroutine.getMaterial();
    MaterialAnimator* animator = material ? material->getAnimator() : nullptr;
    if (animator && animator->getPropertySet()->getAnimatedPropertyCount() != 0 &&
        material->getSubroutine(subroutine.getSlot()).get() == &subroutine)
      animator->reLinkProperties();
  }
};

}  // namespace

// Rebuilds parameters and fields from the stage files, keeping the values of parameters that
// reappear with the same name and class. An empty file name is a valid state: it leaves no
// parameters, posts no change and returns true. Otherwise the result is false when no stage could
// be read, though the change is still posted.
bool SRCustom::parseShader() {
  truncateFields(2);
  // The old parameters must outlive the parse, since their values are copied from here. Locals are
  // destroyed in reverse order, so relink runs while this list still holds them; swapping the two
  // declarations would release the storage before the animator is rebound.
  const std::vector<SmartReference<Param>> previous = std::move(m_params);
  const AnimationRelink relink{*this};
  m_params.clear();
  m_projectMaps.clear();
  if (m_shaderFile.empty()) return true;
  uint32_t read = 0;
  if (!isBareFileName(m_shaderFile)) {
    logWarning("SRCustom::parseShader - \"%s\" is not a file name of the custom shader folder; nothing is read",
               m_shaderFile.c_str());
  } else {
    for (const char* extension : kStageExtensions) {
      FileStream file;
      // A shader need not have all five stages, so one that does not open is skipped.
      if (!file.open(stagePath(extension).c_str(), FILE_MODE_READ, FILE_OPEN_NO_MACROS)) continue;
      ++read;
      // A negative size or read result counts as zero, and the second resize drops the tail that a
      // short read left unfilled.
      std::string text(size_t(std::max<int64_t>(file.size(), 0)), '\0');
      text.resize(size_t(std::max<int64_t>(file.read(text.data(), int64_t(text.size())), 0)));
      file.close();
      parseStageText(std::move(text), previous);
    }
  }
  postMaterialChange(getMaterial(), 0x4000, true, false, false);
  return read > 0;
}

void SRCustom::parseStageText(std::string p_text, const std::vector<SmartReference<Param>>& p_previous) {
  // Punctuation becomes spaces so that "uniform float uGlow;" and "USE_TEXTURE2D(tMask)" split
  // into plain words. Line feeds are kept because the annotation ends with its line.
  for (char& c : p_text)
    if (c == '\r' || c == '(' || c == ')' || c == ',' || c == ';') c = ' ';
  std::istringstream in(std::move(p_text));
  std::string token, type, name;
  for (;;) {
    readToken(in, token);
    if (token.empty()) break;
    if (token == "uniform") {
      readToken(in, type);
      readToken(in, name);
      // The name is empty when the text ends inside a declaration; there is then nothing to add.
      if (!name.empty()) addParam(type, name, in, p_previous);
    } else if (token == "USE_TEXTURE2D") {
      readToken(in, name);
      addParam("USE_TEXTURE2D", name, in, p_previous);
    }
  }
}

// Takes a parameter that already holds its annotation's defaults and overwrites them with the
// value of the first old one of the same name and exact class. A uniform changed from float to int
// therefore starts from its new default. The value is copied into the same object, so pointers
// into it that the caller took earlier remain good.
void SRCustom::appendParam(SmartReference<Param> p_param, const std::vector<SmartReference<Param>>& p_previous) {
  // typeid takes plain references: through the smart references' operator* it would evaluate
  // a call in its operand.
  const Param& param = *p_param;
  for (const SmartReference<Param>& old : p_previous) {
    const Param& previous = *old;
    if (previous.name != param.name || typeid(previous) != typeid(param)) continue;
    p_param->copyValue(*old);
    break;
  }
  m_params.push_back(std::move(p_param));
}

void SRCustom::addParam(const std::string& p_type, const std::string& p_name, std::istream& p_rest,
                        const std::vector<SmartReference<Param>>& p_previous) {
  // The annotation takes the rest of the line, also when the declaration makes nothing.
  const ParamAnnotation a = parseParamAnnotation(p_rest, p_name);
  if (p_name.empty()) return;
  const std::string& label = a.displayName;
  const float min = float(a.min), max = float(a.max);
  // Captures the annotation's range, so all components of a vector share one minimum and maximum.
  auto addFloat = [&](const std::string& p_label, float* p_value) {
    addField(makeReference<MatFieldFloat>(p_label, p_value, std::string(), min, max, 1.0f), true, false, true, false);
  };
  static const char* const kSuffixes[4] = {" X", " Y", " Z", " W"};
  if (p_type == "float") {
    auto param = makeReference<ParamFloat>(p_name);
    param->value = float(a.defaults[0]);
    appendParam(param, p_previous);
    // The field points into the parameter that m_params now holds, which is why parseShader drops
    // the fields before it lets go of the parameters.
    addFloat(label, &param->value);
  } else if (p_type == "float2" || p_type == "vec2" || p_type == "float4" || p_type == "vec4" ||
             ((p_type == "float3" || p_type == "vec3") && !a.color)) {
    // The last character of the type name is the component count: "vec4" gives '4' - '0' = 4.
    const int count = p_type.back() - '0';
    SmartReference<Param> param;
    float* values = nullptr;
    if (count == 2) {
      auto p = makeReference<ParamFloat2>(p_name);
      values = p->values;
      param = p;
    } else if (count == 3) {
      auto p = makeReference<ParamFloat3>(p_name);
      values = p->values;
      param = p;
    } else {
      auto p = makeReference<ParamFloat4>(p_name);
      values = p->values;
      param = p;
    }
    for (int i = 0; i < count; ++i) values[i] = float(a.defaults[i]);
    appendParam(param, p_previous);
    // A float2 labelled "Speed" becomes two fields, "Speed X" and "Speed Y".
    for (int i = 0; i < count; ++i) addFloat(label + kSuffixes[i], &values[i]);
  } else if (p_type == "float3" || p_type == "vec3") {
    // Three components reach this branch only when the annotation marks a colour; one colour field
    // then edits all three in place of separate numbers.
    auto param = makeReference<ParamFloat3>(p_name);
    for (int i = 0; i < 3; ++i) param->values[i] = float(a.defaults[i]);
    appendParam(param, p_previous);
    addField(makeReference<MatFieldColor>(label, param->values, std::string(), -1), true, false, true, false);
  } else if (p_type == "int" && !a.labels.empty()) {
    // Labels are tested before the boolean mark, so an annotation with both makes a list.
    auto param = makeReference<ParamEnum>(p_name);
    param->labels = a.labels;
    param->selection = annotationInt(a.defaults[0]);
    appendParam(param, p_previous);
    addField(makeReference<MatFieldEnum>(label, &param->selection, a.labels, std::string()), true, false, true, false);
  } else if (p_type == "int" && a.boolean) {
    auto param = makeReference<ParamBool>(p_name);
    // Any default above zero means on, so 0.5 is on and -1 is off.
    param->value = a.defaults[0] > 0.0;
    appendParam(param, p_previous);
    addField(makeReference<MatFieldBool>(label, &param->value, std::string()), true, false, true, false);
  } else if (p_type == "int") {
    auto param = makeReference<ParamInt>(p_name);
    param->value = annotationInt(a.defaults[0]);
    appendParam(param, p_previous);
    addField(makeReference<MatFieldInt>(label, &param->value, annotationInt(a.min), annotationInt(a.max)), true, false,
             true, false);
  } else if (p_type == "USE_TEXTURE2D") {
    auto param = makeReference<ParamTexture>(p_name);
    // The white default is set before appendParam, because a matching old parameter replaces both
    // its chosen and its default texture.
    param->defaultTexture = m_default;
    appendParam(param, p_previous);
    cpr::TextureDesc desc;
    desc.sampler.anisotropy = 4;
    if (a.srgb) desc.sRGB = 1;
    addField(makeReference<MatFieldTexture>(label, &param->chosen, std::string(), desc,
                                            TEXTURE_FLAG_MIPS | TEXTURE_FLAG_WATCH, true),
             true, false, true, false);
    // The key leads to the field's label, not to the uniform's name. When two textures give the
    // same key, the later one wins.
    if (!a.projectMapKey.empty()) m_projectMaps[a.projectMapKey] = label;
  }
}

// --- Reload -----------------------------------------------------------------------------------

void SRCustom::reloadShader() {
  CursorScope wait(CURSOR_WAIT);
  m_projectMaps.clear();
  // The stage texts are cached by path: drop them so that the files are read again.
  releaseResourceByName(getShaderPath().c_str());
  for (const char* extension : kStageExtensions) {
    const std::string path = stagePath(extension);
    if (!path.empty()) releaseResourceByName(path.c_str());
  }
  ++m_reloadSeed;
  parseShader();
  if (getMaterial()) getMaterial()->compileShaders(8, true);
  if (materialGuiHooks().customReloaded) materialGuiHooks().customReloaded(*this);
}

void SRCustom::placeGUI(AutoWindow& r_window) {
  // The interface is reached through a hook, so nothing is placed while none is installed.
  if (materialGuiHooks().placeCustom) materialGuiHooks().placeCustom(*this, r_window);
}

void SRCustom::setShaderFile(const std::string& p_name) {
  // The name is stored first, so the reload releases and reads the stages of the new file.
  m_shaderFile = p_name;
  reloadShader();
}

// --- Drawing ----------------------------------------------------------------------------------

void SRCustom::addShaderSources(uint32_t, ShaderDefines& r_defines) {
  // An empty extension gives the path without one, "glow" for "glow.frag", and the same group is
  // added for every pass. A refused or empty name adds none.
  const std::string path = stagePath("");
  if (!path.empty()) r_defines.groups.push_back({path, {}});
}

namespace {

// Each value goes to two uniforms, the second with the suffix "VP"; both must be set together or
// the shader would see two different values.
void setTwice(const char* p_name, const char* p_twin, float p_value) {
  cpr::Render::setFloat(p_name, p_value);
  cpr::Render::setFloat(p_twin, p_value);
}

}  // namespace

void SRCustom::bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) {
  for (const SmartReference<Param>& param : m_params) param->bind();
  setTwice("uCustomTime", "uCustomTimeVP", p_context.time);
  setTwice("uCustomAnimationTime", "uCustomAnimationTimeVP", p_context.animationTime);
  cpr::Render::setInt("uCustomSeed", int32_t(p_context.randomSeed));
  cpr::Render::setInt("uCustomSeedVP", int32_t(p_context.randomSeed));
  const SceneRenderOptions* options = p_context.options;
  // Without options the size is 1 by 1 rather than zero, so a division by it stays finite.
  const float size[2] = {options ? float(options->width) : 1.0f,
                         options ? float(options->height) : 1.0f};
  cpr::Render::setVec2Array("uCustomScreenSize", size, 1);
  cpr::Render::setVec2Array("uCustomScreenSizeVP", size, 1);
  const float none[3] = {0.0f, 0.0f, 0.0f};
  // Elements 12 to 14 of the 16 floats are the camera matrix's translation, its position in the
  // world.
  const float* camera = options ? options->cameraMatrix + 12 : none;
  cpr::Render::setVec3Array("uCustomCameraPosition", camera, 1);
  cpr::Render::setVec3Array("uCustomCameraPositionVP", camera, 1);
  alignas(16) float toModel[16];
  alignas(16) float toWorld[16];
  // Both matrices lead out of the space the pass shades in, so the pass decides what is inverted.
  // Here that is view space: the inverse model-view leads to the model, the inverse view to the
  // world.
  if (p_pass <= 2 || p_pass == 5) {
    // View-space shading.
    std::copy_n(cpr::Mat::getInverseModelView(), 16, toModel);
    std::copy_n(cpr::Mat::getInverseView(), 16, toWorld);
  } else if (p_pass == 3 || p_pass == 8) {
    // The pass's own shading space S: model -> world -> shading is the model matrix, then S
    // (cpr's a x b applies b first).
    alignas(16) float shading[16];
    alignas(16) float modelToShading[16];
    // The context's array has no alignment of its own, so it is copied into a 16-byte aligned one
    // for the matrix calls.
    std::copy_n(p_context.shadingSpace, 16, shading);
    cpr::Mat::multiply(shading, cpr::Mat::getTop(cpr::Mat::MODEL), modelToShading);
    cpr::Mat::invert(modelToShading, toModel);
    cpr::Mat::invert(shading, toWorld);
  } else {
    // The remaining passes, such as 4, 6, 7 and 9, shade in world space, so the way to the world
    // is the identity.
    std::copy_n(cpr::Mat::getInverseModel(), 16, toModel);
    cpr::Mat::identity(toWorld);
  }
  cpr::Render::setMatrix("uCustomShadingToModel", toModel);
  cpr::Render::setMatrix("uCustomShadingToWorld", toWorld);
}

}  // namespace orvo
