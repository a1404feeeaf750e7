// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// What the importers ask of a composed prim beyond its properties: the schema a prim type
// belongs to, its xform ops and local transformation, primvars, geometry subsets, material
// bindings and a material's surface shader.
//
// Matrices are 16 doubles row by row, for row vectors (translation in elements 12 to 14), as
// USD keeps them; a product A × B applies A first. Every value is the authored default (time
// samples are not evaluated). One thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "usd/usdstage.h"

namespace orvo::usd {

enum class UsdSchema : uint8_t {
  Imageable,
  Xformable,
  Xform,
  Boundable,
  Mesh,
  Camera,
  Light,      // every UsdLux light
  DomeLight,
  DistantLight,
  SphereLight,
  RectLight,
  DiskLight,
  Material,
  Shader,
  NodeGraph,  // materials are node graphs too
  GeomSubset,
  Scope,
};

// Whether the prim's type is the schema or derives from it.
bool usdIsA(const UsdPrim& p_prim, UsdSchema p_schema);

struct UsdXformOp {
  std::string kind;    // "translate", "scale", "rotateX" ... "rotateZYX", "orient", "transform"
  std::string name;    // the attribute
  bool invert = false;
  std::vector<double> values;
};

// The ops named by "xformOpOrder", in order, with their values; r_resets when the order holds
// "!resetXformStack!" (the ops before it are dropped). False when an op is unknown or has no
// value of its shape.
bool usdOrderedXformOps(const UsdPrim& p_prim, std::vector<UsdXformOp>& r_ops, bool& r_resets);
// One op as a matrix.
void usdOpTransform(const UsdXformOp& p_op, double r_matrix[16]);
// The product of the ops, the last op applied first... as USD composes them (identity without
// ops). False, with r_matrix identity, when an op cannot be read.
bool usdLocalTransformation(const UsdPrim& p_prim, double r_matrix[16], bool* r_resets = nullptr);
void usdMultiply(const double p_a[16], const double p_b[16], double r_product[16]);
// False (and identity) for a singular matrix.
bool usdInvert(const double p_matrix[16], double r_inverse[16]);

struct UsdPrimvar {
  const UsdProperty* values = nullptr;
  const UsdProperty* indices = nullptr;  // "primvars:NAME:indices", when authored
  std::string interpolation;             // "constant" when not authored
  bool valid() const { return values != nullptr; }
};
// The primvar "primvars:NAME" (NAME may itself be "displayColor").
UsdPrimvar usdPrimvar(const UsdPrim& p_prim, const std::string& p_name);
// The values through the indices, p_width floats an element. An index outside the values gives
// zeros and, when r_bad is given, a 1 at that element. False when the values are not floats of
// that width.
bool usdComputeFlattened(const UsdPrimvar& p_primvar, uint32_t p_width, std::vector<float>& r_values,
                         std::vector<uint8_t>* r_bad = nullptr);

// The GeomSubset children of the family "materialBind", in order.
std::vector<uint32_t> usdMaterialBindSubsets(const UsdStage& p_stage, uint32_t p_prim);
// The material bound to the prim for all purposes: the nearest "material:binding" on the prim
// or an ancestor, unless an ancestor's binding is "strongerThanDescendants". -1 when none.
int64_t usdComputeBoundMaterial(const UsdStage& p_stage, uint32_t p_prim);
// The shader connected to the material's "outputs:surface", -1 when none. r_output is the
// name of the shader output it is connected to.
int64_t usdComputeSurfaceSource(const UsdStage& p_stage, uint32_t p_material);
// The prim a connection or relationship target names ("/A/B.outputs:rgb" names /A/B), with
// the property part in r_property; -1 when no prim has that path.
int64_t usdTargetPrim(const UsdStage& p_stage, const std::string& p_target, std::string* r_property = nullptr);

}  // namespace orvo::usd
