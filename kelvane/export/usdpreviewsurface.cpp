/*
 * Writes a material as a UsdPreviewSurface network and keeps its full text beside it in a custom
 * attribute. The Material prim comes first, then the surface shader, then the texture coordinate
 * chain from stReader through UsdTransform2d, whose result each texture reader takes. Slot by
 * slot, the material's fields become a constant on the surface or a reader connected to it.
 * Texture files written on the way are noted in the context's fileReferences, and the text at the
 * end is pointed at those copies, so it has to be taken after all slots are done.
 */
#include "export/usdpreviewsurface.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/path.h"
#include "cpr/pixelformat.h"
#include "export/usdexportpasses.h"
#include "export/usdexportsettings.h"
#include "export/usdexportstage.h"
#include "export/usdtexturefile.h"
#include "material/materialresource.h"
#include "material/matfieldtexture.h"
#include "resource/textureresource.h"
#include "usd/usdwriter.h"

namespace orvo {

using usd::UsdValue;
using usd::ValueKind;

namespace {

// Slot numbers as the material's getSubroutine takes them; they must match the material's own
// numbering. The gaps (3, 5, 8 and 14) feed no input of the preview surface, but the loop over all
// slots at the end still looks for textures there.
enum Slot : int32_t {
  SLOT_DISPLACEMENT = 0,
  SLOT_SURFACE = 1,
  SLOT_ALBEDO = 2,
  SLOT_TRANSMISSION = 4,
  SLOT_MICROSURFACE = 6,
  SLOT_REFLECTIVITY = 7,
  SLOT_CLEARCOAT_MICROSURFACE = 9,
  SLOT_CLEARCOAT_REFLECTIVITY = 10,
  SLOT_EMISSION = 11,
  SLOT_OCCLUSION = 12,
  SLOT_TRANSPARENCY = 13,
  SLOT_MERGE = 15,
};

// The type UsdPreviewSurface declares for an input.
const char* previewInputType(const std::string& p_input) {
  // Names not listed here count as float, so a new colour input has to be added or setSurfaceColor
  // would write just its first component.
  if (p_input == "diffuseColor" || p_input == "emissiveColor" || p_input == "specularColor") return "color3f";
  if (p_input == "normal") return "normal3f";
  return "float";
}

// The prim must exist, since findPrim's -1 would index outside the list. Callers fetch the
// reference again after defining prims instead of holding it, so nothing relies on the list
// staying in place while it grows.
usd::UsdPrimSpec& primAt(USDExportStage& r_stage, const std::string& p_path) {
  return r_stage.prim(r_stage.findPrim(p_path));
}

UsdValue tuple(const float* p_values, uint32_t p_count) {
  // Room for four components; p_count must not be larger.
  double values[4];
  for (uint32_t i = 0; i < p_count; ++i) values[i] = double(p_values[i]);
  return usd::usdTuple(values, p_count);
}

UsdValue token(const char* p_text) { return UsdValue::makeText(ValueKind::Token, p_text); }

// A declared attribute connected to p_target (no value of its own unless it had one).
void connect(usd::UsdPrimSpec& r_prim, const std::string& p_name, const std::string& p_type, const std::string& p_target) {
  // Adding a property that is already there keeps its value: "metallic" is first set as a constant
  // and then connected.
  usd::UsdPropertySpec& property = r_prim.addProperty(p_name);
  property.typeName = p_type;
  // Replaces earlier targets, so an input has one source, the one connected last.
  property.targets = {p_target};
}

int64_t defineShader(USDExportStage& r_stage, const std::string& p_path, const char* p_id) {
  const int64_t index = r_stage.definePrim(p_path, "Shader");
  // The prim type is "Shader" for every node; this id tells a reader which node it is.
  if (index >= 0) usd::setUsdAttribute(r_stage.prim(index), "info:id", "token", token(p_id), false, true);
  return index;
}

void fill(float (&r_values)[4], float p_value) {
  for (float& v : r_values) v = p_value;
}

// A reader yields texel * scale + bias, so an inverted input is a negative scale with a bias of 1:
// scale -0.8 turns a texel of 0.5 into 1 - 0.4 = 0.6. All four components are set, because the
// channel read may be any of them.
void setScaleBias(TextureInputSource& r_source, float p_scale, float p_bias) {
  fill(r_source.scale, p_scale);
  fill(r_source.bias, p_bias);
}

bool isLibraryTexture(const TextureResource* p_texture) {
  const char* name = p_texture ? p_texture->name() : nullptr;
  // Finds the macro anywhere in the name, while the asset folder collection further down wants it
  // at the start.
  return name && std::string(name).find(kLibraryPathMacro) != std::string::npos;
}

std::string storedPath(const TextureResource* p_texture) {
  // This string is the key of fileReferences both when a copy is recorded and when the material
  // text looks it up, so both sides must go through here.
  return p_texture && p_texture->name() ? p_texture->name() : "";
}

void setSurfaceInput(PreviewTextureContext& r_context, const std::string& p_name, const char* p_type, UsdValue p_value) {
  usd::setUsdAttribute(primAt(*r_context.stage, r_context.surfacePath), "inputs:" + p_name, p_type, std::move(p_value));
}

void setSurfaceFloat(PreviewTextureContext& r_context, const std::string& p_name, float p_value) {
  setSurfaceInput(r_context, p_name, "float", UsdValue::makeNumber(double(p_value)));
}

// A colour constant; an input the preview surface declares as a float gets the first component.
void setSurfaceColor(PreviewTextureContext& r_context, const std::string& p_name, const float* p_rgb) {
  if (std::string(previewInputType(p_name)) == "float") setSurfaceFloat(r_context, p_name, p_rgb[0]);
  else setSurfaceInput(r_context, p_name, "color3f", tuple(p_rgb, 3));
}

// A texture field written as a file of its own: the material text refers to it, no input does.
void writeExtraFile(PreviewTextureContext& r_context, const MaterialSubroutine* p_subroutine, const char* p_field) {
  SmartReference<TextureResource> texture;
  if (!p_subroutine || !p_subroutine->getTextureField(p_field, texture) || !texture) return;
  const USDExportSettings& settings = *r_context.settings;
  // In a library asset, textures from the library stay references and are not copied.
  if (isLibraryTexture(texture.get()) && settings.libraryAsset) return;
  TextureInputSource source;
  source.texture = texture;
  std::string path = exportTextureFile(texture, settings.resourcesPath, r_context.object, ImageHandle(),
                                       settings.existingTextures, "png", &r_context.stage->textureEvents);
  // Matters under "Include Copy", where it lets the material text name the copy; the changed path
  // itself is not used again here.
  recordFileReference(r_context, source, path);
}

// Slots 6 and 9: the microsurface as "roughness" or "clearcoatRoughness".
void exportMicrosurface(PreviewTextureContext& r_context, const MaterialResource& p_material, int32_t p_slot,
                        const std::string& p_input, float p_noneConstant) {
  // An empty slot writes nothing, which leaves the preview surface's own default in force.
  SmartReference<MaterialSubroutine> sub = p_material.getSubroutine(p_slot);
  if (!sub) return;
  TextureInputSource source;
  // The channel is taken even if no map follows; it is used by the reader alone.
  source.channel = subroutineChannel(p_material, p_slot);
  float value = 0.0f, constant = p_noneConstant;
  bool invert = false;
  int32_t mode = 0;
  // The field that exists tells which kind of microsurface this is, tried in the order Gloss,
  // Roughness, Maximum. Each branch prepares both outcomes: scale and bias for a map, and the
  // constant used without one.
  if (sub->getFloatField("Gloss", value)) {
    sub->getTextureField("Gloss Map", source.texture);
    sub->getBoolField("Invert", invert);
    if (!invert) setScaleBias(source, -value, 1.0f);
    else setScaleBias(source, value, 0.0f);
    // Gloss is the opposite of roughness: 0.8 gives a roughness of 0.2.
    constant = 1.0f - value;
  } else if (sub->getFloatField("Roughness", value)) {
    sub->getTextureField("Roughness Map", source.texture);
    sub->getBoolField("Invert;roughness", invert);
    if (invert) setScaleBias(source, -value, 1.0f);
    else setScaleBias(source, value, 0.0f);
    constant = value;
  } else if (sub->getFloatField("Maximum", value)) {
    sub->getTextureField("Microsurface Map", source.texture);
    sub->getEnumField("Mode", mode);
    // Mode 0 reads the values as roughness, a higher mode as gloss: a Maximum of 0.7 without a map
    // gives 0.7 or 0.3.
    if (mode > 0) {
      setScaleBias(source, -value, 1.0f);
      constant = 1.0f - value;
    } else {
      setScaleBias(source, value, 0.0f);
      constant = value;
    }
  }
  if (source.texture) createUVTextureReader(r_context, p_input, source);
  else setSurfaceFloat(r_context, p_input, constant);
}

// Makes texture paths in the material text relative to the layer: "out/Resources/a.png" after the
// marker becomes "./Resources/a.png". Paths without such a folder stay as they are.
void rewriteResourceReferences(std::string& r_text) {
  static const std::string kMarker = "@Tex file \"";
  size_t at = 0;
  while ((at = r_text.find(kMarker, at)) != std::string::npos) {
    const size_t start = at + kMarker.size();
    const size_t end = r_text.find('"', start);
    // No closing quote: the rest of the text is left alone.
    if (end == std::string::npos) break;
    const std::string path = r_text.substr(start, end - start);
    // The copies lie directly in the resources folder, so the last "/Resources/" is that folder:
    // a layer saved below a folder of that name (".../Resources/project/scene.usda") keeps its
    // own "Resources/" folder in the reference.
    size_t resources = path.rfind("/Resources/");
    // Also takes a folder whose name merely begins this way: "out/Resources2/a.png" becomes
    // "./Resources2/a.png".
    if (resources == std::string::npos) resources = path.find("/Resources");
    if (resources != std::string::npos) {
      std::string replaced(1, '.');
      replaced.append(path, resources, std::string::npos);
      r_text.replace(start, end - start, replaced);
      // The replacement changed the length, so the old end no longer fits; the search goes on
      // behind the new closing quote.
      at = start + replaced.size() + 1;
    } else {
      at = end + 1;
    }
  }
}

// Writes the whole list gathered so far, so each later material replaces the file with one that
// still holds the earlier references. A failure is logged and does not stop the export.
void writeLibraryReferences(const USDExportStage& p_stage, const USDExportSettings& p_settings) {
  std::string folder = pathFolder(p_settings.outputPath.c_str());
  const size_t contents = folder.find("contents/");
  // The file goes beside the "contents" folder, not into it: "lib/contents/a.usda" leads to
  // "lib/refs.txt".
  if (contents != std::string::npos) folder = folder.substr(0, contents);
  const std::string path = folder + "refs.txt";
  std::string text;
  for (const std::string& reference : p_stage.libraryReferences) text += reference + "\n";
  std::string error;
  if (!usd::writeUsdFileBytes(path, text.data(), text.size(), error)) logWarning("%s", error.c_str());
}

}  // namespace

// Without a subroutine or a "Channel" field the answer is "rgb"; an index outside 0 to 4 gives
// "r".
std::string subroutineChannel(const MaterialResource& p_material, int32_t p_slot) {
  SmartReference<MaterialSubroutine> sub = p_material.getSubroutine(p_slot);
  int32_t channel = 0;
  if (!sub || !sub->getEnumField("Channel", channel)) return "rgb";
  static const char* kNames[5] = {"r", "g", "b", "a", "rgb"};
  return channel >= 0 && channel <= 4 ? kNames[channel] : "r";
}

void recordFileReference(PreviewTextureContext& r_context, const TextureInputSource& p_source, std::string& r_path) {
  // Outside "Include Copy" the path is left as it came and nothing is recorded. An empty path
  // means no file was written.
  if (r_context.settings->fileReferences != 1 || r_path.empty()) return;
  // r_path is input and output: the file name is kept and the folder becomes the resources folder,
  // so "tmp/wood.png" turns into "out/Resources/wood.png" when that folder is "out/Resources".
  r_path = r_context.settings->resourcesPath + "/" + pathFileName(r_path.c_str());
  // Every copy is recorded, also one under its own name: the material text then names the
  // file inside the resources folder, never the source it was copied from.
  const std::string stored = storedPath(p_source.texture.get());
  // The first entry for a stored path stays: a texture used in several slots is named in the text
  // by its first copy.
  if (!stored.empty()) r_context.fileReferences.emplace(stored, r_path);
}

// Makes the reader "<material path>/<input>Tex", for example "/World/M/roughnessTex", and connects
// it to the surface input. The context's surface prim, stResult and wrap have to be set before.
// Works without a texture too: the reader then carries a fallback. A second call for the same
// input reuses the same prim.
void createUVTextureReader(PreviewTextureContext& r_context, const std::string& p_input,
                           const TextureInputSource& p_source, ImageHandle p_image) {
  USDExportStage& stage = *r_context.stage;
  const USDExportSettings& settings = *r_context.settings;
  // 1-3. The input keeps the type the preview surface declares for it (strict readers refuse
  // anything else); a scalar input reads the red component of a three-channel source.
  const char* type = previewInputType(p_input);
  const bool vector = std::string(type) != "float";
  // For example "roughness" with the channel "rgb" reads "outputs:r", while "a" stays "a".
  const std::string channel = !vector && p_source.channel == "rgb" ? std::string("r") : p_source.channel;
  const bool color = channel == "rgb";
  const char* outputType = color ? "float3" : "float";
  {
    // The block ends the reference to the surface's property before the next step adds a prim to
    // the stage.
    usd::UsdPropertySpec& input = primAt(stage, r_context.surfacePath).addProperty("inputs:" + p_input);
    input.typeName = type;
  }
  const std::string readerPath = r_context.materialPath + "/" + p_input + "Tex";
  if (defineShader(stage, readerPath, "UsdUVTexture") < 0) return;

  // 4-6. The file, or the fallback.
  std::string file;
  // A library texture inside a library asset is not written; its reader gets the fallback like one
  // without a texture.
  const bool write = p_source.texture && !(isLibraryTexture(p_source.texture.get()) && settings.libraryAsset);
  if (write) {
    // The image is handed over here and must not be used below.
    file = exportTextureFile(p_source.texture, settings.resourcesPath, r_context.object, std::move(p_image),
                             settings.existingTextures, "png", &stage.textureEvents);
    if (!file.empty() && settings.fileReferences == 1) {
      TextureInputSource written;
      // The texture is all that recordFileReference reads from the source.
      written.texture = p_source.texture;
      recordFileReference(r_context, written, file);
    }
  }
  // Fetched after the file export; no prim is added from here on, so the reference can serve the
  // rest of the method.
  usd::UsdPrimSpec& reader = primAt(stage, readerPath);
  if (!file.empty()) {
    // Included copies are referred to relative to the layer, as the material text names them.
    if (settings.fileReferences == 1) file = layerAssetPath(settings.outputPath, file);
    usd::setUsdAttribute(reader, "inputs:file", "asset", UsdValue::makeText(ValueKind::Asset, file));
  } else {
    const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    usd::setUsdAttribute(reader, "inputs:fallback", "float4", tuple(ones, 4));
    // An empty asset path names no file, so the fallback applies; strict readers refuse a
    // texture reader without the input.
    usd::setUsdAttribute(reader, "inputs:file", "asset", UsdValue::makeText(ValueKind::Asset, ""));
  }
  // 7-11.
  usd::setUsdAttribute(reader, "outputs:" + channel, outputType, UsdValue());
  // Colour readers also offer alpha, though the connection made here does not use it.
  if (color) usd::setUsdAttribute(reader, "outputs:a", "float", UsdValue());
  // All readers of a material share the one transform, so tiling and offset apply to every map
  // alike.
  connect(reader, "inputs:st", "float2", r_context.stResult);
  usd::setUsdAttribute(reader, "inputs:wrapS", "token", token(r_context.wrap.c_str()));
  usd::setUsdAttribute(reader, "inputs:wrapT", "token", token(r_context.wrap.c_str()));
  if (p_source.texture) {
    const TextureResource& texture = *p_source.texture;
    // Either mark is enough to call the texture sRGB. Without a texture the colour space is not
    // written at all.
    const bool srgb = texture.desc().sRGB != 0 || (texture.flags() & TEXTURE_FLAG_SRGB) != 0;
    usd::setUsdAttribute(reader, "inputs:sourceColorSpace", "token", token(srgb ? "sRGB" : "raw"));
  }
  // Applied to the texel as texel * scale + bias: this is where tints, intensities and inversions
  // end up.
  usd::setUsdAttribute(reader, "inputs:scale", "float4", tuple(p_source.scale, 4));
  usd::setUsdAttribute(reader, "inputs:bias", "float4", tuple(p_source.bias, 4));
  // 12.
  connect(primAt(stage, r_context.surfacePath), "inputs:" + p_input, type, readerPath + ".outputs:" + channel);
}

void exportPreviewSurfaceMaterial(SceneObject* p_object, MaterialResource* p_material, const std::string& p_path,
                                  USDExportStage& r_stage, const USDExportSettings& p_settings) {
  // The path stands for the material: one already on the stage is left untouched, so objects
  // sharing a material write it once.
  if (!p_material || r_stage.findPrim(p_path) >= 0) return;
  const MaterialResource& material = *p_material;
  PreviewTextureContext context;
  context.stage = &r_stage;
  context.settings = &p_settings;
  context.materialPath = p_path;
  context.surfacePath = p_path + "/PreviewSurfaceTexture";
  context.object = p_object;

  // Skeleton 1-2.
  if (r_stage.definePrim(p_path, "Material") < 0) return;
  if (defineShader(r_stage, context.surfacePath, "UsdPreviewSurface") < 0) return;
  usd::setUsdAttribute(primAt(r_stage, context.surfacePath), "outputs:surface", "token", UsdValue());
  // The Material's surface output is what renderers look up; without this connection the network
  // would be there but unused.
  connect(primAt(r_stage, p_path), "outputs:surface", "token", context.surfacePath + ".outputs:surface");

  // 3. Tiling and wrap from the merge slot.
  float tiling = 1.0f, tileU = 1.0f, tileV = 1.0f, offsetU = 0.0f, offsetV = 0.0f;
  int32_t wrap = 0;
  // Without a merge subroutine the defaults hold: no tiling, no offset and wrap 0, which is
  // "clamp".
  if (SmartReference<MaterialSubroutine> merge = material.getSubroutine(SLOT_MERGE)) {
    merge->getFloatField("Texture Tiling", tiling);
    merge->getFloatField("Tile U", tileU);
    merge->getFloatField("Tile V", tileV);
    merge->getFloatField("Offset U", offsetU);
    merge->getFloatField("Offset V", offsetV);
    merge->getEnumField("Wrap", wrap);
  }
  // Values other than 1 and 2 also end up as "clamp".
  context.wrap = wrap == 1 ? "repeat" : wrap == 2 ? "mirror" : "clamp";
  // 4-6. Texture coordinates.
  usd::setUsdAttribute(primAt(r_stage, p_path), "inputs:stPrimvarName", "token", token("st"));
  const std::string stReader = p_path + "/stReader";
  if (defineShader(r_stage, stReader, "UsdPrimvarReader_float2") < 0) return;
  connect(primAt(r_stage, stReader), "inputs:varname", "token", p_path + ".inputs:stPrimvarName");
  usd::setUsdAttribute(primAt(r_stage, stReader), "outputs:result", "float2", UsdValue());
  const std::string transform = p_path + "/UsdTransform2d";
  if (defineShader(r_stage, transform, "UsdTransform2d") < 0) return;
  {
    usd::UsdPrimSpec& prim = primAt(r_stage, transform);
    // The common tiling multiplies each axis: Tile U 2 and tiling 3 give 6, so with an offset of
    // 0.25 a u of 0.5 becomes 3.25.
    const float scale[2] = {tileU * tiling, tileV * tiling};
    const float translation[2] = {offsetU, offsetV};
    usd::setUsdAttribute(prim, "inputs:scale", "float2", tuple(scale, 2));
    usd::setUsdAttribute(prim, "inputs:translation", "float2", tuple(translation, 2));
    connect(prim, "inputs:in", "float2", stReader + ".outputs:result");
    usd::setUsdAttribute(prim, "outputs:result", "float2", UsdValue());
  }
  context.stResult = transform + ".outputs:result";

  // A new source for each slot, so scale, bias and texture of one input cannot leak into the next.
  auto fresh = [&](int32_t p_slot) {
    TextureInputSource source;
    source.channel = subroutineChannel(material, p_slot);
    return source;
  };

  // diffuseColor (slot 2).
  TextureInputSource albedo;
  if (SmartReference<MaterialSubroutine> sub = material.getSubroutine(SLOT_ALBEDO)) {
    albedo = fresh(SLOT_ALBEDO);
    float rgb[3] = {1.0f, 1.0f, 1.0f};
    if (sub->getColorField("Color", rgb)) {
      // The colour tints the map as the reader's scale and, without a map, is itself the constant
      // written below.
      for (int i = 0; i < 3; ++i) albedo.scale[i] = rgb[i];
      sub->getTextureField("Albedo Map", albedo.texture);
    }
    if (albedo.texture) createUVTextureReader(context, "diffuseColor", albedo);
    else setSurfaceColor(context, "diffuseColor", albedo.scale);
  }

  // displacement (slot 0).
  if (SmartReference<MaterialSubroutine> sub = material.getSubroutine(SLOT_DISPLACEMENT)) {
    TextureInputSource source = fresh(SLOT_DISPLACEMENT);
    float s = 1.0f;
    if (sub->getFloatField("Scale", s)) {
      fill(source.scale, s);
      sub->getTextureField("Displacement Map", source.texture);
    }
    // Unlike the diffuse colour, displacement gets a reader even without a map; occlusion, opacity
    // and specularColor below do the same.
    createUVTextureReader(context, "displacement", source);
  }

  // normal (slot 1).
  if (SmartReference<MaterialSubroutine> sub = material.getSubroutine(SLOT_SURFACE)) {
    TextureInputSource source = fresh(SLOT_SURFACE);
    // Without a map no normal input is written, and the mesh normals stay in charge.
    if (sub->getTextureField("Normal Map", source.texture) && source.texture) {
      bool flips[3] = {false, false, false};
      bool scaleBias = true;
      sub->getBoolField("Flip X", flips[0]);
      sub->getBoolField("Flip Y", flips[1]);
      sub->getBoolField("Flip Z", flips[2]);
      sub->getBoolField("Scale & Bias", scaleBias);
      for (int i = 0; i < 3; ++i) {
        // Scale & Bias unpacks 0..1 into -1..1: a texel of 1 gives 2 - 1 = 1, or -2 + 1 = -1 when
        // flipped, and 0.5 gives 0 both ways. Without it the values are taken as signed, and a
        // flip just changes the sign.
        source.scale[i] = scaleBias ? (flips[i] ? -2.0f : 2.0f) : (flips[i] ? -1.0f : 1.0f);
        source.bias[i] = scaleBias ? (flips[i] ? 1.0f : -1.0f) : 0.0f;
      }
      source.scale[3] = 1.0f;
      source.bias[3] = 0.0f;
      // A map without z (two channels), or one the material shades with z rebuilt from x and y
      // ("Generate Z"), goes out completed: USD readers take z from blue.
      bool generateZ = false;
      sub->getBoolField("Generate Z", generateZ);
      // Stays empty for a map that needs no completion. The call below passes a copy of the
      // reference, as source.texture is still needed for the reader's colour space.
      ImageHandle completed;
      if (cpr::isTwoChannelFormat(source.texture->desc().format) || generateZ)
        completed = completeNormalMap(source.texture);
      createUVTextureReader(context, "normal", source, completed);
    }
    // The preview surface has no input for these two maps, so they are written for the material
    // text alone, also when there is no normal map.
    writeExtraFile(context, sub.get(), "Detail Normal Map");
    writeExtraFile(context, sub.get(), "Height Map");
  }

  // useSpecularWorkflow, metallic, specularColor (slot 7).
  SmartReference<MaterialSubroutine> reflectivity = material.getSubroutine(SLOT_REFLECTIVITY);
  bool reflectivityHasIndex = false;
  if (reflectivity) {
    TextureInputSource source = fresh(SLOT_REFLECTIVITY);
    float m = 0.0f;
    float rgb[3] = {1.0f, 1.0f, 1.0f};
    // The field found picks the workflow: Metalness means metallic, Color means specular, and a
    // subroutine with neither is exported as fully metallic.
    if (reflectivity->getFloatField("Metalness", m)) {
      bool invert = false;
      reflectivity->getTextureField("Metalness Map", source.texture);
      reflectivity->getBoolField("Invert", invert);
      if (invert) setScaleBias(source, -m, 1.0f);
      else setScaleBias(source, m, 0.0f);
      setSurfaceInput(context, "useSpecularWorkflow", "int", UsdValue::makeNumber(0));
      // Written also when a map follows; the connection then takes precedence over this value.
      setSurfaceFloat(context, "metallic", m);
      if (source.texture) createUVTextureReader(context, "metallic", source);
    } else if (reflectivity->getColorField("Color", rgb)) {
      float intensity = 1.0f;
      reflectivity->getFloatField("Intensity", intensity);
      // Colour and intensity share the scale: 0.5 at an intensity of 2 gives 1.
      for (int i = 0; i < 3; ++i) source.scale[i] = rgb[i] * intensity;
      reflectivity->getTextureField("Specular Map", source.texture);
      setSurfaceInput(context, "useSpecularWorkflow", "int", UsdValue::makeNumber(1));
      createUVTextureReader(context, "specularColor", source);
    } else {
      setSurfaceInput(context, "useSpecularWorkflow", "int", UsdValue::makeNumber(0));
      setSurfaceFloat(context, "metallic", 1.0f);
    }
    // Remembered for the next block, which also runs without a transmission subroutine if this
    // slot has an index.
    reflectivityHasIndex = bool(reflectivity->findField("Refractive Index"));
  }

  // subsurface (slots 4 and 7).
  SmartReference<MaterialSubroutine> transmission = material.getSubroutine(SLOT_TRANSMISSION);
  if (transmission || reflectivityHasIndex) {
    // The channel comes from the transmission slot if that is filled, otherwise from the
    // reflectivity slot.
    TextureInputSource source = fresh(transmission ? SLOT_TRANSMISSION : SLOT_REFLECTIVITY);
    bool found = false, derive = false;
    float n = 1.0f, k = 1.0f;
    float rgb[3] = {1.0f, 1.0f, 1.0f};
    if (transmission && transmission->getFloatField("Refractive Index", n)) {
      fill(source.scale, n);
      transmission->getTextureField("Refractive Index Map", source.texture);
      transmission->getBoolField("Derive Refractive Index from Reflectivity", derive);
      found = true;
    } else if (transmission && transmission->getFloatField("Scatter Depth (mm)", k)) {
      if (transmission->getColorField("Color", rgb))
        for (int i = 0; i < 3; ++i) source.scale[i] = rgb[i];
      // The depth multiplies the colour: (1, 0.5, 0.2) at a depth of 10 gives (10, 5, 2).
      for (int i = 0; i < 3; ++i) source.scale[i] *= k;
      transmission->getTextureField("Scatter Map", source.texture);
      createUVTextureReader(context, "subsurface", source);
    }
    // derive comes from the transmission slot and can be set while the reflectivity slot is empty,
    // hence the test of the pointer.
    if ((reflectivityHasIndex || derive) && reflectivity) {
      // An index found here replaces the scale set from the transmission slot.
      if (reflectivity->getFloatField("Refractive Index", n)) fill(source.scale, n);
      reflectivity->getTextureField("Refractive Index Map", source.texture);
      found = true;
    }
    // Scatter alone leaves found false, because its reader has been made in its own branch.
    if (found) createUVTextureReader(context, "subsurface", source);
    writeExtraFile(context, transmission.get(), "Fuzz Map");
  }

  // roughness and clearcoatRoughness (slots 6 and 9).
  exportMicrosurface(context, material, SLOT_MICROSURFACE, "roughness", 0.0f);
  exportMicrosurface(context, material, SLOT_CLEARCOAT_MICROSURFACE, "clearcoatRoughness", 1.0f);

  // clearcoat (slot 10).
  if (SmartReference<MaterialSubroutine> sub = material.getSubroutine(SLOT_CLEARCOAT_REFLECTIVITY)) {
    TextureInputSource source = fresh(SLOT_CLEARCOAT_REFLECTIVITY);
    // Kept apart from the scale: an inverted metalness of 0.3 has scale -0.3 and bias 1 for a map,
    // while the constant without one is 0.3.
    float constant[3] = {1.0f, 1.0f, 1.0f};
    float m = 0.0f;
    float rgb[3] = {1.0f, 1.0f, 1.0f};
    if (sub->getFloatField("Metalness", m)) {
      bool invert = false;
      sub->getTextureField("Metalness Map", source.texture);
      sub->getBoolField("Invert", invert);
      if (invert) setScaleBias(source, -m, 1.0f);
      else setScaleBias(source, m, 0.0f);
      constant[0] = constant[1] = constant[2] = m;
    } else if (sub->getColorField("Color", rgb)) {
      float intensity = 1.0f;
      sub->getFloatField("Intensity", intensity);
      for (int i = 0; i < 3; ++i) constant[i] = source.scale[i] = rgb[i] * intensity;
      sub->getTextureField("Specular Map", source.texture);
    }
    if (source.texture) createUVTextureReader(context, "clearcoat", source);
    else setSurfaceColor(context, "clearcoat", constant);
  }

  // emissiveColor (slot 11).
  if (SmartReference<MaterialSubroutine> sub = material.getSubroutine(SLOT_EMISSION)) {
    TextureInputSource source = fresh(SLOT_EMISSION);
    float rgb[3] = {1.0f, 1.0f, 1.0f};
    // The emissive map's glow is added unscaled by the map: it is the reader's bias under a map
    // and the whole emission without one, where the map's black default leaves "Color" nothing
    // to tint.
    float glow[3] = {0.0f, 0.0f, 0.0f};
    bool glows = false;
    const char* multiplier = nullptr;
    // A fluorescent subroutine may have a "Color" too, so it is kept out of this branch and
    // reaches its own below, where "Strength" is the multiplier.
    if (sub->getColorField("Color", rgb) && !sub->findField("Fluorescence Map")) {
      for (int i = 0; i < 3; ++i) source.scale[i] = rgb[i];
      sub->getTextureField("Emissive Map", source.texture);
      glows = sub->getColorField("Glow", glow);
      multiplier = "Intensity";
    } else if (sub->findField("Heat Map")) {
      sub->getTextureField("Heat Map", source.texture);
      multiplier = "Intensity";
    } else if (sub->findField("Fluorescence Map")) {
      sub->getTextureField("Fluorescence Map", source.texture);
      if (sub->getColorField("Color", rgb))
        for (int i = 0; i < 3; ++i) source.scale[i] = rgb[i];
      multiplier = "Strength";
    }
    float factor = 1.0f;
    // With none of the known fields multiplier is null and the factor stays 1. The fourth
    // component is scaled as well, since the channel may be alpha.
    if (multiplier && sub->getFloatField(multiplier, factor))
      for (float& v : source.scale) v *= factor;
    if (glows) {
      // The multiplier applies to the glow too: 0.2 at an Intensity of 3 adds 0.6 to each texel.
      for (int i = 0; i < 3; ++i) source.bias[i] = glow[i] * factor;
      if (!source.texture)
        for (int i = 0; i < 3; ++i) source.scale[i] = source.bias[i];
    }
    if (source.texture) createUVTextureReader(context, "emissiveColor", source);
    else setSurfaceColor(context, "emissiveColor", source.scale);
  }

  // occlusion (slot 12).
  if (SmartReference<MaterialSubroutine> sub = material.getSubroutine(SLOT_OCCLUSION)) {
    TextureInputSource source = fresh(SLOT_OCCLUSION);
    float o = 1.0f;
    if (sub->getFloatField("Occlusion", o)) sub->getTextureField("Occlusion Map", source.texture);
    // Every component is scaled, so the strength holds whichever channel the slot reads.
    for (float& v : source.scale) v *= o;
    createUVTextureReader(context, "occlusion", source);
  }

  // opacityThreshold, opacity (slot 13).
  if (SmartReference<MaterialSubroutine> sub = material.getSubroutine(SLOT_TRANSPARENCY)) {
    TextureInputSource source = fresh(SLOT_TRANSPARENCY);
    // -1 stands for no threshold; 0 is a real one, which is why the test below includes it.
    float threshold = -1.0f, alpha = 1.0f;
    bool useAlbedoAlpha = false;
    if (sub->getFloatField("Alpha", alpha)) {
      fill(source.scale, alpha);
      sub->getTextureField("Alpha Map", source.texture);
      sub->getFloatField("Threshold", threshold);
      sub->getBoolField("Use Albedo Alpha", useAlbedoAlpha);
    }
    if (threshold >= 0.0f) setSurfaceFloat(context, "opacityThreshold", threshold);
    // Uses the texture found in the albedo slot, so that block has to run before this one. The
    // scale set from "Alpha" still applies.
    if (useAlbedoAlpha && albedo.texture) source.texture = albedo.texture;
    createUVTextureReader(context, "opacity", source);
    // The alpha map may have lost its place to the albedo texture above, but the material text
    // still names it, so its file is written here.
    if (useAlbedoAlpha) writeExtraFile(context, sub.get(), "Alpha Map");
  }

  // The material text, with texture paths relative to "./" and, under "Include Copy", the
  // texture fields pointed at the written files while the text is taken.
  const std::string previousFolder = getResourceFolder();
  setResourceFolder("./");
  std::string text = material.toString();
  if (p_settings.fileReferences == 1) {
    struct Swap {
      // The field and its old texture; the reference keeps that texture alive while the field
      // points at the copy.
      MatFieldTexture* field;
      SmartReference<TextureResource> old;
    };
    std::vector<Swap> swaps;
    // Goes through all slots, not just those exported above, because the text covers the whole
    // material.
    for (int32_t slot = 0; slot < int32_t(MATERIAL_SLOT_COUNT); ++slot) {
      SmartReference<MaterialSubroutine> sub = material.getSubroutine(slot);
      if (!sub) continue;
      for (const SmartReference<MatField>& field : sub->fields()) {
        // The type code makes the cast below valid.
        if (!field || field->getTypeCode() != MATFIELD_TEXTURE) continue;
        auto* textureField = static_cast<MatFieldTexture*>(field.get());
        SmartReference<TextureResource> texture(textureField->box().texture());
        if (!texture) continue;
        std::string path = storedPath(texture.get());
        if (isLibraryTexture(texture.get()) && p_settings.libraryAsset) {
          // A name made of the macro and "/Cat/Name/contents/a.png" adds the macro and
          // "/Cat/Name/" to the asset folders and "contents/a.png" to the references. Each is
          // listed once per export.
          const size_t assetEnd = path.find("/contents/");
          if (path.compare(0, std::strlen(kLibraryPathMacro) + 1, std::string(kLibraryPathMacro) + "/") == 0 &&
              assetEnd != std::string::npos) {
            const std::string folder = path.substr(0, assetEnd + 1);
            std::vector<std::string>& folders = r_stage.libraryAssetFolders;
            if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
          }
          const size_t contents = path.find("contents");
          if (contents != std::string::npos) path = path.substr(contents);
          bool listed = false;
          for (const std::string& reference : r_stage.libraryReferences) listed = listed || reference == path;
          if (!listed) r_stage.libraryReferences.push_back(path);
          continue;
        }
        const auto mapped = context.fileReferences.find(path);
        // No file was written for this texture, so the text goes on naming the original.
        if (mapped == context.fileReferences.end()) continue;
        const std::string target = p_settings.resourcesPath + "/" + pathFileName(mapped->second.c_str());
        SmartReference<TextureResource> copy = getTextureResource(target.c_str(), texture->desc(), texture->flags(), false);
        // A copy that cannot be opened leaves the field as it is.
        if (!copy) continue;
        // Noted before the field changes: this changes the scene's own material for a moment, and
        // an entry missed here would not be put back.
        swaps.push_back(Swap{textureField, texture});
        textureField->setTexture(copy, false);
      }
    }
    // Taken while the swaps are in force; this text replaces the one taken above.
    text = material.toString();
    // The scene's material keeps its own textures.
    for (Swap& swap : swaps) swap.field->setTexture(swap.old, false);
    // Comes after the swaps, since it shortens the paths of the copies that the text now names.
    rewriteResourceReferences(text);
  }
  setResourceFolder(previousFolder.c_str());

  // The references pile up over all materials of the export, so the file is written again with
  // each one and is complete after the last.
  if (p_settings.libraryAsset && !r_stage.libraryReferences.empty()) writeLibraryReferences(r_stage, p_settings);

  usd::setUsdAttribute(primAt(r_stage, p_path), "orvoMaterial", "string", UsdValue::makeText(ValueKind::String, text), true);
  // A material without a name is listed with an empty one, so its prim path is still reported.
  r_stage.materialEvents.emplace_back(material.name() ? material.name() : "", p_path);
}

}  // namespace orvo
