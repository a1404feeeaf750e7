// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool import usd: what our USD layer composes of a stage, and the lines import load adds for
// USD files.
//   import usd FILE prims            prim PATH TYPE per prim in traversal order (instance proxies
//                                    included; TYPE "-" for an untyped prim); last
//                                    prims=N upAxis=Y|Z metersPerUnit=F
//   import usd FILE inputs SHADER    input NAME present=0|1 channel=C value=X,Y,Z,W bias=X,Y,Z,W
//                                    texture=PATH|none srgb=0|1   per UsdPreviewSurface input of
//                                    the shader prim, as the material import reads it
// FILE may be a text, crate or zipped (.usdz) stage. A stage that cannot be opened exits 1 with
// the layer's message.
#include <cstdio>
#include <memory>
#include <string>

#include "core/log.h"
#include "import/modelimporter.h"
#include "import/usd/modelloaderusd.h"
#include "import/usd/usdtextureinput.h"
#include "kvtool.h"
#include "kvtool_input.h"
#include "material/materialresource.h"
#include "render/light.h"
#include "scene/backdropsceneobject.h"
#include "scene/camerasceneobject.h"
#include "scene/fog.h"
#include "scene/fogsceneobject.h"
#include "scene/shadowcatchersceneobject.h"
#include "scene/turntablesceneobject.h"
#include "scene/lightsceneobject.h"
#include "scene/sceneobject.h"
#include "scene/submeshsceneobject.h"
#include "usd/usdstage.h"

namespace kvtool {

namespace {

// Prints one line for each index that traverse returns and then the summary. The indices are
// resolved through p_stage.prim, so the lines come out in traversal order, and the prims count is
// the number of indices visited.
int runPrims(const orvo::usd::UsdStage& p_stage) {
  const std::vector<uint32_t> order = p_stage.traverse();
  for (uint32_t index : order) {
    const orvo::usd::UsdPrim& prim = p_stage.prim(index);
    // The dash keeps a third field on the line, so a reader that splits at spaces finds the same
    // columns for typed and untyped prims.
    std::printf("prim %s %s\n", prim.path.c_str(), prim.typeName.empty() ? "-" : prim.typeName.c_str());
  }
  std::printf("prims=%zu upAxis=%c metersPerUnit=%g\n", order.size(), p_stage.upAxis(), p_stage.metersPerUnit());
  return 0;
}

// Resolves the shader path to a prim index, sets up the context that readUSDTextureInput expects,
// and reads a fixed list of inputs one after another. An input the shader lacks still gets its
// line, with present=0, so the output has the same lines in the same order for any shader.
int runInputs(const orvo::usd::UsdStage& p_stage, const std::string& p_path, const std::string& p_shader) {
  const int64_t shader = p_stage.findPrim(p_shader);
  // findPrim answers with a signed index, and a negative one means not found. This test has to
  // come before the cast to uint32_t below, where -1 would turn into 4294967295.
  if (shader < 0) return fail("import usd: no prim " + p_shader);
  orvo::ModelLoadOptions options;
  orvo::USDImportContext context;
  // The context holds bare pointers to the local options and to the caller's stage. Both must stay
  // alive until the last input has been read, which they do because the loop ends inside this
  // function.
  context.options = &options;
  context.stage = &p_stage;
  context.folder = p_stage.rootFolder();
  (void)p_path;
  struct Input {
    const char* name;
    bool colour;
  };
  const Input inputs[] = {{"diffuseColor", true},  {"normal", false},        {"displacement", false},
                          {"roughness", false},    {"clearcoat", false},     {"clearcoatRoughness", false},
                          {"ior", false},          {"opacity", false},       {"opacityThreshold", false},
                          {"emissiveColor", false}, {"occlusion", false},    {"specularColor", true},
                          {"metallic", false}};
  // The counter lives outside this function and may hold a count from earlier work. Setting it to
  // zero makes the closing remote= line cover these inputs alone.
  orvo::remoteTextureCount = 0;
  for (const Input& input : inputs) {
    // A new record for each input, so that a value, channel or texture path found for one input
    // cannot show up in the line of the next.
    orvo::USDTextureInput record;
    orvo::readUSDTextureInput(uint32_t(shader), record, input.name, input.colour, context);
    std::printf("input %s present=%d channel=%s value=%g,%g,%g,%g bias=%g,%g,%g,%g texture=%s srgb=%d\n", input.name,
                record.present ? 1 : 0, record.channel.empty() ? "-" : record.channel.c_str(), double(record.value[0]),
                double(record.value[1]), double(record.value[2]), double(record.value[3]), double(record.bias[0]),
                double(record.bias[1]), double(record.bias[2]), double(record.bias[3]),
                record.texturePath.empty() ? "none" : record.texturePath.c_str(), record.sRGB ? 1 : 0);
    // Called after the line is printed, so nothing it does to the record can alter the reported
    // texture path or values.
    orvo::takeInputTexture(record);
  }
  std::printf("remote=%d\n", orvo::remoteTextureCount);
  return 0;
}

}  // namespace

// p_args[1] is the file, p_args[2] the query and p_args[3] the shader path. Argument count, file
// check, stage opening and query are tested in that order, and the first failure ends the verb
// with its own message.
int runImportUsd(const Args& p_args) {
  if (p_args.size() < 3) return fail("import usd needs FILE and prims or inputs SHADER");
  std::string inputError;
  if (!checkInputFile(p_args[1], inputError)) return fail("import usd: " + inputError);
  std::string error;
  std::unique_ptr<orvo::usd::UsdStage> stage = orvo::usd::UsdStage::open(p_args[1], error);
  if (!stage) return fail(error);
  if (p_args[2] == "prims") return runPrims(*stage);
  // The size test guards p_args[3]: the check at the top guarantees three arguments, which is
  // enough for prims but not for inputs.
  if (p_args[2] == "inputs" && p_args.size() > 3) return runInputs(*stage, p_args[1], p_args[3]);
  return fail("unknown import usd query '" + p_args[2] + "'");
}

// The lines import load adds after an object's line for USD files: lights (cone: the full spot
// angle in degrees, whatever the type), cameras, skies, and
// the turntable, fog, backdrop and shadow catcher with their stored tags (map0..2 of a catcher
// are its fade, roughness and specular boxes: texture present, box enabled).
void printUsdObjectLines(orvo::SceneObject& p_object) {
  const uint32_t code = p_object.getTypeCode();
  if (code == orvo::fourCC("LITO")) {
    const orvo::Light* light = static_cast<orvo::LightSceneObject&>(p_object).getLight();
    if (!light) return;
    static const char* const s_types[] = {"directional", "spot", "omni"};
    // Both ends are tested before the table is indexed, so a type value outside 0 to 2 prints as
    // unknown instead of reading past the three names.
    const char* type = light->type >= 0 && light->type < 3 ? s_types[light->type] : "unknown";
    // A rectangle has two side lengths, while other shapes have one size that is printed twice. A
    // size of 0.5 therefore gives size=0.5,0.5, and the field has two numbers for every shape.
    const bool rectangle = light->shape == orvo::LIGHT_SHAPE_RECTANGLE;
    std::printf("light %s type=%s brightness=%g size=%g,%g color=%g,%g,%g cone=%g\n", p_object.name.c_str(), type,
                double(light->brightness), double(rectangle ? light->lengthX : light->size),
                double(rectangle ? light->lengthY : light->size), double(light->color[0]), double(light->color[1]),
                double(light->color[2]), double(light->spotAngle));
  } else if (code == orvo::fourCC("CAMO")) {
    const auto& camera = static_cast<orvo::CameraSceneObject&>(p_object);
    // The line is left open here because an orthographic camera appends its height before the
    // newline below. The near value is the product of nearPlane and nearScale, so 0.5 with a scale
    // of 4 prints near=2, while far is printed as stored.
    std::printf("camera %s fov=%g focal=%g fstop=%g focus=%g near=%g far=%g", p_object.name.c_str(),
                double(camera.view.fieldOfView), double(camera.focalLength), double(camera.fStop),
                double(camera.focusDistance), double(camera.view.nearPlane * camera.view.nearScale),
                double(camera.view.farPlane));
    if (camera.view.projection == orvo::PROJECTION_ORTHOGRAPHIC)
      std::printf(" ortho=%g", double(camera.view.orthoHeight));
    std::printf("\n");
  } else if (code == orvo::fourCC("SKYO")) {
    std::printf("sky %s hidden=%d\n", p_object.name.c_str(), (p_object.flags & orvo::SOF_HIDDEN) ? 1 : 0);
  } else if (code == orvo::fourCC("TTBL")) {
    const auto& turntable = static_cast<orvo::TurntableSceneObject&>(p_object);
    std::printf("setting %s enable=%d rate=%g\n", p_object.name.c_str(), turntable.enabled ? 1 : 0,
                double(turntable.spinRate));
  } else if (code == orvo::fourCC("FOGO")) {
    const orvo::Fog* fog = static_cast<orvo::FogSceneObject&>(p_object).getFog();
    // A fog object without a fog record prints no line at all, not a line of zeros.
    if (!fog) return;
    std::printf("setting %s type=%d color=%g,%g,%g dist=%g opac=%g diff=%g skyL=%g lightL=%g\n", p_object.name.c_str(),
                fog->falloff, double(fog->color[0]), double(fog->color[1]), double(fog->color[2]), double(fog->distance),
                double(fog->opacity), double(fog->dispersion), double(fog->skyIllumination),
                double(fog->lightIllumination));
  } else if (code == orvo::fourCC("BDRO")) {
    const orvo::BackdropRecord& backdrop = static_cast<orvo::BackdropSceneObject&>(p_object).backdrop;
    std::printf("setting %s mode=%d alpha=%g alphaEn=%d image=%d\n", p_object.name.c_str(), backdrop.mode,
                double(backdrop.alpha), backdrop.alphaEnabled ? 1 : 0, backdrop.image ? 1 : 0);
  } else if (code == orvo::fourCC("SCAO")) {
    const auto& catcher = static_cast<orvo::ShadowCatcherSceneObject&>(p_object);
    // Each pair holds the control name to look up in the catcher and the short tag to print for
    // it. The table order is the order of the tags on the line.
    static const char* const s_controls[][2] = {
        {"Opacity", "alpha"},          {"fadeChannel", "alphaChn"},      {"Edge Fade", "edgef"},
        {"Fade Radius", "fadeRad"},    {"Fade Falloff", "fadeFall"},     {"Sky Shadow", "sky"},
        {"Indirect Shadow", "indirect"}, {"Roughness", "rough"},         {"Invert Roughness", "roughInv"},
        {"roughnessChannel", "roughChn"}, {"Specular Intensity", "spec"}, {"Specular Fresnel", "fresn"},
        {"specularChannel", "specChn"}};
    std::string line = "setting " + p_object.name;
    char value[64];
    for (const auto& control : s_controls) {
      float number = 0.0f;
      // A control the catcher cannot supply is left out, so a missing tag can be told from a
      // control whose value is 0.
      if (!catcher.getControlValue(control[0], number)) continue;
      std::snprintf(value, sizeof(value), " %s=%g", control[1], double(number));
      line += value;
    }
    for (int box = 0; box < orvo::SHADOW_CATCHER_TEXTURE_COUNT; ++box) {
      const orvo::TextureBoxState& state = catcher.textureBox(orvo::ShadowCatcherTexture(box));
      std::snprintf(value, sizeof(value), " map%d=%d,%d", box, state.texture() ? 1 : 0, state.isTextureEnabled() ? 1 : 0);
      line += value;
    }
    std::printf("%s\n", line.c_str());
  }
}

// matfield MATERIAL SUBROUTINE FIELD VALUE for every field of the material, as its material text
// writes it.
void printUsdMaterialFields(orvo::SceneObject& p_group) {
  // Materials are compared by address, so one shared by several submeshes is printed once, at the
  // first submesh that uses it.
  std::vector<const orvo::MaterialResource*> seen;
  std::vector<orvo::SceneObject*> stack{&p_group};
  while (!stack.empty()) {
    orvo::SceneObject* object = stack.back();
    stack.pop_back();
    const auto& children = object->getChildren();
    // Children are pushed last to first so that they are popped first to last: A, B, C goes on as
    // C, B, A and A is visited next. This comes before the type test, so the walk also goes below
    // objects that are not submeshes.
    for (size_t i = children.size(); i-- > 0;) stack.push_back(children[i].get());
    if (object->getTypeCode() != orvo::fourCC("SMHO")) continue;
    orvo::SmartReference<orvo::MaterialResource> material = static_cast<orvo::SubMeshSceneObject&>(*object).getMaterial();
    if (!material) continue;
    bool known = false;
    for (const orvo::MaterialResource* other : seen) known |= other == material.get();
    if (known) continue;
    seen.push_back(material.get());
    const std::string text = material->toString();
    std::string subroutine;
    size_t start = 0;
    // Takes the text line by line. When the last line has no newline, end becomes text.size() and
    // start one more than that, which ends the loop.
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      start = end + 1;
      // The subroutine name is the part after " = ", or everything after the five characters of
      // "@Sub " when there is no equals sign: "@Sub a = b" gives b and "@Sub a" gives a.
      if (line.compare(0, 5, "@Sub ") == 0) {
        const size_t equals = line.find(" = ");
        subroutine = equals == std::string::npos ? line.substr(5) : line.substr(equals + 3);
      } else if (line == "@End") {
        // An empty name marks being outside a block, so lines between "@End" and the next "@Sub "
        // are passed over.
        subroutine.clear();
      } else if (!subroutine.empty()) {
        // Splits at the first " = ", so a value may contain another one: "  Map = x = y" gives the
        // field Map with the value "x = y". A line with nothing before the equals sign is skipped.
        const size_t equals = line.find(" = ");
        const size_t first = line.find_first_not_of(" \t");
        if (equals == std::string::npos || first >= equals) continue;
        std::printf("matfield %s %s %s %s\n", material->name() ? material->name() : "none", subroutine.c_str(),
                    line.substr(first, equals - first).c_str(), line.substr(equals + 3).c_str());
      }
    }
  }
}

}  // namespace kvtool
