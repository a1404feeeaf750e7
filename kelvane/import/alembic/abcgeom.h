// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The Alembic geometry schemas the archive reader uses, over the core layout (abccore.h):
// poly mesh, subdivision mesh, face set, transform, camera and light. Each is made from its
// parent object and its name; it is valid when the object's metadata names the schema and the
// schema's properties are there. Samples are read at a selector; a sample whose arrays are
// damaged or of an unexpected type reads as empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "import/alembic/abccore.h"

namespace orvo {
namespace abc {

// Whether object metadata names the schema (by "schemaObjTitle" or "schema").
bool matchesSchema(const MetaData& p_metaData, const char* p_schema);

enum MeshTopologyVariance { kConstantTopology = 0, kHomogenousTopology = 1, kHeterogenousTopology = 2 };

// A geometry parameter (normals, texture coordinates): a plain array property, or a compound
// of ".vals" and ".indices".
class ITypedGeomParam {
 public:
  ITypedGeomParam() = default;
  ITypedGeomParam(const ICompoundProperty& p_parent, const std::string& p_name, uint8_t p_extent);
  bool valid() const { return m_values.valid(); }
  bool isIndexed() const { return m_indices.valid(); }
  // The values looked up through the indices when there are any, p_extent floats each; false
  // when the sample is damaged or an index is outside the values.
  bool getExpanded(std::vector<float>& r_values, const ISampleSelector& p_selector = ISampleSelector()) const;

 private:
  IProperty m_values;
  IProperty m_indices;
  uint8_t m_extent = 0;
};

// Positions, face indices and face counts of a poly-mesh or subdivision sample.
struct MeshSample {
  ArraySample positions;  // float32 x 3
  ArraySample indices;    // int32
  ArraySample counts;     // int32
  const float* P() const { return positions.data<float>(); }
  uint64_t numPositions() const { return positions.bytes.empty() ? 0 : positions.count(); }
  uint64_t numIndices() const { return indices.bytes.empty() ? 0 : indices.count(); }
  uint64_t numCounts() const { return counts.bytes.empty() ? 0 : counts.count(); }
};

class IPolyMeshSchema {
 public:
  IPolyMeshSchema() = default;
  IPolyMeshSchema(const IObject& p_object, const char* p_schema, bool p_normals);
  bool valid() const { return m_positions.valid() && m_indices.valid() && m_counts.valid(); }
  uint64_t getNumSamples() const;
  MeshTopologyVariance getTopologyVariance() const;
  const TimeSampling& getTimeSampling() const { return m_positions.getTimeSampling(); }
  const IProperty& getPositionsProperty() const { return m_positions; }
  // False (empty sample) when the arrays are missing, damaged or of another type.
  bool get(MeshSample& r_sample, const ISampleSelector& p_selector = ISampleSelector()) const;
  const ITypedGeomParam& getNormalsParam() const { return m_normals; }
  const ITypedGeomParam& getUVsParam() const { return m_uvs; }
  // Names of the object's children that are face sets, in child order.
  std::vector<std::string> getFaceSetNames() const { return m_faceSetNames; }

 private:
  IProperty m_positions, m_indices, m_counts;
  ITypedGeomParam m_normals, m_uvs;
  std::vector<std::string> m_faceSetNames;
};
using ISubDSchema = IPolyMeshSchema;

class IFaceSetSchema {
 public:
  IFaceSetSchema() = default;
  explicit IFaceSetSchema(const IObject& p_object);
  bool valid() const { return m_faces.valid(); }
  uint64_t getNumSamples() const { return m_faces.getNumSamples(); }
  // The polygon numbers of the face set (int32); false when damaged.
  bool get(std::vector<int32_t>& r_faces, const ISampleSelector& p_selector = ISampleSelector()) const;

 private:
  IProperty m_faces;
};

class IXformSchema {
 public:
  IXformSchema() = default;
  explicit IXformSchema(const IObject& p_object);
  bool valid() const { return m_valid; }
  uint64_t getNumSamples() const;
  bool isConstant() const;
  const TimeSampling& getTimeSampling() const;
  // The local matrix (row-major, row vectors: translation in elements 12 to 14) of the
  // selected sample; the identity when the sample is missing or damaged.
  void get(double r_matrix[16], const ISampleSelector& p_selector = ISampleSelector()) const;
  bool getInheritsXforms(const ISampleSelector& p_selector = ISampleSelector()) const;

 private:
  bool m_valid = false;
  IProperty m_ops, m_values, m_inherits;
};

// Cameras and lights: only their samples and time sampling are read.
class ISampledSchema {
 public:
  ISampledSchema() = default;
  ISampledSchema(const IObject& p_object, const char* p_schema);
  bool valid() const { return m_valid; }
  uint64_t getNumSamples() const { return m_samples.getNumSamples(); }
  const TimeSampling& getTimeSampling() const { return m_samples.getTimeSampling(); }

 private:
  bool m_valid = false;
  IProperty m_samples;
};
using ICameraSchema = ISampledSchema;
using ILightSchema = ISampledSchema;

// A schema object: the child object of the parent with the name, and its schema.
template <typename Schema>
class ISchemaObject {
 public:
  ISchemaObject() = default;
  bool valid() const { return m_object.valid() && m_schema.valid(); }
  const IObject& getObject() const { return m_object; }
  const Schema& getSchema() const { return m_schema; }

 protected:
  IObject m_object;
  Schema m_schema;
};

class IPolyMesh : public ISchemaObject<IPolyMeshSchema> {
 public:
  static constexpr const char* kSchema = "AbcGeom_PolyMesh_v1";
  IPolyMesh() = default;
  IPolyMesh(const IObject& p_parent, const std::string& p_name);
  static bool matches(const MetaData& p_metaData) { return matchesSchema(p_metaData, kSchema); }
};
class ISubD : public ISchemaObject<ISubDSchema> {
 public:
  static constexpr const char* kSchema = "AbcGeom_SubD_v1";
  ISubD() = default;
  ISubD(const IObject& p_parent, const std::string& p_name);
  static bool matches(const MetaData& p_metaData) { return matchesSchema(p_metaData, kSchema); }
};
class IFaceSet : public ISchemaObject<IFaceSetSchema> {
 public:
  static constexpr const char* kSchema = "AbcGeom_FaceSet_v1";
  IFaceSet() = default;
  IFaceSet(const IObject& p_parent, const std::string& p_name);
  static bool matches(const MetaData& p_metaData) { return matchesSchema(p_metaData, kSchema); }
};
class IXform : public ISchemaObject<IXformSchema> {
 public:
  static constexpr const char* kSchema = "AbcGeom_Xform_v3";
  IXform() = default;
  IXform(const IObject& p_parent, const std::string& p_name);
  static bool matches(const MetaData& p_metaData) { return matchesSchema(p_metaData, kSchema); }
};
class ICamera : public ISchemaObject<ICameraSchema> {
 public:
  static constexpr const char* kSchema = "AbcGeom_Camera_v1";
  ICamera() = default;
  ICamera(const IObject& p_parent, const std::string& p_name);
  static bool matches(const MetaData& p_metaData) { return matchesSchema(p_metaData, kSchema); }
};
class ILight : public ISchemaObject<ILightSchema> {
 public:
  static constexpr const char* kSchema = "AbcGeom_Light_v1";
  ILight() = default;
  ILight(const IObject& p_parent, const std::string& p_name);
  static bool matches(const MetaData& p_metaData) { return matchesSchema(p_metaData, kSchema); }
};

}  // namespace abc
}  // namespace orvo
