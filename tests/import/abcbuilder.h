// Small Alembic archives (Ogawa container) written in memory for the reader's tests: objects
// with metadata, children and properties, properties with their samples, time samplings; and
// the raw Ogawa writer under it for damaged containers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kvtest {

using AbcBytes = std::vector<uint8_t>;

// Ogawa blocks appended after the 16-byte header; groups are written after their children.
class OgawaWriter {
 public:
  // Set in a child value that names a data block, clear for a group; the other 63 bits are the
  // block's position.
  static constexpr uint64_t kData = uint64_t(1) << 63;
  OgawaWriter() : bytes(16, 0) { std::memcpy(bytes.data(), "Ogawa\xff\x00\x01", 8); }
  // A data block; the child value naming it.
  uint64_t data(const AbcBytes& p_payload) {
    // An empty payload writes no block and is named by the bare flag. Otherwise an 8-byte length
    // precedes the bytes: on a fresh writer a 4-byte payload lands at 16 and the next block at 28.
    if (p_payload.empty()) return kData;
    const uint64_t at = bytes.size();
    u64(p_payload.size());
    bytes.insert(bytes.end(), p_payload.begin(), p_payload.end());
    return at | kData;
  }
  // Takes values returned by data() and group(), so children must be written first. An empty list
  // writes nothing and gives 0.
  uint64_t group(const std::vector<uint64_t>& p_children) {
    if (p_children.empty()) return 0;
    const uint64_t at = bytes.size();
    u64(p_children.size());
    for (uint64_t c : p_children) u64(c);
    return at;
  }
  void setRoot(uint64_t p_position) { put64(8, p_position); }
  // Overwrites in place, lowest byte first, and never grows the buffer: p_at + 8 must lie within
  // it.
  void put64(size_t p_at, uint64_t p_value) {
    for (int i = 0; i < 8; ++i) bytes[p_at + size_t(i)] = uint8_t(p_value >> (8 * i));
  }
  void u64(uint64_t p_value) {
    for (int i = 0; i < 8; ++i) bytes.push_back(uint8_t(p_value >> (8 * i)));
  }
  AbcBytes bytes;
};

template <typename T>
AbcBytes bytesOf(const std::vector<T>& p_values) {
  AbcBytes out(p_values.size() * sizeof(T));
  // data() of an empty vector may be null, which memcpy must not be given even for zero bytes.
  if (!out.empty()) std::memcpy(out.data(), p_values.data(), out.size());
  return out;
}

// A compound uses children and ignores samples; the other kinds do the reverse.
struct AbcProperty {
  std::string name;
  int kind = 0;  // 0 compound, 1 scalar, 2 array
  int pod = 10;  // value type (10 float32)
  int extent = 1;
  bool constant = false;  // one stored sample stands for all
  // Index into the table write() builds: 0 is the default sampling, 1 the first one passed to
  // write().
  uint32_t timeSampling = 0;
  std::string metaData;
  std::vector<AbcBytes> samples;  // values of each sample
  std::vector<AbcProperty> children;

  static AbcProperty compound(const std::string& p_name, std::vector<AbcProperty> p_children,
                              const std::string& p_meta = std::string()) {
    AbcProperty p;
    p.name = p_name;
    p.children = std::move(p_children);
    p.metaData = p_meta;
    return p;
  }
  template <typename T>
  static AbcProperty values(int p_kind, const std::string& p_name, int p_pod, int p_extent,
                            const std::vector<std::vector<T>>& p_samples, uint32_t p_timeSampling = 0) {
    AbcProperty p;
    p.name = p_name;
    p.kind = p_kind;
    p.pod = p_pod;
    p.extent = p_extent;
    p.timeSampling = p_timeSampling;
    for (const auto& s : p_samples) p.samples.push_back(bytesOf(s));
    // Samples are compared byte for byte: {a, a} is constant, {a, b} is not. A lone sample stays
    // false, since compound() covers it with n <= 1.
    p.constant = p.samples.size() > 1;
    for (size_t i = 1; i < p.samples.size(); ++i) p.constant &= p.samples[i] == p.samples[0];
    return p;
  }
};

struct AbcObject {
  std::string name;
  std::string metaData;
  std::vector<AbcProperty> properties;
  std::vector<AbcObject> children;
};

struct AbcTimeSampling {
  double timePerCycle = 1.0;
  std::vector<double> times{0.0};
};

class AbcWriter {
 public:
  // The root group goes last, once the positions of its six children are known. The writer keeps
  // its bytes, so a second call appends to the first archive and moves the root; use a new
  // AbcWriter for each archive.
  AbcBytes write(const AbcObject& p_top, const std::vector<AbcTimeSampling>& p_samplings = {}) {
    const uint64_t version = w.data(AbcBytes{0, 0, 0, 0});
    const uint64_t library = w.data(AbcBytes{0x31, 0x2a, 0, 0});
    const uint64_t top = object(p_top);
    const uint64_t meta = w.data(AbcBytes());
    AbcBytes ts;
    std::vector<AbcTimeSampling> samplings{AbcTimeSampling()};
    samplings.insert(samplings.end(), p_samplings.begin(), p_samplings.end());
    for (const AbcTimeSampling& s : samplings) {
      // An entry with n times takes 4 + 8 + 4 + 8 * n bytes, so the default one takes 24.
      put(ts, uint32_t(s.times.size()), 4);
      putDouble(ts, s.timePerCycle);
      put(ts, uint32_t(s.times.size()), 4);
      for (double t : s.times) putDouble(ts, t);
    }
    const uint64_t timeSamplings = w.data(ts);
    const uint64_t indexed = w.data(AbcBytes());
    // The children carry no names; their order is what identifies them.
    w.setRoot(w.group({version, library, top, meta, timeSamplings, indexed}));
    return w.bytes;
  }
  OgawaWriter w;

  // Lowest byte first; bits beyond p_size bytes are dropped.
  static void put(AbcBytes& r_bytes, uint64_t p_value, int p_size) {
    for (int i = 0; i < p_size; ++i) r_bytes.push_back(uint8_t(p_value >> (8 * i)));
  }
  static void putDouble(AbcBytes& r_bytes, double p_value) {
    uint64_t bits;
    std::memcpy(&bits, &p_value, 8);
    put(r_bytes, bits, 8);
  }
  static void putText(AbcBytes& r_bytes, const std::string& p_text) { r_bytes.insert(r_bytes.end(), p_text.begin(), p_text.end()); }

 private:
  // The 16 bytes ahead of the values take the place of the sample's key, and make even an empty
  // sample a real block instead of the bare flag.
  uint64_t sampleBlock(const AbcBytes& p_values) {
    AbcBytes block(16, 0);
    block.insert(block.end(), p_values.begin(), p_values.end());
    return w.data(block);
  }
  // Writes the values alone; name, type and counts go into the parent compound's headers. An array
  // sample takes two children, values and an empty dimensions block: three differing samples give
  // six children, three equal ones two.
  uint64_t property(const AbcProperty& p_property) {
    std::vector<uint64_t> children;
    if (p_property.kind == 0) return compound(p_property.children);
    const size_t stored = p_property.constant ? 1 : p_property.samples.size();
    for (size_t i = 0; i < stored; ++i) {
      children.push_back(sampleBlock(p_property.samples[i]));
      if (p_property.kind == 2) children.push_back(w.data(AbcBytes()));
    }
    return w.group(children);
  }
  // The headers block follows one child per property, in the same order, so a header's place picks
  // its child.
  uint64_t compound(const std::vector<AbcProperty>& p_properties) {
    std::vector<uint64_t> children;
    AbcBytes headers;
    for (const AbcProperty& p : p_properties) {
      children.push_back(property(p));
      // The 2 at bit 2 is the size hint for the 4-byte fields below, and 0xFF at bit 20 goes with
      // metadata written inline. pod must fit 4 bits and extent 8, or they run into their
      // neighbours. Changing float points on sampling 0 give 0x0FF032AA: kind 2, pod 10, extent 3
      // and the 0x200 flag.
      uint32_t info = uint32_t(p.kind) | (2u << 2) | (0xFFu << 20);
      if (p.kind != 0) {
        const size_t n = p.samples.size();
        info |= uint32_t(p.pod) << 4;
        info |= uint32_t(p.extent) << 12;
        if (p.timeSampling) info |= 0x100;
        if (p.constant || n <= 1) info |= 0x800;
        else info |= 0x200;
        put(headers, info, 4);
        // The full count, even when the samples are equal and property() stores one.
        put(headers, n, 4);
        if (!(p.constant || n <= 1)) {
          // First and last changing sample. Three samples give 1 and 2, which matches property()
          // storing a block for each of them.
          put(headers, 1, 4);
          put(headers, n - 1, 4);
        }
        if (p.timeSampling) put(headers, p.timeSampling, 4);
      } else {
        put(headers, info, 4);
      }
      put(headers, p.name.size(), 4);
      putText(headers, p.name);
      put(headers, p.metaData.size(), 4);
      putText(headers, p.metaData);
    }
    children.push_back(w.data(headers));
    return w.group(children);
  }
  // An object's name and metadata are written by its parent, so those of the top object do not
  // reach the file. Children are the property compound, the sub-objects in header order, then the
  // headers.
  uint64_t object(const AbcObject& p_object) {
    std::vector<uint64_t> children{compound(p_object.properties)};
    if (children[0] == 0) children[0] = 0;
    AbcBytes headers;
    for (const AbcObject& c : p_object.children) {
      children.push_back(object(c));
      put(headers, c.name.size(), 4);
      putText(headers, c.name);
      put(headers, 0xFF, 1);
      put(headers, c.metaData.size(), 4);
      putText(headers, c.metaData);
    }
    headers.resize(headers.size() + 32, 0);
    children.push_back(w.data(headers));
    return w.group(children);
  }
};

// For "AbcGeom_Xform_v3" and ".xform" this gives
// "schema=AbcGeom_Xform_v3;schemaObjTitle=AbcGeom_Xform_v3:.xform".
inline std::string schemaMeta(const char* p_schema, const char* p_compound) {
  return std::string("schema=") + p_schema + ";schemaObjTitle=" + p_schema + ":" + p_compound;
}

// A poly mesh object: positions per sample, one face-index and face-count list for all (or one
// per sample when p_indices has as many lists as p_positions).
inline AbcObject polyMeshObject(const std::string& p_name, const std::vector<std::vector<float>>& p_positions,
                                const std::vector<std::vector<int32_t>>& p_indices,
                                const std::vector<std::vector<int32_t>>& p_counts, uint32_t p_timeSampling = 0,
                                std::vector<AbcProperty> p_extra = {}) {
  AbcObject o;
  o.name = p_name;
  o.metaData = schemaMeta("AbcGeom_PolyMesh_v1", ".geom");
  // Each position list is flat, three floats per point. A single index list becomes a one-sample
  // property, which compound() flags with 0x800.
  std::vector<AbcProperty> geom{AbcProperty::values<float>(2, "P", 10, 3, p_positions, p_timeSampling),
                                AbcProperty::values<int32_t>(2, ".faceIndices", 6, 1, p_indices, p_timeSampling),
                                AbcProperty::values<int32_t>(2, ".faceCounts", 6, 1, p_counts, p_timeSampling)};
  geom.insert(geom.end(), p_extra.begin(), p_extra.end());
  o.properties.push_back(AbcProperty::compound(".geom", geom));
  return o;
}

// A transform: one list of (op byte, values) per sample, and the inherits flag per sample.
inline AbcObject xformObject(const std::string& p_name, const std::vector<uint8_t>& p_ops,
                             const std::vector<std::vector<double>>& p_values, const std::vector<uint8_t>& p_inherits,
                             uint32_t p_timeSampling = 0) {
  AbcObject o;
  o.name = p_name;
  o.metaData = schemaMeta("AbcGeom_Xform_v3", ".xform");
  std::vector<AbcProperty> xform;
  AbcProperty ops = AbcProperty::values<uint8_t>(1, ".ops", 1, int(p_ops.size()), {p_ops});
  xform.push_back(ops);
  // The extent comes from the first sample, so all lists need the same length. Without values the
  // property is left out, as .inherits is below.
  if (!p_values.empty())
    xform.push_back(AbcProperty::values<double>(1, ".vals", 11, int(p_values[0].size()), p_values, p_timeSampling));
  std::vector<std::vector<uint8_t>> inherits;
  for (uint8_t v : p_inherits) inherits.push_back({v});
  if (!inherits.empty()) xform.push_back(AbcProperty::values<uint8_t>(1, ".inherits", 0, 1, inherits, p_timeSampling));
  o.properties.push_back(AbcProperty::compound(".xform", xform));
  return o;
}

}  // namespace kvtest
