// The crate serializer: a UsdLayer as a version 0.8.0 crate file, the form readUsdcLayer reads.
//
// Values small enough to be inlined in their 64-bit representation are (bools, 32-bit numbers,
// tokens, strings, asset paths, specifiers, variability); everything else is written before
// the sections and referenced by its offset. Arrays are stored plain (a 64-bit count, then
// the elements); the index lists of the sections are integer-coded and LZ4-packed.
#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include "usd/usdwriter.h"

namespace orvo::usd {

namespace {

// Type codes for the stored 64-bit representations. The numbers are part of the file format, so
// they must not be renumbered.
enum : uint32_t {
  T_Bool = 1, T_Int = 3, T_UInt = 4, T_Float = 8, T_Double = 9, T_String = 10, T_Token = 11, T_AssetPath = 12,
  T_Matrix4d = 15, T_Vec2d = 19, T_Vec2f = 20, T_Vec3d = 23, T_Vec3f = 24, T_Vec4d = 27, T_Vec4f = 28,
  T_Dictionary = 31, T_TokenListOp = 32, T_PathListOp = 34, T_TokenVector = 41, T_Specifier = 42,
  T_Variability = 44, T_ValueBlock = 51
};
// Spec kinds, stored one per spec in the SPECS section. spec() receives one of these as p_type.
enum : uint32_t { S_Attribute = 1, S_Prim = 6, S_PseudoRoot = 7, S_Relationship = 8 };

// The two flags sit above the type code, which starts at bit 48. Type codes therefore have to stay
// below 1 << 14, or they would run into the flags.
constexpr uint64_t kArrayBit = 1ull << 63;
constexpr uint64_t kInlineBit = 1ull << 62;

// Packs a value into 64 bits: the low 48 hold either the value itself or its byte offset in the
// file, the type code follows from bit 48, and the flags are on top. An inlined true, rep(T_Bool,
// 1, true), comes out as 0x4001000000000001.
uint64_t rep(uint32_t p_type, uint64_t p_payload, bool p_inline, bool p_array = false) {
  return (uint64_t(p_type) << 48) | (p_payload & ((1ull << 48) - 1)) | (p_inline ? kInlineBit : 0) |
         (p_array ? kArrayBit : 0);
}

// LZ4 in TfFastCompression's framing: chunk count 0, then one block.
std::string pack(const void* p_bytes, size_t p_size) {
  // The extra leading byte stays zero and is the chunk count. LZ4_compressBound gives the
  // worst-case size, so incompressible input still fits; the string is then cut to what was really
  // written.
  std::string out(1 + size_t(LZ4_compressBound(int(p_size))), '\0');
  const int got = LZ4_compress_default(static_cast<const char*>(p_bytes), &out[1], int(p_size), int(out.size() - 1));
  out.resize(1 + size_t(got > 0 ? got : 0));
  return out;
}

// A common delta, 2-bit codes four to a byte, then the deltas that differ in 1, 2 or 4 bytes.
std::string codeInts(const std::vector<int32_t>& p_values) {
  const size_t n = p_values.size();
  std::vector<int32_t> deltas(n);
  int32_t previous = 0;
  std::unordered_map<int32_t, size_t> frequency;
  for (size_t i = 0; i < n; ++i) {
    // The subtraction is done unsigned because the difference of two int32 values can overflow,
    // which is undefined for signed integers. Wrapped deltas add back up to the right value.
    deltas[i] = int32_t(uint32_t(p_values[i]) - uint32_t(previous));
    previous = p_values[i];
    ++frequency[deltas[i]];
  }
  int32_t common = 0;
  size_t best = 0;
  // Iteration order of an unordered_map is unspecified, so a tie goes to the smaller delta.
  // Without that rule the same layer could give different bytes under another standard library.
  for (const auto& [delta, count] : frequency)
    if (count > best || (count == best && delta < common)) {
      best = count;
      common = delta;
    }
  // The code bytes are reserved in full up front, rounded up to whole bytes, so that the loop can
  // fill them in place while the explicit deltas are appended behind them. An empty list yields
  // just the four bytes of the common delta.
  std::string out(4 + (n * 2 + 7) / 8, '\0');
  std::memcpy(&out[0], &common, 4);
  for (size_t i = 0; i < n; ++i) {
    const int32_t d = deltas[i];
    uint32_t code = 3;
    if (d == common) code = 0;
    else if (d >= -128 && d <= 127) code = 1;
    else if (d >= -32768 && d <= 32767) code = 2;
    // The first value of each group of four takes the lowest two bits of the byte.
    out[4 + i / 4] = char(uint8_t(out[4 + i / 4]) | (code << (2 * (i % 4))));
    if (code == 1) out += char(int8_t(d));
    else if (code == 2) {
      const int16_t v = int16_t(d);
      out.append(reinterpret_cast<const char*>(&v), 2);
    } else if (code == 3) {
      out.append(reinterpret_cast<const char*>(&d), 4);
    }
  }
  return out;
}

// Collects the file in memory. Values go straight into data as they are met, while tokens,
// strings, paths, fields and specs gather in tables that refer to each other by index. finish()
// then writes those tables as sections behind the values. An index, once handed out, is final,
// since it may already be embedded in a representation or in data.
class CrateOut {
 public:
  // The 88 leading bytes are the header, left zero until finish() fills it in. Since values are
  // appended behind it, data.size() is directly a file offset.
  std::string data = std::string(88, '\0');

  // Interns a text: the same text gets the same index each time, and a new one takes the next free
  // index. New tokens must be interned before finish() writes the TOKENS section.
  uint32_t token(const std::string& p_text) {
    const auto found = m_tokenIndex.find(p_text);
    if (found != m_tokenIndex.end()) return found->second;
    const uint32_t index = uint32_t(m_tokens.size());
    m_tokens.push_back(p_text);
    m_tokenIndex.emplace(p_text, index);
    return index;
  }
  // Strings have a table of their own whose entries are token indices. The result indexes that
  // table and is not interchangeable with a token index.
  uint32_t string(const std::string& p_text) {
    const uint32_t t = token(p_text);
    const auto found = m_stringIndex.find(t);
    if (found != m_stringIndex.end()) return found->second;
    const uint32_t index = uint32_t(m_strings.size());
    m_strings.push_back(t);
    m_stringIndex.emplace(t, index);
    return index;
  }
  // Interns an absolute path together with its ancestors. On an empty table "/A/B.size" recurses
  // through "/A/B" and "/A" to "/", giving "/" index 0, "/A" 1, "/A/B" 2 and the property 3. A
  // relationship target thus gets a place in the tree even if no spec is written for it.
  uint32_t path(const std::string& p_path) {
    const auto found = m_pathIndex.find(p_path);
    if (found != m_pathIndex.end()) return found->second;
    // Parents first, so that the tree below finds every ancestor.
    if (p_path != "/") {
      // A dot behind the last slash marks a property, whose parent is the prim before the dot.
      // Otherwise the last slash divides parent from child, and a slash at position 0 means the
      // parent is the root.
      const size_t dot = p_path.rfind('.');
      const size_t slash = p_path.rfind('/');
      const std::string parent = dot != std::string::npos && dot > slash ? p_path.substr(0, dot)
                                                                         : (slash == 0 ? "/" : p_path.substr(0, slash));
      path(parent);
    }
    // The size is read after the recursion, because interning the parents has lengthened the
    // table.
    const uint32_t index = uint32_t(m_paths.size());
    m_paths.push_back(p_path);
    m_pathIndex.emplace(p_path, index);
    return index;
  }

  // Appends the raw bytes of a value in the machine's own byte order and without any padding. T
  // has to be a plain fixed-size type.
  template <class T>
  void put(const T& p_value) {
    data.append(reinterpret_cast<const char*>(&p_value), sizeof(T));
  }
  // Pads data and returns the offset where the next value will start. Call it immediately before
  // writing, as anything appended in between would shift the value away from the recorded offset.
  uint64_t here() {
    // Values start on 8-byte boundaries.
    while (data.size() % 8) data += '\0';
    return data.size();
  }

  uint64_t tokenVector(const std::vector<std::string>& p_texts) {
    std::vector<uint32_t> indices;
    for (const std::string& t : p_texts) indices.push_back(token(t));
    const uint64_t at = here();
    put(uint64_t(indices.size()));
    for (uint32_t i : indices) put(i);
    return rep(T_TokenVector, at, false);
  }
  // A list op: 1 | 2 explicit items, 1 << 5 prepended items.
  uint64_t listOp(uint32_t p_type, uint8_t p_header, const std::vector<std::string>& p_items) {
    std::vector<uint32_t> indices;
    for (const std::string& t : p_items) indices.push_back(p_type == T_PathListOp ? path(t) : token(t));
    const uint64_t at = here();
    data += char(p_header);
    put(uint64_t(indices.size()));
    for (uint32_t i : indices) put(i);
    return rep(p_type, at, false);
  }

  // Turns a value into its representation, appending to data when it can't be inlined. The kind
  // selects the branch, and the type name settles the numeric type: the same number is inlined as
  // T_Float under "float" but goes out of line as T_Double under "double".
  uint64_t value(const UsdValue& p_value, const std::string& p_typeName) {
    // "float3[]" gives the base "float3" and sets array; a name without brackets is its own base,
    // because substr then runs to the end.
    const std::string base = p_typeName.substr(0, p_typeName.find('['));
    const bool array = p_typeName.size() > 2 && p_typeName.compare(p_typeName.size() - 2, 2, "[]") == 0;
    switch (p_value.kind) {
      case ValueKind::Empty:
      case ValueKind::Blocked: return rep(T_ValueBlock, 0, true);
      case ValueKind::Bool: return rep(T_Bool, p_value.numbers.empty() || p_value.numbers[0] == 0 ? 0 : 1, true);
      case ValueKind::Token: return rep(T_Token, token(p_value.text), true);
      case ValueKind::String: return rep(T_String, string(p_value.text), true);
      case ValueKind::Asset: return rep(T_AssetPath, token(p_value.text), true);
      case ValueKind::Path: return listOp(T_PathListOp, 3, {p_value.text});
      case ValueKind::TextArray: {
        if (p_value.textKind == ValueKind::Path) return listOp(T_PathListOp, 3, p_value.texts);
        const uint32_t type = p_value.textKind == ValueKind::Token ? T_Token : p_value.textKind == ValueKind::Asset ? T_AssetPath : T_String;
        // An empty array has no bytes in data: the array flag with a zero payload stands for it.
        if (p_value.texts.empty()) return rep(type, 0, false, true);
        std::vector<uint32_t> indices;
        for (const std::string& t : p_value.texts) indices.push_back(type == T_String ? string(t) : token(t));
        const uint64_t at = here();
        put(uint64_t(indices.size()));
        for (uint32_t i : indices) put(i);
        return rep(type, at, false, true);
      }
      case ValueKind::Number: {
        const double v = p_value.numbers.empty() ? 0.0 : p_value.numbers[0];
        // The conversion passes through uint32_t so that a negative int fills just the low 32 bits
        // of the payload: -1 becomes 0xFFFFFFFF and is not sign-extended to 64 bits.
        if (base == "int") return rep(T_Int, uint32_t(int32_t(v)), true);
        if (base == "uint") return rep(T_UInt, uint32_t(v), true);
        if (base == "bool") return rep(T_Bool, v != 0 ? 1 : 0, true);
        if (base == "float") {
          const float f = float(v);
          uint32_t bits;
          // The payload is the float's bit pattern, not its numeric value, hence the memcpy
          // instead of a cast.
          std::memcpy(&bits, &f, 4);
          return rep(T_Float, bits, true);
        }
        const uint64_t at = here();
        put(v);
        return rep(T_Double, at, false);
      }
      case ValueKind::Tuple:
      case ValueKind::NumberArray: {
        const size_t n = p_value.numberCount();
        // Components per element. A tuple is one element, so its width is its whole length; an
        // array carries its own width, with 0 taken as 1.
        const uint32_t width = p_value.kind == ValueKind::Tuple ? uint32_t(n) : (p_value.width ? p_value.width : 1);
        // Double components for "double*", "matrix*" and the "...3d" role types.
        const bool single = base.rfind("double", 0) == 0 || base.rfind("matrix", 0) == 0 ||
                            (base.size() > 1 && base.back() == 'd' && base[base.size() - 2] >= '2' && base[base.size() - 2] <= '4');
        // The base name and the width together select the type; single is true for the double
        // types. With width 3, "color3f" gives T_Vec3f and "point3d" gives T_Vec3d.
        uint32_t type = 0;
        bool isInt = false;
        if (base.rfind("matrix4d", 0) == 0 && width == 16) type = T_Matrix4d;
        else if (base == "int") { type = T_Int; isInt = true; }
        else if (base == "uint") { type = T_UInt; isInt = true; }
        else if (width == 1) type = single ? T_Double : T_Float;
        else if (width == 2) type = single ? T_Vec2d : T_Vec2f;
        else if (width == 3) type = single ? T_Vec3d : T_Vec3f;
        else if (width == 4) type = single ? T_Vec4d : T_Vec4f;
        else type = T_Double;
        const bool doubles = type == T_Double || type == T_Vec2d || type == T_Vec3d || type == T_Vec4d || type == T_Matrix4d;
        // A tuple under an array type name is written as an array of one element: three numbers
        // for "float3[]" have width 3 and get the count 1.
        const bool isArray = p_value.kind == ValueKind::NumberArray || array;
        // Returning here also keeps the division below from meeting a zero width, since a tuple's
        // width is its number count.
        if (isArray && n == 0) return rep(type, 0, false, true);
        const uint64_t at = here();
        // The count is in elements, not components: six floats of width 3 are stored with the
        // count 2.
        if (isArray) put(uint64_t(n / (type == T_Matrix4d ? 16 : width)));
        // Elements already in the stored form go across whole.
        if (!doubles && !isInt && !p_value.floats.empty()) {
          data.append(reinterpret_cast<const char*>(p_value.floats.data()), n * 4);
          return rep(type, at, false, isArray);
        }
        if (isInt && !p_value.ints.empty()) {
          data.append(reinterpret_cast<const char*>(p_value.ints.data()), n * 4);
          return rep(type, at, false, isArray);
        }
        // Data grows once and is then filled in place. The pointer is taken after the resize and
        // holds because the loop appends nothing.
        const size_t start = data.size();
        data.resize(start + n * (doubles ? 8 : 4));
        char* out = &data[start];
        for (size_t i = 0; i < n; ++i) {
          const double number = p_value.numberAt(i);
          if (doubles) {
            std::memcpy(out + i * 8, &number, 8);
          } else if (isInt) {
            // Values above the int32 range, such as 4000000000, are valid for uint but undefined
            // when converted from double to int32_t directly. Going through uint32_t first keeps
            // their bits.
            const int32_t v = type == T_UInt ? int32_t(uint32_t(number)) : int32_t(number);
            std::memcpy(out + i * 4, &v, 4);
          } else {
            const float f = float(number);
            std::memcpy(out + i * 4, &f, 4);
          }
        }
        return rep(type, at, false, isArray);
      }
      case ValueKind::Dictionary:
      case ValueKind::ValueArray: break;
    }
    return rep(T_ValueBlock, 0, true);
  }

  // One spec with its fields.
  void spec(const std::string& p_path, uint32_t p_type, const std::vector<std::pair<std::string, uint64_t>>& p_fields) {
    const uint32_t set = uint32_t(m_fieldSets.size());
    for (const auto& [name, value] : p_fields) {
      // Fields are shared when both name and representation match. Equal inlined values therefore
      // share one field, while equal values written twice to data differ in their offsets and stay
      // separate.
      const std::pair<uint32_t, uint64_t> key{token(name), value};
      auto found = m_fieldIndex.find(key);
      if (found == m_fieldIndex.end()) {
        found = m_fieldIndex.emplace(key, uint32_t(m_fields.size())).first;
        m_fields.push_back(key);
      }
      m_fieldSets.push_back(int32_t(found->second));
    }
    m_fieldSets.push_back(-1);
    m_specs.push_back({path(p_path), set, p_type});
  }

  std::string finish();

 private:
  struct Spec {
    uint32_t path, fieldSet, type;
  };
  std::vector<std::string> m_tokens;
  std::unordered_map<std::string, uint32_t> m_tokenIndex;
  std::vector<uint32_t> m_strings;
  std::unordered_map<uint32_t, uint32_t> m_stringIndex;
  std::vector<std::string> m_paths;
  std::unordered_map<std::string, uint32_t> m_pathIndex;
  std::vector<std::pair<uint32_t, uint64_t>> m_fields;
  // An ordered map, because the standard library has no hash for a pair.
  std::map<std::pair<uint32_t, uint64_t>, uint32_t> m_fieldIndex;
  std::vector<int32_t> m_fieldSets;
  std::vector<Spec> m_specs;

  // Writes a coded list as its packed size followed by the bytes. The element count is not
  // included, so each section puts its count before the lists that depend on it.
  void ints(const std::vector<int32_t>& p_values) {
    const std::string coded = codeInts(p_values);
    const std::string packed = pack(coded.data(), coded.size());
    put(uint64_t(packed.size()));
    data += packed;
  }
};

// Writes the sections behind the values, then the table of contents, then the header. It moves the
// buffer out at the end, so it can be called once and nothing may be added afterwards.
std::string CrateOut::finish() {
  struct Section {
    const char* name;
    uint64_t start, size;
  };
  std::vector<Section> sections;
  // Token 0 is never a property name: element tokens of properties are stored negated.
  // Every path's element name becomes a token before the token section is written.
  std::vector<std::vector<uint32_t>> children(m_paths.size());
  // The root keeps element token 0, as the loop skips it.
  std::vector<int32_t> elements(m_paths.size(), 0);
  for (uint32_t i = 0; i < m_paths.size(); ++i) {
    const std::string& p = m_paths[i];
    if (p == "/") continue;
    const size_t dot = p.rfind('.'), slash = p.rfind('/');
    const bool property = dot != std::string::npos && dot > slash;
    const std::string parent = property ? p.substr(0, dot) : (slash == 0 ? "/" : p.substr(0, slash));
    const std::string name = property ? p.substr(dot + 1) : p.substr(slash + 1);
    const int32_t t = int32_t(token(name));
    // The sign is the sole mark of a property in the tree. Zero has no negative, which is why
    // index 0 must not belong to a property name.
    elements[i] = property ? -t : t;
    // The lookup relies on path() having interned the parent; operator[] would otherwise quietly
    // insert index 0 and hang the child under the wrong node.
    children[m_pathIndex[parent]].push_back(i);
  }

  // The start is taken after padding, so the filler between two sections counts towards neither.
  // The size stays 0 until end() sets it, which makes each begin need its end before the next one.
  auto begin = [&](const char* p_name) { sections.push_back({p_name, here(), 0}); };
  auto end = [&]() { sections.back().size = data.size() - sections.back().start; };

  begin("TOKENS");
  // Each token ends in a zero byte, the last included. The section stores the token count, the
  // size before packing and the size after it.
  std::string joined;
  for (const std::string& t : m_tokens) {
    joined += t;
    joined += '\0';
  }
  const std::string packedTokens = pack(joined.data(), joined.size());
  put(uint64_t(m_tokens.size()));
  put(uint64_t(joined.size()));
  put(uint64_t(packedTokens.size()));
  data += packedTokens;
  end();

  begin("STRINGS");
  put(uint64_t(m_strings.size()));
  for (uint32_t s : m_strings) put(s);
  end();

  begin("FIELDS");
  put(uint64_t(m_fields.size()));
  std::vector<int32_t> fieldTokens;
  std::vector<uint64_t> reps;
  for (const auto& [t, r] : m_fields) {
    fieldTokens.push_back(int32_t(t));
    reps.push_back(r);
  }
  ints(fieldTokens);
  const std::string packedReps = pack(reps.data(), reps.size() * 8);
  put(uint64_t(packedReps.size()));
  data += packedReps;
  end();

  begin("FIELDSETS");
  // The count covers the -1 terminators too, since they are entries of the list.
  put(uint64_t(m_fieldSets.size()));
  ints(m_fieldSets);
  end();

  begin("PATHS");
  // The tree in pre-order: path index, element token and the jump to the next sibling (-1:
  // only a child follows, 0: only a sibling, -2: neither, else the sibling's distance).
  std::vector<int32_t> pathIndices, elementTokens, jumps;
  // Number of nodes in each subtree, the node itself included. In pre-order this is exactly the
  // distance from a node to its next sibling.
  std::vector<size_t> subtree(m_paths.size(), 1);
  {
    // An explicit stack takes the place of recursion, so deep hierarchies can't exhaust the call
    // stack. Each entry remembers which child comes next.
    std::vector<std::pair<uint32_t, size_t>> stack{{m_pathIndex["/"], 0}};
    std::vector<uint32_t> post;
    while (!stack.empty()) {
      auto& [node, next] = stack.back();
      if (next < children[node].size()) {
        // The child is copied and the counter advanced before the push, because push_back may
        // reallocate the stack and leave node and next dangling.
        const uint32_t child = children[node][next++];
        stack.push_back({child, 0});
      } else {
        post.push_back(node);
        stack.pop_back();
      }
    }
    // Post-order puts children ahead of their parent, so their totals are complete when they are
    // added.
    for (uint32_t node : post)
      for (uint32_t child : children[node]) subtree[node] += subtree[child];
  }
  struct Visit {
    uint32_t node;
    bool lastSibling;
  };
  std::vector<Visit> stack{{m_pathIndex["/"], true}};
  while (!stack.empty()) {
    const Visit v = stack.back();
    stack.pop_back();
    const bool hasChild = !children[v.node].empty();
    pathIndices.push_back(int32_t(v.node));
    elementTokens.push_back(elements[v.node]);
    // Take "/" with children A and B, where A has a property x. The order is "/", A, A.x, B and
    // the jumps are -1, 2, -2, -2: A's subtree has two nodes, so B lies two places further on.
    jumps.push_back(hasChild && !v.lastSibling ? int32_t(subtree[v.node]) : hasChild ? -1 : !v.lastSibling ? 0 : -2);
    const std::vector<uint32_t>& kids = children[v.node];
    // Children are pushed last to first so that the first is popped first. The child at the end of
    // the list is the one marked as last sibling.
    for (size_t k = kids.size(); k-- > 0;) stack.push_back({kids[k], k + 1 == kids.size()});
  }
  put(uint64_t(m_paths.size()));
  put(uint64_t(pathIndices.size()));
  ints(pathIndices);
  ints(elementTokens);
  ints(jumps);
  end();

  begin("SPECS");
  put(uint64_t(m_specs.size()));
  // Specs are stored by column, three lists of equal length, which keeps similar numbers together
  // for the integer coding.
  std::vector<int32_t> specPaths, specSets, specTypes;
  for (const Spec& s : m_specs) {
    specPaths.push_back(int32_t(s.path));
    specSets.push_back(int32_t(s.fieldSet));
    specTypes.push_back(int32_t(s.type));
  }
  ints(specPaths);
  ints(specSets);
  ints(specTypes);
  end();

  const uint64_t toc = here();
  put(uint64_t(sections.size()));
  for (const Section& s : sections) {
    // Names take a fixed 16 bytes in the table. Copying at most 15 into a zeroed buffer leaves the
    // rest zero and guarantees a terminator.
    char name[16] = {};
    std::strncpy(name, s.name, 15);
    data.append(name, 16);
    put(s.start);
    put(s.size);
  }
  // The header is filled in last because the offset of the table of contents, stored at byte 16,
  // is not known earlier.
  std::memcpy(&data[0], "PXR-USDC", 8);
  const uint8_t version[8] = {0, 8, 0, 0, 0, 0, 0, 0};
  std::memcpy(&data[8], version, 8);
  std::memcpy(&data[16], &toc, 8);
  // A member is not moved implicitly on return; without std::move the whole file would be copied.
  return std::move(data);
}

// Appends one field per metadata entry and leaves nested dictionaries and value arrays out.
// Anything but a dictionary adds nothing, and surplus keys or items without a partner are ignored.
void metadataFields(CrateOut& r_out, const UsdValue& p_metadata, std::vector<std::pair<std::string, uint64_t>>& r_fields) {
  if (p_metadata.kind != ValueKind::Dictionary) return;
  for (size_t i = 0; i < p_metadata.keys.size() && i < p_metadata.items.size(); ++i) {
    const std::string& key = p_metadata.keys[i];
    const UsdValue& item = p_metadata.items[i];
    if (key == "apiSchemas") {
      r_fields.push_back({key, r_out.listOp(T_TokenListOp, 1 << 5, item.texts)});
    } else if (key == "elementSize") {
      // Named explicitly as an int, since a plain number would be stored as a double by the
      // general case below.
      r_fields.push_back({key, r_out.value(item, "int")});
    } else if (item.kind != ValueKind::Dictionary && item.kind != ValueKind::ValueArray) {
      // Metadata has no declared type. Plain numbers go out as double; with an empty type name,
      // tuples of two to four numbers become float vectors.
      r_fields.push_back({key, r_out.value(item, item.kind == ValueKind::Number ? "double" : "")});
    }
  }
}

}  // namespace

// Walks the layer from prims[0], which serves as the root, and emits one spec per prim and
// property reached. Child indices that are 0 or out of range are skipped wherever children are
// read.
std::string writeUsdcBytes(const UsdLayer& p_layer) {
  CrateOut out;
  // The arrays dominate the file: room for all of them at once spares the regrowth.
  size_t bytes = 4096;
  for (const UsdPrimSpec& prim : p_layer.prims)
    for (const UsdPropertySpec& property : prim.properties) {
      const UsdValue& value = property.defaultValue;
      bytes += value.numbers.size() * 8 + (value.floats.size() + value.ints.size()) * 4;
    }
  out.data.reserve(bytes);
  // Claims token index 0 ahead of all names, which finish() needs for the negated property tokens.
  out.token("");
  std::vector<std::pair<std::string, uint64_t>> fields;
  metadataFields(out, p_layer.metadata, fields);
  std::vector<std::string> rootChildren;
  if (!p_layer.prims.empty())
    for (uint32_t c : p_layer.prims[0].children)
      if (c && c < p_layer.prims.size()) rootChildren.push_back(p_layer.prims[c].name);
  if (!rootChildren.empty()) fields.push_back({"primChildren", out.tokenVector(rootChildren)});
  out.spec("/", S_PseudoRoot, fields);

  // Prims depth-first with an explicit stack, each with its full path.
  std::vector<std::pair<uint32_t, std::string>> stack;
  if (!p_layer.prims.empty())
    for (size_t k = p_layer.prims[0].children.size(); k-- > 0;) {
      // Pushed in reverse, so that prims come off the stack in their listed order.
      const uint32_t c = p_layer.prims[0].children[k];
      if (c && c < p_layer.prims.size()) stack.push_back({c, "/" + p_layer.prims[c].name});
    }
  while (!stack.empty()) {
    // A copy, not a reference, because the entry is destroyed by the pop on the next line while
    // its path is still needed for the properties and children.
    const auto [index, path] = stack.back();
    stack.pop_back();
    const UsdPrimSpec& prim = p_layer.prims[index];
    fields.clear();
    // Any specifier other than "over" and "class" is written as 0, the code for "def".
    fields.push_back({"specifier", rep(T_Specifier, prim.specifier == "over" ? 1 : prim.specifier == "class" ? 2 : 0, true)});
    if (!prim.typeName.empty()) fields.push_back({"typeName", rep(T_Token, out.token(prim.typeName), true)});
    metadataFields(out, prim.metadata, fields);
    // The children are filtered by the same test as in the push at the end of the loop, so
    // primChildren names just those prims that also get a spec.
    std::vector<std::string> names, properties;
    for (uint32_t c : prim.children)
      if (c && c < p_layer.prims.size()) names.push_back(p_layer.prims[c].name);
    for (const UsdPropertySpec& property : prim.properties) properties.push_back(property.name);
    if (!names.empty()) fields.push_back({"primChildren", out.tokenVector(names)});
    if (!properties.empty()) fields.push_back({"properties", out.tokenVector(properties)});
    out.spec(path, S_Prim, fields);
    for (const UsdPropertySpec& property : prim.properties) {
      fields.clear();
      if (property.custom) fields.push_back({"custom", rep(T_Bool, 1, true)});
      if (property.relationship) {
        // Relationships write their targets even when the list is empty, whereas attributes omit
        // connectionPaths in that case.
        fields.push_back({"targetPaths", out.listOp(T_PathListOp, 3, property.targets)});
        fields.push_back({"variability", rep(T_Variability, 1, true)});
        out.spec(path + "." + property.name, S_Relationship, fields);
        continue;
      }
      fields.push_back({"typeName", rep(T_Token, out.token(property.typeName), true)});
      // Without a default the field is absent; a blocked default is present and holds a value
      // block. The two states stay distinct in the file.
      if (property.hasDefault) fields.push_back({"default", out.value(property.defaultValue, property.typeName)});
      if (property.uniform) fields.push_back({"variability", rep(T_Variability, 1, true)});
      if (!property.targets.empty()) fields.push_back({"connectionPaths", out.listOp(T_PathListOp, 3, property.targets)});
      metadataFields(out, property.metadata, fields);
      out.spec(path + "." + property.name, S_Attribute, fields);
    }
    for (size_t k = prim.children.size(); k-- > 0;) {
      const uint32_t c = prim.children[k];
      if (c && c < p_layer.prims.size()) stack.push_back({c, path + "/" + p_layer.prims[c].name});
    }
  }
  return out.finish();
}

}  // namespace orvo::usd
