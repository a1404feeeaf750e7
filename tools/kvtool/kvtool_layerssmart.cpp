// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Scene-script lines for smart materials and masks and tool presets of a texture project:
//   project NAME smart export FILE material|mask   per file "smart file=PATH" (the previews
//                                                   "preview256.png", "preview1024.png" too),
//                                                   last "smart export ok=0|1 layers=N"
//   project NAME smart open FILE [TARGET]           "smart open ok=0|1 layers=N ids=U1,U2,..."
//   project NAME preset save FILE [OPTIONS.json]    the selected paint layer's current tool (its
//                                                   mask limited to the project's channels); per
//                                                   file "preset file=PATH", last "preset save ok=0|1"
//   project NAME preset apply FILE                  "preset apply ok=0|1"
//   project NAME smart fill-texture LAYER C IMAGE   the fill layer's surface channel C takes the
//                                                   image (textures for packages to carry)
//   project NAME smart load-material MAT FILE       the material file registered as MAT (a scene's
//                                                   material)
//   project NAME smart fill-material LAYER MAT      the fill layer's surface takes material MAT
//   project NAME smart materials                    per fill layer of the project
//                                                   'smart layer="L" material="M" albedo="FILE"'
//                                                   (M and FILE empty for none)
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/json.h"
#include "kvtool.h"
#include "core/log.h"
#include "core/path.h"
#include "layers/layer.h"
#include "library/library.h"
#include "layers/layerproject.h"
#include "layers/paintlayercontent.h"
#include "layers/smartasset.h"
#include "layerui/smartassetmenu.h"
#include "effects/effectfill.h"
#include "material/materialfile.h"
#include "material/materialresource.h"
#include "material/materialsubroutine.h"
#include "material/matfieldtexture.h"
#include "paint/effectpaint.h"
#include "resource/textureresource.h"
#include "paint/toolpreset.h"

namespace kvtool {

namespace {

// Walks depth first and appends the layer's own uid before those of its masks, then its children.
// A group G with one mask M and one child C gives G, M, C, and that is the order of the printed
// ids= list. Null references are skipped. r_ids is appended to and not cleared, so callers start
// with an empty vector.
void smartLayerIds(const orvo::Layer& p_layer, std::vector<uint64_t>& r_ids) {
  r_ids.push_back(p_layer.uid);
  for (const auto* list : {&p_layer.masks, &p_layer.children})
    for (const orvo::SmartReference<orvo::Layer>& sub : *list)
      if (sub) smartLayerIds(*sub, r_ids);
}

// Depth-first search that returns the first match, so of two layers with the same name the one
// reached earlier wins, with children searched before masks. The root itself cannot match, but
// everything below it is searched. A null p_layer gives null, which lets callers pass root.get()
// unchecked and test only the result.
orvo::Layer* smartLayerNamed(orvo::Layer* p_layer, const std::string& p_name) {
  if (!p_layer) return nullptr;
  if (!p_layer->isRoot() && p_layer->name == p_name) return p_layer;
  for (const auto* list : {&p_layer->children, &p_layer->masks})
    for (const orvo::SmartReference<orvo::Layer>& sub : *list)
      if (orvo::Layer* found = smartLayerNamed(sub.get(), p_name)) return found;
  return nullptr;
}

}  // namespace

// False with r_error for a malformed line.
bool runProjectSmartLine(orvo::LayerProject& r_project, const std::vector<std::string>& p_tokens,
                         const std::function<std::string(const std::string&)>& p_path, std::string& r_error) {
  // Each branch tests the words and the exact token count, which includes "project NAME"; a
  // complete "smart export FILE material" line therefore has n == 6. A line with the right verb
  // but a wrong count matches no branch and ends at the usage error. The caller must supply at
  // least three tokens, since index 2 is read unconditionally.
  const size_t n = p_tokens.size();
  const std::string& what = p_tokens[2];
  const std::string verb = n > 3 ? p_tokens[3] : "";
  if (what == "smart" && verb == "export" && n == 6 && (p_tokens[5] == "material" || p_tokens[5] == "mask")) {
    const bool isMask = p_tokens[5] == "mask";
    const std::string file = p_path(p_tokens[4]);
    // This root answers two questions only: whether the selection qualifies, and how many layers
    // the report shows. The export call below receives the project itself, not this root.
    orvo::SmartReference<orvo::Layer> root = orvo::buildSmartAssetRoot(r_project, isMask);
    orvo::SmartPackResult result;
    int layers = 0;
    if (root) {
      std::vector<uint64_t> ids;
      smartLayerIds(*root, ids);
      layers = int(ids.size());
      // Folder and base name are passed separately and the extension typed in FILE is dropped, so
      // "out/rust.abc" exports under the base name "rust".
      result = orvo::exportSmartAssetFiles(&r_project, isMask, orvo::pathFolder(file.c_str()),
                                           orvo::pathStripExtension(orvo::pathFileName(file.c_str()).c_str()));
    } else {
      orvo::logError("smart material not written: no selected layer qualifies");
    }
    // Written files are listed whatever the outcome, while the layer count is forced to 0 unless
    // the export succeeded. An export that fails still returns true, because the line itself was
    // well formed; scripts read the result from ok=.
    for (const std::string& written : result.files) std::printf("smart file=%s\n", written.c_str());
    std::printf("smart export ok=%d layers=%d\n", result.ok ? 1 : 0, result.ok ? layers : 0);
    std::fflush(stdout);
    return true;
  }
  if (what == "smart" && verb == "open" && (n == 5 || n == 6)) {
    const std::string file = p_path(p_tokens[4]);
    orvo::Layer* target = nullptr;
    // TARGET is optional, but a name that matches no layer stops the line with an error before
    // anything is added to the project.
    if (n == 6) {
      target = smartLayerNamed(r_project.root.get(), p_tokens[5]);
      if (!target) {
        r_error = "the project has no layer named '" + p_tokens[5] + "'";
        return false;
      }
    }
    // The extension alone selects the kind: exactly ".smartmask", dot included, opens a mask, and
    // any other extension is opened as a material.
    const bool isMask = orvo::pathExtension(file.c_str()) == ".smartmask";
    std::vector<uint64_t> before;
    // The target's ids are taken before the asset is added. They are what later separates the new
    // layers from those the target already had, so this has to stay ahead of the add call.
    if (target) smartLayerIds(*target, before);
    orvo::SmartReference<orvo::Layer> layer =
        isMask ? r_project.addSmartMask(file, target, orvo::pathStripExtension(orvo::pathFileName(file.c_str()).c_str()))
               : r_project.addSmartMaterial(file);
    std::vector<uint64_t> ids;
    // With a target, its whole subtree is walked again and the loop below drops the ids already in
    // before. Without one, before is empty and each id under the returned layer is printed.
    if (layer) smartLayerIds(target ? *target : *layer, ids);
    std::string text;
    for (uint64_t id : ids) {
      bool existed = false;
      for (uint64_t old : before) existed = existed || old == id;
      if (existed) continue;
      text += (text.empty() ? "" : ",") + std::to_string(id);
    }
    // A target that had 3 ids and now has 5 gives 2 new layers. The size test keeps the unsigned
    // subtraction from wrapping: when the open fails, ids is empty while before may hold 3, and
    // the result is then 0 - 0.
    const int count = int(ids.size() - (ids.size() >= before.size() ? before.size() : 0));
    std::printf("smart open ok=%d layers=%d ids=%s\n", layer ? 1 : 0, layer ? count : 0, text.c_str());
    std::fflush(stdout);
    return true;
  }
  if (what == "smart" && verb == "fill-texture" && n == 7) {
    orvo::Layer* layer = smartLayerNamed(r_project.root.get(), p_tokens[4]);
    // The cast gives null for a missing content effect as well as for one of another type, so the
    // single !fill test below covers an unknown layer, a layer without content and a layer that is
    // not a fill.
    auto* fill = layer ? dynamic_cast<orvo::EffectFill*>(layer->contentEffect.get()) : nullptr;
    // Parsed as long long and limited to 0-23 before the cast to int further down, so a huge
    // number is rejected and cannot wrap into a valid channel.
    long long channel = -1;
    if (!fill || !parseInt(p_tokens[5], channel) || channel < 0 || channel > 23) {
      r_error = "smart fill-texture wants a fill layer and a channel 0-23";
      return false;
    }
    // A library texture is named through the library's folder macro.
    const bool library = p_tokens[6].find("%RUDIDIDUVEV%") != std::string::npos;
    // Library paths are set up before the texture is requested by its macro name. That name is
    // handed on as typed, whereas an ordinary file name goes through p_path first.
    if (library) orvo::Library::setupPaths(false);
    const std::string image = library ? p_tokens[6] : p_path(p_tokens[6]);
    std::string problem;
    orvo::SmartReference<orvo::TextureResource> texture =
        orvo::getTextureResource(image.c_str(), cpr::TextureDesc(), 0, false, &problem);
    // The loader's own message is preferred; the general text is used only when it left problem
    // empty.
    if (!texture) {
      r_error = image + ": " + (problem.empty() ? "cannot be read as an image" : problem);
      return false;
    }
    fill->surface.setChannelTexture(int(channel), texture);
    return true;
  }
  if (what == "smart" && verb == "load-material" && n == 6) {
    const std::string file = p_path(p_tokens[5]);
    // The material is registered under the name MAT, which is the name "smart fill-material" looks
    // up. In a script this line therefore comes first, unless the scene has already registered
    // that material.
    if (!orvo::loadMaterial(p_tokens[4].c_str(), file.c_str(), true)) {
      r_error = file + " cannot be read as a material file";
      return false;
    }
    return true;
  }
  if (what == "smart" && verb == "fill-material" && n == 6) {
    orvo::Layer* layer = smartLayerNamed(r_project.root.get(), p_tokens[4]);
    auto* fill = layer ? dynamic_cast<orvo::EffectFill*>(layer->contentEffect.get()) : nullptr;
    orvo::Resource* cached = orvo::findResource(p_tokens[5].c_str());
    // findResource looks up by name alone and may return a resource of another type, so typeCode
    // must be checked before the static_cast below.
    if (!fill || !cached || cached->typeCode() != orvo::RESOURCE_MATERIAL) {
      r_error = "smart fill-material wants a fill layer and a registered material";
      return false;
    }
    fill->surface.setMaterial(orvo::SmartReference<orvo::MaterialResource>(static_cast<orvo::MaterialResource*>(cached)),
                              true);
    return true;
  }
  if (what == "smart" && verb == "materials" && n == 4) {
    // Held in a std::function because the lambda calls itself for sub-layers. It visits children
    // before masks, the reverse of smartLayerIds, so the two outputs list layers in different
    // orders.
    std::function<void(orvo::Layer&)> walk = [&](orvo::Layer& r_layer) {
      if (auto* fill = dynamic_cast<orvo::EffectFill*>(r_layer.contentEffect.get())) {
        const orvo::MaterialResource* material = fill->surface.material();
        std::string albedo;
        // Each link may be absent: the material, its subroutine 2, the "Albedo Map" field, a field
        // of the texture type, the texture and its name. The first missing one leaves albedo
        // empty, and the layer is still printed.
        if (material)
          if (orvo::SmartReference<orvo::MaterialSubroutine> sub = material->getSubroutine(2)) {
            auto* texture = dynamic_cast<orvo::MatFieldTexture*>(sub->findField("Albedo Map").get());
            if (texture && texture->box().texture() && texture->box().texture()->name()) albedo = texture->box().texture()->name();
          }
        // A null material name is replaced by "", since passing a null pointer to %s is undefined.
        std::printf("smart layer=\"%s\" material=\"%s\" albedo=\"%s\"\n", r_layer.name.c_str(),
                    material && material->name() ? material->name() : "", albedo.c_str());
      }
      for (const auto* list : {&r_layer.children, &r_layer.masks})
        for (const orvo::SmartReference<orvo::Layer>& sub : *list)
          if (sub) walk(*sub);
    };
    if (r_project.root) walk(*r_project.root);
    std::fflush(stdout);
    return true;
  }
  if (what == "preset" && verb == "save" && (n == 5 || n == 6)) {
    const std::string file = p_path(p_tokens[4]);
    // Null when nothing is selected or the selected effect is not a paint effect. That is reported
    // as ok=0 with a log message, not as a script error.
    auto* paint = dynamic_cast<orvo::EffectPaint*>(r_project.selectedEffect());
    orvo::JSONNode options = orvo::buildToolPresetOptions();
    if (n == 6) {
      // An options file replaces the default options completely. If it is not valid the line fails
      // here, with the text the loader put in r_error, and no preset is written.
      options = orvo::loadToolPresetFile(p_path(p_tokens[5]), &r_error);
      if (!options.isValid()) return false;
    }
    bool ok = false;
    if (paint) {
      const orvo::PaintToolSettings& slot = paint->currentSlot();
      std::vector<std::string> refs;
      // The AND drops channels the project does not have: a tool mask of 0xF in a project with
      // mask 0x5 is saved as 0x5, so only bits 0 and 2 remain.
      ok = orvo::savePresetWithOptions(options, slot.material, slot.brush, slot.channelMask & r_project.channelMask,
                                       orvo::pathFolder(file.c_str()), "",
                                       orvo::pathStripExtension(orvo::pathFileName(file.c_str()).c_str()), true, true,
                                       refs);
    } else {
      orvo::logError("Don't forget to select a paint layer!");
    }
    if (ok) std::printf("preset file=%s\n", file.c_str());
    std::printf("preset save ok=%d\n", ok ? 1 : 0);
    std::fflush(stdout);
    return true;
  }
  if (what == "preset" && verb == "apply" && n == 5) {
    // Applying asks for PaintLayerContent, while saving above asks for EffectPaint. The && skips
    // the file entirely when the selected effect is not of that type.
    auto* paint = dynamic_cast<orvo::PaintLayerContent*>(r_project.selectedEffect());
    const bool ok = paint && paint->applyToolPreset(p_path(p_tokens[4]));
    std::printf("preset apply ok=%d\n", ok ? 1 : 0);
    std::fflush(stdout);
    return true;
  }
  // Reached by unknown verbs and by known verbs with a wrong number of words.
  r_error = "project " + what + " wants 'smart export FILE material|mask', 'smart open FILE [TARGET]', "
            "'smart load-material MAT FILE', 'smart fill-material LAYER MAT', 'smart materials', "
            "'preset save FILE [OPTIONS.json]' or 'preset apply FILE'";
  return false;
}

}  // namespace kvtool
