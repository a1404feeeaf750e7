/*
 * Turns an FbxExportScene into one XML string, appended front to back in a single pass. Libraries
 * come first (images, effects, materials, geometries, lights), then the node tree that refers to
 * them. The parts are tied together by ids made of a fixed word and an array index, such as
 * "geometry0", so the index a node holds is enough to build its link. Library ids are reserved
 * before node ids are chosen, because node ids come from free scene names and share the same XML
 * id space.
 */
#include "export/colladawriter.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

namespace orvo {

namespace {

std::string escape(const std::string& p_text) {
  std::string out;
  // The cast to unsigned keeps UTF-8 bytes: where char is signed they are negative and would fail
  // the 0x20 test. Control characters other than tab are dropped, line breaks included, so a name
  // stays on one line of an attribute.
  for (char c : p_text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out.push_back(c);
    }
  }
  return out;
}

// A URI path: spaces and characters XML or URIs reserve are percent-encoded.
std::string uriOf(const std::string& p_path) {
  std::string out;
  for (unsigned char c : p_path) {
    // Works byte by byte on an unsigned value, so a two-byte UTF-8 character such as C3 A9 becomes
    // "%C3%A9". The percent sign is encoded too, so the path is taken as plain text: "a%20b" comes
    // out as "a%2520b".
    if (c <= 0x20 || c == '%' || c == '#' || c == '"' || c == '<' || c == '>' || c == '&' || c == '\'' || c >= 0x7f) {
      char hex[4];
      std::snprintf(hex, sizeof(hex), "%%%02X", c);
      out += hex;
    } else {
      out.push_back(char(c));
    }
  }
  return out;
}

// Numbers as xs:double spells them: printf's "nan" and "inf" are no numbers there, and readers
// give up the whole array that holds one.
void number(std::string& r_out, double p_value) {
  if (std::isnan(p_value)) {
    r_out += "NaN";
    return;
  }
  if (std::isinf(p_value)) {
    r_out += p_value < 0 ? "-INF" : "INF";
    return;
  }
  char text[32];
  // Nine significant digits are enough to bring back any 32-bit float exactly; a double with more
  // precision is rounded here.
  std::snprintf(text, sizeof(text), "%.9g", p_value);
  r_out += text;
}

void numbers(std::string& r_out, const double* p_values, size_t p_count) {
  for (size_t i = 0; i < p_count; ++i) {
    // The space goes before all values but the first, so there is no trailing blank, and a count
    // of zero appends nothing.
    if (i) r_out.push_back(' ');
    number(r_out, p_values[i]);
  }
}

void integer(std::string& r_out, long long p_value) { r_out += std::to_string(p_value); }

// A node's id: its name as an XML name that also stands in a URI fragment (readers that name
// nodes by id then show the scene's names), made unique with a "-N" suffix. Bytes of UTF-8
// sequences are kept; anything else a name may not hold becomes '_'.
std::string idOf(const std::string& p_name, std::set<std::string>& r_taken) {
  std::string id;
  for (unsigned char c : p_name) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                      c == '-' || c == '.' || c >= 0x80;
    id.push_back(keep ? char(c) : '_');
  }
  // An XML name may not be empty or start with a digit, '-' or '.', so "3 Box" first becomes
  // "3_Box" and then "_3_Box".
  if (id.empty() || (id[0] >= '0' && id[0] <= '9') || id[0] == '-' || id[0] == '.') id.insert(id.begin(), '_');
  std::string unique = id;
  // The insert both tests the id and reserves it. The suffix is added to the base id, not to the
  // last attempt: three nodes named "Lamp" get "Lamp", "Lamp-1" and "Lamp-2".
  for (int n = 1; !r_taken.insert(unique).second; ++n) unique = id + "-" + std::to_string(n);
  return unique;
}

// The first connection with that property and a texture index of zero or more wins. The result
// points into the material, so it lasts no longer than the material's texture list; null means the
// caller falls back to a plain colour.
const FbxExportConnection* textureOf(const FbxExportMaterial& p_material, const char* p_property) {
  for (const FbxExportConnection& connection : p_material.textures)
    if (connection.property == p_property && connection.texture >= 0) return &connection;
  return nullptr;
}

}  // namespace

std::string encodeCollada(const FbxExportScene& p_scene) {
  std::string out;
  out.reserve(1 << 16);
  // The scale factor counts centimetres per unit: 1 gives 0.01 metres, 100 gives 1 metre, and 2.54
  // gives 0.0254, which has no name below and is written as "unit".
  const double metres = p_scene.unitScaleFactor / 100.0;
  out += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
         "  <asset>\n    <contributor><authoring_tool>Pellivar Kelvane</authoring_tool></contributor>\n"
         "    <created>1970-01-01T00:00:00Z</created>\n    <modified>1970-01-01T00:00:00Z</modified>\n"
         "    <unit meter=\"";
  number(out, metres);
  out += "\" name=\"";
  out += metres == 0.01 ? "centimeter" : metres == 1.0 ? "meter" : metres == 0.001 ? "millimeter" : "unit";
  out += "\"/>\n    <up_axis>Y_UP</up_axis>\n  </asset>\n";

  // Images of the textures that name a file.
  std::vector<int> imageOf(p_scene.textures.size(), -1);
  int images = 0;
  std::string imageText;
  for (size_t t = 0; t < p_scene.textures.size(); ++t) {
    const std::string& file = p_scene.textures[t].fileName;
    if (file.empty()) continue;
    // Images are numbered without gaps while textures keep their own indices. With files on
    // textures 0 and 2 alone, imageOf becomes {0, -1, 1}, so a texture index must go through
    // imageOf before it names an image.
    imageOf[t] = images;
    imageText += "    <image id=\"image" + std::to_string(images) + "\" name=\"" + escape(p_scene.textures[t].name) +
                 "\"><init_from>" + escape(uriOf(file)) + "</init_from></image>\n";
    ++images;
  }
  // The text is gathered first because the schema wants at least one image in the library; with
  // none, the element is left out altogether.
  if (images) out += "  <library_images>\n" + imageText + "  </library_images>\n";

  if (!p_scene.materials.empty()) {
    out += "  <library_effects>\n";
    for (size_t m = 0; m < p_scene.materials.size(); ++m) {
      const FbxExportMaterial& material = p_scene.materials[m];
      const std::string id = "effect" + std::to_string(m);
      out += "    <effect id=\"" + id + "\"><profile_COMMON>\n";
      const FbxExportConnection* diffuse = textureOf(material, "DiffuseColor");
      // Stays -1 both without a diffuse texture and with one that names no file; either way the
      // effect gets a colour instead.
      const int image = diffuse ? imageOf[size_t(diffuse->texture)] : -1;
      if (image >= 0) {
        const std::string img = "image" + std::to_string(image);
        // A COLLADA 1.4 texture reaches its image in two steps: the sampler names the surface and
        // the surface names the image. These are sids scoped to the effect, so two effects may use
        // the same image without a clash.
        out += "      <newparam sid=\"" + img + "-surface\"><surface type=\"2D\"><init_from>" + img +
               "</init_from></surface></newparam>\n";
        out += "      <newparam sid=\"" + img + "-sampler\"><sampler2D><source>" + img +
               "-surface</source></sampler2D></newparam>\n";
      }
      out += "      <technique sid=\"common\"><phong>\n";
      out += "        <diffuse>";
      if (image >= 0) {
        // "UVMap" is a symbol, not a source id. The bind_vertex_input written with each
        // instance_material further down ties it to TEXCOORD set 0, so the two spellings must stay
        // equal.
        out += "<texture texture=\"image" + std::to_string(image) + "-sampler\" texcoord=\"UVMap\"/>";
      } else {
        const FbxExportProperty* color = material.find("DiffuseColor");
        const double gray[3] = {0.8, 0.8, 0.8};
        out += "<color sid=\"diffuse\">";
        // A missing colour, or one without exactly three components, becomes 0.8 gray. The fourth
        // number, alpha, is appended as a constant 1.
        numbers(out, color && color->count == 3 ? color->values : gray, 3);
        out += " 1</color>";
      }
      out += "</diffuse>\n";
      if (const FbxExportProperty* specular = material.find("SpecularColor")) {
        out += "        <specular><color sid=\"specular\">";
        numbers(out, specular->values, 3);
        out += " 1</color></specular>\n";
      }
      if (const FbxExportProperty* shininess = material.find("ShininessExponent")) {
        out += "        <shininess><float sid=\"shininess\">";
        number(out, shininess->values[0]);
        out += "</float></shininess>\n";
      }
      out += "      </phong></technique>\n    </profile_COMMON></effect>\n";
    }
    out += "  </library_effects>\n  <library_materials>\n";
    for (size_t m = 0; m < p_scene.materials.size(); ++m)
      out += "    <material id=\"material" + std::to_string(m) + "\" name=\"" + escape(p_scene.materials[m].name) +
             "\"><instance_effect url=\"#effect" + std::to_string(m) + "\"/></material>\n";
    out += "  </library_materials>\n";
  }

  if (!p_scene.meshes.empty()) {
    out += "  <library_geometries>\n";
    // A geometry is named after the node that shows it.
    std::vector<std::string> meshNames(p_scene.meshes.size());
    // Runs backwards so that the lowest node index has the last word: if nodes 2 and 5 both show
    // mesh 0, the name of 5 is stored first and then replaced by that of 2. A mesh no node shows
    // keeps an empty name.
    for (size_t i = p_scene.nodes.size(); i-- > 0;) {
      const int32_t mesh = p_scene.nodes[i].mesh;
      if (mesh >= 0 && size_t(mesh) < meshNames.size()) meshNames[size_t(mesh)] = p_scene.nodes[i].name;
    }
    for (size_t g = 0; g < p_scene.meshes.size(); ++g) {
      const FbxExportMesh& mesh = p_scene.meshes[g];
      const std::string id = "geometry" + std::to_string(g);
      out += "    <geometry id=\"" + id + "\" name=\"" + escape(meshNames[g]) + "\"><mesh>\n";
      // Appends one source element. The array's count is the number of values and the accessor's
      // count the number of tuples: 24 position values with stride 3 give 24 and 8. Each character
      // of p_params becomes one param, so its length must equal the stride. A new kind also needs
      // its two ids in the suffix list reserved before the node ids are made.
      auto source = [&](const char* p_kind, const std::vector<double>& p_values, int p_stride, const char* p_params) {
        const std::string sid = id + "-" + p_kind;
        out += "      <source id=\"" + sid + "\"><float_array id=\"" + sid + "-array\" count=\"" +
               std::to_string(p_values.size()) + "\">";
        numbers(out, p_values.data(), p_values.size());
        out += "</float_array><technique_common><accessor source=\"#" + sid + "-array\" count=\"" +
               std::to_string(p_values.size() / size_t(p_stride)) + "\" stride=\"" + std::to_string(p_stride) + "\">";
        for (const char* c = p_params; *c; ++c) {
          out += "<param name=\"";
          out += *c;
          out += "\" type=\"float\"/>";
        }
        out += "</accessor></technique_common></source>\n";
      };
      source("positions", mesh.controlPoints, 3, "XYZ");
      const bool normals = !mesh.normals.empty();
      const bool uvs = !mesh.uvs.empty();
      if (normals) source("normals", mesh.normals, 3, "XYZ");
      if (uvs) source("uvs", mesh.uvs, 2, "ST");
      out += "      <vertices id=\"" + id + "-vertices\"><input semantic=\"POSITION\" source=\"#" + id +
             "-positions\"/></vertices>\n";
      // Corner offsets of each polygon, then one polylist per material slot.
      std::vector<size_t> firstCorner(mesh.polygonSizes.size() + 1, 0);
      // Running sums with one extra entry at the end: sizes 4, 3, 4 give 0, 4, 7, 11. Polygon p
      // owns the corners from firstCorner[p] up to but not including firstCorner[p + 1], which
      // holds for the last polygon as well.
      for (size_t p = 0; p < mesh.polygonSizes.size(); ++p) firstCorner[p + 1] = firstCorner[p] + size_t(mesh.polygonSizes[p]);
      std::map<int32_t, std::vector<size_t>> bySlot;
      for (size_t p = 0; p < mesh.polygonSizes.size(); ++p) {
        // Polygons without a usable material index gather under -1. The map is ordered, so that
        // group is written first, and it carries no material attribute.
        const int32_t slot = mesh.hasMaterialElement && p < mesh.materialIndex.size() ? mesh.materialIndex[p] : -1;
        bySlot[slot].push_back(p);
      }
      for (const auto& [slot, polygons] : bySlot) {
        out += "      <polylist count=\"" + std::to_string(polygons.size()) + "\"";
        if (slot >= 0) out += " material=\"slot" + std::to_string(slot) + "\"";
        out += ">\n        <input semantic=\"VERTEX\" source=\"#" + id + "-vertices\" offset=\"0\"/>\n";
        // Offsets give the place of each index within a corner's group, so they must follow the
        // order in which the loop below writes them: vertex, normal, texture coordinate. Without
        // normals the texture coordinate moves from offset 2 to 1.
        int offset = 1;
        if (normals) out += "        <input semantic=\"NORMAL\" source=\"#" + id + "-normals\" offset=\"" + std::to_string(offset++) + "\"/>\n";
        if (uvs) out += "        <input semantic=\"TEXCOORD\" source=\"#" + id + "-uvs\" offset=\"" + std::to_string(offset++) + "\" set=\"0\"/>\n";
        out += "        <vcount>";
        for (size_t k = 0; k < polygons.size(); ++k) {
          if (k) out.push_back(' ');
          integer(out, mesh.polygonSizes[polygons[k]]);
        }
        out += "</vcount>\n        <p>";
        bool first = true;
        // Visits the polygons in the same order as the vcount list above, since a reader splits
        // the flat index list by those counts.
        for (size_t p : polygons) {
          for (size_t c = firstCorner[p]; c < firstCorner[p + 1]; ++c) {
            // The attribute entry of a corner: its index array entry when mapped by polygon
            // vertex, else its control point.
            const long long attribute = mesh.byPolygonVertex ? mesh.cornerTexture[c] : mesh.corners[c];
            if (!first) out.push_back(' ');
            first = false;
            integer(out, mesh.corners[c]);
            if (normals) {
              out.push_back(' ');
              // Normals have an index array of their own when mapped by polygon vertex; a corner
              // past its end uses the shared attribute index. A corner with control point 7,
              // normal 12 and texture entry 9 is written as "7 12 9".
              integer(out, mesh.byPolygonVertex && c < mesh.normalIndex.size() ? mesh.normalIndex[c] : attribute);
            }
            if (uvs) {
              out.push_back(' ');
              integer(out, attribute);
            }
          }
        }
        out += "</p>\n      </polylist>\n";
      }
      out += "    </mesh></geometry>\n";
    }
    out += "  </library_geometries>\n";
  }

  if (!p_scene.lights.empty()) {
    out += "  <library_lights>\n";
    for (size_t l = 0; l < p_scene.lights.size(); ++l) {
      const FbxExportLight& light = p_scene.lights[l];
      double color[3];
      // Intensity is a percentage folded into the colour, as the light element written here has no
      // separate strength: 100 leaves the colour as it is, 250 multiplies it by 2.5.
      for (int c = 0; c < 3; ++c) color[c] = light.color[c] * light.intensity / 100.0;
      out += "    <light id=\"light" + std::to_string(l) + "\"><technique_common>";
      const char* kind = light.type == FBX_LIGHT_DIRECTIONAL ? "directional" : light.type == FBX_LIGHT_SPOT ? "spot" : "point";
      out += std::string("<") + kind + "><color>";
      numbers(out, color, 3);
      out += "</color>";
      // Constant 1 with linear and quadratic 0 means no fading with distance. A directional light
      // has no position to fade from, and the schema gives it no attenuation elements.
      if (light.type != FBX_LIGHT_DIRECTIONAL)
        out += "<constant_attenuation>1</constant_attenuation><linear_attenuation>0</linear_attenuation>"
               "<quadratic_attenuation>0</quadratic_attenuation>";
      if (light.type == FBX_LIGHT_SPOT) {
        out += "<falloff_angle>";
        number(out, light.outerAngle);
        out += "</falloff_angle><falloff_exponent>0</falloff_exponent>";
      }
      out += std::string("</") + kind + "></technique_common></light>\n";
    }
    out += "  </library_lights>\n";
  }

  out += "  <library_visual_scenes>\n    <visual_scene id=\"scene\" name=\"" + escape(p_scene.name) + "\">\n";
  // Ids must be unique in the whole document, so those of the libraries are reserved before a node
  // can claim one. A node named "geometry0" in a scene with a mesh therefore becomes
  // "geometry0-1". The lists must match the ids written above.
  std::set<std::string> taken;
  for (size_t m = 0; m < p_scene.materials.size(); ++m) taken.insert("material" + std::to_string(m));
  for (size_t m = 0; m < p_scene.materials.size(); ++m) taken.insert("effect" + std::to_string(m));
  for (size_t l = 0; l < p_scene.lights.size(); ++l) taken.insert("light" + std::to_string(l));
  for (int i = 0; i < images; ++i) taken.insert("image" + std::to_string(i));
  for (size_t g = 0; g < p_scene.meshes.size(); ++g) {
    const std::string id = "geometry" + std::to_string(g);
    for (const char* suffix : {"", "-positions", "-positions-array", "-normals", "-normals-array", "-uvs", "-uvs-array",
                               "-vertices"})
      taken.insert(id + suffix);
  }
  taken.insert("scene");
  std::vector<std::string> nodeIds(p_scene.nodes.size());
  // Ids are given in node order, so among equal names the node with the lowest index keeps the
  // plain one.
  for (size_t i = 0; i < p_scene.nodes.size(); ++i) nodeIds[i] = idOf(p_scene.nodes[i].name, taken);
  std::vector<std::vector<size_t>> children(p_scene.nodes.size());
  std::vector<size_t> roots;
  for (size_t i = 0; i < p_scene.nodes.size(); ++i) {
    const int32_t parent = p_scene.nodes[i].parent;
    // A parent counts only if it comes before its child in the array; otherwise the node becomes a
    // root. Links thus run from lower to higher indices, which rules out cycles and lets the walk
    // below reach each node exactly once.
    if (parent >= 0 && size_t(parent) < p_scene.nodes.size() && size_t(parent) < i) children[size_t(parent)].push_back(i);
    else roots.push_back(i);
  }
  // Depth-first with an explicit stack: (node, closing) pairs.
  std::vector<std::pair<size_t, bool>> stack;
  for (size_t r = roots.size(); r-- > 0;) stack.emplace_back(roots[r], false);
  size_t depth = 0;
  while (!stack.empty()) {
    // The pair is copied, not referenced, because pop_back destroys the stack's entry while index
    // and closing are still needed.
    const auto [index, closing] = stack.back();
    stack.pop_back();
    if (closing) {
      // Depth went up after the opening tag was written, so lowering it first gives the closing
      // tag the same indentation.
      --depth;
      out += std::string(6 + 2 * depth, ' ') + "</node>\n";
      continue;
    }
    const FbxExportNode& node = p_scene.nodes[index];
    const std::string pad(6 + 2 * depth, ' ');
    out += pad + "<node id=\"" + escape(nodeIds[index]) + "\" name=\"" + escape(node.name) + "\" type=\"NODE\">\n";
    // A light node of the scene shines down its -Y axis, a COLLADA light down its node's -Z: the
    // light node turns back by -90 degrees about X after its own transform, and its children
    // turn forward first, so that they keep their places.
    const bool lightNode = node.light >= 0 && node.hasTransform;
    const int32_t parent = node.parent;
    // Repeats the lightNode test for the parent, so the +90 is written exactly when the parent
    // ended its transform with -90. The two then stand next to each other in the chain and cancel.
    if (parent >= 0 && size_t(parent) < index && p_scene.nodes[size_t(parent)].light >= 0 &&
        p_scene.nodes[size_t(parent)].hasTransform)
      out += pad + "  <rotate sid=\"lightAxis\">1 0 0 90</rotate>\n";
    if (node.hasTransform) {
      out += pad + "  <translate sid=\"translate\">";
      numbers(out, node.translation, 3);
      out += "</translate>\n";
      const char* axes[3] = {"1 0 0 ", "0 1 0 ", "0 0 1 "};
      const char* sids[3] = {"rotateX", "rotateY", "rotateZ"};
      // COLLADA multiplies transforms in document order, so the one written last acts on the
      // geometry first. Writing Z, Y, X after the translation therefore scales, then turns about
      // X, Y and Z, and moves last.
      for (int a = 2; a >= 0; --a) {
        out += pad + "  <rotate sid=\"" + sids[a] + "\">" + axes[a];
        number(out, node.rotation[a]);
        out += "</rotate>\n";
      }
      out += pad + "  <scale sid=\"scale\">";
      numbers(out, node.scaling, 3);
      out += "</scale>\n";
      if (lightNode) out += pad + "  <rotate sid=\"lightAxis\">1 0 0 -90</rotate>\n";
    }
    if (node.mesh >= 0) {
      out += pad + "  <instance_geometry url=\"#geometry" + std::to_string(node.mesh) + "\">";
      if (!node.materials.empty()) {
        out += "<bind_material><technique_common>";
        // The node, not the geometry, decides which material a slot gets: "slot" plus s matches
        // the polylist's material symbol, so nodes sharing a mesh can bind different materials.
        for (size_t s = 0; s < node.materials.size(); ++s)
          out += "<instance_material symbol=\"slot" + std::to_string(s) + "\" target=\"#material" +
                 std::to_string(node.materials[s]) + "\"><bind_vertex_input semantic=\"UVMap\" input_semantic=\"TEXCOORD\" input_set=\"0\"/></instance_material>";
        out += "</technique_common></bind_material>";
      }
      out += "</instance_geometry>\n";
    }
    if (node.light >= 0) out += pad + "  <instance_light url=\"#light" + std::to_string(node.light) + "\"/>\n";
    // The closing entry goes under the children, so it is popped after the whole subtree is
    // written. The children are pushed in reverse to come off the stack in node order.
    stack.emplace_back(index, true);
    ++depth;
    for (size_t c = children[index].size(); c-- > 0;) stack.emplace_back(children[index][c], false);
  }
  out += "    </visual_scene>\n  </library_visual_scenes>\n"
         "  <scene><instance_visual_scene url=\"#scene\"/></scene>\n</COLLADA>\n";
  return out;
}

}  // namespace orvo
