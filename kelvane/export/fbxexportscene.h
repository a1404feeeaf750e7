// FbxExportScene: the neutral content of one FBX or COLLADA file, filled by populateFbxScene
// from the program's scene and then serialised by the FBX binary writer (fbxbinarywriter.h) or
// the COLLADA writer (colladawriter.h). It holds what the FBX object model holds: transform
// nodes with their local "Lcl" values, a mesh or light attribute per node, the node's Phong
// materials, file textures connected to material properties, and the global unit settings.
//
// Indices refer into the scene's own vectors; -1 is "none". A node's parent is the index of
// another node or -1 for the file's root.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvo {

struct FbxExportTexture {
  std::string name;        // the texture's object name ("Diffuse Color", "Normal Map", ...)
  std::string fileName;    // the file name written (relative to the working folder, or empty; the
                           // writers' caller makes it relative to the file's own folder)
  std::string absolutePath;  // the file fileName names, when it names one
  std::string sourcePath;  // the absolute path of the original file, for embedding
};

struct FbxExportProperty {
  std::string name;
  uint8_t count = 1;  // 1 number or 3 (a colour)
  double values[3] = {0, 0, 0};
};

struct FbxExportConnection {
  int32_t texture = -1;
  std::string property;  // the material property the texture feeds ("DiffuseColor", ...)
};

struct FbxExportMaterial {
  std::string name;
  std::string shadingModel = "Phong";
  std::vector<FbxExportProperty> properties;
  std::vector<FbxExportConnection> textures;

  // The property named p_name, or null.
  const FbxExportProperty* find(const char* p_name) const;
  void set(const char* p_name, double p_value);
  void set(const char* p_name, const float p_rgb[3]);
};

enum FbxLightType : int32_t { FBX_LIGHT_DEFAULT = -1, FBX_LIGHT_POINT = 0, FBX_LIGHT_DIRECTIONAL = 1, FBX_LIGHT_SPOT = 2 };

struct FbxExportLight {
  int32_t type = FBX_LIGHT_DEFAULT;  // FbxLightType; the default is written as a point light
  double color[3] = {1, 1, 1};
  double intensity = 100.0;
  bool hasCone = false;
  double innerAngle = 0.0, outerAngle = 45.0;
  bool hasAttenuation = false;  // "DecayType" none and both attenuations off are written
  bool castShadows = true;
};

struct FbxExportMesh {
  std::vector<double> controlPoints;  // 3 per control point
  // Polygons: corner count each, then per corner its control point and texture index (-1 when
  // the element maps by control point).
  std::vector<int32_t> polygonSizes;
  std::vector<int32_t> corners;
  std::vector<int32_t> cornerTexture;
  bool byPolygonVertex = false;  // welded: normals and UVs by polygon vertex through index arrays
  std::vector<double> normals;   // 3 per direct entry
  std::vector<int32_t> normalIndex;
  std::vector<double> uvs;       // 2 per direct entry
  bool hasMaterialElement = false;
  std::vector<int32_t> materialIndex;  // per polygon when the element exists

  size_t controlPointCount() const { return controlPoints.size() / 3; }
  size_t polygonCount() const { return polygonSizes.size(); }
  // Starts a polygon; corners follow with addCorner.
  void beginPolygon() { polygonSizes.push_back(0); }
  void addCorner(int32_t p_controlPoint, int32_t p_texture) {
    corners.push_back(p_controlPoint);
    cornerTexture.push_back(p_texture);
    ++polygonSizes.back();
  }
};

enum FbxAttribute : uint8_t { FBX_ATTRIBUTE_NONE = 0, FBX_ATTRIBUTE_MESH = 1, FBX_ATTRIBUTE_LIGHT = 2 };

struct FbxExportNode {
  std::string name;
  int32_t parent = -1;
  bool hasTransform = false;  // node 0 (the export root) carries none
  double translation[3] = {0, 0, 0};
  double rotation[3] = {0, 0, 0};  // degrees, X turned first
  double scaling[3] = {1, 1, 1};
  // A local matrix that no translation, rotation and scale can hold (a shear, a zero scale):
  // the node keeps its translation and its mesh takes this linear part, three columns of three.
  bool bakeLinear = false;
  double linear[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  uint8_t attribute = FBX_ATTRIBUTE_NONE;
  int32_t mesh = -1;
  int32_t light = -1;
  std::vector<int32_t> materials;  // the node's material slots in order
};

struct FbxExportScene {
  std::string name;
  double unitScaleFactor = 100.0;          // centimetres per scene unit
  double originalUnitScaleFactor = 100.0;  // centimetres per import unit
  bool embedTextures = false;              // the FBX file carries the texture files' bytes
  // The scene's clock: its frame rate and the playback range in seconds (the range [a, b] of
  // frames covers a / fps to (b + 1) / fps).
  double frameRate = 30.0;
  double timeSpanStart = 0.0;
  double timeSpanStop = 10.0;
  std::vector<FbxExportNode> nodes;
  std::vector<FbxExportMesh> meshes;
  std::vector<FbxExportLight> lights;
  std::vector<FbxExportMaterial> materials;
  std::vector<FbxExportTexture> textures;
  // The texture files this export copied into the texture folder: source path, copy path.
  std::vector<std::pair<std::string, std::string>> textureCopies;
  // Texture copies that could not be written (a full disk): the file then names the texture's
  // own file, and the export does not count as done.
  int textureCopyFailures = 0;

  int32_t createNode(const std::string& p_name, int32_t p_parent) {
    FbxExportNode node;
    node.name = p_name;
    node.parent = p_parent;
    nodes.push_back(node);
    return int32_t(nodes.size() - 1);
  }
};

}  // namespace orvo
