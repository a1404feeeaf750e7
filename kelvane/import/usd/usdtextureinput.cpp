// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "import/usd/usdtextureinput.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/jobqueue.h"
#include "core/log.h"
#include "core/path.h"
#include "import/usd/modelloaderusd.h"
#include "usd/usdschema.h"

namespace orvo {

namespace {

using usd::UsdProperty;
using usd::UsdStage;

// The source prim and output of an input's direct connection; -1 when it has none.
int64_t connectedSource(const UsdStage& p_stage, const UsdProperty& p_input, std::string& r_output) {
  // Only the first target is followed. r_output is written on success alone, so a caller must not
  // use it after -1.
  if (p_input.targets.empty()) return -1;
  std::string property;
  const int64_t prim = usd::usdTargetPrim(p_stage, p_input.targets[0], &property);
  if (prim < 0) return -1;
  // "outputs:rgb" becomes "rgb". A property without the prefix is kept whole, and one shorter than
  // eight characters simply compares unequal.
  r_output = property.compare(0, 8, "outputs:") == 0 ? property.substr(8) : property;
  return prim;
}

// A value that is no finite number ("nan", "inf" or past the float range in the file) is as
// unusable as one that does not read: it takes the value an unreadable one takes, so no material
// field is given it.
void keepFinite(float* r_values, int p_count, float p_unusable) {
  // Works per component: {0.5, nan, 2, 1} with 1 as the replacement becomes {0.5, 1, 2, 1}, so one
  // bad number does not discard its neighbours.
  for (int i = 0; i < p_count; ++i)
    if (!std::isfinite(r_values[i])) r_values[i] = p_unusable;
}

// Where a file of a path relative to the working folder is looked for, for messages.
std::string absoluteFilePath(const std::string& p_path) {
  // The error_code overload reports failure without throwing, and the path is then shown as it was
  // passed. Normalising is purely textual: "/a/./b/../c" becomes "/a/c".
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(p_path, error);
  return error ? p_path : absolute.lexically_normal().string();
}

// The sign is tested before the conversion to uint32_t, so the -1 of connectedSource can be passed
// in directly.
bool hasFileInput(const UsdStage& p_stage, int64_t p_prim) {
  return p_prim >= 0 && p_stage.prim(uint32_t(p_prim)).attribute("inputs:file") != nullptr;
}

}  // namespace

// Tries the connected prim itself first, and only then looks one level into a node graph. For an
// input connected to a graph's "outputs:color", which in turn is connected to a texture's
// "outputs:rgb", the answer is the texture prim. A graph nested in another graph gives -1.
int64_t findUSDTextureSource(uint32_t p_shader, const char* p_input, const USDImportContext& p_context) {
  const UsdStage& stage = *p_context.stage;
  const UsdProperty* input = stage.prim(p_shader).attribute(std::string("inputs:") + p_input);
  if (!input) return -1;
  std::string output;
  const int64_t source = connectedSource(stage, *input, output);
  if (source < 0) return -1;
  if (hasFileInput(stage, source)) return source;
  // Through exactly one node graph: its output of that name, connected to one texture shader.
  if (input->targets.size() != 1 || !usd::usdIsA(stage.prim(uint32_t(source)), usd::UsdSchema::NodeGraph)) return -1;
  // connectedSource has removed the "outputs:" prefix, so it is put back to find the graph's own
  // attribute.
  const UsdProperty* graphOutput = stage.prim(uint32_t(source)).attribute("outputs:" + output);
  if (!graphOutput || graphOutput->targets.size() != 1) return -1;
  std::string inner;
  const int64_t texture = connectedSource(stage, *graphOutput, inner);
  return hasFileInput(stage, texture) ? texture : -1;
}

// Works in two independent parts: the first finds the texture and starts its load, the second
// fills the channel, scale and bias or the constant value. The record must be in its initial
// state, because many paths leave fields untouched and rely on their defaults. An absent input
// leaves present false.
USDTextureInput& readUSDTextureInput(uint32_t p_shader, USDTextureInput& r_record, const char* p_input,
                                     bool p_colourByDefault, const USDImportContext& p_context) {
  const UsdStage& stage = *p_context.stage;
  const UsdProperty* input = stage.prim(p_shader).attribute(std::string("inputs:") + p_input);
  if (!input) {
    r_record.channel.clear();
    return r_record;
  }
  r_record.present = true;
  const int64_t texture = findUSDTextureSource(p_shader, p_input, p_context);
  if (texture >= 0) {
    const usd::UsdPrim& source = stage.prim(uint32_t(texture));
    const UsdProperty* file = source.attribute("inputs:file");
    std::string asset;
    // A file attribute without a value leaves asset empty, and the test further down then starts
    // no load.
    if (file->value()) file->value()->getText(asset);
    bool sRGB = p_colourByDefault;
    std::string space;
    if (const usd::UsdValue* value = source.value("inputs:sourceColorSpace")) value->getText(space);
    // Any other text, or none, keeps the default chosen by the caller.
    if (space == "sRGB") sRGB = true;
    else if (space == "raw") sRGB = false;
    if (asset.compare(0, 7, "http://") == 0) ++remoteTextureCount;
    std::string relative;
    // Nothing is loaded here from a packaged stage. The asset is resolved against the folder
    // recorded with the attribute, and a failed resolve leaves textureJob null.
    if (!asset.empty() && !stage.isPackage() && stage.resolveAsset(asset, file->assetFolder, relative)) {
      r_record.texturePath = usdAssetFileOnDisk(stage, relative);
      // The list is shared by all calls, so several inputs or shaders using one missing file
      // produce a single warning. The path and the load job are set up even then.
      if (!isFileReadable(r_record.texturePath.c_str()) &&
          std::find(missingUSDTextures.begin(), missingUSDTextures.end(), r_record.texturePath) ==
              missingUSDTextures.end()) {
        missingUSDTextures.push_back(r_record.texturePath);
        logWarning("USD shader %s: the %s texture %s was not found at %s", source.path.c_str(), p_input, asset.c_str(),
                   absoluteFilePath(r_record.texturePath).c_str());
      }
      r_record.sRGB = sRGB;
      cpr::TextureDesc desc;
      desc.sRGB = sRGB ? 1 : 0;
      r_record.textureJob = makeTextureLoadJob(r_record.texturePath.c_str(), desc);
      // The load runs on the queue while the import goes on; takeInputTexture is where the result
      // is waited for.
      if (r_record.textureJob) defaultJobQueue().submit(r_record.textureJob);
    }
  }
  std::string output;
  const int64_t direct = connectedSource(stage, *input, output);
  if (direct >= 0) {
    r_record.channel = output;
    // Converts ASCII letters only and does not depend on the locale: "RGB" becomes "rgb".
    for (char& c : r_record.channel) {
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    const usd::UsdPrim& source = stage.prim(uint32_t(direct));
    // value has two meanings: for a connected input it is the texture's scale, for an unconnected
    // one the constant itself.
    if (const usd::UsdValue* scale = source.value("inputs:scale")) scale->getTuple(r_record.value, 4);
    if (const usd::UsdValue* bias = source.value("inputs:bias")) bias->getTuple(r_record.bias, 4);
    // The replacements are the neutral ones, a scale of 1 and a bias of 0, so a broken component
    // leaves the texel unchanged.
    keepFinite(r_record.value, 4, 1.0f);
    keepFinite(r_record.bias, 4, 0.0f);
    return r_record;
  }
  // Reached without a direct source, also when a connection's target cannot be found; the input's
  // own value counts then.
  r_record.channel.clear();
  const usd::UsdValue* value = input->value();
  if (!value) return r_record;
  const std::string& type = input->typeName;
  float number = 1.0f;
  // A scalar is spread over all four components, so 0.25 gives {0.25, 0.25, 0.25, 0.25} and can be
  // read from any of them.
  if (type == "float" || type == "double" || type == "half") {
    if (!value->getFloat(number) || !std::isfinite(number)) number = 1.0f;
    for (float& v : r_record.value) v = number;
  } else if (type == "float3" || type == "color3f" || type == "vector3f" || type == "normal3f" || type == "point3f" ||
             type == "double3" || type == "color3d" || type == "vector3d" || type == "half3" || type == "color3h") {
    // Only three components are written; the fourth keeps the 1 of the initial record. Types in
    // neither list leave value as it was.
    value->getTuple(r_record.value, 3);
    keepFinite(r_record.value, 3, 1.0f);
  }
  return r_record;
}

SmartReference<TextureResource> takeInputTexture(USDTextureInput& r_record) {
  if (!r_record.textureJob) return nullptr;
  // The job may still be running on the queue, so its result may be taken only after this wait.
  r_record.textureJob->wait();
  return resolvePendingTexture(r_record.textureJob);
}

}  // namespace orvo
