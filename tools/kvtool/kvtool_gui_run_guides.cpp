// kvtool gui run: the scene's map preview and drag guides.
//   preview OBJ,... FILE [linear]   the shared preview guide's setEntries with one entry: the
//                                   objects' sub-meshes (each named object and the sub-mesh
//                                   objects below it) and FILE loaded as an sRGB texture; linear
//                                   shows it as linear data
//   preview none                    the shared preview guide's clear(true)
//   dragguide FILE|none             a material drag payload under way and FILE handed to the
//                                   drag guide, as the material assignment does; none ends both
//   print texpreview                texpreview={"entries": [{"texture", "ids"}...]}: the shared
//                                   preview guide's entries, each with its texture's resource
//                                   name (null when unnamed) and its number of sub-mesh ids
//   print texpreviewsize            texpreviewsize=[[w, h]...]: the size of each entry's texture
//                                   as it is now ([0, 0] for none)
#include <cstdint>
#include <string>
#include <vector>

#include "cpr/texturedesc.h"
#include "editor/dragpayloadmaterial.h"
#include "gui/dragstate.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "resource/textureresource.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "viewport/vpguidedragmaterial.h"
#include "viewport/vpguidetexturepreview.h"

namespace kvtool {

namespace {

template <class T>
T* firstGuide(orvo::Scene& r_scene, uint32_t p_code) {
  for (const orvo::SmartReference<orvo::VPGuide>& guide : r_scene.viewportGuides)
    if (guide && guide->getTypeCode() == p_code) return static_cast<T*>(guide.get());
  return nullptr;
}

void collectSubMeshes(const orvo::SceneObject& p_object, std::vector<uint64_t>& r_uids) {
  if (p_object.getTypeCode() == orvo::fourCC("SMHO")) r_uids.push_back(p_object.uid);
  for (const orvo::SmartReference<orvo::SceneObject>& child : p_object.getChildren())
    if (child) collectSubMeshes(*child, r_uids);
}

orvo::SmartReference<orvo::TextureResource> loadTexture(const std::string& p_path, std::string& r_error) {
  cpr::TextureDesc desc;
  desc.sRGB = 1;
  return orvo::getTextureResource(p_path.c_str(), desc, 0, false, &r_error);
}

std::string runPreview(RunState& r_state, const Tokens& p_t) {
  orvo::Scene& scene = runScene(r_state);
  auto* guide = firstGuide<orvo::VPGuideTexturePreview>(scene, orvo::fourCC("TXPV"));
  if (!guide) return "the scene has no texture preview guide";
  if (p_t.size() == 2 && p_t[1] == "none") {
    guide->clear(true);
    return "";
  }
  if (p_t.size() < 3 || p_t.size() > 4 || (p_t.size() == 4 && p_t[3] != "linear"))
    return "preview OBJ,... FILE [linear] | preview none";
  orvo::TexturePreviewEntry entry;
  size_t start = 0;
  for (;;) {
    const size_t comma = p_t[1].find(',', start);
    const std::string name = p_t[1].substr(start, comma - start);
    const orvo::SceneObject* object = scene.findObjectByPath(name);
    if (!object) return "preview: no object '" + name + "'";
    collectSubMeshes(*object, entry.uids);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  std::string error;
  entry.texture = loadTexture(p_t[2], error);
  if (!entry.texture) return "preview: cannot load " + p_t[2] + (error.empty() ? "" : ": " + error);
  std::vector<orvo::TexturePreviewEntry> entries{entry};
  guide->setEntries(entries);
  guide->linearGamma = p_t.size() == 4;
  return "";
}

std::string printTexturePreview(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print texpreview";
  auto* guide = firstGuide<orvo::VPGuideTexturePreview>(runScene(r_state), orvo::fourCC("TXPV"));
  if (!guide) return "the scene has no texture preview guide";
  std::string line = "texpreview={\"entries\": [";
  for (size_t i = 0; i < guide->entries().size(); ++i) {
    const orvo::TexturePreviewEntry& entry = guide->entries()[i];
    const char* name = entry.texture ? entry.texture->name() : nullptr;
    if (i) line += ", ";
    line += "{\"texture\": " + (name ? "\"" + std::string(name) + "\"" : std::string("null")) +
            ", \"ids\": " + std::to_string(entry.uids.size()) + "}";
  }
  r_state.print(line + "]}");
  return "";
}

std::string printTexturePreviewSize(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print texpreviewsize";
  auto* guide = firstGuide<orvo::VPGuideTexturePreview>(runScene(r_state), orvo::fourCC("TXPV"));
  if (!guide) return "the scene has no texture preview guide";
  std::string line = "texpreviewsize=[";
  for (size_t i = 0; i < guide->entries().size(); ++i) {
    const orvo::TexturePreviewEntry& entry = guide->entries()[i];
    const uint32_t w = entry.texture ? entry.texture->desc().width : 0, h = entry.texture ? entry.texture->desc().height : 0;
    line += std::string(i ? ", " : "") + "[" + std::to_string(w) + ", " + std::to_string(h) + "]";
  }
  r_state.print(line + "]");
  return "";
}

std::string runDragGuide(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "dragguide FILE|none";
  orvo::Scene& scene = runScene(r_state);
  auto* guide = firstGuide<orvo::VPGuideDragMaterial>(scene, orvo::fourCC("DGMT"));
  if (!guide) return "the scene has no drag-material guide";
  if (p_t[1] == "none") {
    guide->dragTexture = nullptr;
    orvo::clearDragPayload();
    return "";
  }
  std::string error;
  orvo::SmartReference<orvo::TextureResource> texture = loadTexture(p_t[1], error);
  if (!texture) return "dragguide: cannot load " + p_t[1] + (error.empty() ? "" : ": " + error);
  orvo::setDragPayload(orvo::SmartReference<orvo::DragPayload>(new orvo::DragPayloadMaterial()));
  guide->dragTexture = texture;
  return "";
}

}  // namespace

KVTOOL_GUI_RUN_COMMAND("preview", runPreview);
KVTOOL_GUI_RUN_COMMAND("dragguide", runDragGuide);
KVTOOL_GUI_RUN_PRINT("texpreview", printTexturePreview);
KVTOOL_GUI_RUN_PRINT("texpreviewsize", printTexturePreviewSize);

}  // namespace kvtool
