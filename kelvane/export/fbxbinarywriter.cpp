// FBX 7.4 binary encoding. A record is its end offset, property count and property-list length
// (32-bit each), the name's length and bytes, the properties and, when it has children or no
// properties, the nested list closed by a 13-byte all-zero record. Offsets are absolute, so a
// list is encoded with the file position it starts at.
#include "export/fbxbinarywriter.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/filestream.h"

namespace orvo {

namespace {

constexpr uint32_t kVersion = 7400;
// The largest end position that still fits a record's 32-bit offset field; encodeFbxRecords
// compares the finished size with it after encoding.
constexpr uint64_t kMaxOffset = 0xFFFFFFFFull;  // record offsets and lengths are 32-bit
// The limit is in bytes, not elements: 8 doubles or 16 int32 values make 64 bytes and are
// deflated, while 15 int32 values (60 bytes) are stored plain.
constexpr size_t kDeflateFrom = 64;  // arrays of fewer bytes are stored plain
constexpr uint8_t kFileId[16] = {0x28, 0xb3, 0x2a, 0xeb, 0xb6, 0x24, 0xcc, 0xc2,
                                 0xbf, 0xc8, 0xb0, 0x2a, 0xa9, 0x2b, 0xfc, 0xf1};
constexpr uint8_t kFooterId[16] = {0xfa, 0xbc, 0xab, 0x09, 0xd0, 0xc8, 0xd4, 0x66,
                                   0xb1, 0x76, 0xfb, 0x83, 0x1c, 0xf7, 0x26, 0x7e};
constexpr uint8_t kFooterMagic[16] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                      0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};
// A constant rather than the clock, so the stamp does not differ between two exports of one scene.
// The CreationTimeStamp record in encodeFbxBinary spells out the same moment and has to change
// with it.
constexpr const char* kCreationTime = "1970-01-01 10:00:00:000";
// Shared by putArray calls through doubles and ints. encodeFbxBinary sets it from its options
// before it builds a record, and the value stays in force afterwards; arrays built before the
// first such call use 6.
int g_level = 6;

template <typename T>
void put(std::string& r_out, T p_value) {
  // The bytes go out in the host's order, which has to be little-endian because the format is. The
  // width follows T, so callers that let T be deduced depend on the exact type of their argument.
  char bytes[sizeof(T)];
  std::memcpy(bytes, &p_value, sizeof(T));
  r_out.append(bytes, sizeof(T));
}

template <typename T>
void putAt(std::vector<uint8_t>& r_out, size_t p_at, T p_value) {
  // Overwrites bytes that are already there and never grows the vector, so the caller must have
  // reserved sizeof(T) bytes at p_at.
  std::memcpy(r_out.data() + p_at, &p_value, sizeof(T));
}

// Layout: type letter, element count, encoding (0 plain, 1 deflated), stored byte length, data. An
// empty array is 13 bytes, the letter and three zero words, and its data pointer is not read.
void putArray(std::string& r_out, char p_type, const void* p_data, uint32_t p_count, size_t p_elementSize) {
  r_out.push_back(p_type);
  put<uint32_t>(r_out, p_count);
  const size_t bytes = size_t(p_count) * p_elementSize;
  if (bytes >= kDeflateFrom) {
    // compressBound gives the worst case for this input, so the buffer cannot be too small.
    // compress2 then lowers packed to the bytes really used, and just that many are appended.
    uLongf packed = compressBound(uLong(bytes));
    std::string buffer(packed, '\0');
    // A failure, such as a level zlib does not accept, falls through to the plain form below.
    // Nothing but the type and count has been written by then, so the array stays well formed.
    if (compress2(reinterpret_cast<Bytef*>(&buffer[0]), &packed, static_cast<const Bytef*>(p_data), uLong(bytes),
                  g_level) == Z_OK) {
      put<uint32_t>(r_out, 1);
      put<uint32_t>(r_out, uint32_t(packed));
      r_out.append(buffer.data(), packed);
      return;
    }
  }
  put<uint32_t>(r_out, 0);
  put<uint32_t>(r_out, uint32_t(bytes));
  r_out.append(static_cast<const char*>(p_data), bytes);
}

void encodeRecord(const FbxRecord& p_record, std::vector<uint8_t>& r_out, uint32_t p_base) {
  // Kept as an index and not as a pointer, because the inserts below and the nested calls can
  // reallocate r_out.
  const size_t start = r_out.size();
  // Room for the three 32-bit fields. The end offset is not known until the children are written,
  // so all three are filled in at the end.
  r_out.resize(start + 12);
  // The length is one byte, so a record name must not exceed 255 bytes.
  r_out.push_back(uint8_t(p_record.name.size()));
  r_out.insert(r_out.end(), p_record.name.begin(), p_record.name.end());
  r_out.insert(r_out.end(), p_record.properties.begin(), p_record.properties.end());
  // A record with properties and no children gets no closing record, while one with neither gets
  // it: "References" takes 12 + 1 + 10 + 13 = 36 bytes.
  if (!p_record.children.empty() || p_record.propertyCount == 0) {
    for (const FbxRecord& child : p_record.children) encodeRecord(child, r_out, p_base);
    r_out.insert(r_out.end(), 13, 0);
  }
  // The end offset points just past this record, closing zeros included. A "Version" record with
  // one int32 that starts at position 27 takes 12 + 1 + 7 + 5 = 25 bytes, so it stores end 52,
  // count 1 and length 5. The sum is cut to 32 bits here; encodeFbxRecords finds out afterwards
  // whether that lost anything.
  putAt<uint32_t>(r_out, start, uint32_t(p_base + r_out.size()));
  putAt<uint32_t>(r_out, start + 4, p_record.propertyCount);
  putAt<uint32_t>(r_out, start + 8, uint32_t(p_record.properties.size()));
}

std::string objectName(const std::string& p_name, const char* p_class) {
  std::string text = p_name;
  // FBX joins an object's name and class with the bytes 0 and 1: "Cube" and "Model" give 4 + 2 + 5
  // = 11 bytes. They are pushed one by one because appending a C string would stop at the zero. An
  // empty name still gets the separator and the class.
  text.push_back('\0');
  text.push_back('\x01');
  text += p_class;
  return text;
}

// One Properties70 "P" record.
struct Props70 {
  // A reference into the parent's children vector. It holds until the parent gets another child,
  // so finish a Props70 before adding siblings to its record.
  FbxRecord& record;
  // Writes the four leading strings and returns the new "P" record, so that the caller appends the
  // value or values after them. A property without a value, such as "SourceObject", stops here.
  FbxRecord& p(const char* p_name, const char* p_type, const char* p_label, const char* p_flags) {
    return record.child("P").string(p_name).string(p_type).string(p_label).string(p_flags);
  }
  void integer(const char* p_name, int32_t p_value) { p(p_name, "int", "Integer", "").i32(p_value); }
  void enumeration(const char* p_name, int32_t p_value) { p(p_name, "enum", "", "").i32(p_value); }
  void boolean(const char* p_name, bool p_value) { p(p_name, "bool", "", "").i32(p_value ? 1 : 0); }
  void number(const char* p_name, double p_value, bool p_animatable = true) {
    p(p_name, "Number", "", p_animatable ? "A" : "").f64(p_value);
  }
  void dbl(const char* p_name, double p_value) { p(p_name, "double", "Number", "").f64(p_value); }
  void color(const char* p_name, const double* p_rgb) {
    p(p_name, "Color", "", "A").f64(p_rgb[0]).f64(p_rgb[1]).f64(p_rgb[2]);
  }
  void vector(const char* p_name, const char* p_type, const double* p_v) {
    p(p_name, p_type, "", "A").f64(p_v[0]).f64(p_v[1]).f64(p_v[2]);
  }
  void text(const char* p_name, const std::string& p_value) { p(p_name, "KString", "", "").string(p_value); }
};

// Declares how many objects of one type the file has and, with a template, the defaults for
// properties such an object leaves out. A null p_template writes the count alone. The fill
// functions are lambdas without captures, which is what lets them convert to this plain function
// pointer.
void definition(FbxRecord& r_definitions, const char* p_type, int32_t p_count, const char* p_template,
                void (*p_fill)(Props70&)) {
  FbxRecord& type = r_definitions.child("ObjectType").string(p_type);
  type.child("Count").i32(p_count);
  if (!p_template) return;
  FbxRecord& props = type.child("PropertyTemplate").string(p_template).child("Properties70");
  Props70 p{props};
  if (p_fill) p_fill(p);
}

// The time mode of a frame rate: one of the file format's fixed rates when it is one exactly,
// else the custom mode, whose rate is "CustomFrameRate".
int32_t timeModeOf(double p_fps) {
  struct Mode {
    double fps;
    int32_t mode;
  };
  static const Mode kModes[] = {{120, 1}, {100, 2}, {60, 3}, {50, 4}, {48, 5}, {30, 6},
                                {25, 10}, {24, 11}, {1000, 12}, {96, 15}, {72, 16}};
  // The comparison is exact, so 30 gives mode 6 but 29.97 gives 14. encodeFbxBinary writes
  // "CustomFrameRate" in either case, so the rate itself is not lost.
  for (const Mode& m : kModes)
    if (p_fps == m.fps) return m.mode;
  return 14;
}

// Seconds in the file's time unit (46186158000 per second).
int64_t ktime(double p_seconds) {
  const double ticks = p_seconds * 46186158000.0;
  // llround has no defined result outside the int64 range, so NaN, infinity and anything from
  // 9.0e18 ticks up (about 195 million seconds) become 0. Ten seconds give 461861580000.
  return std::isfinite(ticks) && std::fabs(ticks) < 9.0e18 ? int64_t(std::llround(ticks)) : 0;
}

bool readWholeFile(const std::string& p_path, std::string& r_bytes) {
  FileStream file;
  if (!file.open(p_path.c_str(), FILE_MODE_READ)) return false;
  const int64_t size = file.size();
  if (size < 0) return false;
  r_bytes.resize(size_t(size));
  // An empty file succeeds with empty bytes and is not read at all, and a short read counts as
  // failure.
  return size == 0 || file.read(&r_bytes[0], size) == size;
}

}  // namespace

// The returned reference lasts until the next child is added to this same record, since the vector
// may then move its elements. Grandchildren added through it do not disturb it.
FbxRecord& FbxRecord::child(const std::string& p_name) {
  children.emplace_back(p_name);
  return children.back();
}
FbxRecord& FbxRecord::i16(int16_t p_value) {
  properties.push_back('Y');
  // T is deduced as int16_t, so two bytes follow the letter; passing a plain int expression here
  // would write four and break the property list.
  put(properties, p_value);
  ++propertyCount;
  return *this;
}
FbxRecord& FbxRecord::boolean(bool p_value) {
  // One byte under its own type letter. The "bool" entries of Properties70 do not use this:
  // Props70::boolean writes them as int32.
  properties.push_back('C');
  properties.push_back(p_value ? 1 : 0);
  ++propertyCount;
  return *this;
}
FbxRecord& FbxRecord::i32(int32_t p_value) {
  properties.push_back('I');
  put(properties, p_value);
  ++propertyCount;
  return *this;
}
FbxRecord& FbxRecord::i64(int64_t p_value) {
  properties.push_back('L');
  put(properties, p_value);
  ++propertyCount;
  return *this;
}
FbxRecord& FbxRecord::f64(double p_value) {
  properties.push_back('D');
  put(properties, p_value);
  ++propertyCount;
  return *this;
}
FbxRecord& FbxRecord::string(const std::string& p_value) {
  properties.push_back('S');
  // The length goes in front, so zero bytes inside the text, as objectName makes them, are kept.
  put<uint32_t>(properties, uint32_t(p_value.size()));
  properties += p_value;
  ++propertyCount;
  return *this;
}
FbxRecord& FbxRecord::raw(const std::string& p_bytes) {
  // Same layout as a string; the letter alone tells readers that these are bytes and not text.
  properties.push_back('R');
  put<uint32_t>(properties, uint32_t(p_bytes.size()));
  properties += p_bytes;
  ++propertyCount;
  return *this;
}
FbxRecord& FbxRecord::doubles(const std::vector<double>& p_values) {
  // The whole array counts as one property, whatever its length. Compression happens here, while
  // the record is being built, and not when it is encoded.
  putArray(properties, 'd', p_values.data(), uint32_t(p_values.size()), sizeof(double));
  ++propertyCount;
  return *this;
}
FbxRecord& FbxRecord::ints(const std::vector<int32_t>& p_values) {
  putArray(properties, 'i', p_values.data(), uint32_t(p_values.size()), sizeof(int32_t));
  ++propertyCount;
  return *this;
}

bool encodeFbxRecords(const std::vector<FbxRecord>& p_records, std::vector<uint8_t>& r_bytes, uint32_t p_base) {
  // Appends to what r_bytes holds and does not add the zero record that closes a top-level list;
  // encodeFbxBinary writes that itself.
  for (const FbxRecord& record : p_records) encodeRecord(record, r_bytes, p_base);
  // Offsets only grow: the list's end is the largest one written.
  return uint64_t(p_base) + r_bytes.size() <= kMaxOffset;
}

// Builds the whole record tree in memory, then encodes it in one pass. A texture that cannot be
// read returns before r_bytes is touched, while an oversized file leaves it empty. Indices in the
// scene are used without a range check, so they must fit its vectors.
bool encodeFbxBinary(const FbxExportScene& p_scene, std::vector<uint8_t>& r_bytes, std::string& r_error,
                     const FbxBinaryOptions& p_options) {
  // Must come before the first doubles or ints call, as arrays are deflated while the tree is
  // built.
  g_level = p_options.compressionLevel;
  std::vector<FbxRecord> top;

  // References into top, like this one, end with the next record added to top, so each section is
  // finished before the next begins.
  FbxRecord& header = top.emplace_back("FBXHeaderExtension");
  header.child("FBXHeaderVersion").i32(1003);
  header.child("FBXVersion").i32(int32_t(kVersion));
  header.child("EncryptionType").i32(0);
  {
    FbxRecord& stamp = header.child("CreationTimeStamp");
    stamp.child("Version").i32(1000);
    const int32_t values[8] = {1970, 1, 1, 10, 0, 0, 0, 0};
    const char* names[8] = {"Year", "Month", "Day", "Hour", "Minute", "Second", "Millisecond", "Millisecond"};
    for (int i = 0; i < 7; ++i) stamp.child(names[i]).i32(values[i]);
  }
  header.child("Creator").string("Pellivar Kelvane");
  top.emplace_back("FileId").raw(std::string(reinterpret_cast<const char*>(kFileId), 16));
  top.emplace_back("CreationTime").string(kCreationTime);
  top.emplace_back("Creator").string("Pellivar Kelvane");

  {
    FbxRecord& global = top.emplace_back("GlobalSettings");
    global.child("Version").i32(1000);
    Props70 p{global.child("Properties70")};
    // Axes are numbered 0 for X, 1 for Y and 2 for Z: Y is up, Z is the front axis and X the
    // coordinate axis, all with positive sign.
    p.integer("UpAxis", 1);
    p.integer("UpAxisSign", 1);
    p.integer("FrontAxis", 2);
    p.integer("FrontAxisSign", 1);
    p.integer("CoordAxis", 0);
    p.integer("CoordAxisSign", 1);
    p.integer("OriginalUpAxis", 1);
    p.integer("OriginalUpAxisSign", 1);
    p.dbl("UnitScaleFactor", p_scene.unitScaleFactor);
    p.dbl("OriginalUnitScaleFactor", p_scene.originalUnitScaleFactor);
    const double black[3] = {0, 0, 0};
    p.p("AmbientColor", "ColorRGB", "Color", "").f64(black[0]).f64(black[1]).f64(black[2]);
    p.text("DefaultCamera", "Producer Perspective");
    p.enumeration("TimeMode", timeModeOf(p_scene.frameRate));
    p.p("TimeSpanStart", "KTime", "Time", "").i64(ktime(p_scene.timeSpanStart));
    p.p("TimeSpanStop", "KTime", "Time", "").i64(ktime(p_scene.timeSpanStop));
    p.dbl("CustomFrameRate", p_scene.frameRate);
  }

  // Object ids: the document 1, everything else counts up from 1000.
  int64_t nextId = 1000;
  std::vector<int64_t> nodeIds(p_scene.nodes.size()), meshIds(p_scene.meshes.size()), lightIds(p_scene.lights.size()),
      materialIds(p_scene.materials.size()), textureIds(p_scene.textures.size()), videoIds(p_scene.textures.size());
  // Ids are handed out before any object is written, so a connection can name an object that comes
  // later. With 2 nodes and 1 mesh, the nodes get 1000 and 1001 and the mesh 1002.
  for (int64_t& id : nodeIds) id = nextId++;
  for (int64_t& id : meshIds) id = nextId++;
  for (int64_t& id : lightIds) id = nextId++;
  for (int64_t& id : materialIds) id = nextId++;
  for (int64_t& id : textureIds) id = nextId++;
  // Every texture gets a video id, used or not, so that textureIds and videoIds share one index.
  for (int64_t& id : videoIds) id = nextId++;

  {
    FbxRecord& documents = top.emplace_back("Documents");
    documents.child("Count").i32(1);
    FbxRecord& document = documents.child("Document").i64(1).string(p_scene.name).string("Scene");
    Props70 p{document.child("Properties70")};
    p.p("SourceObject", "object", "", "");
    p.text("ActiveAnimStackName", "");
    // Id 0 is the implicit root, and nodes without a parent are connected to it further down.
    document.child("RootNode").i64(0);
  }
  top.emplace_back("References");

  // Counts the textures that will get a Video record. The condition has to match the one in the
  // texture loop, or Definitions would announce a different number than Objects holds.
  size_t videos = 0;
  if (p_scene.embedTextures)
    for (const FbxExportTexture& texture : p_scene.textures) videos += texture.sourcePath.empty() ? 0 : 1;
  {
    FbxRecord& definitions = top.emplace_back("Definitions");
    definitions.child("Version").i32(100);
    // The leading 1 stands for GlobalSettings. Two nodes, one mesh and one material give 1 + 2 + 1
    // + 1 = 5.
    const size_t count = 1 + p_scene.nodes.size() + p_scene.meshes.size() + p_scene.lights.size() +
                         p_scene.materials.size() + p_scene.textures.size() + videos;
    definitions.child("Count").i32(int32_t(count));
    definition(definitions, "GlobalSettings", 1, nullptr, nullptr);
    // Readers fall back on these values for properties a Model omits, so a node without a
    // transform, which writes no "Lcl" entries, reads as identity.
    definition(definitions, "Model", int32_t(p_scene.nodes.size()), "FbxNode", [](Props70& p) {
      const double zero[3] = {0, 0, 0}, one[3] = {1, 1, 1};
      p.enumeration("RotationOrder", 0);
      p.boolean("Show", true);
      p.vector("Lcl Translation", "Lcl Translation", zero);
      p.vector("Lcl Rotation", "Lcl Rotation", zero);
      p.vector("Lcl Scaling", "Lcl Scaling", one);
      p.p("Visibility", "Visibility", "", "A").f64(1.0);
    });
    if (!p_scene.meshes.empty())
      definition(definitions, "Geometry", int32_t(p_scene.meshes.size()), "FbxMesh", [](Props70& p) {
        p.p("Color", "ColorRGB", "Color", "").f64(0.8).f64(0.8).f64(0.8);
        p.boolean("Primary Visibility", true);
        p.boolean("Casts Shadows", true);
        p.boolean("Receive Shadows", true);
      });
    if (!p_scene.lights.empty())
      definition(definitions, "NodeAttribute", int32_t(p_scene.lights.size()), "FbxLight", [](Props70& p) {
        const double white[3] = {1, 1, 1};
        p.enumeration("LightType", 0);
        p.color("Color", white);
        p.number("Intensity", 100.0);
        p.number("InnerAngle", 0.0);
        p.number("OuterAngle", 45.0);
        p.enumeration("DecayType", 0);
        p.boolean("CastShadows", true);
      });
    if (!p_scene.materials.empty())
      definition(definitions, "Material", int32_t(p_scene.materials.size()), "FbxSurfacePhong", [](Props70& p) {
        const double gray[3] = {0.8, 0.8, 0.8}, dark[3] = {0.2, 0.2, 0.2};
        p.text("ShadingModel", "Phong");
        p.color("DiffuseColor", gray);
        p.number("DiffuseFactor", 1.0);
        p.color("SpecularColor", dark);
        p.number("SpecularFactor", 1.0);
        p.number("ShininessExponent", 20.0);
        p.number("DisplacementFactor", 1.0);
        p.number("BumpFactor", 1.0);
      });
    if (!p_scene.textures.empty())
      definition(definitions, "Texture", int32_t(p_scene.textures.size()), "FbxFileTexture", [](Props70& p) {
        p.enumeration("TextureTypeUse", 0);
        p.enumeration("CurrentMappingType", 0);
        p.boolean("UseMaterial", true);
        p.boolean("UVSwap", false);
      });
    if (videos) definition(definitions, "Video", int32_t(videos), "FbxVideo", [](Props70& p) {
      p.p("Path", "KString", "XRefUrl", "").string("");
    });
  }

  FbxRecord& objects = top.emplace_back("Objects");
  // Kept outside top until the objects are done: adding it now could move the elements of top and
  // leave the objects reference dangling.
  FbxRecord connectionsRecord("Connections");
  // "OO" links object to object, the child's id first and then the parent's.
  auto connect = [&](int64_t p_child, int64_t p_parent) { connectionsRecord.child("C").string("OO").i64(p_child).i64(p_parent); };

  for (size_t i = 0; i < p_scene.nodes.size(); ++i) {
    const FbxExportNode& node = p_scene.nodes[i];
    // The attribute decides the kind written, but the connections below go by node.mesh and
    // node.light, so the two must agree.
    const char* kind = node.attribute == FBX_ATTRIBUTE_MESH ? "Mesh" : node.attribute == FBX_ATTRIBUTE_LIGHT ? "Light" : "Null";
    FbxRecord& model = objects.child("Model").i64(nodeIds[i]).string(objectName(node.name, "Model")).string(kind);
    model.child("Version").i32(232);
    Props70 p{model.child("Properties70")};
    // The scene places a child by its parent's whole matrix, the parent's scale taken before the
    // child's turn, so a turned child of a non-uniformly scaled parent shears. The format's own
    // default scales in the child's turned frame instead, which would put such a child elsewhere
    // for every reader that honours it.
    p.enumeration("InheritType", 1);
    if (node.hasTransform) {
      p.vector("Lcl Translation", "Lcl Translation", node.translation);
      p.vector("Lcl Rotation", "Lcl Rotation", node.rotation);
      p.vector("Lcl Scaling", "Lcl Scaling", node.scaling);
    }
    model.child("Shading").boolean(true);
    model.child("Culling").string("CullingOff");
    // Since ids exist already, a parent may stand after its child in the node list.
    connect(nodeIds[i], node.parent >= 0 ? nodeIds[size_t(node.parent)] : 0);
  }

  for (size_t m = 0; m < p_scene.meshes.size(); ++m) {
    const FbxExportMesh& mesh = p_scene.meshes[m];
    FbxRecord& geometry = objects.child("Geometry").i64(meshIds[m]).string(objectName("", "Geometry")).string("Mesh");
    geometry.child("Properties70");
    geometry.child("Vertices").doubles(mesh.controlPoints);
    // The polygon sizes must add up to the number of corners, which holds for meshes filled
    // through beginPolygon and addCorner.
    std::vector<int32_t> polygonVertexIndex(mesh.corners.size());
    std::vector<int32_t> edges;
    {
      size_t c = 0;
      for (int32_t size : mesh.polygonSizes) {
        // The last corner of a polygon is stored as its complement, which marks the end: corners
        // 0, 1, 2 become 0, 1, -3. Plain negation would not do, as control point 0 would stay 0;
        // its complement is -1.
        for (int32_t k = 0; k < size; ++k, ++c) polygonVertexIndex[c] = k + 1 == size ? ~mesh.corners[c] : mesh.corners[c];
      }
      // One edge per polygon side, each side named by the polygon vertex it starts at (shared
      // sides appear once: the first polygon that reaches them).
      std::vector<std::pair<int32_t, int32_t>> seen;
      seen.reserve(mesh.corners.size());
      size_t first = 0;
      for (int32_t size : mesh.polygonSizes) {
        for (int32_t k = 0; k < size; ++k) {
          // The remainder joins the last corner back to the first. A polygon of size 0 never
          // enters the loop, so there is no division by zero.
          int32_t a = mesh.corners[first + size_t(k)], b = mesh.corners[first + size_t((k + 1) % size)];
          // Neighbouring polygons usually run along a shared side in opposite directions; ordering
          // the pair makes 2-1 and 1-2 compare equal.
          if (a > b) std::swap(a, b);
          seen.emplace_back(a, b);
          edges.push_back(int32_t(first) + k);
        }
        first += size_t(size);
      }
      // Drop the repeats of shared sides: sort the sides by vertex pair and keep each pair's first.
      std::vector<size_t> order(seen.size());
      for (size_t k = 0; k < order.size(); ++k) order[k] = k;
      // Sorting indices leaves seen and edges in place, and stability keeps equal pairs in polygon
      // order. For triangles 0,1,2 and 2,1,3, sides 1 and 3 are both the pair (1,2); side 1 sorts
      // first, side 3 is dropped, and the edges are 0, 1, 2, 4, 5.
      std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return seen[x] < seen[y]; });
      std::vector<uint8_t> keep(seen.size(), 1);
      for (size_t k = 1; k < order.size(); ++k)
        if (seen[order[k]] == seen[order[k - 1]]) keep[order[k]] = 0;
      std::vector<int32_t> unique;
      unique.reserve(edges.size());
      // Walks the original order, not the sorted one, so the edges stay in ascending polygon
      // vertex order.
      for (size_t k = 0; k < edges.size(); ++k)
        if (keep[k]) unique.push_back(edges[k]);
      edges.swap(unique);
    }
    geometry.child("PolygonVertexIndex").ints(polygonVertexIndex);
    geometry.child("Edges").ints(edges);
    geometry.child("GeometryVersion").i32(124);
    // By polygon vertex, each corner finds its entry through an index array. By control point,
    // entry i belongs to control point i and no index array is written.
    const char* mapping = mesh.byPolygonVertex ? "ByPolygonVertex" : "ByControlPoint";
    const char* reference = mesh.byPolygonVertex ? "IndexToDirect" : "Direct";
    // Built on its own while the elements are added to the geometry, and it lists just the
    // elements that were written. Each "TypedIndex" of 0 refers to the element record whose own
    // number is 0.
    FbxRecord layer("Layer");
    layer.i32(0);
    layer.child("Version").i32(100);
    // An element is written only with entries: an index array into an empty direct array
    // makes readers drop the whole mesh.
    if (!mesh.normals.empty()) {
      FbxRecord& normals = geometry.child("LayerElementNormal").i32(0);
      normals.child("Version").i32(101);
      normals.child("Name").string("");
      normals.child("MappingInformationType").string(mapping);
      normals.child("ReferenceInformationType").string(reference);
      normals.child("Normals").doubles(mesh.normals);
      if (mesh.byPolygonVertex) normals.child("NormalsIndex").ints(mesh.normalIndex);
      FbxRecord& element = layer.child("LayerElement");
      element.child("Type").string("LayerElementNormal");
      element.child("TypedIndex").i32(0);
    }
    if (!mesh.uvs.empty()) {
      FbxRecord& uvs = geometry.child("LayerElementUV").i32(0);
      uvs.child("Version").i32(101);
      uvs.child("Name").string("UVMap");
      uvs.child("MappingInformationType").string(mapping);
      uvs.child("ReferenceInformationType").string(reference);
      uvs.child("UV").doubles(mesh.uvs);
      // One index per corner, in the order of PolygonVertexIndex.
      if (mesh.byPolygonVertex) uvs.child("UVIndex").ints(mesh.cornerTexture);
      FbxRecord& element = layer.child("LayerElement");
      element.child("Type").string("LayerElementUV");
      element.child("TypedIndex").i32(0);
    }
    if (mesh.hasMaterialElement) {
      FbxRecord& materials = geometry.child("LayerElementMaterial").i32(0);
      materials.child("Version").i32(101);
      materials.child("Name").string("");
      materials.child("MappingInformationType").string("ByPolygon");
      materials.child("ReferenceInformationType").string("IndexToDirect");
      // One entry per polygon. There is no direct array beside it: the indices count through the
      // materials connected to the model.
      materials.child("Materials").ints(mesh.materialIndex);
      FbxRecord& element = layer.child("LayerElement");
      element.child("Type").string("LayerElementMaterial");
      element.child("TypedIndex").i32(0);
    }
    geometry.children.push_back(std::move(layer));  // the layer follows its elements
  }
  // A separate pass, so a mesh used by several nodes is written once and connected to each of
  // them.
  for (size_t i = 0; i < p_scene.nodes.size(); ++i)
    if (p_scene.nodes[i].mesh >= 0) connect(meshIds[size_t(p_scene.nodes[i].mesh)], nodeIds[i]);

  for (size_t l = 0; l < p_scene.lights.size(); ++l) {
    const FbxExportLight& light = p_scene.lights[l];
    FbxRecord& attribute =
        objects.child("NodeAttribute").i64(lightIds[l]).string(objectName("", "NodeAttribute")).string("Light");
    Props70 p{attribute.child("Properties70")};
    p.enumeration("LightType", light.type == FBX_LIGHT_DEFAULT ? 0 : light.type);
    p.color("Color", light.color);
    p.number("Intensity", light.intensity);
    // Without a cone the angles are left out, and the Definitions template supplies 0 and 45.
    if (light.hasCone) {
      p.number("InnerAngle", light.innerAngle);
      p.number("OuterAngle", light.outerAngle);
    }
    if (light.hasAttenuation) {
      p.enumeration("DecayType", 0);
      p.boolean("EnableNearAttenuation", false);
      p.boolean("EnableFarAttenuation", false);
    }
    p.boolean("CastShadows", light.castShadows);
    attribute.child("TypeFlags").string("Light");
    attribute.child("GeometryVersion").i32(124);
  }
  for (size_t i = 0; i < p_scene.nodes.size(); ++i)
    if (p_scene.nodes[i].light >= 0) connect(lightIds[size_t(p_scene.nodes[i].light)], nodeIds[i]);

  for (size_t m = 0; m < p_scene.materials.size(); ++m) {
    const FbxExportMaterial& material = p_scene.materials[m];
    FbxRecord& record = objects.child("Material").i64(materialIds[m]).string(objectName(material.name, "Material")).string("");
    record.child("Version").i32(102);
    record.child("ShadingModel").string(material.shadingModel);
    record.child("MultiLayer").i32(0);
    Props70 p{record.child("Properties70")};
    p.text("ShadingModel", material.shadingModel);
    for (const FbxExportProperty& property : material.properties) {
      // A count other than 3 is written as a single number from values[0].
      if (property.count == 3) p.color(property.name.c_str(), property.values);
      else p.number(property.name.c_str(), property.values[0]);
    }
  }
  // The order of these connections is the order of the model's material slots, so it must follow
  // the node's list for the per-polygon indices to pick the right material.
  for (size_t i = 0; i < p_scene.nodes.size(); ++i)
    for (int32_t material : p_scene.nodes[i].materials) connect(materialIds[size_t(material)], nodeIds[i]);

  for (size_t t = 0; t < p_scene.textures.size(); ++t) {
    const FbxExportTexture& texture = p_scene.textures[t];
    FbxRecord& record = objects.child("Texture").i64(textureIds[t]).string(objectName(texture.name, "Texture")).string("");
    record.child("Type").string("TextureVideoClip");
    record.child("Version").i32(202);
    record.child("TextureName").string(objectName(texture.name, "Texture"));
    Props70 p{record.child("Properties70")};
    p.enumeration("CurrentTextureBlendMode", 0);
    p.text("UVSet", "default");
    p.boolean("UseMaterial", true);
    // The same name as the Video record gets below, so the two calls must be built alike.
    record.child("Media").string(objectName(texture.name, "Video"));
    // "FileName" falls back to the relative name when no absolute path is known.
    record.child("FileName").string(texture.absolutePath.empty() ? texture.fileName : texture.absolutePath);
    record.child("RelativeFilename").string(texture.fileName);
    record.child("ModelUVTranslation").f64(0).f64(0);
    record.child("ModelUVScaling").f64(1).f64(1);
    record.child("Texture_Alpha_Source").string("None");
    record.child("Cropping").i32(0).i32(0).i32(0).i32(0);
    if (p_scene.embedTextures && !texture.sourcePath.empty()) {
      std::string content;
      if (!readWholeFile(texture.sourcePath, content)) {
        r_error = "cannot read the texture " + texture.sourcePath;
        return false;
      }
      // Adding to objects may move the Texture record, so neither record nor p may be used from
      // here on.
      FbxRecord& video = objects.child("Video").i64(videoIds[t]).string(objectName(texture.name, "Video")).string("Clip");
      video.child("Type").string("Clip");
      Props70 vp{video.child("Properties70")};
      vp.p("Path", "KString", "XRefUrl", "").string(texture.sourcePath);
      video.child("UseMipMap").i32(0);
      video.child("Filename").string(texture.sourcePath);
      video.child("RelativeFilename").string(texture.fileName);
      // The file's bytes are copied into the record and again into r_bytes when it is encoded, so
      // large textures cost memory several times over.
      video.child("Content").raw(content);
      connect(videoIds[t], textureIds[t]);
    }
  }
  // "OP" links an object to a property of another: texture id, material id, then the property's
  // name, such as "DiffuseColor". Connections with a negative texture are skipped.
  for (size_t m = 0; m < p_scene.materials.size(); ++m)
    for (const FbxExportConnection& connection : p_scene.materials[m].textures)
      if (connection.texture >= 0)
        connectionsRecord.child("C").string("OP").i64(textureIds[size_t(connection.texture)]).i64(materialIds[m]).string(
            connection.property);

  // From here the objects reference is no longer valid.
  top.push_back(std::move(connectionsRecord));
  {
    FbxRecord& takes = top.emplace_back("Takes");
    takes.child("Current").string("");
  }

  r_bytes.clear();
  static const char kMagic[] = "Kaydara FBX Binary  ";
  // Twenty characters without the terminating zero, then three fixed bytes and the 32-bit version,
  // make the 27-byte header.
  r_bytes.insert(r_bytes.end(), kMagic, kMagic + 20);
  r_bytes.push_back(0x00);
  r_bytes.push_back(0x1a);
  r_bytes.push_back(0x00);
  const uint32_t version = kVersion;
  r_bytes.insert(r_bytes.end(), reinterpret_cast<const uint8_t*>(&version), reinterpret_cast<const uint8_t*>(&version) + 4);
  // Past 4 GiB the offsets would wrap round and the file would read as damaged, or as other
  // records than the ones written.
  if (!encodeFbxRecords(top, r_bytes, 0)) {
    r_bytes.clear();
    r_error = "the file would be larger than 4 GiB, past what FBX 7.4 files can address";
    return false;
  }
  // The zero record that closes the top-level list. The footer from here on is outside the size
  // check, as no offset points into it.
  r_bytes.insert(r_bytes.end(), 13, 0);
  r_bytes.insert(r_bytes.end(), kFooterId, kFooterId + 16);
  // Pads to the next multiple of 16 and adds a full 16 when already there: size 1000 gets 8 zeros,
  // size 1008 gets 16. The padding is therefore never empty.
  size_t pad = ((r_bytes.size() + 15) & ~size_t(15)) - r_bytes.size();
  if (pad == 0) pad = 16;
  r_bytes.insert(r_bytes.end(), pad, 0);
  r_bytes.insert(r_bytes.end(), reinterpret_cast<const uint8_t*>(&version), reinterpret_cast<const uint8_t*>(&version) + 4);
  r_bytes.insert(r_bytes.end(), 120, 0);
  r_bytes.insert(r_bytes.end(), kFooterMagic, kFooterMagic + 16);
  return true;
}

}  // namespace orvo
