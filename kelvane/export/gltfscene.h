// GLTFScene: one binary glTF export, from GLTFExportSettings::write to the file. Two passes:
// convertScene walks the scene export map and fills the tables below (meshes with their
// accessors and binary data, materials with their embedded textures, cameras, lights, one node
// per converted object carrying its world matrix, so the hierarchy is flattened); write then
// writes the JSON document of the tables and hands it with the BIN stream to the GLB
// container writer.
//
// Binary buffer conventions: one buffer, the BIN stream, data appended in conversion order;
// every bufferView starts at a multiple of 4 (16-bit index data of odd count and image data are
// followed by zero padding outside their view); no byteStride, no target.
//
// What keeps the file valid glTF 2.0: non-finite floats (vertex data and JSON numbers alike)
// are written as 0 with one warning per export; empty arrays are left out; a material used by
// culled and unculled meshes becomes two ("NAME" and "NAME (double-sided)"); zero tangents are
// replaced by a unit vector orthogonal to the normal and normals are unit length; a mesh whose
// world matrix is no translation, rotation and scale (a shear from a rotation under a
// non-uniform scale) is written in world orientation under a node of its translation alone.
//
// Main thread only (the camera conversion and the mesh records use the renderer's state).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/memorystream.h"
#include "export/exportmeshdata.h"
#include "export/gltfexportsettings.h"
#include "image/image.h"

namespace orvo {

class JSONWriter;
class MaterialResource;
class SceneObject;
class Stream;
class TextureResource;

constexpr uint32_t GLTF_FLOAT = 5126;
constexpr uint32_t GLTF_UNSIGNED_BYTE = 5121;
constexpr uint32_t GLTF_UNSIGNED_SHORT = 5123;
constexpr uint32_t GLTF_UNSIGNED_INT = 5125;

struct GLTFBufferView {
  uint32_t buffer = 0;
  uint32_t byteOffset = 0;  // in the BIN stream
  uint32_t byteLength = 0;  // without padding
};

struct GLTFImage {
  std::string mimeType;  // "image/png" or "image/jpeg"
  uint32_t bufferView = 0;
};

struct GLTFTexture {
  uint32_t source = 0;  // image index; texture i always has source i
};

struct GLTFAccessor {
  uint32_t bufferView = 0;
  uint32_t componentType = GLTF_FLOAT;
  uint32_t componentCount = 1;  // 1 SCALAR to 4 VEC4
  uint32_t count = 0;
  uint32_t byteOffset = 0;
  bool normalized = false;
  bool hasMinMax = false;
  double min[4] = {0, 0, 0, 0};
  double max[4] = {0, 0, 0, 0};
};

struct GLTFPrimitive {
  int32_t color0 = -1;  // accessor indices, -1 when absent
  int32_t texcoord0 = -1;
  int32_t texcoord1 = -1;
  int32_t normal = -1;
  int32_t tangent = -1;
  int32_t position = -1;
  int32_t indices = -1;
  int32_t material = -1;  // -1: the glTF default material
  std::string name;       // the sub-mesh's name; kept, not written
};

struct GLTFMesh {
  std::vector<GLTFPrimitive> primitives;
  std::string name;
};

struct GLTFMaterial {
  std::string name;
  int32_t baseColorTexture = -1;  // texture indices, -1 when none
  float baseColorFactor[4] = {1, 1, 1, 1};
  int32_t metallicRoughnessTexture = -1;
  float metallicFactor = 0.0f;
  float roughnessFactor = 1.0f;
  int32_t normalTexture = -1;
  int32_t occlusionTexture = -1;
  float occlusionStrength = 1.0f;
  int32_t occlusionTexCoord = 0;
  int32_t emissiveTexture = -1;
  float emissiveFactor[3] = {0, 0, 0};
  int32_t alphaMode = 0;  // 0 opaque, 1 mask, 2 blend
  float alphaCutoff = 0.5f;
  bool doubleSided = false;
  float scaleU = 1.0f, scaleV = 1.0f;  // one texture transform for every texture
  float offsetU = 0.0f, offsetV = 0.0f;
  std::string sourceName;  // the program material's name (the key of the deduplication)
};

struct GLTFCamera {
  int32_t type = 0;  // 0 perspective, 1 orthographic
  float aspectRatio = 0.0f, yfov = 0.0f;
  float xmag = 0.0f, ymag = 0.0f;
  float zfar = 0.0f, znear = 0.0f;
  std::string name;  // always empty: the nodes carry the object's name
};

struct GLTFLight {
  float color[3] = {1, 1, 1};
  float intensity = 0.0f;
  float innerConeAngle = 0.0f;
  float outerConeAngle = 0.0f;
  float range = 0.0f;  // 0: not written (unlimited)
  std::string type;    // "directional", "spot" or "point"
  std::string name = "Default";
};

struct GLTFNode {
  std::string name;
  int32_t mesh = -1, camera = -1, light = -1;
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // column-major
  std::vector<uint32_t> children;
};

// Largest side and JPEG quality of textureQuality 0 to 3 (clamped).
uint32_t gltfTextureLimit(int32_t p_quality);
float gltfJPEGQuality(int32_t p_quality);

class GLTFScene {
 public:
  GLTFScene();

  // Pass 1: fills the tables from the request's scene.
  void convertScene(const GLTFExportSettings& p_settings);
  // Table entries of one object; the new index, or -1 when nothing was added.
  int32_t processCamera(SceneObject* p_camera);
  int32_t processLight(SceneObject* p_light);
  int32_t processMesh(SceneObject* p_mesh, const ExportMeshOptions& p_options);
  // The material's index, converting it on first use; p_doubleSided picks the variant for
  // meshes drawn without back-face culling.
  int32_t processMaterial(const MaterialResource* p_material, bool p_doubleSided);

  // A material texture's file (or, for a texture made in the program, its pixels read back from
  // the device) as an 8-bit BGRA image, flipped for glTF's top-left origin and reduced to
  // power-of-two sides within the quality's limit; empty when unset or unloadable.
  // r_fileFormat, when given, receives the pixel format the file was read in (the texture's own).
  ImageHandle loadTextureImage(TextureResource* p_texture, uint32_t* r_fileFormat = nullptr);
  // Encodes the image into the BIN stream (PNG with p_alpha, JPEG without) and adds its
  // bufferView, image and texture; the texture index, or -1 for no image.
  int32_t addImage(ImageHandle p_image, bool p_alpha);

  // Pass 2: the JSON document into the JSON stream and the GLB container to p_output. False
  // when the container would exceed 4 GiB (nothing written then) or a write failed.
  bool write(Stream& p_output);
  void writeTextureTransform(JSONWriter& r_writer, const GLTFMaterial& p_material) const;
  // The JSON text write() produces (also used by the tests).
  std::string documentText();

  // Appends floats to the BIN stream, non-finite ones as 0 (counted).
  void writeFloats(const float* p_values, size_t p_count);
  void countNonFinite(uint32_t p_count) { m_nonFinite += p_count; }
  uint32_t nonFiniteCount() const { return m_nonFinite; }

  GLTFExportSettings settings;
  MemoryWriteStream json;
  MemoryWriteStream bin;
  std::vector<GLTFBufferView> bufferViews;
  std::vector<GLTFImage> images;
  std::vector<GLTFTexture> textures;
  std::vector<GLTFAccessor> accessors;
  std::vector<GLTFMesh> meshes;
  std::vector<GLTFMaterial> materials;
  std::vector<GLTFCamera> cameras;
  std::vector<GLTFLight> lights;
  std::vector<GLTFNode> nodes;

 private:
  // Appends a view and an accessor over bytes written since p_byteOffset.
  int32_t addAccessor(uint64_t p_byteOffset, uint32_t p_componentType, uint32_t p_components, uint32_t p_count,
                      bool p_normalized);
  uint32_t m_nonFinite = 0;
  bool m_binOverflow = false;  // an offset passed 4 GiB
};

// Whether a GLB of these stream sizes keeps its 32-bit lengths (file length at most 4 GiB - 1).
bool glbFitsIn32Bits(uint64_t p_jsonSize, uint64_t p_binSize);
// Writes the GLB container (header, JSON chunk padded with blanks, BIN chunk padded with zeros;
// no BIN chunk when the BIN stream is empty). False when it does not fit 32-bit lengths
// (nothing written) or a write came up short.
bool writeGLBContainer(MemoryWriteStream& p_json, MemoryWriteStream& p_bin, Stream& r_output);

}  // namespace orvo
