// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "usd/usdschema.h"

#include <cmath>
#include <cstring>

namespace orvo::usd {

namespace {

// Interprets composed prims by schema: type tests, transforms, primvars and material bindings. For
// transforms, usdOrderedXformOps parses and validates the op list, usdOpTransform turns an op into
// a matrix, and usdLocalTransformation multiplies them together. Matrices are 16 doubles stored
// row by row and used with row vectors, so translation sits in elements 12 to 14. Primvars are
// first looked up by usdPrimvar and then expanded by usdComputeFlattened. Material queries resolve
// target paths through usdTargetPrim and report a missing result as -1.
bool typeIn(const std::string& p_type, std::initializer_list<const char*> p_types) {
  for (const char* type : p_types) {
    if (p_type == type) return true;
  }
  return false;
}

const std::initializer_list<const char*> kLights = {"DomeLight",     "DomeLight_1",   "DistantLight", "SphereLight",
                                                    "RectLight",     "DiskLight",     "CylinderLight", "GeometryLight",
                                                    "PortalLight",   "PluginLight"};
const std::initializer_list<const char*> kGprims = {"Mesh",   "Cube",      "Sphere",      "Cylinder",   "Cone",
                                                    "Capsule", "Plane",    "Points",      "BasisCurves", "NurbsCurves",
                                                    "NurbsPatch", "HermiteCurves", "TetMesh", "Cylinder_1", "Capsule_1"};

void identity(double r_matrix[16]) {
  // The diagonal of a 4x4 matrix lies at 0, 5, 10 and 15, the multiples of 5.
  for (int i = 0; i < 16; ++i) r_matrix[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

// Axis 0, 1 or 2 stands for X, Y or Z. A positive angle turns the next axis towards the one after
// it: 90 degrees about Z takes +X to +Y.
void rotation(int p_axis, double p_degrees, double r_matrix[16]) {
  identity(r_matrix);
  const double radians = p_degrees * (M_PI / 180.0);
  const double c = std::cos(radians), s = std::sin(radians);
  const int a = (p_axis + 1) % 3, b = (p_axis + 2) % 3;
  r_matrix[a * 4 + a] = c;
  r_matrix[a * 4 + b] = s;
  r_matrix[b * 4 + a] = -s;
  r_matrix[b * 4 + b] = c;
}

}  // namespace

// Matches exact type names against fixed lists, so a type that is not listed belongs to no schema.
// The groups nest: a Mesh is also Boundable, Xformable and Imageable, while a GeomSubset is
// Imageable but not Xformable.
bool usdIsA(const UsdPrim& p_prim, UsdSchema p_schema) {
  const std::string& type = p_prim.typeName;
  const bool light = typeIn(type, kLights);
  const bool gprim = typeIn(type, kGprims);
  // Lights are listed one by one because some have no extent here: DomeLight and DistantLight are
  // Xformable without being Boundable.
  const bool boundable = gprim || typeIn(type, {"PointInstancer", "SkelRoot", "Skeleton", "Volume", "SphereLight",
                                                "RectLight", "DiskLight", "CylinderLight", "PortalLight"});
  const bool xformable = boundable || light || typeIn(type, {"Xform", "Camera"});
  switch (p_schema) {
    case UsdSchema::Imageable: return xformable || type == "Scope" || type == "GeomSubset";
    case UsdSchema::Xformable: return xformable;
    case UsdSchema::Xform: return type == "Xform";
    case UsdSchema::Boundable: return boundable;
    case UsdSchema::Mesh: return type == "Mesh";
    case UsdSchema::Camera: return type == "Camera";
    case UsdSchema::Light: return light;
    case UsdSchema::DomeLight: return type == "DomeLight" || type == "DomeLight_1";
    case UsdSchema::DistantLight: return type == "DistantLight";
    case UsdSchema::SphereLight: return type == "SphereLight";
    case UsdSchema::RectLight: return type == "RectLight";
    case UsdSchema::DiskLight: return type == "DiskLight";
    case UsdSchema::Material: return type == "Material";
    case UsdSchema::Shader: return type == "Shader";
    case UsdSchema::NodeGraph: return type == "NodeGraph" || type == "Material";
    case UsdSchema::GeomSubset: return type == "GeomSubset";
    case UsdSchema::Scope: return type == "Scope";
  }
  return false;
}

// A prim without xformOpOrder succeeds with no ops. One bad entry fails the whole order, and r_ops
// may then hold the entries parsed before it, so callers must not use it after false.
bool usdOrderedXformOps(const UsdPrim& p_prim, std::vector<UsdXformOp>& r_ops, bool& r_resets) {
  r_ops.clear();
  r_resets = false;
  const UsdValue* order = p_prim.value("xformOpOrder");
  if (!order) return true;
  std::vector<std::string> names;
  if (!order->getTextArray(names)) return false;
  for (const std::string& entry : names) {
    if (entry == "!resetXformStack!") {
      // A reset drops the ops listed before it; only those that follow count.
      r_ops.clear();
      r_resets = true;
      continue;
    }
    UsdXformOp op;
    op.name = entry;
    if (entry.compare(0, 8, "!invert!") == 0) {
      op.invert = true;
      op.name = entry.substr(8);
    }
    if (op.name.compare(0, 8, "xformOp:") != 0) return false;
    // An optional suffix after the kind is cut off here but stays in op.name for the value lookup:
    // "xformOp:translate:pivot" has the kind "translate".
    const size_t end = op.name.find(':', 8);
    op.kind = op.name.substr(8, end == std::string::npos ? std::string::npos : end - 8);
    uint32_t count = 0;
    // The nine-letter test lets in any "rotate" plus three letters; the axes are checked below.
    if (op.kind == "translate" || op.kind == "scale" || (op.kind.size() == 9 && op.kind.compare(0, 6, "rotate") == 0)) {
      count = 3;
    } else if (op.kind == "rotateX" || op.kind == "rotateY" || op.kind == "rotateZ") {
      count = 1;
    } else if (op.kind == "orient") {
      count = 4;
    } else if (op.kind == "transform") {
      count = 16;
    } else {
      return false;
    }
    // "translate" also has nine letters and three components, so the prefix must be tested again.
    // Three letters that include X, Y and Z hold each exactly once, which later keeps the axis
    // index within 0 to 2.
    if (count == 3 && op.kind.size() == 9 && op.kind.compare(0, 6, "rotate") == 0) {
      // rotateXYZ and its five siblings: every axis once.
      const std::string axes = op.kind.substr(6);
      if (axes.find('X') == std::string::npos || axes.find('Y') == std::string::npos || axes.find('Z') == std::string::npos) {
        return false;
      }
    }
    const UsdValue* value = p_prim.value(op.name);
    if (!value) return false;
    // The vector gets its full size here, and usdOpTransform relies on that when it indexes values
    // without checking.
    op.values.resize(count);
    if (!value->getTupleD(op.values.data(), count)) {
      double scalar = 0.0;
      // A scale written as one number scales all three axes.
      if (count == 3 && op.kind == "scale" && value->getDouble(scalar)) op.values.assign(3, scalar);
      else return false;
    }
    // One NaN or infinity would spread through every later product, so it rejects the order.
    for (double v : op.values) {
      if (!std::isfinite(v)) return false;
    }
    r_ops.push_back(std::move(op));
  }
  return true;
}

// The product is built in a local array, so r_product may be the same matrix as either input, as
// the callers here do.
void usdMultiply(const double p_a[16], const double p_b[16], double r_product[16]) {
  double out[16];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += p_a[r * 4 + k] * p_b[k * 4 + c];
      out[r * 4 + c] = sum;
    }
  }
  std::memcpy(r_product, out, sizeof(out));
}

// Computes the adjugate from cofactors and divides it by the determinant. The result goes through
// a local array, so inverting in place works. A singular matrix gives the identity and false.
bool usdInvert(const double m[16], double r_inverse[16]) {
  double inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // The first row of m times the first column of the adjugate is the determinant, so no further
  // cofactors are needed.
  const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (det == 0.0 || !std::isfinite(det)) {
    identity(r_inverse);
    return false;
  }
  for (int i = 0; i < 16; ++i) r_inverse[i] = inv[i] / det;
  return true;
}

// Expects an op from usdOrderedXformOps, with a known kind and enough values. An op marked for
// inversion is built forward first and inverted at the end; if it has no inverse, the identity
// remains.
void usdOpTransform(const UsdXformOp& p_op, double r_matrix[16]) {
  identity(r_matrix);
  const std::vector<double>& v = p_op.values;
  if (p_op.kind == "translate") {
    for (int c = 0; c < 3; ++c) r_matrix[12 + c] = v[size_t(c)];
  } else if (p_op.kind == "scale") {
    for (int c = 0; c < 3; ++c) r_matrix[c * 5] = v[size_t(c)];
  } else if (p_op.kind == "rotateX" || p_op.kind == "rotateY" || p_op.kind == "rotateZ") {
    // The seventh letter names the axis: 'X' gives 0, 'Y' 1 and 'Z' 2.
    rotation(p_op.kind[6] - 'X', v[0], r_matrix);
  } else if (p_op.kind.size() == 9 && p_op.kind.compare(0, 6, "rotate") == 0) {
    // The first letter's axis turns first; each angle is the component of its axis.
    for (int k = 0; k < 3; ++k) {
      // The letters set the order of the turns, not the order of the values: for rotateZYX the Z
      // turn comes first but still reads v[2].
      const int axis = p_op.kind[size_t(6 + k)] - 'X';
      double turn[16];
      rotation(axis, v[size_t(axis)], turn);
      // With row vectors, multiplying on the right adds a turn that acts after the earlier ones.
      usdMultiply(r_matrix, turn, r_matrix);
    }
  } else if (p_op.kind == "orient") {
    // (real, i, j, k), normalised.
    double w = v[0], x = v[1], y = v[2], z = v[3];
    const double length = std::sqrt(w * w + x * x + y * y + z * z);
    // A zero quaternion has no direction to normalise, so the matrix stays the identity.
    if (length > 0.0) {
      w /= length, x /= length, y /= length, z /= length;
      const double m[16] = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z),     2 * (x * z - w * y),     0,
                            2 * (x * y - w * z),     1 - 2 * (x * x + z * z), 2 * (y * z + w * x),     0,
                            2 * (x * z + w * y),     2 * (y * z - w * x),     1 - 2 * (x * x + y * y), 0,
                            0,                       0,                       0,                       1};
      std::memcpy(r_matrix, m, sizeof(m));
    }
  } else if (p_op.kind == "transform") {
    for (int i = 0; i < 16; ++i) r_matrix[i] = v[size_t(i)];
  }
  if (p_op.invert) usdInvert(r_matrix, r_matrix);
}

// When the ops cannot be parsed, the result is the identity and false, and r_resets is left
// untouched. r_resets may be null.
bool usdLocalTransformation(const UsdPrim& p_prim, double r_matrix[16], bool* r_resets) {
  identity(r_matrix);
  std::vector<UsdXformOp> ops;
  bool resets = false;
  if (!usdOrderedXformOps(p_prim, ops, resets)) return false;
  if (r_resets) *r_resets = resets;
  // Row vectors: the last op in the order applies first.
  for (const UsdXformOp& op : ops) {
    double m[16];
    usdOpTransform(op, m);
    // Each new op goes on the left, so it acts before those already gathered. For the order
    // translate (5,0,0), scale 2, the point (1,0,0) is scaled to (2,0,0) and then moved to
    // (7,0,0).
    usdMultiply(m, r_matrix, r_matrix);
  }
  return true;
}

// For "st" this looks up "primvars:st" and "primvars:st:indices". The caller must test values for
// null, which means the primvar does not exist.
UsdPrimvar usdPrimvar(const UsdPrim& p_prim, const std::string& p_name) {
  UsdPrimvar primvar;
  const std::string name = "primvars:" + p_name;
  primvar.values = p_prim.attribute(name);
  if (!primvar.values) return primvar;
  primvar.indices = p_prim.attribute(name + ":indices");
  // An indices attribute without a value counts as not indexed. usdComputeFlattened depends on
  // this, as it dereferences the value unchecked.
  if (primvar.indices && !primvar.indices->value()) primvar.indices = nullptr;
  primvar.interpolation = primvar.values->metadataText("interpolation");
  if (primvar.interpolation.empty()) primvar.interpolation = "constant";
  return primvar;
}

// Expands an indexed primvar to one element of p_width floats per index; p_width must not be 0.
// With width 2, values {1,2,3,4} and indices {1,0,5} give {3,4,1,2,0,0} and bad flags {0,0,1}. On
// failure r_values is empty.
bool usdComputeFlattened(const UsdPrimvar& p_primvar, uint32_t p_width, std::vector<float>& r_values,
                         std::vector<uint8_t>* r_bad) {
  r_values.clear();
  if (r_bad) r_bad->clear();
  if (!p_primvar.values || !p_primvar.values->value()) return false;
  std::vector<float> values;
  if (!p_primvar.values->value()->getFloatArray(values, p_width)) return false;
  std::vector<int64_t> indices;
  // Without readable indices the values are returned as they are, and r_bad stays empty rather
  // than filled with zeros.
  if (!p_primvar.indices || !p_primvar.indices->value()->getIntArray(indices)) {
    r_values = std::move(values);
    return true;
  }
  const uint64_t count = values.size() / p_width;
  r_values.assign(indices.size() * p_width, 0.0f);
  if (r_bad) r_bad->assign(indices.size(), 0);
  for (size_t i = 0; i < indices.size(); ++i) {
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one. A rejected element keeps its zeros.
    if (indices[i] < 0 || uint64_t(indices[i]) >= count) {
      if (r_bad) (*r_bad)[i] = 1;
      continue;
    }
    std::memcpy(&r_values[i * p_width], &values[size_t(indices[i]) * p_width], p_width * sizeof(float));
  }
  return true;
}

// Looks at direct children only and keeps their order. A subset without a familyName is left out.
std::vector<uint32_t> usdMaterialBindSubsets(const UsdStage& p_stage, uint32_t p_prim) {
  std::vector<uint32_t> subsets;
  for (uint32_t child : p_stage.children(p_prim)) {
    const UsdPrim& prim = p_stage.prim(child);
    if (!usdIsA(prim, UsdSchema::GeomSubset)) continue;
    std::string family;
    if (const UsdValue* value = prim.value("familyName")) value->getText(family);
    if (family == "materialBind") subsets.push_back(child);
  }
  return subsets;
}

// Splits "/Mat/Tex.outputs:rgb" into the prim "/Mat/Tex" and the property "outputs:rgb". A target
// without a dot leaves the property empty, and r_property may be null.
int64_t usdTargetPrim(const UsdStage& p_stage, const std::string& p_target, std::string* r_property) {
  std::string path = p_target;
  const size_t slash = path.rfind('/');
  // The search starts at the last slash, so only a dot in the final path element separates the
  // property.
  const size_t dot = path.find('.', slash == std::string::npos ? 0 : slash);
  if (r_property) r_property->clear();
  if (dot != std::string::npos) {
    if (r_property) *r_property = path.substr(dot + 1);
    path.resize(dot);
  }
  return p_stage.findPrim(path);
}

// Climbs from the prim towards the root. The nearest usable binding wins unless an ancestor's is
// marked strongerThanDescendants; among several such ancestors the highest wins, because the walk
// reaches it last.
int64_t usdComputeBoundMaterial(const UsdStage& p_stage, uint32_t p_prim) {
  int64_t bound = -1;
  // Stops before index 0, so bindings on the root are not considered.
  for (int64_t at = p_prim; at > 0; at = p_stage.prim(uint32_t(at)).parent) {
    const UsdProperty* binding = p_stage.prim(uint32_t(at)).property("material:binding");
    if (!binding || !binding->relationship || binding->targets.empty()) continue;
    const int64_t material = usdTargetPrim(p_stage, binding->targets[0]);
    // A first target that is missing or not a Material does not end the search; an ancestor may
    // still supply the binding.
    if (material < 0 || !usdIsA(p_stage.prim(uint32_t(material)), UsdSchema::Material)) continue;
    if (bound < 0 || binding->metadataText("bindMaterialAs") == "strongerThanDescendants") bound = material;
  }
  return bound;
}

// Follows the first target of each output and returns the first Shader prim reached, or -1 when
// the chain breaks.
int64_t usdComputeSurfaceSource(const UsdStage& p_stage, uint32_t p_material) {
  const UsdProperty* surface = p_stage.prim(p_material).attribute("outputs:surface");
  if (!surface || surface->targets.empty()) return -1;
  // Through node-graph outputs to the shader that finally provides the surface.
  std::string target = surface->targets[0];
  // At most eight targets are resolved, so connections that form a loop end in -1 instead of
  // running forever.
  for (int hops = 0; hops < 8; ++hops) {
    std::string property;
    const int64_t prim = usdTargetPrim(p_stage, target, &property);
    if (prim < 0) return -1;
    if (usdIsA(p_stage.prim(uint32_t(prim)), UsdSchema::Shader)) return prim;
    // The property named by the target is the output to follow next on this prim.
    const UsdProperty* output = p_stage.prim(uint32_t(prim)).attribute(property);
    if (!output || output->targets.empty()) return -1;
    target = output->targets[0];
  }
  return -1;
}

}  // namespace orvo::usd
