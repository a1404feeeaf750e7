// kvtool layers project / processor / format / channel, and the texture-project lines of
// scene scripts.
//
//   layers project SCENE [--object NAME] [--memory] [--channels] [--inputs]
//       project name="N" size=WxH mask=0xXXXXXX active=CH buffers=N materials="A,B"
//       selection size=WxH chunk=S chunks=N                                         (with one)
//       channel id=CH name="N" format=CODE buffer=WxH components=K bits=B srgb=0|1   (--channels)
//       input slot=I name="N" loaded=0|1 hash=0xHEX16                                (--inputs)
//       memory category=K bytes=B ... memory total=B peak=P label="L"               (--memory)
//       memory channel-gpu=B evicted=0|1 current=0|1                                 (--memory)
//   project NAME memory (scene scripts): the project line and the memory lines as above
//   layers processor [type=T] [intensity=V] [invert=0|1] [contrast=V] [center=V] [sharpen=V]
//                    [--input WxH] [--label L]
//   layers format CODE
//   layers channel ID
#include "kvtool_layersproject.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "kvtool_gpusession.h"
#include "kvtool_scenescript.h"
#include "cpr/output.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "core/actionnames.h"
#include "core/filestream.h"
#include "core/safefilewriter.h"
#include "gui/clipboard.h"
#include "layers/layer.h"
#include "layers/layerclipboard.h"
#include "layers/layerpreview.h"
#include "paintsupport/layerpaintsupport.h"
#include "image/imageops.h"
#include "layers/layertreeops.h"
#include "layers/paintlayercontent.h"
#include "layers/layerrenderer.h"
#include "layers/inputmapprocessor.h"
#include "layers/layerproject.h"
#include "layers/paintersceneobject.h"
#include "layers/projectmemoryreport.h"
#include "imagefile/imagefile.h"
#include "resource/textureresource.h"
#include "material/materialresource.h"
#include "material/matfieldtexture.h"
#include "resource/resource.h"
#include "scene/scene.h"

namespace kvtool {

// kvtool_layerssmart.cpp
bool runProjectSmartLine(orvo::LayerProject& r_project, const std::vector<std::string>& p_tokens,
                         const std::function<std::string(const std::string&)>& p_path, std::string& r_error);

namespace {

using orvo::Layer;
using orvo::LayerProject;
using orvo::PainterSceneObject;
using orvo::SceneObject;
using orvo::SmartReference;

// Helpers below throw this to abandon a script line from any depth; runSceneProjectLine catches it
// and turns the message into r_error and a return of -1. It has no base class, so a handler for
// std::exception would miss it. The `layers` verbs report through fail() instead and have no
// catch, so code they share must not throw it.
struct Failure {
  std::string message;
};

std::string g(double p_value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.9g", p_value + 0.0);
  return text;
}

// p_what opens the error text, as in "size wants a whole number, not 'x'". Only the form of the
// text is checked here; each caller tests the range, and must do so before narrowing the long
// long.
long long wholeNumber(const std::string& p_text, const char* p_what) {
  long long value = 0;
  if (!parseInt(p_text, value)) throw Failure{std::string(p_what) + " wants a whole number, not '" + p_text + "'"};
  return value;
}

// A channel by id (0-23) or by name.
int channelArg(const std::string& p_text) {
  // Text that parses as a number is taken as an id and is not looked up as a name. Negative ids
  // are refused, so a caller that accepts -1 has to deal with it before calling.
  long long id = 0;
  if (parseInt(p_text, id)) {
    if (id < 0 || id >= orvo::kProjectChannels) throw Failure{"channel " + p_text + " is not 0-23"};
    return int(id);
  }
  const int named = orvo::projectChannelByName(p_text.c_str());
  if (named < 0) throw Failure{"unknown channel '" + p_text + "'"};
  return named;
}

// The type code alone justifies the static_cast. A null object and an object of another type both
// give null, so the result of a lookup can be passed in unchecked.
PainterSceneObject* projectObject(SceneObject* p_object) {
  if (!p_object || p_object->getTypeCode() != orvo::fourCC("PNTO")) return nullptr;
  return static_cast<PainterSceneObject*>(p_object);
}

// Throws for a wrong object type and, with a different message, for an object that holds no
// project. A caller that gets the reference back needs no further null test.
LayerProject& projectOf(SceneMeshContext& r_context, const std::string& p_name) {
  PainterSceneObject* object = projectObject(r_context.object(p_name));
  if (!object) throw Failure{p_name + " is not a texture-project object"};
  if (!object->project()) throw Failure{p_name + " has no texture project"};
  return *object->project();
}

// The resource cache is asked first, and its answer counts only if it is a material, since a
// resource of another type may carry the name. Otherwise the materials used in the scene are
// searched. The returned pointer is borrowed: the references in the local vector are gone on
// return, so something else must keep the material alive.
orvo::MaterialResource* findMaterial(SceneMeshContext& r_context, const std::string& p_name) {
  orvo::Resource* cached = orvo::findResource(p_name.c_str());
  if (cached && cached->typeCode() == orvo::RESOURCE_MATERIAL) return static_cast<orvo::MaterialResource*>(cached);
  std::vector<SmartReference<orvo::MaterialResource>> materials;
  if (r_context.scene.root) r_context.scene.root->collectMaterials(materials);
  for (const SmartReference<orvo::MaterialResource>& m : materials)
    if (m->name() && p_name == m->name()) return m.get();
  return nullptr;
}

// Depth-first search that tests a layer before what lies under it, and its children before its
// masks. With duplicate names the first layer in that order wins. The root is never returned, even
// when its name matches, and the depth limit bounds the recursion.
Layer* layerNamed(Layer* p_layer, const std::string& p_name, int p_depth) {
  if (!p_layer || p_depth > orvo::kLayerMaxDepth) return nullptr;
  if (p_layer->name == p_name && !p_layer->isRoot()) return p_layer;
  for (const auto* list : {&p_layer->children, &p_layer->masks})
    for (const SmartReference<Layer>& sub : *list)
      if (Layer* found = layerNamed(sub.get(), p_name, p_depth + 1)) return found;
  return nullptr;
}

// The channels a rasterized layer's paint content holds: `rasterized name="N" channels=0xM`.
void printRasterized(Layer* p_layer) {
  // A null layer and a layer whose content is not paint both leave this null. The loop then does
  // not run and the line shows channels=0x000000.
  auto* paint = p_layer ? dynamic_cast<orvo::PaintLayerContent*>(p_layer->contentEffect.get()) : nullptr;
  uint32_t held = 0;
  // One bit per channel: content in channels 0 and 3 gives 1 + 8, printed as 0x000009.
  for (int c = 0; paint && c < orvo::kLayerChannels; ++c)
    if (paint->hasContent(c)) held |= 1u << c;
  std::printf("rasterized name=\"%s\" channels=0x%06x\n", p_layer ? p_layer->name.c_str() : "", held);
}

// A registered material as pasted dependencies leave it: whether it exists, an FNV-1a hash of
// its text and the file of its albedo texture.
void printClipboardMaterial(const std::string& p_name) {
  // Only the resource cache is asked here, with no search of the scene as in findMaterial. A name
  // held by a resource of another type is reported as exists=0.
  orvo::Resource* cached = orvo::findResource(p_name.c_str());
  auto* material = cached && cached->typeCode() == orvo::RESOURCE_MATERIAL ? static_cast<orvo::MaterialResource*>(cached) : nullptr;
  if (!material) {
    std::printf("material name=\"%s\" exists=0\n", p_name.c_str());
    return;
  }
  uint32_t hash = 2166136261u;
  // The cast to uint8_t keeps bytes from 0x80 up from being sign-extended, so the hash is the same
  // whether char is signed or not.
  for (const char c : material->toString()) hash = (hash ^ uint8_t(c)) * 16777619u;
  // Stays "none" if any link is absent: the subroutine, a texture field of that name, its texture,
  // or the texture's own name.
  std::string albedo = "none";
  if (SmartReference<orvo::MaterialSubroutine> sub = material->getSubroutine(2)) {
    auto* texture = dynamic_cast<orvo::MatFieldTexture*>(sub->findField("Albedo Map").get());
    if (texture && texture->box().texture() && texture->box().texture()->name()) albedo = texture->box().texture()->name();
  }
  std::printf("material name=\"%s\" exists=1 hash=0x%08x albedo=\"%s\"\n", p_name.c_str(), hash, albedo.c_str());
}

// The clipboard's payloads to a file or from one, in the window system's line form.
void clipboardLine(SceneMeshContext&, bool p_save, const std::string& p_path) {
  // The cast comes before the shift because 3 << 30 does not fit a 32-bit int. The limit is 3 GiB.
  constexpr int64_t kLargest = int64_t(3) << 30;
  if (p_save) {
    const std::string text = orvo::clipboardPayloadText();
    orvo::SafeFileWriter out;
    // The steps short-circuit, so commit() is reached only after the whole text was written. A
    // short write counts as a failure like any other.
    if (!out.open(p_path.c_str(), orvo::FILE_OPEN_NO_MACROS) || out.write(text.data(), int64_t(text.size())) != int64_t(text.size()) ||
        !out.commit())
      throw Failure{"cannot write " + p_path + ": " + std::strerror(out.lastError())};
    uint32_t width = 0, height = 0;
    const bool bitmap = orvo::clipboardBitmapSize(width, height);
    std::printf("clipboard saved=%zu bitmap=%s\n", orvo::clipboardPayloadTypes().size(),
                bitmap ? (std::to_string(width) + "x" + std::to_string(height)).c_str() : "none");
    return;
  }
  orvo::FileStream in;
  if (!in.open(p_path.c_str(), orvo::FILE_MODE_READ, orvo::FILE_OPEN_NO_MACROS)) throw Failure{"cannot read " + p_path};
  const int64_t size = in.size();
  // A negative size, which no real file has, is refused by the same test, so the conversion to
  // size_t below cannot turn it into a huge allocation.
  if (size < 0 || size > kLargest) throw Failure{"clipboard file " + p_path + " is too large"};
  std::string text(size_t(size), '\0');
  // An empty file skips the read and passes an empty text on to the loader. Otherwise a read of
  // fewer bytes than the size is an error, so a truncated text is not loaded.
  if (size > 0 && in.read(&text[0], size) != size) throw Failure{"cannot read " + p_path};
  const int taken = orvo::loadClipboardPayloadText(text);
  std::printf("clipboard loaded=%d\n", taken);
}

// Declared ahead because the `memory` command in projectLine prints through it, while the
// definition stands further down with the verb that shares it.
void printProject(LayerProject& r_project, const std::string& p_name, bool p_channels, bool p_inputs, bool p_memory);

// Runs one `project NAME COMMAND ...` line. n counts all the tokens, so `project P size 1024 512`
// has n == 5 and its values start at token 3. A known command with the wrong number of tokens
// matches no branch and ends as "unknown project command".
void projectLine(SceneMeshContext& r_context, const std::vector<std::string>& p_tokens) {
  if (p_tokens.size() < 3) throw Failure{"project wants NAME and a command"};
  LayerProject& project = projectOf(r_context, p_tokens[1]);
  const std::string& what = p_tokens[2];
  const size_t n = p_tokens.size();
  if (what == "size" && n == 5) {
    const long long w = wholeNumber(p_tokens[3], "size"), h = wholeNumber(p_tokens[4], "size");
    // Tested while the values are still long long, so the casts to int32_t below cannot wrap a
    // large number into the accepted range.
    if (w < 1 || h < 1 || w > 16384 || h > 16384) throw Failure{"project size " + p_tokens[3] + "x" + p_tokens[4] + " is not supported"};
    // Option changes are made on a copy and handed over whole to setMapOptions, which gets to see
    // the change. Writing to project.mapOptions directly would bypass it.
    orvo::ProjectMapOptions options = project.mapOptions;
    options.projectWidth = int32_t(w);
    options.projectHeight = int32_t(h);
    project.setMapOptions(options);
  } else if (what == "channel" && n == 5 && (p_tokens[3] == "enable" || p_tokens[3] == "disable")) {
    const int channel = channelArg(p_tokens[4]);
    if (p_tokens[3] == "enable") project.enableChannel(channel);
    else project.disableChannel(channel);
    // Called after enabling and disabling alike, so a new way to change the channel set belongs
    // before this call.
    project.finalizeChannelList();
  } else if (what == "format" && n == 5) {
    const int channel = channelArg(p_tokens[3]);
    const long long code = wholeNumber(p_tokens[4], "format");
    if (code < 0 || code >= orvo::kProjectFormatCodes) throw Failure{"format code " + p_tokens[4] + " is not 0-7"};
    // Channel 0 takes no other code: `format 0 3` stops the script, while `format 0 7` passes.
    if (channel == 0 && code != 7) throw Failure{"the Mask channel is always stored as code 7"};
    orvo::ProjectMapOptions options = project.mapOptions;
    options.formats[channel] = int32_t(code);
    project.setMapOptions(options);
  } else if (what == "undersample" && n == 4) {
    const long long under = wholeNumber(p_tokens[3], "undersample");
    if (under != 1 && under != 2 && under != 4 && under != 8) throw Failure{"undersample " + p_tokens[3] + " is not 1, 2, 4 or 8"};
    orvo::ProjectMapOptions options = project.mapOptions;
    options.viewportUndersample = int32_t(under);
    project.setMapOptions(options);
  } else if (what == "link" && n == 4) {
    orvo::MaterialResource* material = findMaterial(r_context, p_tokens[3]);
    if (!material) throw Failure{"no material named " + p_tokens[3]};
    // The object is looked up again because linking is a method of the scene object, not of the
    // project. The result cannot be null here, since projectOf has already accepted the same name.
    projectObject(r_context.object(p_tokens[1]))->linkMaterial(material, 0);
  } else if (what == "unlink" && n == 4) {
    orvo::MaterialResource* material = findMaterial(r_context, p_tokens[3]);
    if (!material) throw Failure{"no material named " + p_tokens[3]};
    // A material that exists but is not linked to this project is an error, so a script cannot
    // pass over a mistaken unlink.
    if (!project.unlinkMaterial(material, true)) throw Failure{p_tokens[3] + " is not linked to " + p_tokens[1]};
  } else if (what == "input" && n == 5) {
    const long long slot = wholeNumber(p_tokens[3], "input slot");
    if (slot < 0 || slot >= LayerProject::kInputSlots) throw Failure{"input slot " + p_tokens[3] + " is not 0-29"};
    // A file that does not load stops the script, as the panel refuses it; input-pending names
    // a file that is not there on purpose.
    if (!project.setInputMapFile(int(slot), r_context.path(p_tokens[4])))
      throw Failure{"cannot read the input map " + p_tokens[4]};
  } else if (what == "input-pending" && n == 5) {
    // The slot names its file without loading it, as a project read back keeps it until use.
    const long long slot = wholeNumber(p_tokens[3], "input slot");
    if (slot < 0 || slot >= LayerProject::kInputSlots) throw Failure{"input slot " + p_tokens[3] + " is not 0-29"};
    // The old texture and its load state are cleared before the new name goes in, so the slot does
    // not go on showing the former file's picture under the new name. The fields are set directly
    // because setInputMapFile, used by `input`, reports whether the file loads.
    orvo::InputMap& map = project.inputMaps[slot];
    map.setResource(nullptr);
    map.resetLoadState();
    map.source.name = r_context.path(p_tokens[4]);
    map.source.flags = orvo::TEXTURE_FLAG_MIPS | orvo::TEXTURE_FLAG_WATCH;
    map.shown = map.enabled = true;
  } else if (what == "active" && n == 4) {
    project.setActiveChannel(channelArg(p_tokens[3]));
  } else if (what == "selection" && n == 4) {
    std::string error;
    const std::string file = r_context.path(p_tokens[3]);
    orvo::ImageHandle image = orvo::loadImageFile(file.c_str(), true, &error);
    // The loader's own message is added only when it gave one, so the text does not end in a bare
    // colon.
    if (!orvo::hasLevels(image)) throw Failure{"cannot read the selection " + p_tokens[3] + (error.empty() ? "" : ": " + error)};
    cpr::TextureDesc desc;
    desc.width = uint16_t(image->width());
    desc.height = uint16_t(image->height());
    desc.format = uint8_t(image->format());
    desc.renderTarget = 1;
    SmartReference<orvo::TextureResource> texture =
        orvo::createTextureResource(desc, image, orvo::TEXTURE_FLAG_SINGLE_LEVEL);
    if (!texture) throw Failure{"the selection " + p_tokens[3] + " cannot be made a texture"};
    project.setSelectionTexture(texture);
  } else if (what == "map" && n == 9) {
    // Tokens 3 to 8 are suffix, file format, sRGB, 16-bit, type and channels. For example,
    // `project P map _c PNG 1 0 RGB 1,2,3,-1` gives format "png", sRGB on, 8 bits and the channels
    // 1, 2, 3 and -1.
    orvo::OutputMapDef map;
    map.suffix = p_tokens[3];
    map.format = p_tokens[4];
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 0x7F can be.
    std::transform(map.format.begin(), map.format.end(), map.format.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    map.sRGB = wholeNumber(p_tokens[5], "map sRGB") != 0;
    map.bitrate16 = wholeNumber(p_tokens[6], "map 16-bit") != 0;
    // Means no match yet. The loop accepts a type by its name or by its number written out, and a
    // value still negative after it is refused.
    map.type = -1;
    for (int32_t t = 0; t <= orvo::OUTPUT_MAP_GRAYSCALE; ++t)
      if (p_tokens[7] == orvo::outputMapTypeName(t) || p_tokens[7] == std::to_string(t)) map.type = t;
    if (map.type < 0) throw Failure{"map type " + p_tokens[7] + " is not RGB, RGB+A, RGBA, R+G+B, R+G+B+A or Grayscale"};
    std::vector<std::string> parts;
    std::string rest = p_tokens[8];
    // Cuts one part off the front at each comma; the remainder after the last comma is added
    // below. "1,2,3,-1" gives four parts, "1,2,3" only three and is refused.
    for (size_t at; (at = rest.find(',')) != std::string::npos; rest.erase(0, at + 1)) parts.push_back(rest.substr(0, at));
    parts.push_back(rest);
    if (parts.size() != 4) throw Failure{"map channels want C0,C1,C2,C3, not " + p_tokens[8]};
    for (int k = 0; k < 4; ++k) {
      const long long c = wholeNumber(parts[size_t(k)], "map channel");
      if (c < -1 || c >= orvo::kProjectChannels) throw Failure{"map channel " + parts[size_t(k)] + " is not -1 to 23"};
      map.channels[k] = int32_t(c);
    }
    // The map joins the preset only after every token was accepted, so a faulty line leaves the
    // list as it was.
    project.exportPreset.maps.push_back(map);
  } else if (what == "maps-clear" && n == 3) {
    project.exportPreset.maps.clear();
  } else if (what == "export-path" && n == 4) {
    project.exportPath = r_context.path(p_tokens[3]);
    // The path is made to end in a slash, so "/tmp/out" becomes "/tmp/out/". An empty path stays
    // empty, because a lone slash would mean the root of the file system.
    if (!project.exportPath.empty() && project.exportPath.back() != '/') project.exportPath += '/';
  } else if (what == "export-name" && n == 4) {
    project.exportBaseName = p_tokens[3];
  } else if (what == "export-size" && n == 5) {
    const long long w = wholeNumber(p_tokens[3], "export size"), h = wholeNumber(p_tokens[4], "export size");
    if (w < 1 || h < 1 || w > 16384 || h > 16384) throw Failure{"export size " + p_tokens[3] + "x" + p_tokens[4] + " is not supported"};
    project.exportPreset.outputWidth = int32_t(w);
    project.exportPreset.outputHeight = int32_t(h);
  } else if (what == "export" && (n == 3 || n == 4)) {
    const int count = int(project.exportPreset.maps.size());
    // Without an index the range covers every map. With no maps it is 0 to -1, so the loop does
    // not run and the summary reads "maps=0 ok=1"; an explicit index is then always refused.
    int first = 0, last = count - 1;
    if (n == 4) {
      const long long index = wholeNumber(p_tokens[3], "export index");
      if (index < 0 || index >= count) throw Failure{"export index " + p_tokens[3] + " is not one of the " + std::to_string(count) + " maps"};
      first = last = int(index);
    }
    // Done once, ahead of the first map, rather than for each map in the loop.
    project.ensureGpuChannelBuffers();
    int written = 0;
    bool ok = true;
    for (int k = first; k <= last; ++k) {
      // Cleared before each map so that the image described below can only come from this one.
      project.lastExported = nullptr;
      if (!project.exportOutputMap(k)) {
        // A map that fails does not stop the others or the script. It only turns the summary to
        // ok=0 and is left out of the written count.
        ok = false;
        continue;
      }
      const orvo::ImageHandle& image = project.lastExported;
      const uint32_t format = image->format();
      // Anything other than the two single-channel formats is described as four components. R8
      // gives 1 and 8 bits, RGBA16 gives 4 and 16.
      const int components = format == cpr::R8 || format == cpr::R16 ? 1 : 4;
      const int bits = format == cpr::R16 || format == cpr::RGBA16 ? 16 : 8;
      std::printf("exported %s %ux%u components=%d bits=%d\n", project.outputMapPath(k).c_str(), image->width(),
                  image->height(), components, bits);
      ++written;
    }
    // Drops the project's reference to the last picture, which would otherwise stay in memory
    // after the export.
    project.lastExported = nullptr;
    std::printf("export maps=%d ok=%d\n", written, ok ? 1 : 0);
    // When stdout goes to a pipe or a file it is buffered in blocks, so the flush makes the
    // results visible now rather than when the buffer fills.
    std::fflush(stdout);
  } else if (what == "smart" || what == "preset") {
    std::string error;
    // The whole token list is handed on without a count check, so the callee has to check the
    // number of tokens itself.
    if (!runProjectSmartLine(project, p_tokens, r_context.path, error)) throw Failure{error};
  } else if (what == "select" && n == 4) {
    // All names are resolved before the selection is touched, so one unknown name leaves the old
    // selection in place. The list is split at commas, which means a layer with a comma in its
    // name cannot be chosen this way.
    std::vector<Layer*> chosen;
    std::string rest = p_tokens[3];
    std::vector<std::string> names;
    for (size_t at; (at = rest.find(',')) != std::string::npos; rest.erase(0, at + 1)) names.push_back(rest.substr(0, at));
    names.push_back(rest);
    for (const std::string& name : names) {
      Layer* layer = layerNamed(project.root.get(), name, 0);
      if (!layer) throw Failure{"the project has no layer named '" + name + "'"};
      chosen.push_back(layer);
    }
    project.clearSelection();
    // Layers are selected in the order the names were given. That matters to the actions below
    // that work on firstSelected().
    for (Layer* layer : chosen) project.selectLayer(layer);
  } else if (what == "action" && n >= 4) {
    const std::string& action = p_tokens[3];
    // Fetches the action's single value and insists on exactly five tokens. It is evaluated before
    // the action's own call, so a missing or extra token stops the line before anything changes.
    auto arg = [&](const char* p_what) -> const std::string& {
      if (n != 5) throw Failure{"action " + action + " wants " + p_what};
      return p_tokens[4];
    };
    if (action == "add-layer") {
      const std::string& tag = arg("an effect tag");
      // The length is checked first because effectTag receives a bare character pointer and no
      // length.
      if (tag.size() != 4) throw Failure{"effect tag '" + tag + "' is not four characters"};
      project.addLayerOfType(orvo::effectTag(tag.c_str()));
    } else if (action == "add-mask") {
      const long long kind = wholeNumber(arg("a mask kind 0-6"), "mask kind");
      if (kind < 0 || kind > 6) throw Failure{"mask kind " + p_tokens[4] + " is not 0-6"};
      project.addMask(int(kind));
    } else if (action == "add-group") {
      project.addGroup(wholeNumber(arg("0 or 1"), "add-group") != 0);
    } else if (action == "ungroup" && n == 4) {
      project.ungroup();
    } else if (action == "delete" && n == 4) {
      project.deleteSelection();
    } else if (action == "delete-masks" && n == 4) {
      project.deleteSelectedMasks();
    } else if (action == "duplicate" && n == 4) {
      project.duplicateSelection();
    } else if (action == "rasterize") {
      const bool withChildren = wholeNumber(arg("0 or 1"), "rasterize") != 0;
      Layer* layer = project.firstSelected();
      if (!layer) throw Failure{"rasterize: no layer is selected"};
      project.ensureGpuChannelBuffers();
      SmartReference<Layer> result = project.rasterizeLayer(layer, withChildren);
      // An empty result counts as a failure only if the layer has no channels to rasterize either.
      // If it has some, the line goes on and prints an empty name with mask 0.
      if (!result && !project.rasterizeChannels(*layer))
        throw Failure{"rasterize: the texture project has no map enabled; nothing was rasterized"};
      printRasterized(result.get());
    } else if (action == "merge" && n == 4) {
      // Asked before any work, so a selection that cannot be merged is refused while the layer
      // tree is still unchanged.
      if (!orvo::canMergeSelection(&project)) throw Failure{"merge: the selection is not two or more layers under one parent"};
      project.ensureGpuChannelBuffers();
      SmartReference<Layer> result = orvo::mergeSelectedLayers(project);
      if (!result && !project.rasterizeChannels(*project.firstSelected()))
        throw Failure{"merge: the texture project has no map enabled; nothing was merged"};
      printRasterized(result.get());
    } else if (action == "rasterize-mask" && n == 4) {
      Layer* layer = project.firstSelected();
      if (!layer || layer->masks.empty()) throw Failure{"rasterize-mask: the selected layer has no mask"};
      project.ensureGpuChannelBuffers();
      orvo::rasterizeMaskStack(layer);
      // Prints the last mask in the list as it stands after the operation. If the list is empty,
      // null is passed and an empty name comes out.
      printRasterized(layer->masks.empty() ? nullptr : layer->masks.back().get());
    } else if (action == "tag") {
      const std::string& text = arg("a colour tag 0-7 or its name");
      // Starts outside 0-7 so that text matching no tag name is refused below. This relies on
      // parseInt leaving the value alone when it fails.
      long long tag = -1;
      if (!parseInt(text, tag))
        for (int t = 0; t < 8; ++t)
          if (text == orvo::colorTagName(t)) tag = t;
      if (tag < 0 || tag > 7) throw Failure{"colour tag '" + text + "' is not 0-7 or a tag name"};
      Layer* layer = project.firstSelected();
      if (!layer) throw Failure{"tag: no layer is selected"};
      // Named before the change, and only if no name is pending, so a label set earlier is kept.
      // The label is printed at the end of the action.
      orvo::setPendingActionNameIfNone("Set Layer Color");
      layer->setColorTagRecursive(uint8_t(tag));
      // The colour is set on the layers themselves and not through a method of the project, so the
      // project is marked as changed here.
      project.dirty = true;
    } else if (action == "add-fill" && n == 5) {
      project.addFillLayerFromFile(r_context.path(p_tokens[4]));
    } else if (action == "add-fill-material" && n == 5) {
      orvo::MaterialResource* material = findMaterial(r_context, p_tokens[4]);
      if (!material) throw Failure{"no material named " + p_tokens[4]};
      project.addFillLayerForMaterial(material);
    } else if (action == "preset" && (n == 6 || n == 7)) {
      const long long kind = wholeNumber(p_tokens[4], "preset kind");
      // The preset is applied with this project as the current one, and the former choice is put
      // back afterwards, so an earlier `project NAME current` line keeps its effect. A preset that
      // does not apply is printed as applied=0 and does not stop the script.
      orvo::LayerProject* was = orvo::currentProject();
      orvo::setCurrentProject(&project);
      const bool applied = orvo::applyPresetToProject(int(kind), r_context.path(p_tokens[5]), n == 7 ? p_tokens[6] : "");
      orvo::setCurrentProject(was);
      std::printf("preset applied=%d\n", applied ? 1 : 0);
    } else if (action == "copy" && n == 4) {
      if (!orvo::copyLayers(project, project.firstSelected())) throw Failure{"copy: no layer is selected"};
    } else if ((action == "copy-contents" || action == "copy-mask") && n == 4) {
      Layer* layer = project.firstSelected();
      if (!layer) throw Failure{action + ": no layer is selected"};
      // The copying happens inside this condition: copyMaskStack runs only for copy-mask, and its
      // false result becomes the error. For copy-contents the && stops before the call.
      if (action == "copy-mask" && !orvo::copyMaskStack(layer)) throw Failure{"copy-mask: " + layer->name + " has no mask"};
      if (action == "copy-contents") orvo::copyLayerSettings(layer);
    } else if (action == "paste" && n == 4) {
      // Unlike copy, paste does not require a selection; with none, firstSelected() passes on
      // whatever it gives for an empty one.
      orvo::pasteLayers(project, project.firstSelected());
    } else if ((action == "paste-settings" || action == "paste-contents" || action == "paste-mask") && n == 4) {
      Layer* layer = project.firstSelected();
      if (!layer) throw Failure{action + ": no layer is selected"};
      if (action == "paste-mask") {
        orvo::setPendingActionNameIfNone("Paste Mask Stack");
        orvo::pasteMaskStack(layer);
      } else {
        orvo::setPendingActionNameIfNone("Paste Layer Settings");
        orvo::pasteLayerSettings(layer);
      }
    } else {
      // Known actions also end here when they have the wrong number of tokens, as `action ungroup
      // x` does. Those that fetch their value through arg() give a more exact message.
      throw Failure{"unknown project action '" + action + "'"};
    }
    // Printed after the action has run, so following a copy the paste caption already describes
    // the new clipboard contents.
    if (action == "copy" || action == "paste")
      std::printf("captions copy=\"%s\" paste=\"%s\"\n", orvo::copyLayersCaption(project, project.firstSelected()).c_str(),
                  orvo::pasteLayersCaption().c_str());
    // Names are joined with commas in selection order, the same form that `select` takes, and read
    // after the action, so they show what it left selected.
    std::string selected;
    for (const SmartReference<Layer>& layer : project.selection) selected += (selected.empty() ? "" : ",") + layer->name;
    // The label stays pending, as it does until the history records the step.
    const std::string label = orvo::pendingActionName();
    std::printf("action=%s label=\"%s\" selection=\"%s\"\n", action.c_str(), label.c_str(), selected.c_str());
  } else if (what == "preview" && (n == 5 || n == 6)) {
    // The single-layer preview of the first selected layer: `preview size=WxH`, and with FILE
    // the picture (8-bit RGBA PNG, the map's top row v = 1 on top, as exported maps are).
    long long channel = -1;
    // The text "-1" is caught first because channelArg refuses negative ids. It leaves channel at
    // -1, which is passed on to the preview.
    if (p_tokens[3] != "-1") channel = channelArg(p_tokens[3]);
    const bool maskView = wholeNumber(p_tokens[4], "preview mask view") != 0;
    project.ensureGpuChannelBuffers();
    orvo::LayerProject* was = orvo::currentProject();
    // The preview is drawn with this project as the current one. The former one is restored right
    // after the call, ahead of the throw further down, so a failed file write cannot leave the
    // wrong project current.
    orvo::setCurrentProject(&project);
    SmartReference<orvo::TextureResource> texture = orvo::renderSelectedLayerPreview(int(channel), maskView, {});
    orvo::setCurrentProject(was);
    if (!texture) {
      // Having no preview is a valid result that a script can print and compare, so it does not
      // raise an error.
      std::printf("preview none\n");
    } else {
      std::printf("preview size=%ux%u\n", unsigned(texture->desc().width), unsigned(texture->desc().height));
      if (n == 6) {
        orvo::ImageHandle image = orvo::LayerPaintSupport::textureToImage(texture.get(), false);
        // Only a picture in another format is converted, so what reaches the file is always 8 bits
        // per component with four components.
        if (orvo::hasLevels(image) && image->format() != cpr::BGRA8) image = orvo::convertImageFormat(image, cpr::BGRA8);
        std::string error;
        if (!orvo::hasLevels(image) || !orvo::saveImageFile(image, r_context.path(p_tokens[5]).c_str(), &error))
          throw Failure{"cannot write " + p_tokens[5] + (error.empty() ? "" : ": " + error)};
      }
    }
  } else if (what == "current" && n == 3) {
    // This choice outlasts the line, unlike the switch made by `preview` and `action preset`,
    // which put the former project back.
    orvo::setCurrentProject(&project);
  } else if (what == "count-masked" && n == 3) {
    int32_t masked = 0;
    project.countMaskedLayers(masked);
    std::printf("masked=%d\n", masked);
  } else if (what == "current" && n == 3) {
    // The texture project that layer operations and effect panels act on.
    orvo::setCurrentProject(&project);
  } else if (what == "memory" && n == 3) {
    // Only the memory flag is on, so channels and inputs are left out; the selection line still
    // appears if the project has a selection texture.
    printProject(project, p_tokens[1], false, false, true);
  } else if (what == "new-suffix" && n == 3) {
    std::printf("suffix=%s\n", project.exportPreset.newMapSuffix().c_str());
  } else {
    throw Failure{"unknown project command '" + what + "'"};
  }
}

// Handles `get NAME FIELD` and `set NAME FIELD VALUE`. A return of false means that the field is
// not one of these, which the caller passes on as a line not handled; a bad value throws instead.
bool fieldLine(LayerProject& r_project, const std::vector<std::string>& p_tokens) {
  const std::string& field = p_tokens[2];
  const bool set = p_tokens[0] == "set";
  if (set && p_tokens.size() != 4) throw Failure{"set " + field + " wants one value"};
  // A set changes this copy, and the single setMapOptions call at the end applies it. A new option
  // therefore needs only its own branch, without a call of its own.
  orvo::ProjectMapOptions o = r_project.mapOptions;
  // Kept as a lambda so that token 3 is read only in the set branches; a get line has no such
  // token.
  auto number = [&]() {
    double v = 0;
    if (!parseDouble(p_tokens[3], v)) throw Failure{field + " wants a number, not '" + p_tokens[3] + "'"};
    return v;
  };
  // This switch lives in the compositor options, so it is written directly and returns before the
  // map options are applied.
  if (field == "hashing") {
    if (set) r_project.compositorOptions.hashing = number() != 0;
    else std::printf("hashing=%d\n", r_project.compositorOptions.hashing ? 1 : 0);
    return true;
  }
  if (field == "paddingSize") {
    // The fraction is cut off, not rounded: 4.7 is stored as 4.
    if (set) o.paddingSize = int32_t(number());
    else std::printf("paddingSize=%d\n", o.paddingSize);
  } else if (field == "tangentHandedness") {
    if (set) {
      const double v = number();
      // Compared before the cast, so 0.5 is refused and not cut down to 0.
      if (v != 0 && v != 1) throw Failure{"tangentHandedness is 0 or 1"};
      o.tangentHandedness = int32_t(v);
    } else {
      std::printf("tangentHandedness=%d\n", o.tangentHandedness);
    }
  } else if (field == "reflectionWorkflow") {
    if (set) {
      const double v = number();
      if (v != 0 && v != 1) throw Failure{"reflectionWorkflow is 0 or 1"};
      o.reflectionWorkflow = uint32_t(v);
    } else {
      std::printf("reflectionWorkflow=%u\n", o.reflectionWorkflow);
    }
  } else if (field == "useHeightAsParallax") {
    if (set) {
      const double v = number();
      if (v != 0 && v != 1) throw Failure{"useHeightAsParallax is 0 or 1"};
      o.useHeightAsParallax = v != 0;
    } else {
      std::printf("useHeightAsParallax=%d\n", o.useHeightAsParallax ? 1 : 0);
    }
  } else if (field == "useBumpAsDetailNormals") {
    // Any number other than 0 switches this on, while useHeightAsParallax above accepts only 0 and
    // 1.
    if (set) o.useBumpAsDetailNormals = number() != 0;
    else std::printf("useBumpAsDetailNormals=%d\n", o.useBumpAsDetailNormals ? 1 : 0);
  } else if (field == "bumpDetailWeight") {
    if (set) o.bumpDetailWeight = float(number());
    else std::printf("bumpDetailWeight=%s\n", g(o.bumpDetailWeight).c_str());
  } else {
    return false;
  }
  // Skipped for a get, so reading a field does not apply the options again.
  if (set) r_project.setMapOptions(o);
  return true;
}

// ---- layers project

PainterSceneObject* findProjectObject(SceneObject* p_object, const std::string& p_name) {
  // Depth-first, parent before children, so an empty name yields the first project in that order.
  // An object of the right type without a project is passed over, and the search goes on beneath
  // it.
  if (!p_object) return nullptr;
  if (PainterSceneObject* found = projectObject(p_object))
    if (found->project() && (p_name.empty() || found->name == p_name)) return found;
  for (const SmartReference<SceneObject>& child : p_object->getChildren())
    if (PainterSceneObject* found = findProjectObject(child.get(), p_name)) return found;
  return nullptr;
}

void printProject(LayerProject& r_project, const std::string& p_name, bool p_channels, bool p_inputs, bool p_memory) {
  int buffers = 0;
  // Counts the slots that hold a buffer, which need not match the number of bits in the mask: an
  // enabled channel may have no buffer yet.
  for (const auto& buffer : r_project.channelBuffers) buffers += buffer ? 1 : 0;
  std::string materials;
  for (const std::string& name : r_project.materialNames) {
    if (!materials.empty()) materials += ',';
    materials += name;
  }
  // Six hex digits cover 24 channels, one bit each; channels 0 and 1 alone give 0x000003.
  std::printf("project name=\"%s\" size=%dx%d mask=0x%06x active=%d buffers=%d materials=\"%s\"\n", p_name.c_str(),
              r_project.mapOptions.projectWidth, r_project.mapOptions.projectHeight, r_project.channelMask,
              r_project.activeChannel, buffers, materials.c_str());
  // Needs no option. The texture decides whether the line appears, but the figures come from the
  // sparse image.
  if (r_project.selectionTexture) {
    const orvo::SparseImage& selection = r_project.selectionImage;
    std::printf("selection size=%ux%u chunk=%u chunks=%llu\n", selection.descriptor.width, selection.descriptor.height,
                selection.chunkSize, (unsigned long long)selection.chunkCount());
  }
  if (p_channels) {
    for (int p = 0; p < orvo::kProjectChannels; ++p) {
      // Channels are listed in display order, so p is a position and c the channel id. The mask,
      // the buffers and the formats are all indexed by c.
      const int c = orvo::channelAtDisplayPosition(p);
      if (!(r_project.channelMask & (1u << c))) continue;
      const orvo::BufferPool::Buffer* buffer = r_project.channelBuffers[c].get();
      // Without a buffer, the description it would get supplies the components and bits, while the
      // size is printed as 0x0 to show that none exists.
      const orvo::BufferPool::Description d = buffer ? buffer->description : r_project.channelBufferDesc(c, 0);
      std::printf("channel id=%d name=\"%s\" format=%d buffer=%dx%d components=%d bits=%d srgb=%d\n", c,
                  orvo::projectChannelName(c), r_project.mapOptions.formats[c], buffer ? d.width : 0,
                  buffer ? d.height : 0, d.format.channelCount, d.format.bitsPerChannel,
                  d.format.sRGB || d.format.manualSRGB ? 1 : 0);
    }
  }
  if (p_inputs) {
    for (int i = 0; i < LayerProject::kInputSlots; ++i) {
      const orvo::InputMap& map = r_project.inputMaps[i];
      // A slot is left out only when it has neither a texture nor a file name. One that names a
      // file not yet loaded, as `input-pending` leaves it, is listed with loaded=0.
      if (!map.texture && map.source.name.empty()) continue;
      std::printf("input slot=%d name=\"%s\" loaded=%d hash=0x%016" PRIx64 "\n", i, map.source.name.c_str(),
                  map.texture ? 1 : 0, map.hash());
    }
  }
  if (p_memory) {
    orvo::ProjectMemoryReport report;
    r_project.buildMemoryReport(report);
    for (int k = 0; k < orvo::ProjectMemoryReport::kCategories; ++k)
      std::printf("memory category=%d bytes=%" PRIu64 "\n", k, report.categoryBytes[k]);
    // Category lines come first, numbered from 0, and this line closes them with the total and the
    // peak from the same report.
    std::printf("memory total=%" PRIu64 " peak=%" PRIu64 " label=\"%s\"\n", report.totalBytes, report.peakBytes,
                r_project.profileLabel().c_str());
    std::printf("memory channel-gpu=%" PRIu64 " evicted=%d current=%d\n", r_project.channelGpuBytes(),
                r_project.evicted ? 1 : 0, orvo::currentProject() == &r_project ? 1 : 0);
  }
}

int runProject(const Args& p_args) {
  if (p_args.size() < 2) return fail("layers project: use 'layers project SCENE [--object NAME] [--memory] [--channels] [--inputs]'");
  std::string objectName;
  bool channels = false, inputs = false, memory = false;
  for (size_t i = 2; i < p_args.size(); ++i) {
    // The value is taken only if a word follows. A trailing --object therefore falls through the
    // chain and is reported as an unknown option.
    if (p_args[i] == "--object" && i + 1 < p_args.size()) objectName = p_args[++i];
    else if (p_args[i] == "--channels") channels = true;
    else if (p_args[i] == "--inputs") inputs = true;
    else if (p_args[i] == "--memory") memory = true;
    else if (p_args[i] != "--validate") return fail("layers project: unknown option " + p_args[i]);
  }
  // Declared before the scene so that it is destroyed after it: locals go in reverse order, and
  // the scene's references are dropped while the session still exists.
  GpuSession gpu(p_args);
  SmartReference<orvo::Scene> scene = loadRenderScene(p_args[1], {});
  if (!scene) return 1;
  PainterSceneObject* object = findProjectObject(scene->root.get(), objectName);
  if (!object) {
    std::string message = "layers project: the scene has no texture project";
    if (!objectName.empty()) message += " named " + objectName;
    return fail(message);
  }
  // The warnings are taken and dropped, so they do not appear in this verb's output.
  for (const std::string& warning : orvo::takeProjectReadWarnings()) (void)warning;
  // Prints the name of the object found, since objectName is empty when no --object was given.
  printProject(*object->project(), object->name, channels, inputs, memory);
  return 0;
}

// ---- layers processor

// The processor's prepass on the GPU: the picture (8-bit grey or RGBA PNG) as the input, the
// pooled result read back and written as a picture of the same format, rows in upload order.
int runPrepass(const Args& p_args, orvo::InputMapProcessor& r_processor, const std::string& p_in,
               const std::string& p_out) {
  GpuSession gpu(p_args);
  // Unlike `layers project`, this checks for a device at the start, because there is nothing to
  // report without one.
  if (!gpu.isOpen()) return fail("layers processor: no GPU device");
  std::string error;
  orvo::ImageHandle image = orvo::loadImageFile(p_in.c_str(), true, &error);
  if (!orvo::hasLevels(image)) return fail("layers processor: cannot read " + p_in + (error.empty() ? "" : ": " + error));
  const uint32_t format = image->format();
  // Checked before any GPU object is made. The result is copied back as packed rows of the
  // result's format and saved without conversion.
  if (format != cpr::BGRA8 && format != cpr::R8)
    return fail("layers processor: " + p_in + ": " + cpr::pixelFormatName(format) +
                " pictures are not taken (8 bits, RGBA or grey)");
  cpr::TextureDesc desc;
  desc.width = uint16_t(image->width());
  desc.height = uint16_t(image->height());
  desc.format = uint8_t(format);
  desc.renderTarget = 1;  // read back as it is when no prepass runs
  SmartReference<orvo::TextureResource> input =
      orvo::createTextureResource(desc, image, orvo::TEXTURE_FLAG_SINGLE_LEVEL);
  if (!input) return fail("layers processor: " + p_in + ": the texture cannot be made");
  int rc = 0;
  {
    orvo::LayerRenderer renderer;
    const bool ran = r_processor.prepass(renderer, &input->texture());
    // Either the pooled result or, if no prepass ran, the input itself. The pointer is borrowed,
    // so it must not be used after releasePrepass below.
    const cpr::Texture* result = r_processor.processedInput(&input->texture());
    std::printf("prepass ran=%d size=%ux%u format=%s\n", ran ? 1 : 0, unsigned(desc.width), unsigned(desc.height),
                cpr::pixelFormatName(result->getDesc().format));
    orvo::ImageDesc imageDesc;
    imageDesc.width = desc.width;
    imageDesc.height = desc.height;
    imageDesc.format = result->getDesc().format;
    // Two pictures are needed because the copy out of the GPU arrives with its rows in the
    // opposite order: one receives it, the other takes the rows turned round.
    orvo::ImageHandle readBack = orvo::createImage(imageDesc), picture = orvo::createImage(imageDesc);
    cpr::Output output;
    if (!orvo::hasLevels(readBack) || !orvo::hasLevels(picture) || !output.createFromTexture(result, nullptr)) {
      rc = fail("layers processor: cannot read the result back");
    } else {
      cpr::Render::setOutput(&output);
      const bool ok = cpr::Render::copyOutputToMemory(readBack->level(0, 0).data,
                                                      cpr::Rect{0, 0, int32_t(desc.width), int32_t(desc.height)}, 0);
      // The output is a local object, so it is unbound before it goes out of scope and the
      // renderer is not left pointing at it.
      cpr::Render::setOutput(nullptr);
      // Bytes in one row: a BGRA8 picture 256 wide has 256 * 4 = 1024, an R8 one 256.
      const size_t row = size_t(desc.width) * (cpr::bitsPerPixel(imageDesc.format) / 8);
      // Turns the picture upside down. With a height of 4, row 0 is taken from row 3 and row 3
      // from row 0. After a failed copy the loop does not run.
      for (uint32_t k = 0; ok && k < desc.height; ++k)
        std::memcpy(picture->level(0, 0).data + k * row, readBack->level(0, 0).data + (desc.height - 1 - k) * row, row);
      if (!ok)
        rc = fail("layers processor: cannot read the result back");
      else if (!orvo::saveImageFile(picture, p_out.c_str(), &error))
        rc = fail("layers processor: cannot write " + p_out + ": " + error);
    }
    // Comes after the read-back because the result belongs to the pool until then. It is reached
    // on the failure paths of this block too, so the pooled texture is returned either way.
    r_processor.releasePrepass(renderer);
  }
  // The renderer is already gone with the block above. The input texture and the shader variants
  // follow, so that these GPU objects are released before the session is closed.
  input = nullptr;
  r_processor.prepassShaders.clearVariants();
  // A failed close turns success into 1 but does not replace an earlier error code.
  if (!gpu.close() && rc == 0) rc = 1;
  return rc;
}

int runProcessor(const Args& p_args) {
  orvo::InputMapProcessor processor;
  int32_t width = 2048, height = 2048;
  std::string blurIn, blurOut;
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    if (a == "--prepass") {
      // Both file names must follow, so the last index that may be read is i + 2.
      if (i + 2 >= p_args.size()) return fail("layers processor: --prepass wants IN.png OUT.png");
      blurIn = p_args[++i];
      blurOut = p_args[++i];
      continue;
    }
    if (a == "--validate") continue;
    if (a == "--input" && i + 1 < p_args.size()) {
      uint32_t w = 0, h = 0;
      // Sets only the size from which the kernel and uniforms are printed; the prepass takes its
      // size from the picture.
      if (!parseSize(p_args[++i], 65536, w, h)) return fail("layers processor: --input wants WxH, not " + p_args[i]);
      width = int32_t(w);
      height = int32_t(h);
      continue;
    }
    if (a == "--label" && i + 1 < p_args.size()) {
      // A longer label is cut to the size of the field and is always terminated.
      std::snprintf(processor.label, sizeof(processor.label), "%s", p_args[++i].c_str());
      continue;
    }
    const size_t eq = a.find('=');
    // Options that lack their value, such as a trailing --label, also arrive here and are reported
    // as unknown arguments.
    if (eq == std::string::npos) return fail("layers processor: unknown argument " + a);
    const std::string key = a.substr(0, eq), text = a.substr(eq + 1);
    double v = 0;
    // The number is parsed before the key is looked at, so `foo=bar` complains about the number
    // and `foo=1` about the field.
    if (!parseDouble(text, v)) return fail("layers processor: " + key + " wants a number, not '" + text + "'");
    if (key == "type") {
      // The range is tested first so that the cast to int stays within bounds; the last test then
      // refuses fractions. 29.5 passes the range but differs from 29.
      if (v < 0 || v >= double(int(orvo::INPUT_MAP_MAX_ENUM)) || v != double(int(v))) return fail("layers processor: type is 0-29");
      processor.type = int32_t(v);
    } else if (key == "intensity") {
      processor.intensity = float(v);
    } else if (key == "invert") {
      processor.invert = v != 0;
    } else if (key == "contrast") {
      processor.contrast = float(v);
    } else if (key == "center") {
      processor.contrastCenter = float(v);
    } else if (key == "sharpen") {
      if (v < -1 || v > 1) return fail("layers processor: sharpen is -1 to 1");
      processor.sharpen = float(v);
    } else {
      return fail("layers processor: unknown field " + key);
    }
  }
  // Computed after the whole command line was read, so the order of the arguments does not matter.
  // The uniforms below use the same width and height, which keeps the two printouts consistent.
  const orvo::InputMapProcessor::Kernel kernel = processor.kernel(width, height);
  std::printf("processor type=%d intensity=%s invert=%d contrast=%s center=%s sharpen=%s count=%d\n", processor.type,
              g(processor.intensity).c_str(), processor.invert ? 1 : 0, g(processor.contrast).c_str(),
              g(processor.contrastCenter).c_str(), g(processor.sharpen).c_str(), kernel.count);
  std::string weights = "weights=";
  for (int i = 0; i < kernel.count; ++i) {
    if (i) weights += ',';
    weights += g(kernel.weights[i]);
  }
  std::printf("%s\n", weights.c_str());
  for (const orvo::InputMapProcessor::Uniform& u : processor.uniforms(width, height)) {
    std::string line = "uniform ";
    line += u.name;
    for (float value : u.values) {
      line += ' ';
      line += g(value);
    }
    std::printf("%s\n", line.c_str());
  }
  // The printed lines need no GPU; a session is opened only here, when --prepass was given.
  if (!blurIn.empty()) return runPrepass(p_args, processor, blurIn, blurOut);
  return 0;
}

int runFormat(const Args& p_args) {
  long long code = 0;
  // The count is tested first, so p_args[1] is not read when it is absent, and the range is tested
  // before code is narrowed to int.
  if (p_args.size() != 2 || !parseInt(p_args[1], code) || code < 0 || code >= orvo::kProjectFormatCodes)
    return fail("layers format: use 'layers format CODE' with CODE 0-7");
  const orvo::ChannelFormat f = orvo::channelBufferFormat(int(code), 0);
  // The low bit of the code tells the two apart: even codes are sRGB, odd ones linear. Code 6
  // prints srgb=1 linear=0, code 7 srgb=0 linear=1.
  std::printf("format code=%lld components=%d bits=%d srgb=%d linear=%d name=\"%s\"\n", code, f.channelCount,
              f.bitsPerChannel, (code & 1) ? 0 : 1, (code & 1) ? 1 : 0, orvo::projectFormatName(int(code)));
  return 0;
}

int runChannel(const Args& p_args) {
  long long id = 0;
  if (p_args.size() != 2 || !parseInt(p_args[1], id) || id < 0 || id >= orvo::kProjectChannels)
    return fail("layers channel: use 'layers channel ID' with ID 0-23");
  // The id was checked against the channel count above, and the result is used below without a
  // null test, so that check has to stay ahead of this line.
  const orvo::ProjectChannelInfo* info = orvo::projectChannelInfo(int(id));
  float v[4];
  orvo::defaultChannelValue(int(id), true, v);
  std::printf("channel id=%lld name=\"%s\" color=%d default=%s,%s,%s,%s code=%d position=%d\n", id, info->name,
              info->color ? 1 : 0, g(v[0]).c_str(), g(v[1]).c_str(), g(v[2]).c_str(), g(v[3]).c_str(),
              info->defaultCode, info->displayPosition);
  return 0;
}

}  // namespace

// p_args[0] is the verb, and the list must not be empty. Whatever is not one of the three names
// tested goes to runChannel, so the caller has to filter out other verbs first.
int runLayersProjectVerb(const Args& p_args) {
  const std::string& verb = p_args[0];
  if (verb == "project") return runProject(p_args);
  if (verb == "processor") return runProcessor(p_args);
  if (verb == "format") return runFormat(p_args);
  return runChannel(p_args);
}

// Returns 1 for a line that was carried out, 0 for one that is not handled here, and -1 with
// r_error set for one that failed. r_error is untouched in the first two cases. p_tokens must hold
// at least the command word.
int runSceneProjectLine(SceneMeshContext& r_context, const std::vector<std::string>& p_tokens, std::string& r_error) {
  try {
    const std::string& command = p_tokens[0];
    if (command == "add" && p_tokens.size() >= 3 && p_tokens[1] == "PNTO") {
      // The optional fourth token names the parent; without it the object goes under the scene's
      // root.
      SceneObject* parent = p_tokens.size() > 3 ? r_context.object(p_tokens[3]) : r_context.scene.root.get();
      if (!parent) throw Failure{"the scene has no root"};
      SmartReference<PainterSceneObject> created = orvo::makeTextureProjectObject(r_context.scene);
      // Named before it joins the scene, so it is never in the tree without its name. It then
      // becomes the selected object.
      created->name = p_tokens[2];
      parent->addChild(created, true);
      r_context.select(created.get());
      return 1;
    }
    if (command == "project") {
      projectLine(r_context, p_tokens);
      return 1;
    }
    if (command == "mattext" && p_tokens.size() == 3) {
      // The material's text as it is now, written through the safe writer.
      orvo::MaterialResource* material = findMaterial(r_context, p_tokens[1]);
      if (!material) throw Failure{"no material named " + p_tokens[1]};
      const std::string text = material->toString();
      const std::string path = r_context.path(p_tokens[2]);
      orvo::SafeFileWriter out;
      // As in clipboardLine, commit() runs only after a complete write, and a failure of any of
      // the three steps gives the same error.
      if (!out.open(path.c_str(), orvo::FILE_OPEN_NO_MACROS) ||
          out.write(text.data(), int64_t(text.size())) != int64_t(text.size()) || !out.commit())
        throw Failure{"cannot write " + path + ": " + std::strerror(out.lastError())};
      return 1;
    }
    if (command == "clipboard" && p_tokens.size() == 3 && p_tokens[1] == "material") {
      printClipboardMaterial(p_tokens[2]);
      return 1;
    }
    if (command == "clipboard" && p_tokens.size() == 3 && (p_tokens[1] == "save" || p_tokens[1] == "load")) {
      clipboardLine(r_context, p_tokens[1] == "save", r_context.path(p_tokens[2]));
      return 1;
    }
    if (command == "layers" && p_tokens.size() >= 3) {
      LayerProject& project = projectOf(r_context, p_tokens[1]);
      // The first two tokens, `layers` and the object name, are cut off, so the callee sees only
      // its own command. It reports failure as a text, and an empty one means success.
      const std::string error = runProjectTreeLine(project, std::vector<std::string>(p_tokens.begin() + 2, p_tokens.end()));
      if (!error.empty()) throw Failure{error};
      // Set after every successful `layers` line, whatever its command; a failed one throws before
      // reaching this point.
      project.dirty = true;
      return 1;
    }
    if ((command == "get" || command == "set") && p_tokens.size() >= 3) {
      PainterSceneObject* object = projectObject(r_context.object(p_tokens[1]));
      // An object without a project is not an error here, unlike in projectOf: 0 leaves the get or
      // set line to another handler. An unknown field is treated the same way below.
      if (!object || !object->project()) return 0;
      return fieldLine(*object->project(), p_tokens) ? 1 : 0;
    }
    return 0;
  } catch (const Failure& failure) {
    // Only Failure is caught; any other exception passes through to the caller. What a command
    // changed before it threw is not undone.
    r_error = failure.message;
    return -1;
  }
}

}  // namespace kvtool
