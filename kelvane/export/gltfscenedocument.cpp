// GLTFScene::write: the JSON document of the filled tables, in a fixed member order, and the
// GLB container around it and the BIN stream.
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "export/gltfscene.h"
#include "export/jsonwriter.h"

namespace orvo {

namespace {

// Turns the scene's filled tables into glTF JSON text and hands it, with the binary stream, to the
// container writer. write() drives it: documentText() walks the tables once through a single
// JSONWriter, then the text goes into the json stream and json and bin go out together. Entries
// refer to each other by position in their arrays, so the loops keep table order and skip no
// entry. Meshes have to come before materials, because the mesh loop records what the occlusion
// textures need to know. The export flags decide which blocks appear.
const char* accessorType(uint32_t p_components) {
  switch (p_components) {
    case 1: return "SCALAR";
    case 2: return "VEC2";
    case 3: return "VEC3";
    default: return "VEC4";
  }
}

// Exact comparison: the diagonal sits at 0, 5, 10 and 15, so a nearly identical matrix still
// counts as different and gets written.
bool isIdentity(const float (&p_matrix)[16]) {
  for (int i = 0; i < 16; ++i) {
    const float want = (i % 5 == 0) ? 1.0f : 0.0f;
    if (!(p_matrix[i] == want)) return false;  // NaN counts as different
  }
  return true;
}

}  // namespace

// Has to be called while a texture reference object is open, since it adds an "extensions" member
// to it. The default transform adds nothing. A scaleU of 2 with the rest at default gives offset
// [0, 0] and scale [2, 1].
void GLTFScene::writeTextureTransform(JSONWriter& r_writer, const GLTFMaterial& p_material) const {
  if (p_material.scaleU == 1.0f && p_material.scaleV == 1.0f && p_material.offsetU == 0.0f && p_material.offsetV == 0.0f)
    return;
  r_writer.beginObject("extensions", false);
  r_writer.beginObject("KHR_texture_transform", false);
  const float offset[2] = {p_material.offsetU, p_material.offsetV};
  const float scale[2] = {p_material.scaleU, p_material.scaleV};
  r_writer.arrayValue("offset", offset, 2);
  r_writer.arrayValue("scale", scale, 2);
  r_writer.end();
  r_writer.end();
}

std::string GLTFScene::documentText() {
  const ExportTargetSettings& flags = settings.format;
  const bool writeLights = flags.lights && !lights.empty();
  const bool writeModels = flags.models;
  JSONWriter w;
  w.beginObject(nullptr, true);

  // glTF wants each extension the document uses named here. The texture transform is listed
  // without looking at the materials, which are walked later; the lights entry follows the same
  // condition as its block below.
  w.beginArray("extensionsUsed", false);
  w.element("KHR_texture_transform");
  if (writeLights) w.element("KHR_lights_punctual");
  w.end();

  if (writeLights) {
    w.beginObject("extensions", true);
    w.beginObject("KHR_lights_punctual", false);
    w.beginArray("lights", false);
    for (const GLTFLight& light : lights) {
      w.beginObject(nullptr, false);
      w.arrayValue("color", light.color, 3);
      w.value("name", light.name);
      w.value("intensity", light.intensity);
      w.value("type", light.type);
      // glTF reads a missing range as infinite and allows no zero, so zero, negative and NaN
      // ranges are left out.
      if (light.range > 0.0f) w.value("range", light.range);
      if (light.type == "spot") {
        w.beginObject("spot", false);
        w.value("innerConeAngle", light.innerConeAngle);
        w.value("outerConeAngle", light.outerConeAngle);
        w.end();
      }
      w.end();
    }
    w.end();
    w.end();
    w.end();
  }

  w.beginObject("asset", true);
  w.value("generator", "Pellivar Kelvane 4.06");
  w.value("version", "2.0");
  w.end();

  // A GLB buffer without data has no BIN chunk, so no buffer either.
  if (bin.size() > 0) {
    w.beginArray("buffers", true);
    w.beginObject(nullptr, false);
    // No "uri" is written: glTF then takes the first buffer to be the container's BIN chunk.
    w.value("byteLength", int64_t(bin.size()));
    w.end();
    w.end();
  }

  // Images need their views also when no model is written.
  if (!bufferViews.empty()) {
    w.beginArray("bufferViews", true);
    for (const GLTFBufferView& view : bufferViews) {
      w.beginObject(nullptr, false);
      w.value("buffer", view.buffer);
      w.value("byteOffset", view.byteOffset);
      w.value("byteLength", view.byteLength);
      w.end();
    }
    w.end();
  }

  if (writeModels && !accessors.empty()) {
    w.beginArray("accessors", true);
    for (const GLTFAccessor& a : accessors) {
      w.beginObject(nullptr, false);
      w.value("bufferView", a.bufferView);
      w.value("componentType", a.componentType);
      w.value("count", a.count);
      w.value("type", accessorType(a.componentCount));
      // Sub-meshes of one mesh share an index view and differ only here: a range starting at index
      // 300 with 2-byte indices has offset 600. Zero is glTF's default.
      if (a.byteOffset != 0) w.value("byteOffset", a.byteOffset);
      if (a.normalized) w.value("normalized", true);
      // glTF requires these bounds for POSITION, which is where processMesh sets them.
      if (a.hasMinMax) {
        w.arrayValue("min", a.min, a.componentCount);
        w.arrayValue("max", a.max, a.componentCount);
      }
      w.end();
    }
    w.end();
  }

  if (!images.empty()) {
    w.beginArray("images", true);
    for (const GLTFImage& image : images) {
      w.beginObject(nullptr, false);
      w.value("mimeType", image.mimeType);
      w.value("bufferView", image.bufferView);
      w.end();
    }
    w.end();
  }

  if (!textures.empty()) {
    w.beginArray("textures", true);
    for (const GLTFTexture& texture : textures) {
      w.beginObject(nullptr, false);
      // With no sampler named, glTF's defaults apply, including repeat wrapping.
      w.value("source", texture.source);
      w.end();
    }
    w.end();
  }

  // Whether every primitive that uses a material has a second texture-coordinate set.
  std::vector<uint8_t> secondSetMissing(materials.size(), 0);
  if (writeModels && !meshes.empty()) {
    w.beginArray("meshes", true);
    for (const GLTFMesh& mesh : meshes) {
      w.beginObject(nullptr, false);
      w.beginArray("primitives", false);
      for (const GLTFPrimitive& p : mesh.primitives) {
        w.beginObject(nullptr, false);
        w.beginObject("attributes", false);
        // A negative index means the mesh lacks the attribute. The test has to precede the cast,
        // which would turn -1 into 4294967295.
        if (p.texcoord0 >= 0) w.value("TEXCOORD_0", uint32_t(p.texcoord0));
        if (p.normal >= 0) w.value("NORMAL", uint32_t(p.normal));
        if (p.tangent >= 0) w.value("TANGENT", uint32_t(p.tangent));
        if (p.position >= 0) w.value("POSITION", uint32_t(p.position));
        if (p.color0 >= 0) w.value("COLOR_0", uint32_t(p.color0));
        if (p.texcoord1 >= 0) w.value("TEXCOORD_1", uint32_t(p.texcoord1));
        w.end();
        if (p.indices >= 0) w.value("indices", uint32_t(p.indices));
        // The range test also protects the write to secondSetMissing below. A primitive without a
        // material entry takes glTF's default material.
        if (flags.materials && p.material >= 0 && size_t(p.material) < materials.size()) {
          w.value("material", uint32_t(p.material));
          // One primitive is enough: if material 2 is used by a primitive with a second set and by
          // another without, its flag becomes 1 and its occlusion falls back to set 0.
          if (p.texcoord1 < 0) secondSetMissing[size_t(p.material)] = 1;
        }
        w.end();
      }
      w.end();
      w.value("name", mesh.name);
      w.end();
    }
    w.end();
  }

  if (flags.materials && !materials.empty()) {
    w.beginArray("materials", true);
    for (size_t i = 0; i < materials.size(); ++i) {
      const GLTFMaterial& m = materials[i];
      // Captures m by reference, so it is made anew for each material. Callers test the index for
      // -1 first.
      auto textureReference = [&](const char* p_key, int32_t p_index) {
        w.beginObject(p_key, false);
        w.value("index", uint32_t(p_index));
        writeTextureTransform(w, m);
        w.end();
      };
      w.beginObject(nullptr, false);
      w.value("name", m.name);
      w.beginObject("pbrMetallicRoughness", false);
      if (m.baseColorTexture >= 0) textureReference("baseColorTexture", m.baseColorTexture);
      w.arrayValue("baseColorFactor", m.baseColorFactor, 4);
      if (m.metallicRoughnessTexture >= 0) textureReference("metallicRoughnessTexture", m.metallicRoughnessTexture);
      w.value("metallicFactor", m.metallicFactor);
      w.value("roughnessFactor", m.roughnessFactor);
      w.end();
      if (m.normalTexture >= 0) textureReference("normalTexture", m.normalTexture);
      // Spelled out instead of using textureReference because it carries a strength and a
      // coordinate set; the other textures stay on glTF's default set 0.
      if (m.occlusionTexture >= 0) {
        w.beginObject("occlusionTexture", false);
        w.value("index", uint32_t(m.occlusionTexture));
        w.value("strength", m.occlusionStrength);
        // A second set that some primitive of the material lacks would point nowhere.
        const int32_t texCoord = m.occlusionTexCoord == 1 && !secondSetMissing[i] ? 1 : 0;
        w.value("texCoord", texCoord);
        writeTextureTransform(w, m);
        w.end();
      }
      if (m.emissiveTexture >= 0) textureReference("emissiveTexture", m.emissiveTexture);
      w.arrayValue("emissiveFactor", m.emissiveFactor, 3);
      // Other modes write nothing, which glTF reads as opaque; the cutoff has meaning only for
      // MASK.
      if (m.alphaMode == 1 || m.alphaMode == 2) {
        w.value("alphaMode", m.alphaMode == 1 ? "MASK" : "BLEND");
        if (m.alphaMode == 1) w.value("alphaCutoff", m.alphaCutoff);
      }
      w.value("doubleSided", m.doubleSided);
      w.end();
    }
    w.end();
  }

  if (flags.cameras && !cameras.empty()) {
    w.beginArray("cameras", true);
    for (const GLTFCamera& c : cameras) {
      w.beginObject(nullptr, false);
      w.value("name", c.name);
      // The same string is the type's value and the key of the projection object, which glTF
      // requires to match. A type other than 1 is written as perspective.
      const char* type = c.type == 1 ? "orthographic" : "perspective";
      w.value("type", type);
      w.beginObject(type, false);
      if (c.type == 1) {
        w.value("xmag", c.xmag);
        w.value("ymag", c.ymag);
        w.value("zfar", c.zfar);
      } else {
        w.value("aspectRatio", c.aspectRatio);
        w.value("yfov", c.yfov);
        // A far plane not beyond the near one: an infinite projection.
        if (c.zfar > c.znear) w.value("zfar", c.zfar);
      }
      w.value("znear", c.znear);
      w.end();
      w.end();
    }
    w.end();
  }

  std::vector<uint8_t> isChild(nodes.size(), 0);
  for (const GLTFNode& node : nodes)
    for (const uint32_t child : node.children)
      if (child < nodes.size()) isChild[child] = 1;
  if (!nodes.empty()) {
    w.beginArray("nodes", true);
    for (const GLTFNode& node : nodes) {
      w.beginObject(nullptr, false);
      w.value("name", node.name);
      if (node.mesh >= 0) w.value("mesh", uint32_t(node.mesh));
      if (node.camera >= 0) w.value("camera", uint32_t(node.camera));
      // A missing matrix means identity in glTF.
      if (!isIdentity(node.matrix)) w.arrayValue("matrix", node.matrix, 16);
      if (node.light >= 0) {
        w.beginObject("extensions", false);
        w.beginObject("KHR_lights_punctual", false);
        w.value("light", uint32_t(node.light));
        w.end();
        w.end();
      }
      if (!node.children.empty()) w.arrayValue("children", node.children.data(), node.children.size());
      w.end();
    }
    w.end();
  }

  w.value("scene", int32_t(0));
  w.beginArray("scenes", true);
  w.beginObject(nullptr, false);
  // Nodes that no other node lists as a child. With four nodes where node 0 has children 1 and 2,
  // the roots are 0 and 3.
  std::vector<uint32_t> roots;
  for (uint32_t i = 0; i < uint32_t(nodes.size()); ++i)
    if (!isChild[i]) roots.push_back(i);
  // glTF allows no empty array here, so a scene without roots has no "nodes" member.
  if (!roots.empty()) w.arrayValue("nodes", roots.data(), roots.size());
  w.end();
  w.end();
  w.end();
  // Passed on before returning, because write() tests nonFiniteCount() right after this call.
  countNonFinite(w.nonFiniteCount());
  return w.text();
}

// p_output is touched only by the last step, so a short JSON write or an overflow returns false
// with nothing sent to it.
bool GLTFScene::write(Stream& p_output) {
  const std::string text = documentText();
  if (nonFiniteCount() > 0) logWarning("non-finite value written as 0 in glTF export");
  json.seek(0);
  if (json.write(text.data(), int64_t(text.size())) != int64_t(text.size())) return false;
  // Views hold 32-bit offsets and lengths; once bin has passed 4294967295 bytes they can no longer
  // be relied on to describe it.
  if (m_binOverflow) return false;
  return writeGLBContainer(json, bin, p_output);
}

}  // namespace orvo
