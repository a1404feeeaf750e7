// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The Alembic core layout over the Ogawa container (ogawa.h): archive, objects, properties,
// time samplings and samples, in the shape the archive reader asks for them.
//
// Archive root group: [0] data: file version (i32, 0 supported), [1] data: library version,
// [2] group: the top object, [3] data: archive metadata, [4] data: time samplings, [5] data:
// indexed metadata. An object group: [0] its properties (a compound), [1..n] its children's
// groups, [last] data: the children's headers followed by 32 bytes of hashes. A compound
// property group: one group per property, [last] data: the property headers. A scalar
// property stores one data block per kept sample; an array property a values block and a
// dimensions block per kept sample. Sample blocks start with a 16-byte key.
//
// A property header: u32 info (bits 0-1 kind: compound, scalar, array; 2-3 the width of the
// numbers that follow: 1, 2 or 4 bytes; 4-7 value type; 8 a time-sampling index follows;
// 9 first and last changed sample follow; 10 homogeneous; 11 every sample the same; 12-19
// extent; 20-27 metadata index, 0xFF: the metadata follows), then for scalar and array
// properties the sample count, [first, last changed], [time-sampling index], then the name's
// size and the name, [the metadata's size and the metadata].
//
// Every size read from the file is checked against the block it lies in before use; a name or
// metadata string must end inside its block. A damaged header makes its object or compound
// invalid, a damaged sample reads as absent. Nothing is thrown. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "import/alembic/ogawa.h"

namespace orvo {

class Stream;

namespace abc {

enum Pod : uint8_t {
  kBooleanPOD = 0, kUint8POD, kInt8POD, kUint16POD, kInt16POD, kUint32POD, kInt32POD, kUint64POD, kInt64POD,
  kFloat16POD, kFloat32POD, kFloat64POD, kStringPOD, kWstringPOD, kUnknownPOD = 127
};
// Bytes of one value; 0 for strings and unknown types.
uint32_t podBytes(Pod p_pod);

// "key=value;key=value" pairs.
class MetaData {
 public:
  void deserialize(const std::string& p_text);
  std::string get(const std::string& p_key) const;
  std::vector<std::pair<std::string, std::string>> entries;
};

class TimeSampling {
 public:
  enum Kind : uint8_t { Uniform, Cyclic, Acyclic };
  Kind kind = Uniform;
  double timePerCycle = 1.0;
  std::vector<double> times{0.0};  // the start times of one cycle (all times when acyclic)

  double getSampleTime(uint64_t p_index) const;
  // Index and time of the sample at or before p_time, of the one at or after it, and of the
  // nearest one (the earlier on a tie), among p_count samples; clamped to the samples.
  std::pair<uint64_t, double> getFloorIndex(double p_time, uint64_t p_count) const;
  std::pair<uint64_t, double> getCeilIndex(double p_time, uint64_t p_count) const;
  std::pair<uint64_t, double> getNearIndex(double p_time, uint64_t p_count) const;
};

// Which sample to read: an index, or (index -1) the sample nearest a time.
struct ISampleSelector {
  ISampleSelector() = default;
  explicit ISampleSelector(uint64_t p_index) : index(int64_t(p_index)) {}
  static ISampleSelector nearest(double p_time) {
    ISampleSelector s;
    s.index = -1;
    s.time = p_time;
    return s;
  }
  uint64_t resolve(const TimeSampling& p_sampling, uint64_t p_count) const;

  int64_t index = 0;
  double time = 0.0;
};

enum class PropertyType : uint8_t { Compound, Scalar, Array };

struct PropertyHeader {
  std::string name;
  PropertyType type = PropertyType::Compound;
  Pod pod = kUnknownPOD;
  uint8_t extent = 0;
  bool homogeneous = false;
  uint32_t numSamples = 0;
  uint32_t firstChanged = 0;
  uint32_t lastChanged = 0;
  uint32_t timeSamplingIndex = 0;
  MetaData metaData;
};

struct ObjectHeader {
  std::string name;
  std::string fullName;
  MetaData metaData;
};

// One read sample: the values as stored and the dimensions (the count is their product, each
// value `extent` numbers of the type).
struct ArraySample {
  std::vector<uint8_t> bytes;
  std::vector<uint64_t> dims;
  Pod pod = kUnknownPOD;
  uint8_t extent = 0;
  uint64_t count() const;
  template <typename T>
  const T* data() const {
    return reinterpret_cast<const T*>(bytes.data());
  }
};

struct ArchiveData;

// A scalar or array property.
class IProperty {
 public:
  IProperty() = default;
  IProperty(std::shared_ptr<const ArchiveData> p_archive, uint32_t p_group, PropertyHeader p_header);
  bool valid() const { return m_archive != nullptr; }
  const PropertyHeader& getHeader() const { return m_header; }
  bool isArray() const { return m_header.type == PropertyType::Array; }
  uint64_t getNumSamples() const { return valid() ? m_header.numSamples : 0; }
  // No samples, or every sample the same.
  bool isConstant() const;
  const TimeSampling& getTimeSampling() const;
  // Reads the selected sample; false (r_sample empty) when there is none or it is damaged.
  bool get(ArraySample& r_sample, const ISampleSelector& p_selector = ISampleSelector()) const;

 private:
  std::shared_ptr<const ArchiveData> m_archive;
  uint32_t m_group = 0;
  PropertyHeader m_header;
};

class ICompoundProperty {
 public:
  ICompoundProperty() = default;
  ICompoundProperty(std::shared_ptr<const ArchiveData> p_archive, uint32_t p_group, PropertyHeader p_header);
  bool valid() const { return m_archive != nullptr; }
  const PropertyHeader& getHeader() const { return m_header; }
  size_t getNumProperties() const { return m_headers.size(); }
  const PropertyHeader& getPropertyHeader(size_t p_index) const { return m_headers[p_index]; }
  const PropertyHeader* getPropertyHeader(const std::string& p_name) const;
  // The scalar or array property of the name (invalid when there is none or it is a compound).
  IProperty getProperty(const std::string& p_name) const;
  ICompoundProperty getCompound(const std::string& p_name) const;

 private:
  std::shared_ptr<const ArchiveData> m_archive;
  uint32_t m_group = 0;
  PropertyHeader m_header;
  std::vector<PropertyHeader> m_headers;
  std::vector<uint32_t> m_groups;
};

// An object. An instance (metadata "isInstance=1", its source path in the string property
// ".instanceSource") is handed out by getChild as the object it names: that object's metadata,
// properties and children under the instance's own name and path. An instance whose source is
// missing, or whose source contains the instance itself (which would nest without end), reads
// as invalid.
class IObject {
 public:
  IObject() = default;
  bool valid() const { return m_archive != nullptr; }
  const ObjectHeader& getHeader() const { return m_header; }
  const std::string& getName() const { return m_header.name; }
  size_t getNumChildren() const { return m_children.size(); }
  // The child's header as stored (for an instance: its own metadata, not its source's).
  const ObjectHeader& getChildHeader(size_t p_index) const { return m_children[p_index]; }
  // The child object; invalid when it is damaged.
  IObject getChild(size_t p_index) const;
  IObject getChild(const std::string& p_name) const;
  ICompoundProperty getProperties() const;
  std::shared_ptr<const ArchiveData> archive() const { return m_archive; }
  // An instance as handed out, and any object reached through one.
  bool isInstanceRoot() const { return m_instanceRoot; }
  bool isInstanceDescendant() const { return m_instanced; }

 private:
  friend class IArchive;
  std::shared_ptr<const ArchiveData> m_archive;
  uint32_t m_group = 0;
  ObjectHeader m_header;
  std::vector<ObjectHeader> m_children;
  std::vector<uint32_t> m_childGroups;
  uint32_t m_propertyGroup = 0;
  std::vector<uint32_t> m_path;  // groups of the objects from the top to this one
  bool m_instanceRoot = false;
  bool m_instanced = false;
  bool open(std::shared_ptr<const ArchiveData> p_archive, uint32_t p_group, ObjectHeader p_header);
  // The object a source path names, from the top; instances on the way are followed, at most
  // r_hops of them in all.
  IObject resolve(const std::string& p_path, uint32_t& r_hops) const;
  std::string instanceSource() const;
};

class IArchive {
 public:
  IArchive() = default;
  // Opens the archive on the stream (which must outlive it). Never throws: a failure leaves the
  // archive invalid with the reason in its error log.
  explicit IArchive(Stream& p_stream);
  bool valid() const { return m_data != nullptr && m_error.empty(); }
  const std::string& getErrorLog() const { return m_error; }
  IObject getTop() const;
  uint32_t getNumTimeSamplings() const;
  // Time sampling p_index; the default (uniform, one second from 0) outside them.
  const TimeSampling& getTimeSampling(uint32_t p_index) const;
  uint16_t ogawaVersion() const;

 private:
  std::shared_ptr<ArchiveData> m_data;
  std::string m_error;
};

}  // namespace abc
}  // namespace orvo
