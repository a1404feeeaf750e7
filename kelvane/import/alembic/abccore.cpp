// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "import/alembic/abccore.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/stream.h"

namespace orvo {
namespace abc {

// What every object and property of one opened archive shares. IArchive's constructor fills it and
// publishes it as a shared_ptr to const, so whatever is made from it keeps the Ogawa reader alive.
// Headers refer to both tables by position, so the order of their entries must stay that of the
// file.
struct ArchiveData {
  OgawaArchive ogawa;
  std::vector<TimeSampling> timeSamplings;
  std::vector<MetaData> indexedMetaData;
  uint32_t topGroup = 0;

  // The whole payload of a child data block; false when the child is no data block or lies
  // outside the file.
  bool readBlock(uint32_t p_group, uint64_t p_child, std::vector<uint8_t>& r_bytes) const {
    uint64_t position = 0, size = 0;
    // Cleared before the lookup, so no bytes of an earlier block remain when the child is missing.
    // An empty result together with true means a block of size zero, which get() accepts as an
    // empty sample.
    r_bytes.clear();
    if (!ogawa.childData(p_group, p_child, position, size)) return false;
    r_bytes.resize(size_t(size));
    return ogawa.readData(position, size, 0, size, r_bytes.data());
  }
};

namespace {

// Instances followed inside one source path, so that instances naming each other end.
constexpr uint32_t kMaxInstanceHops = 64;

// The root has no stored header of its own, so getTop() and resolve() both open it with this one.
// Its full name "/" is the value open() tests for when it joins child paths.
const ObjectHeader& topHeader() {
  static const ObjectHeader s_topHeader{std::string(1, 'A') + "BC", std::string(1, '/'), MetaData()};
  return s_topHeader;
}

const TimeSampling& defaultTimeSampling() {
  static const TimeSampling s_default;
  return s_default;
}

// Reads values from a header block with bounds checks; any failure sticks.
class BlockReader {
 public:
  // p_end may lie before the end of the bytes, which is how open() keeps the trailing hashes out
  // of the header list; it must not exceed the block's size.
  explicit BlockReader(const std::vector<uint8_t>& p_bytes, size_t p_end) : m_bytes(p_bytes), m_end(p_end) {}
  bool ok() const { return m_ok; }
  bool atEnd() const { return m_pos >= m_end; }
  uint64_t uint(uint32_t p_bytes) {
    // m_pos never passes m_end, so the subtraction cannot wrap. After a failure every read yields
    // 0, which lets callers read several fields and test ok() once.
    if (!m_ok || p_bytes > m_end - m_pos) {
      m_ok = false;
      return 0;
    }
    uint64_t value = 0;
    // Little-endian: the loop starts at the highest byte, so the bytes 01 02 give 0x0201 = 513.
    for (uint32_t i = p_bytes; i-- > 0;) value = (value << 8) | m_bytes[m_pos + i];
    m_pos += p_bytes;
    return value;
  }
  double f64() {
    const uint64_t bits = uint(8);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
  }
  // A string of p_size bytes, which must end inside the block.
  std::string text(uint64_t p_size) {
    // The size comes from the file and may be any 64-bit value; comparing it with what is left
    // avoids the overflow that m_pos + p_size could have.
    if (!m_ok || p_size > m_end - m_pos) {
      m_ok = false;
      return std::string();
    }
    std::string value(reinterpret_cast<const char*>(m_bytes.data() + m_pos), size_t(p_size));
    m_pos += size_t(p_size);
    return value;
  }
  void fail() { m_ok = false; }

 private:
  // A reference, not a copy: the block must outlive the reader and must not be resized while it is
  // in use.
  const std::vector<uint8_t>& m_bytes;
  size_t m_end;
  size_t m_pos = 0;
  bool m_ok = true;
};

// The size hint of a property header: 0 one byte, 1 two, 2 four.
uint32_t hintBytes(uint32_t p_hint) { return p_hint == 0 ? 1 : p_hint == 1 ? 2 : 4; }

// Each header starts with a 32-bit info word: bits 0-1 kind, 2-3 size hint, 4-7 pod, 8-11 flags,
// 12-19 extent, 20-27 metadata index. 0x30A2, for example, is an array (kind 2) with one-byte
// sizes, pod 10, extent 3, no flags and metadata entry 0; a sample count, a name size and the name
// follow it.
bool readPropertyHeaders(const ArchiveData& p_archive, const std::vector<uint8_t>& p_bytes,
                         std::vector<PropertyHeader>& r_headers) {
  BlockReader in(p_bytes, p_bytes.size());
  while (in.ok() && !in.atEnd()) {
    PropertyHeader header;
    const uint32_t info = uint32_t(in.uint(4));
    const uint32_t kind = info & 0x3;
    const uint32_t sizeBytes = hintBytes((info >> 2) & 0x3);
    // A compound has no sample fields: its name size comes directly after the info word.
    if (kind == 0) {
      header.type = PropertyType::Compound;
    } else {
      header.type = kind == 1 ? PropertyType::Scalar : PropertyType::Array;
      const uint32_t pod = (info >> 4) & 0xF;
      if (pod > kWstringPOD) return false;
      header.pod = Pod(pod);
      header.extent = uint8_t((info >> 12) & 0xFF);
      header.homogeneous = (info & 0x400) != 0;
      header.numSamples = uint32_t(in.uint(sizeBytes));
      // The changed range decides which samples get() finds stored. Flag 0x200 gives it explicitly
      // and 0x800 marks a property whose samples are all equal (0, 0). With neither, every sample
      // after the first counts as changed: 5 samples give 1 to 4.
      if (info & 0x200) {
        header.firstChanged = uint32_t(in.uint(sizeBytes));
        header.lastChanged = uint32_t(in.uint(sizeBytes));
      } else if (info & 0x800) {
        header.firstChanged = 0;
        header.lastChanged = 0;
      } else {
        header.firstChanged = 1;
        header.lastChanged = header.numSamples > 0 ? header.numSamples - 1 : 0;
      }
      // The pair (1, 0) is what the default above produces for zero or one sample, so it is the
      // one reversed range let through. Any other would make last - first wrap in get().
      if (header.firstChanged > header.lastChanged && !(header.firstChanged == 1 && header.lastChanged == 0))
        return false;
      if (header.lastChanged >= header.numSamples && header.lastChanged != 0) return false;
      if (info & 0x100) header.timeSamplingIndex = uint32_t(in.uint(sizeBytes));
      // Checked here even when the index was not stored, so a header that passes refers to an
      // existing sampling.
      if (header.timeSamplingIndex >= p_archive.timeSamplings.size()) return false;
    }
    header.name = in.text(in.uint(sizeBytes));
    const uint32_t metaIndex = (info >> 20) & 0xFF;
    // 0xFF means the metadata text follows in place, with its own size; any other value is an
    // entry of the archive's shared table.
    if (metaIndex == 0xFF) {
      header.metaData.deserialize(in.text(in.uint(sizeBytes)));
    } else if (metaIndex < p_archive.indexedMetaData.size()) {
      header.metaData = p_archive.indexedMetaData[metaIndex];
    } else {
      return false;
    }
    // Tested before the push, because a truncated header reads as zeros and empty strings and
    // would otherwise be listed as a property.
    if (!in.ok()) return false;
    r_headers.push_back(std::move(header));
  }
  return in.ok();
}

}  // namespace

// 0 covers the string types, whose values have no fixed size; get() uses that to choose its string
// branch.
uint32_t podBytes(Pod p_pod) {
  switch (p_pod) {
    case kBooleanPOD:
    case kUint8POD:
    case kInt8POD: return 1;
    case kUint16POD:
    case kInt16POD:
    case kFloat16POD: return 2;
    case kUint32POD:
    case kInt32POD:
    case kFloat32POD: return 4;
    case kUint64POD:
    case kInt64POD:
    case kFloat64POD: return 8;
    default: return 0;
  }
}

// Replaces the entries with the "key=value" pieces between semicolons. Only the first equals sign
// splits, so "a=1;b=x=y" gives a: "1" and b: "x=y"; a piece without one is dropped.
void MetaData::deserialize(const std::string& p_text) {
  entries.clear();
  size_t start = 0;
  while (start < p_text.size()) {
    size_t end = p_text.find(';', start);
    if (end == std::string::npos) end = p_text.size();
    const std::string pair = p_text.substr(start, end - start);
    const size_t equals = pair.find('=');
    if (equals != std::string::npos) entries.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
    start = end + 1;
  }
}

// The first entry wins when a key is repeated, and a missing key looks the same as one with an
// empty value.
std::string MetaData::get(const std::string& p_key) const {
  for (const auto& entry : entries) {
    if (entry.first == p_key) return entry.second;
  }
  return std::string();
}

// Cyclic samplings repeat their times once per cycle: with times {0, 0.3} and a cycle of 1, index
// 5 is entry 1 of cycle 2, so 2.3. Acyclic ones have only the listed times, and an index past them
// gets the last.
double TimeSampling::getSampleTime(uint64_t p_index) const {
  if (times.empty()) return 0.0;
  switch (kind) {
    case Uniform: return times[0] + timePerCycle * double(p_index);
    case Cyclic: {
      const uint64_t n = times.size();
      return times[p_index % n] + timePerCycle * double(p_index / n);
    }
    case Acyclic: break;
  }
  return times[p_index < times.size() ? size_t(p_index) : times.size() - 1];
}

// A binary search, which needs sample times that do not decrease with the index.
std::pair<uint64_t, double> TimeSampling::getFloorIndex(double p_time, uint64_t p_count) const {
  if (p_count == 0) return {0, 0.0};
  // The last sample whose time is at or before p_time (sample 0 when none is).
  uint64_t low = 0, high = p_count - 1;
  // Written as a negated "less than" so that a NaN time also ends at sample 0.
  if (!(getSampleTime(0) < p_time)) return {0, getSampleTime(0)};
  while (low < high) {
    // Rounds up so the range shrinks each time: with low 0 and high 1, a mid rounded down would be
    // 0 and low = mid would loop forever.
    const uint64_t mid = low + (high - low + 1) / 2;
    if (getSampleTime(mid) <= p_time) low = mid;
    else high = mid - 1;
  }
  return {low, getSampleTime(low)};
}

std::pair<uint64_t, double> TimeSampling::getCeilIndex(double p_time, uint64_t p_count) const {
  if (p_count == 0) return {0, 0.0};
  const auto floor = getFloorIndex(p_time, p_count);
  // The floor sample is also the answer when it is not before p_time (an exact hit, or a time
  // before the first sample) and when no later sample exists.
  if (floor.second >= p_time || floor.first + 1 >= p_count) return floor;
  return {floor.first + 1, getSampleTime(floor.first + 1)};
}

std::pair<uint64_t, double> TimeSampling::getNearIndex(double p_time, uint64_t p_count) const {
  if (p_count == 0) return {0, 0.0};
  const auto floor = getFloorIndex(p_time, p_count);
  const auto ceil = getCeilIndex(p_time, p_count);
  // A tie goes to the earlier sample: with samples at 2 and 3, time 2.5 gives 2.
  if (std::fabs(p_time - floor.second) <= std::fabs(ceil.second - p_time)) return floor;
  return ceil;
}

// A nonnegative index takes precedence over the time and is clamped to the last sample. The 0
// returned for an empty property is no usable index, so get() tests numSamples first.
uint64_t ISampleSelector::resolve(const TimeSampling& p_sampling, uint64_t p_count) const {
  if (p_count == 0) return 0;
  if (index >= 0) return uint64_t(index) < p_count ? uint64_t(index) : p_count - 1;
  return p_sampling.getNearIndex(time, p_count).first;
}

uint64_t ArraySample::count() const {
  // A sample without dimensions counts as empty, not as the 1 an empty product would give.
  uint64_t n = dims.empty() ? 0 : 1;
  for (uint64_t d : dims) n *= d;
  return n;
}

// ---- properties ----

IProperty::IProperty(std::shared_ptr<const ArchiveData> p_archive, uint32_t p_group, PropertyHeader p_header)
    : m_archive(std::move(p_archive)), m_group(p_group), m_header(std::move(p_header)) {}

bool IProperty::isConstant() const {
  // An invalid property counts as constant, as does one with no samples or a single one.
  return !valid() || m_header.numSamples <= 1 || (m_header.firstChanged == 0 && m_header.lastChanged == 0);
}

const TimeSampling& IProperty::getTimeSampling() const {
  if (!valid() || m_header.timeSamplingIndex >= m_archive->timeSamplings.size()) return defaultTimeSampling();
  return m_archive->timeSamplings[m_header.timeSamplingIndex];
}

bool IProperty::get(ArraySample& r_sample, const ISampleSelector& p_selector) const {
  r_sample = ArraySample();
  if (!valid() || m_header.numSamples == 0) return false;
  const uint64_t index = p_selector.resolve(getTimeSampling(), m_header.numSamples);
  const uint64_t first = m_header.firstChanged, last = m_header.lastChanged;
  uint64_t stored = 0;
  // Only samples in the changed range are stored, after sample 0. With a range of 3 to 5 and 10
  // samples, indices 0-2 read stored sample 0, 3 reads 1, 4 reads 2, and 5-9 read 3.
  if ((first == 0 && last == 0) || index < first) stored = 0;
  else if (index >= last) stored = last - first + 1;
  else stored = index - first + 1;

  const bool array = m_header.type == PropertyType::Array;
  std::vector<uint8_t> block;
  // An array keeps two blocks per stored sample, values at 2n and dimensions at 2n + 1; a scalar
  // keeps one.
  if (!m_archive->readBlock(m_group, array ? stored * 2 : stored, block)) return false;
  r_sample.pod = m_header.pod;
  r_sample.extent = m_header.extent;
  // A block of size zero is a valid sample with no values, unlike one too short for the 16 bytes
  // that precede the values.
  if (block.empty()) {
    r_sample.dims.push_back(0);
    return true;
  }
  if (block.size() < 16) return false;
  r_sample.bytes.assign(block.begin() + 16, block.end());
  // One value is extent pods wide: three 4-byte pods make 12 bytes, so 36 bytes hold 3 values.
  const uint64_t valueBytes = uint64_t(podBytes(m_header.pod)) * m_header.extent;
  std::vector<uint8_t> dims;
  if (array && !m_archive->readBlock(m_group, stored * 2 + 1, dims)) return false;
  if (valueBytes == 0) {
    // Strings: the values are NUL-terminated; only their number is checked here.
    if (m_header.pod != kStringPOD && m_header.pod != kWstringPOD) return false;
    uint64_t count = 0;
    for (uint8_t b : r_sample.bytes) count += b == 0 ? 1 : 0;
    r_sample.dims.push_back(count);
    return true;
  }
  if (r_sample.bytes.size() % valueBytes != 0) return false;
  const uint64_t count = r_sample.bytes.size() / valueBytes;
  if (!array) {
    if (count != 1) return false;
    r_sample.dims.push_back(1);
    return true;
  }
  // Without stored dimensions the array is one-dimensional and its length follows from the byte
  // count.
  if (dims.empty()) {
    r_sample.dims.push_back(count);
    return true;
  }
  // Dimensions are 64-bit little-endian numbers, at most eight of them.
  if (dims.size() % 8 != 0 || dims.size() > 8 * 8) return false;
  uint64_t product = 1;
  for (size_t i = 0; i < dims.size(); i += 8) {
    uint64_t d = 0;
    for (int b = 7; b >= 0; --b) d = (d << 8) | dims[i + size_t(b)];
    // Dividing before multiplying keeps the product at or below count, so large dimensions from
    // the file cannot overflow it into a false match.
    if (d != 0 && product > count / d) return false;
    product *= d;
    r_sample.dims.push_back(d);
  }
  if (product != count) return false;
  return true;
}

ICompoundProperty::ICompoundProperty(std::shared_ptr<const ArchiveData> p_archive, uint32_t p_group,
                                     PropertyHeader p_header)
    : m_header(std::move(p_header)) {
  const OgawaArchive& ogawa = p_archive->ogawa;
  const uint64_t children = ogawa.numChildren(p_group);
  if (children == 0) {
    // An empty group: a compound without properties.
    m_archive = std::move(p_archive);
    m_group = p_group;
    return;
  }
  // Everything is collected in locals and moved to the members after the last check, so a damaged
  // group leaves m_archive unset. The headers are in the group's last child.
  std::vector<uint8_t> block;
  std::vector<PropertyHeader> headers;
  if (!p_archive->readBlock(p_group, children - 1, block) || !readPropertyHeaders(*p_archive, block, headers)) return;
  if (headers.size() > children - 1) return;
  std::vector<uint32_t> groups(headers.size(), 0);
  for (size_t i = 0; i < headers.size(); ++i) {
    // Header i describes child i, so m_headers and m_groups stay parallel; the lookups below use
    // one index for both.
    if (!ogawa.childGroup(p_group, i, groups[i])) return;
  }
  m_archive = std::move(p_archive);
  m_group = p_group;
  m_headers = std::move(headers);
  m_groups = std::move(groups);
}

// The pointer goes into m_headers and is valid only as long as this compound and its list are.
const PropertyHeader* ICompoundProperty::getPropertyHeader(const std::string& p_name) const {
  for (const PropertyHeader& header : m_headers) {
    if (header.name == p_name) return &header;
  }
  return nullptr;
}

IProperty ICompoundProperty::getProperty(const std::string& p_name) const {
  // Compounds are skipped, so a name that belongs only to a compound gives an invalid property;
  // getCompound() is the counterpart.
  for (size_t i = 0; i < m_headers.size(); ++i) {
    if (m_headers[i].name == p_name && m_headers[i].type != PropertyType::Compound)
      return IProperty(m_archive, m_groups[i], m_headers[i]);
  }
  return IProperty();
}

ICompoundProperty ICompoundProperty::getCompound(const std::string& p_name) const {
  for (size_t i = 0; i < m_headers.size(); ++i) {
    if (m_headers[i].name == p_name && m_headers[i].type == PropertyType::Compound)
      return ICompoundProperty(m_archive, m_groups[i], m_headers[i]);
  }
  return ICompoundProperty();
}

// ---- objects ----

bool IObject::open(std::shared_ptr<const ArchiveData> p_archive, uint32_t p_group, ObjectHeader p_header) {
  const OgawaArchive& ogawa = p_archive->ogawa;
  const uint64_t children = ogawa.numChildren(p_group);
  // [0] properties, [1..n] children, [last] the children's headers and 32 bytes of hashes.
  if (children < 2 || !ogawa.isChildGroup(p_group, 0)) return false;
  std::vector<uint8_t> block;
  if (!p_archive->readBlock(p_group, children - 1, block)) return false;
  std::vector<ObjectHeader> headers;
  // The reader stops before the hashes. A block of 32 bytes or fewer has no room for headers and
  // means no children.
  if (block.size() > 32) {
    BlockReader in(block, block.size() - 32);
    while (in.ok() && !in.atEnd()) {
      ObjectHeader header;
      header.name = in.text(in.uint(4));
      const uint32_t metaIndex = uint32_t(in.uint(1));
      if (metaIndex == 0xFF) {
        header.metaData.deserialize(in.text(in.uint(4)));
      } else if (metaIndex < p_archive->indexedMetaData.size()) {
        header.metaData = p_archive->indexedMetaData[metaIndex];
      } else {
        in.fail();
      }
      header.fullName.reserve(p_header.fullName.size() + header.name.size() + 1);
      // Avoids a double slash below the root: "a" under "/" becomes "/a", and "b" under that
      // becomes "/a/b".
      if (p_header.fullName != "/") header.fullName.append(p_header.fullName);
      header.fullName.push_back('/');
      header.fullName.append(header.name);
      headers.push_back(std::move(header));
    }
    if (!in.ok()) return false;
  }
  if (headers.size() > children - 2) return false;
  std::vector<uint32_t> groups(headers.size(), 0);
  for (size_t i = 0; i < headers.size(); ++i) {
    // Offset by one because child 0 is the property group.
    if (!ogawa.childGroup(p_group, i + 1, groups[i])) return false;
  }
  ogawa.childGroup(p_group, 0, m_propertyGroup);
  m_archive = std::move(p_archive);
  m_group = p_group;
  m_header = std::move(p_header);
  m_children = std::move(headers);
  m_childGroups = std::move(groups);
  return true;
}

IObject IObject::getChild(size_t p_index) const {
  IObject child;
  if (!valid() || p_index >= m_children.size()) return child;
  if (!child.open(m_archive, m_childGroups[p_index], m_children[p_index])) return IObject();
  child.m_instanced = m_instanced;
  // An instance is replaced by the object it names, so callers walk the source's children as if
  // they were stored here. An instance whose source cannot be found gives an invalid object.
  if (child.m_header.metaData.get("isInstance") == "1") {
    uint32_t hops = kMaxInstanceHops;
    IObject source = child.resolve(child.instanceSource(), hops);
    if (!source.valid()) return IObject();
    // The source's contents under the instance's name; its children's paths follow.
    source.m_header.name = child.m_header.name;
    source.m_header.fullName = child.m_header.fullName;
    for (ObjectHeader& header : source.m_children) header.fullName = source.m_header.fullName + "/" + header.name;
    source.m_instanceRoot = true;
    source.m_instanced = true;
    child = std::move(source);
  }
  // An object met again on its own path (an instance of itself or of an ancestor, directly or
  // through other instances) would repeat without end.
  if (std::find(m_path.begin(), m_path.end(), child.m_group) != m_path.end()) return IObject();
  // The path holds group numbers, not names. An instance carries its source's group by now, so a
  // loop is noticed even though the names keep growing.
  child.m_path = m_path;
  child.m_path.push_back(child.m_group);
  return child;
}

std::string IObject::instanceSource() const {
  const IProperty source = getProperties().getProperty(".instanceSource");
  ArraySample sample;
  // Only a scalar string property is accepted; anything else gives an empty path, which resolve()
  // refuses.
  if (source.getHeader().pod != kStringPOD || source.isArray() || !source.get(sample)) return std::string();
  const auto end = std::find(sample.bytes.begin(), sample.bytes.end(), uint8_t(0));
  return std::string(sample.bytes.begin(), end);
}

// Walks from the archive's top, whichever object it is called on, matching one path component per
// round. It returns an object without m_path, which getChild() fills in afterwards.
IObject IObject::resolve(const std::string& p_path, uint32_t& r_hops) const {
  IObject object;
  if (!valid() || p_path.empty() || !object.open(m_archive, m_archive->topGroup, topHeader())) return IObject();
  size_t start = p_path[0] == '/' ? 1 : 0;
  while (start <= p_path.size()) {
    size_t end = p_path.find('/', start);
    if (end == std::string::npos) end = p_path.size();
    const std::string name = p_path.substr(start, end - start);
    size_t index = object.m_children.size();
    for (size_t i = 0; i < object.m_children.size(); ++i) {
      if (object.m_children[i].name == name) {
        index = i;
        break;
      }
    }
    if (index == object.m_children.size()) return IObject();
    IObject next;
    if (!next.open(m_archive, object.m_childGroups[index], object.m_children[index])) return IObject();
    // An instance inside the path stands for its own source.
    if (end < p_path.size() && next.m_header.metaData.get("isInstance") == "1") {
      // r_hops is shared by reference with the nested calls, so the limit covers the whole chain
      // of instances and also bounds the recursion.
      if (r_hops == 0) return IObject();
      --r_hops;
      next = next.resolve(next.instanceSource(), r_hops);
      if (!next.valid()) return IObject();
    }
    object = std::move(next);
    if (end == p_path.size()) break;
    start = end + 1;
  }
  return object;
}

IObject IObject::getChild(const std::string& p_name) const {
  for (size_t i = 0; i < m_children.size(); ++i) {
    // Goes through the index form so that instances and loops are handled the same way; the first
    // child of that name wins.
    if (m_children[i].name == p_name) return getChild(i);
  }
  return IObject();
}

ICompoundProperty IObject::getProperties() const {
  if (!valid()) return ICompoundProperty();
  PropertyHeader header;
  header.type = PropertyType::Compound;
  return ICompoundProperty(m_archive, m_propertyGroup, header);
}

// ---- archive ----

IArchive::IArchive(Stream& p_stream) {
  // Filled locally and moved to m_data as the last step, so each early return leaves the archive
  // without data.
  auto data = std::make_shared<ArchiveData>();
  if (!data->ogawa.open(p_stream, m_error)) return;
  const OgawaArchive& ogawa = data->ogawa;
  if (ogawa.version() != 1) {
    m_error = "Unsupported Ogawa version " + std::to_string(ogawa.version()) + ": Open orvo::Stream";
    return;
  }
  const uint32_t root = ogawa.rootGroup();
  if (ogawa.numChildren(root) < 6 || !ogawa.isChildData(root, 0) || !ogawa.isChildData(root, 1) ||
      !ogawa.isChildGroup(root, 2) || !ogawa.isChildData(root, 3) || !ogawa.isChildData(root, 4) ||
      !ogawa.isChildData(root, 5)) {
    m_error = "Invalid Alembic file: Open orvo::Stream";
    return;
  }
  std::vector<uint8_t> block;
  if (!data->readBlock(root, 0, block) || block.size() != 4 || block[0] != 0 || block[1] != 0 || block[2] != 0 ||
      block[3] != 0) {
    m_error = "Unsupported file version detected: Open orvo::Stream";
    return;
  }
  // Time samplings: u32 max sample, f64 time per cycle, u32 count, count f64 times; repeated.
  if (!data->readBlock(root, 4, block)) {
    m_error = "Damaged time samplings: Open orvo::Stream";
    return;
  }
  {
    BlockReader in(block, block.size());
    while (in.ok() && !in.atEnd()) {
      TimeSampling sampling;
      // The maximum sample number is not kept; the read only moves past it.
      in.uint(4);
      const double perCycle = in.f64();
      const uint64_t count = in.uint(4);
      // Each time takes 8 bytes, so a 40-byte block can hold no more than 5. The bound keeps a
      // damaged count from causing a huge allocation in the resize below.
      if (!in.ok() || count == 0 || count > block.size() / 8) {
        in.fail();
        break;
      }
      sampling.times.resize(size_t(count));
      for (double& t : sampling.times) t = in.f64();
      for (double t : sampling.times) {
        // The searches by time compare these values, and a NaN among them would make every
        // comparison false.
        if (!std::isfinite(t)) in.fail();
      }
      sampling.timePerCycle = perCycle;
      // This exact value marks an acyclic sampling. Otherwise a single time means evenly spaced
      // samples, and several mean a repeating cycle.
      if (perCycle == DBL_MAX / 32.0) sampling.kind = TimeSampling::Acyclic;
      else if (count < 2) sampling.kind = TimeSampling::Uniform;
      else sampling.kind = TimeSampling::Cyclic;
      if (sampling.kind != TimeSampling::Acyclic && !std::isfinite(perCycle)) in.fail();
      data->timeSamplings.push_back(std::move(sampling));
    }
    if (!in.ok()) {
      m_error = "Damaged time samplings: Open orvo::Stream";
      return;
    }
  }
  // Property headers are checked against this table, and without an entry 0 each scalar or array
  // property would be rejected.
  if (data->timeSamplings.empty()) data->timeSamplings.push_back(TimeSampling());
  // Indexed metadata: entry 0 is empty; then u8 size and that many bytes, repeated.
  data->indexedMetaData.push_back(MetaData());
  if (!data->readBlock(root, 5, block)) {
    m_error = "Damaged indexed metadata: Open orvo::Stream";
    return;
  }
  {
    BlockReader in(block, block.size());
    while (in.ok() && !in.atEnd()) {
      MetaData meta;
      meta.deserialize(in.text(in.uint(1)));
      data->indexedMetaData.push_back(std::move(meta));
    }
    if (!in.ok()) {
      m_error = "Damaged indexed metadata: Open orvo::Stream";
      return;
    }
  }
  ogawa.childGroup(root, 2, data->topGroup);
  m_data = std::move(data);
}

IObject IArchive::getTop() const {
  IObject top;
  if (!valid()) return top;
  // Opened anew on each call; its path starts with the top group, and getChild() adds one group
  // per level.
  if (!top.open(m_data, m_data->topGroup, topHeader())) return IObject();
  top.m_path.push_back(m_data->topGroup);
  return top;
}

uint32_t IArchive::getNumTimeSamplings() const { return m_data ? uint32_t(m_data->timeSamplings.size()) : 0; }

const TimeSampling& IArchive::getTimeSampling(uint32_t p_index) const {
  // The shared default stands in for a missing sampling, so the returned reference is valid even
  // when the archive failed to open.
  if (!m_data || p_index >= m_data->timeSamplings.size()) return defaultTimeSampling();
  return m_data->timeSamplings[p_index];
}

uint16_t IArchive::ogawaVersion() const { return m_data ? m_data->ogawa.version() : 0; }

}  // namespace abc
}  // namespace orvo
