// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "import/alembic/abcgeom.h"

#include <cmath>
#include <cstring>

namespace orvo {
namespace abc {

namespace {

// The schema's compound: named after the part of "schemaObjTitle" behind ':', else p_default.
ICompoundProperty schemaCompound(const IObject& p_object, const char* p_default) {
  // The title pairs a schema name with the name of its compound, so "AbcGeom_PolyMesh_v1:.geom"
  // selects ".geom". A title without a colon, or one naming no readable compound, falls back to
  // p_default; the result is invalid when that is missing too, so callers test it.
  const std::string title = p_object.getHeader().metaData.get("schemaObjTitle");
  const size_t colon = title.find(':');
  const ICompoundProperty top = p_object.getProperties();
  if (colon != std::string::npos) {
    ICompoundProperty named = top.getCompound(title.substr(colon + 1));
    if (named.valid()) return named;
  }
  return top.getCompound(p_default);
}

// Tests the number type and the extent but not scalar against array; callers that need an array
// also check isArray().
bool hasType(const IProperty& p_property, Pod p_pod, uint8_t p_extent) {
  return p_property.valid() && p_property.getHeader().pod == p_pod && p_property.getHeader().extent == p_extent;
}

// The diagonal entries 0, 5, 10 and 15 are the multiples of 5.
void identity(double r_matrix[16]) {
  for (int i = 0; i < 16; ++i) r_matrix[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

// r = a x b for row-vector matrices (a applied first).
void multiply(const double a[16], const double b[16], double r[16]) {
  // The product is built in a local buffer because r may be one of the inputs, as in the
  // transform's multiply(m, result, result). Writing straight into r would overwrite entries that
  // later sums still read.
  double out[16];
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += a[row * 4 + k] * b[k * 4 + col];
      out[row * 4 + col] = sum;
    }
  }
  std::memcpy(r, out, sizeof(out));
}

// Rotation matrix about an axis, for row vectors; the axis need not have unit length. For 90
// degrees about Z the first row becomes (0, 1, 0), so the point (1, 0, 0) turns to (0, 1, 0).
void axisAngle(double x, double y, double z, double p_degrees, double r[16]) {
  const double length = std::sqrt(x * x + y * y + z * z);
  if (length > 0.0) {
    x /= length;
    y /= length;
    z /= length;
  } else {
    x = y = z = 0.0;
  }
  const double angle = p_degrees * 3.14159265358979323846 / 180.0;
  const double s = std::sin(angle), c = std::cos(angle), t = 1.0 - c;
  identity(r);
  r[0] = x * x * t + c;
  r[1] = x * y * t + z * s;
  r[2] = x * z * t - y * s;
  r[4] = x * y * t - z * s;
  r[5] = y * y * t + c;
  r[6] = y * z * t + x * s;
  r[8] = x * z * t + y * s;
  r[9] = y * z * t - x * s;
  r[10] = z * z * t + c;
}

// Channels of each operation type: scale, translate, rotate, matrix, rotate X, Y, Z.
const uint32_t kOpChannels[7] = {3, 3, 4, 16, 1, 1, 1};

}  // namespace

bool matchesSchema(const MetaData& p_metaData, const char* p_schema) {
  const std::string title = p_metaData.get("schemaObjTitle");
  const size_t colon = title.find(':');
  // The whole part before the colon must equal p_schema, so a longer or shorter name does not
  // match. Failing that, the plain "schema" entry decides.
  if (colon != std::string::npos && title.compare(0, colon, p_schema) == 0) return true;
  return p_metaData.get("schema") == p_schema;
}

// ---- geometry parameters ----

ITypedGeomParam::ITypedGeomParam(const ICompoundProperty& p_parent, const std::string& p_name, uint8_t p_extent)
    : m_extent(p_extent) {
  // A parameter is stored either as a plain array or as a compound of values and indices. On any
  // mismatch of type or extent m_values stays unset, and getExpanded then returns false.
  const PropertyHeader* header = p_parent.getPropertyHeader(p_name);
  if (!header) return;
  if (header->type == PropertyType::Compound) {
    const ICompoundProperty compound = p_parent.getCompound(p_name);
    IProperty values = compound.getProperty(".vals");
    IProperty indices = compound.getProperty(".indices");
    if (!hasType(values, kFloat32POD, p_extent) || !values.isArray()) return;
    // Indices are optional, but ones of the wrong kind reject the whole parameter: reading the
    // values without them would pair values with the wrong elements. Signed and unsigned are both
    // accepted because getExpanded reads either as uint32_t.
    if (indices.valid() && (!indices.isArray() || indices.getHeader().extent != 1 ||
                            (indices.getHeader().pod != kUint32POD && indices.getHeader().pod != kInt32POD)))
      return;
    m_values = values;
    m_indices = indices;
  } else {
    IProperty values = p_parent.getProperty(p_name);
    if (!hasType(values, kFloat32POD, p_extent) || !values.isArray()) return;
    m_values = values;
  }
}

// Returns the values flattened, with the indices already applied. With extent 2, three stored
// pairs and indices {2, 0}, the result is four floats: pair 2, then pair 0. It is either complete
// or empty, never partly filled.
bool ITypedGeomParam::getExpanded(std::vector<float>& r_values, const ISampleSelector& p_selector) const {
  r_values.clear();
  ArraySample values;
  if (!m_values.get(values, p_selector)) return false;
  // A sample without bytes counts as zero values whatever its dimensions say, so the data pointer
  // is not read.
  const uint64_t count = values.bytes.empty() ? 0 : values.count();
  const float* v = values.data<float>();
  if (!m_indices.valid()) {
    r_values.assign(v, v + count * m_extent);
    return true;
  }
  ArraySample indices;
  if (!m_indices.get(indices, p_selector)) return false;
  const uint64_t n = indices.bytes.empty() ? 0 : indices.count();
  const uint32_t* index = indices.data<uint32_t>();
  r_values.resize(size_t(n * m_extent));
  for (uint64_t i = 0; i < n; ++i) {
    // Indices come from the file, so each is checked before the copy. A negative signed index is
    // caught here as well, since -1 reads as 4294967295.
    if (index[i] >= count) {
      r_values.clear();
      return false;
    }
    std::memcpy(&r_values[size_t(i * m_extent)], v + uint64_t(index[i]) * m_extent, m_extent * sizeof(float));
  }
  return true;
}

// ---- poly mesh and subdivision mesh ----

IPolyMeshSchema::IPolyMeshSchema(const IObject& p_object, const char* p_schema, bool p_normals) {
  (void)p_schema;
  const ICompoundProperty geom = schemaCompound(p_object, ".geom");
  if (!geom.valid()) return;
  IProperty positions = geom.getProperty("P");
  IProperty indices = geom.getProperty(".faceIndices");
  IProperty counts = geom.getProperty(".faceCounts");
  // Positions, face indices and face counts are stored together or not at all, so the other
  // methods never meet a mesh with only some of them.
  if (!hasType(positions, kFloat32POD, 3) || !hasType(indices, kInt32POD, 1) || !hasType(counts, kInt32POD, 1) ||
      !positions.isArray() || !indices.isArray() || !counts.isArray())
    return;
  m_positions = positions;
  m_indices = indices;
  m_counts = counts;
  if (p_normals) m_normals = ITypedGeomParam(geom, "N", 3);
  m_uvs = ITypedGeomParam(geom, "uv", 2);
  // Face sets are picked by the children's stored headers, without opening the children.
  for (size_t i = 0; i < p_object.getNumChildren(); ++i) {
    const ObjectHeader& child = p_object.getChildHeader(i);
    if (IFaceSet::matches(child.metaData)) m_faceSetNames.push_back(child.name);
  }
}

uint64_t IPolyMeshSchema::getNumSamples() const {
  if (!valid()) return 0;
  // The longest of the three arrays sets the count: one sample of indices and counts with 100 of
  // positions gives 100.
  uint64_t n = m_positions.getNumSamples();
  if (m_indices.getNumSamples() > n) n = m_indices.getNumSamples();
  if (m_counts.getNumSamples() > n) n = m_counts.getNumSamples();
  return n;
}

MeshTopologyVariance IPolyMeshSchema::getTopologyVariance() const {
  // Only positions, indices and counts decide this; changing UVs or normals do not affect the
  // answer. Moving points over fixed faces give kHomogenousTopology.
  if (m_indices.isConstant() && m_counts.isConstant()) {
    return m_positions.isConstant() ? kConstantTopology : kHomogenousTopology;
  }
  return kHeterogenousTopology;
}

bool IPolyMeshSchema::get(MeshSample& r_sample, const ISampleSelector& p_selector) const {
  r_sample = MeshSample();
  if (!valid()) return false;
  ISampleSelector selector = p_selector;
  if (selector.index < 0) {
    // Every array is read at the sample the positions take for that time.
    selector = ISampleSelector(p_selector.resolve(m_positions.getTimeSampling(), m_positions.getNumSamples()));
  }
  if (!m_positions.get(r_sample.positions, selector) || !m_indices.get(r_sample.indices, selector) ||
      !m_counts.get(r_sample.counts, selector)) {
    // A failed read of one array drops those already read, so the caller never sees positions
    // without their faces.
    r_sample = MeshSample();
    return false;
  }
  return true;
}

// ---- face set ----

IFaceSetSchema::IFaceSetSchema(const IObject& p_object) {
  const ICompoundProperty compound = schemaCompound(p_object, ".faceset");
  IProperty faces = compound.getProperty(".faces");
  if (hasType(faces, kInt32POD, 1) && faces.isArray()) m_faces = faces;
}

bool IFaceSetSchema::get(std::vector<int32_t>& r_faces, const ISampleSelector& p_selector) const {
  r_faces.clear();
  ArraySample sample;
  if (!m_faces.get(sample, p_selector)) return false;
  // An empty face list is a successful read; false means that the sample itself could not be read.
  const uint64_t n = sample.bytes.empty() ? 0 : sample.count();
  r_faces.assign(sample.data<int32_t>(), sample.data<int32_t>() + n);
  return true;
}

// ---- transform ----

IXformSchema::IXformSchema(const IObject& p_object) {
  const ICompoundProperty compound = schemaCompound(p_object, ".xform");
  if (!compound.valid()) return;
  // Valid as soon as the compound exists. Operations, values and the inherit flag are each
  // optional, and the getters supply identity and true in their place.
  m_valid = true;
  IProperty ops = compound.getProperty(".ops");
  if (ops.valid() && ops.getHeader().pod == kUint8POD) m_ops = ops;
  IProperty values = compound.getProperty(".vals");
  if (values.valid() && values.getHeader().pod == kFloat64POD) m_values = values;
  IProperty inherits = compound.getProperty(".inherits");
  if (inherits.valid() && inherits.getHeader().pod == kBooleanPOD && !inherits.isArray()) m_inherits = inherits;
}

uint64_t IXformSchema::getNumSamples() const {
  // The operation list is not counted, because get() reads only its first sample.
  uint64_t n = m_values.getNumSamples();
  if (m_inherits.getNumSamples() > n) n = m_inherits.getNumSamples();
  return n;
}

bool IXformSchema::isConstant() const { return m_values.isConstant() && m_inherits.isConstant(); }

const TimeSampling& IXformSchema::getTimeSampling() const {
  // The values' sampling leads; the inherit flag's is used only when there are no value samples.
  // get() and getInheritsXforms() both resolve times through this, so one time gives both the same
  // index.
  if (m_values.getNumSamples() > 0 || !m_inherits.valid()) return m_values.getTimeSampling();
  return m_inherits.getTimeSampling();
}

void IXformSchema::get(double r_matrix[16], const ISampleSelector& p_selector) const {
  // Set first so that every early return below leaves the identity matrix.
  identity(r_matrix);
  ArraySample ops;
  if (!m_ops.get(ops) || ops.bytes.empty()) return;
  uint64_t channels = 0;
  for (uint8_t op : ops.bytes) {
    // The high four bits of the byte hold the operation type. Types above 6 would index past
    // kOpChannels, so one such byte gives up the whole transform.
    if ((op >> 4) > 6) return;
    channels += kOpChannels[op >> 4];
  }
  ArraySample values;
  const ISampleSelector selector =
      p_selector.index < 0 ? ISampleSelector(p_selector.resolve(getTimeSampling(), getNumSamples())) : p_selector;
  // Bytes 0x10, 0x40 and 0x00 (translate, rotate X, scale) need 3 + 1 + 3 = 7 channels, so exactly
  // 56 bytes. This check is what keeps v inside the sample in the loop below.
  if (!m_values.get(values, selector) || values.bytes.size() != channels * 8) return;
  const double* v = values.data<double>();
  double result[16];
  identity(result);
  for (uint8_t op : ops.bytes) {
    double m[16];
    identity(m);
    switch (op >> 4) {
      case 0: m[0] = v[0]; m[5] = v[1]; m[10] = v[2]; break;
      // With row vectors the translation lies in the last row, entries 12 to 14.
      case 1: m[12] = v[0]; m[13] = v[1]; m[14] = v[2]; break;
      case 2: axisAngle(v[0], v[1], v[2], v[3], m); break;
      case 3: std::memcpy(m, v, sizeof(m)); break;
      case 4: axisAngle(1, 0, 0, v[0], m); break;
      case 5: axisAngle(0, 1, 0, v[0], m); break;
      case 6: axisAngle(0, 0, 1, v[0], m); break;
    }
    // Must follow the switch, which reads this operation's channels from v.
    v += kOpChannels[op >> 4];
    // Each operation is applied before the ones listed ahead of it.
    multiply(m, result, result);
  }
  std::memcpy(r_matrix, result, sizeof(result));
}

bool IXformSchema::getInheritsXforms(const ISampleSelector& p_selector) const {
  ArraySample sample;
  const ISampleSelector selector =
      p_selector.index < 0 ? ISampleSelector(p_selector.resolve(getTimeSampling(), getNumSamples())) : p_selector;
  // A missing or unreadable flag means that the parent's transform is inherited.
  if (!m_inherits.get(sample, selector) || sample.bytes.size() != 1) return true;
  return sample.bytes[0] != 0;
}

// ---- cameras and lights ----

ISampledSchema::ISampledSchema(const IObject& p_object, const char* p_schema) {
  (void)p_schema;
  const ICompoundProperty geom = schemaCompound(p_object, ".geom");
  if (!geom.valid()) return;
  m_valid = true;
  // A camera's samples are those of ".core"; a light keeps a camera in ".camera".
  IProperty core = geom.getProperty(".core");
  if (!core.valid()) core = geom.getCompound(".camera").getProperty(".core");
  m_samples = core;
}

// ---- schema objects ----

namespace {
template <typename T>
bool childOf(const IObject& p_parent, const std::string& p_name, IObject& r_object) {
  // Matched against the child as handed out, so an instance takes its source's schema.
  for (size_t i = 0; i < p_parent.getNumChildren(); ++i) {
    if (p_parent.getChildHeader(i).name != p_name) continue;
    // r_object is filled even when the schema does not match, so a caller can hold a valid object
    // whose schema was never built.
    r_object = p_parent.getChild(i);
    return r_object.valid() && T::matches(r_object.getHeader().metaData);
  }
  return false;
}
}  // namespace

IPolyMesh::IPolyMesh(const IObject& p_parent, const std::string& p_name) {
  // childOf must run first, since it fills the m_object that the schema is built from. The true
  // asks for the normals in "N" to be looked up.
  if (childOf<IPolyMesh>(p_parent, p_name, m_object)) m_schema = IPolyMeshSchema(m_object, kSchema, true);
}
ISubD::ISubD(const IObject& p_parent, const std::string& p_name) {
  if (childOf<ISubD>(p_parent, p_name, m_object)) m_schema = ISubDSchema(m_object, kSchema, false);
}
IFaceSet::IFaceSet(const IObject& p_parent, const std::string& p_name) {
  // With a mesh object as the parent, the names gathered by IPolyMeshSchema can be passed here.
  if (childOf<IFaceSet>(p_parent, p_name, m_object)) m_schema = IFaceSetSchema(m_object);
}
IXform::IXform(const IObject& p_parent, const std::string& p_name) {
  if (childOf<IXform>(p_parent, p_name, m_object)) m_schema = IXformSchema(m_object);
}
ICamera::ICamera(const IObject& p_parent, const std::string& p_name) {
  if (childOf<ICamera>(p_parent, p_name, m_object)) m_schema = ICameraSchema(m_object, kSchema);
}
ILight::ILight(const IObject& p_parent, const std::string& p_name) {
  if (childOf<ILight>(p_parent, p_name, m_object)) m_schema = ILightSchema(m_object, kSchema);
}

}  // namespace abc
}  // namespace orvo
