/*
 * Wraps cJSON trees in counted documents and gives typed, checked access to their values. Reads go
 * through member(), which yields null for an invalid node, a non-object or a missing key, so the
 * getters need just one test before they check the kind. Scalar setters change an existing member
 * in place or replace it, and otherwise hand a new item to addMember(), which also takes care of
 * freeing it on failure. The collect functions build on each other: strings, then those naming
 * existing files, then library texts; gatherReferencedFiles() uses the second step to copy files
 * and rewrite their texts. Nodes point straight into the tree, so replacing a member leaves older
 * nodes on it dangling.
 */
#include "core/json.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "core/filestream.h"
#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/log.h"
#include "core/path.h"
#include "core/safefilewriter.h"

namespace orvo {

namespace {

constexpr int kKindMask = 0xFF;  // cJSON keeps flags above the kind bits


// Whether a text names a file that a preset may refer to.
bool isReferencedFileType(const char* p_text) {
  return pathHasFileType(p_text, imageFileTypes()) || pathHasFileType(p_text, materialFileTypes()) ||
         pathHasFileType(p_text, modelFileTypes());
}

}  // namespace

// Runs when the last node or other reference lets go of the document; cJSON_Delete frees the whole
// tree, so an item pointer must not be kept without its document.
JSONRef::~JSONRef() {
  if (root) cJSON_Delete(root);
}

// A null item also drops the document, so an invalid node does not keep a tree in memory.
JSONNode::JSONNode(SmartReference<JSONRef> p_document, cJSON* p_item) : m_document(std::move(p_document)), m_item(p_item) {
  if (!m_item) m_document = nullptr;
}

// The former document is released here, but other nodes on it keep it alive. If cJSON cannot
// allocate the object, root is null and isValid() reports false.
void JSONNode::makeObject() {
  cJSON* root = cJSON_CreateObject();
  m_document = makeReference<JSONRef>(root);
  m_item = root;
}

bool JSONNode::isValid() const { return m_document && m_document->root && m_item; }

bool JSONNode::isArray() const { return isValid() && cJSON_IsArray(m_item); }

int JSONNode::childCount() const {
  if (!isValid()) return 0;
  int count = 0;
  for (cJSON* c = m_item->child; c; c = c->next) ++count;
  return count;
}

// Children form a linked list, so each call walks from the first one. To visit all children use
// firstChild() and next(); a loop over indices takes quadratic time. Works on objects as well as
// arrays.
JSONNode JSONNode::child(int p_index) const {
  if (!isValid() || p_index < 0) return JSONNode();
  cJSON* c = m_item->child;
  for (int i = 0; c && i < p_index; ++i) c = c->next;
  return c ? JSONNode(m_document, c) : JSONNode();
}

JSONNode JSONNode::firstChild() const { return child(0); }

JSONNode JSONNode::next() const {
  if (!isValid() || !m_item->next) return JSONNode();
  return JSONNode(m_document, m_item->next);
}

cJSON* JSONNode::member(const char* p_key) const {
  if (!isValid() || !p_key || !cJSON_IsObject(m_item)) return nullptr;
  return cJSON_GetObjectItem(m_item, p_key);
}

JSONNode JSONNode::get(const char* p_key) const {
  cJSON* found = member(p_key);
  return found ? JSONNode(m_document, found) : JSONNode();
}

// Array elements and a parsed root carry no key, which gives the empty string.
std::string JSONNode::name() const {
  if (!isValid() || !m_item->string) return std::string();
  return m_item->string;
}

bool JSONNode::getInt(const char* p_key, int32_t& r_value) const {
  cJSON* m = member(p_key);
  if (!m || !cJSON_IsNumber(m)) return false;
  // cJSON fills valueint from the double, cutting the fraction and clamping to the int range: 2.7
  // reads as 2 and 3000000000 as 2147483647.
  r_value = m->valueint;
  return true;
}

bool JSONNode::getFloat(const char* p_key, float& r_value) const {
  cJSON* m = member(p_key);
  if (!m || !cJSON_IsNumber(m)) return false;
  r_value = float(m->valuedouble);
  return true;
}

bool JSONNode::getFiniteFloat(const char* p_key, float& r_value) const {
  // Read into a local first, because getFloat() would already have overwritten the caller's value
  // by the time the finite check fails.
  float value = 0.0f;
  if (!getFloat(p_key, value) || !std::isfinite(value)) return false;
  r_value = value;
  return true;
}

bool JSONNode::getBool(const char* p_key, bool& r_value) const {
  cJSON* m = member(p_key);
  if (!m || !cJSON_IsBool(m)) return false;
  r_value = cJSON_IsTrue(m);
  return true;
}

bool JSONNode::getString(const char* p_key, std::string& r_value) const {
  cJSON* m = member(p_key);
  if (!m || !cJSON_IsString(m) || !m->valuestring) return false;
  r_value = m->valuestring;
  return true;
}

namespace {

// Shared reader for vectors and colours. p_object may be null, as member() returns it for a
// missing key. Values are written while the loop runs: for {"x": 1, "y": 2} with a count of 3, the
// first two slots are filled and the result is false, so a caller needing its old values must keep
// a copy.
bool readComponents(cJSON* p_object, const char* const* p_names, int p_count, float p_scale, float* r_values) {
  if (!p_object || !cJSON_IsObject(p_object)) return false;
  for (int i = 0; i < p_count; ++i) {
    cJSON* c = cJSON_GetObjectItem(p_object, p_names[i]);
    if (!c || !cJSON_IsNumber(c)) return false;
    r_values[i] = float(c->valuedouble) * p_scale;
  }
  return true;
}

// Builds a detached object that the caller owns until it is added to a tree. If one number cannot
// be added, the half-built object is freed and null is returned, which addMember() accepts as a
// failure.
cJSON* makeComponents(const char* const* p_names, const double* p_values, int p_count) {
  cJSON* object = cJSON_CreateObject();
  if (!object) return nullptr;
  for (int i = 0; i < p_count; ++i) {
    if (!cJSON_AddNumberToObject(object, p_names[i], p_values[i])) {
      cJSON_Delete(object);
      return nullptr;
    }
  }
  return object;
}

// Order matters: getVec2() and setVec2() take the first two names here, and getColor() takes the
// first three of kRGBA.
const char* const kXYZ[] = {"x", "y", "z"};
const char* const kRGBA[] = {"r", "g", "b", "a"};

}  // namespace

bool JSONNode::getVec3(const char* p_key, float* r_xyz) const { return readComponents(member(p_key), kXYZ, 3, 1.0f, r_xyz); }

bool JSONNode::getVec2(const char* p_key, float* r_xy) const { return readComponents(member(p_key), kXYZ, 2, 1.0f, r_xy); }

bool JSONNode::getColor(float* r_rgb) const { return readComponents(member("color"), kRGBA, 3, 0.003921569f, r_rgb); }

namespace {
// Strings and null count as not true, whatever their text. For {"a": {"b": [0, 0.5]}} the
// recursion goes down to 0.5 and returns true at once.
bool anyTrueItem(const cJSON* p_item) {
  if (cJSON_IsTrue(p_item)) return true;
  if (cJSON_IsNumber(p_item) && p_item->valuedouble != 0.0) return true;
  for (const cJSON* c = p_item->child; c; c = c->next) {
    if (anyTrueItem(c)) return true;
  }
  return false;
}
}  // namespace

bool JSONNode::anyTrue() const { return isValid() && anyTrueItem(m_item); }

// Takes ownership of p_value in every case: the tree holds it on success and it is freed on
// failure, so callers must not touch it after a false result. Null is accepted so that a
// cJSON_Create call can be passed in directly. With p_constKey the tree stores the key pointer
// itself, so that text must outlive the document. It does not look for an existing member of the
// same key.
bool JSONNode::addMember(const char* p_key, cJSON* p_value, bool p_constKey) {
  if (!p_value) return false;
  bool added = p_constKey ? cJSON_AddItemToObjectCS(m_item, p_key, p_value) : cJSON_AddItemToObject(m_item, p_key, p_value);
  if (!added) cJSON_Delete(p_value);
  return added;
}

bool JSONNode::setNumberMember(const char* p_key, double p_value, bool p_constKey) {
  if (!isValid() || !p_key || !cJSON_IsObject(m_item)) return false;
  cJSON* m = cJSON_GetObjectItem(m_item, p_key);
  if (m && cJSON_IsNumber(m)) {
    // The helper updates valuedouble and valueint together; assigning valuedouble alone would
    // leave getInt() reading the old number.
    cJSON_SetNumberHelper(m, p_value);
    return true;
  }
  // The member has another kind. Replacing it frees the old item with its children and keeps the
  // new one at the same position in the object.
  if (m) return cJSON_ReplaceItemInObject(m_item, p_key, cJSON_CreateNumber(p_value));
  return addMember(p_key, cJSON_CreateNumber(p_value), p_constKey);
}

bool JSONNode::setBoolMember(const char* p_key, bool p_value, bool p_constKey) {
  if (!isValid() || !p_key || !cJSON_IsObject(m_item)) return false;
  cJSON* m = cJSON_GetObjectItem(m_item, p_key);
  if (m && cJSON_IsBool(m)) {
    // Only the kind bits change. The flags above them must survive, since one of them tells cJSON
    // that the key is a constant it may not free.
    m->type = (m->type & ~kKindMask) | (p_value ? cJSON_True : cJSON_False);
    return true;
  }
  if (m) return cJSON_ReplaceItemInObject(m_item, p_key, cJSON_CreateBool(p_value));
  return addMember(p_key, cJSON_CreateBool(p_value), p_constKey);
}

bool JSONNode::setStringMember(const char* p_key, const char* p_text, bool p_constKey) {
  if (!isValid() || !p_key || !p_text || !cJSON_IsObject(m_item)) return false;
  cJSON* m = cJSON_GetObjectItem(m_item, p_key);
  // A string flagged as a reference does not own its text, so freeing that text here would be
  // wrong; such a member is replaced as a whole below.
  if (m && cJSON_IsString(m) && !(m->type & cJSON_IsReference)) {
    // The new text is allocated and filled before the old one is freed. So p_text may point into
    // the old value, and a failed allocation leaves the member as it was. It must come from
    // cJSON_malloc because cJSON_Delete later frees it with the matching function.
    char* fresh = static_cast<char*>(cJSON_malloc(std::strlen(p_text) + 1));
    if (!fresh) return false;
    std::strcpy(fresh, p_text);
    cJSON_free(m->valuestring);
    m->valuestring = fresh;
    return true;
  }
  if (m) return cJSON_ReplaceItemInObject(m_item, p_key, cJSON_CreateString(p_text));
  return addMember(p_key, cJSON_CreateString(p_text), p_constKey);
}

bool JSONNode::setInt(const char* p_key, int32_t p_value) { return setNumberMember(p_key, p_value, false); }
// The float is widened to double unchanged, so 0.1f is stored as about 0.10000000149 rather than
// 0.1.
bool JSONNode::setFloat(const char* p_key, float p_value) { return setNumberMember(p_key, p_value, false); }
bool JSONNode::setNumber(const char* p_key, double p_value) { return setNumberMember(p_key, p_value, false); }
bool JSONNode::setBool(const char* p_key, bool p_value) { return setBoolMember(p_key, p_value, false); }
bool JSONNode::setString(const char* p_key, const char* p_text) { return setStringMember(p_key, p_text, false); }
bool JSONNode::setInt(JSONConstKey p_key, int32_t p_value) { return setNumberMember(p_key.text, p_value, true); }
bool JSONNode::setFloat(JSONConstKey p_key, float p_value) { return setNumberMember(p_key.text, p_value, true); }
bool JSONNode::setNumber(JSONConstKey p_key, double p_value) { return setNumberMember(p_key.text, p_value, true); }
bool JSONNode::setBool(JSONConstKey p_key, bool p_value) { return setBoolMember(p_key.text, p_value, true); }
bool JSONNode::setString(JSONConstKey p_key, const char* p_text) { return setStringMember(p_key.text, p_text, true); }

// There is no search for an existing member: a second call with the same key appends another one,
// and getVec3() goes on finding the first. Use it on freshly made objects.
bool JSONNode::setVec3(const char* p_key, const float* p_xyz) {
  if (!isValid() || !p_key || !cJSON_IsObject(m_item)) return false;
  double values[3] = {p_xyz[0], p_xyz[1], p_xyz[2]};
  return addMember(p_key, makeComponents(kXYZ, values, 3), false);
}

bool JSONNode::setVec2(const char* p_key, const float* p_xy) {
  if (!isValid() || !p_key || !cJSON_IsObject(m_item)) return false;
  double values[2] = {p_xy[0], p_xy[1]};
  return addMember(p_key, makeComponents(kXYZ, values, 2), false);
}

bool JSONNode::setColor(const float* p_rgba) {
  if (!isValid() || !cJSON_IsObject(m_item)) return false;
  double values[4];
  for (int i = 0; i < 4; ++i) {
    // NaN is turned into 0 first, because std::clamp would pass it through. Examples: 0.5 gives
    // 127.5 and rounds to 128, 1.2 gives 306 and is clamped to 255, -0.1 becomes 0.
    double scaled = std::isnan(p_rgba[i]) ? 0.0 : std::round(double(p_rgba[i]) * 255.0);
    values[i] = std::clamp(scaled, 0.0, 255.0);
  }
  cJSON* color = makeComponents(kRGBA, values, 4);
  if (!color) return false;
  // A second "color" member would be read differently by different readers; replace it.
  if (cJSON_GetObjectItem(m_item, "color")) return cJSON_ReplaceItemInObject(m_item, "color", color);
  return addMember("color", color, true);
}

JSONNode JSONNode::addObject(const char* p_key) {
  if (!isValid() || !p_key || !cJSON_IsObject(m_item)) return JSONNode();
  cJSON* object = cJSON_AddObjectToObject(m_item, p_key);
  return object ? JSONNode(m_document, object) : JSONNode();
}

JSONNode JSONNode::addChannels() {
  if (!isValid() || !cJSON_IsObject(m_item)) return JSONNode();
  cJSON* array = cJSON_AddArrayToObject(m_item, "channels");
  return array ? JSONNode(m_document, array) : JSONNode();
}

JSONNode JSONNode::appendObject() {
  if (!isArray()) return JSONNode();
  cJSON* object = cJSON_CreateObject();
  // The new object belongs to this function until the array takes it, so it is freed if adding
  // fails; cJSON_Delete accepts null, which covers a failed creation too.
  if (!object || !cJSON_AddItemToArray(m_item, object)) {
    cJSON_Delete(object);
    return JSONNode();
  }
  return JSONNode(m_document, object);
}

// An empty result means the node was invalid or printing failed; saveJSONFile() relies on that.
// The buffer from cJSON is copied and then released with cJSON_free.
std::string JSONNode::toString(bool p_formatted) const {
  if (!isValid()) return std::string();
  char* text = p_formatted ? cJSON_Print(m_item) : cJSON_PrintUnformatted(m_item);
  if (!text) return std::string();
  std::string out = text;
  cJSON_free(text);
  return out;
}

JSONNode JSONNode::duplicate() const {
  if (!isValid()) return JSONNode();
  // The 1 asks for a recursive copy. The copy of an object member keeps its key, so name() on the
  // new root still returns it.
  cJSON* copy = cJSON_Duplicate(m_item, 1);
  if (!copy) return JSONNode();
  return JSONNode(makeReference<JSONRef>(copy), copy);
}

void JSONNode::collectStrings(std::vector<JSONNode>& r_strings) const {
  if (!isValid()) return;
  // Depth first with an explicit stack of the chain being visited.
  std::vector<cJSON*> stack = {m_item};
  while (!stack.empty()) {
    cJSON* item = stack.back();
    stack.pop_back();
    if (cJSON_IsString(item) && !item->child) r_strings.emplace_back(m_document, item);
    std::vector<cJSON*> children;
    for (cJSON* c = item->child; c; c = c->next) children.push_back(c);
    // Pushed in reverse so that the first child is popped first and strings come out in document
    // order: ["a", ["b"], "c"] gives a, b, c.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
}

void JSONNode::collectFileReferences(std::vector<JSONNode>& r_references) const {
  std::vector<JSONNode> strings;
  collectStrings(strings);
  for (const JSONNode& s : strings) {
    const char* text = s.item()->valuestring;
    // The file type is tested before the disk is touched, so ordinary strings cost no file access.
    if (!text || !isReferencedFileType(text)) continue;
    if (isFileReadable(text) || isFileReadable(pathMakeAbsolute(text).c_str())) r_references.push_back(s);
  }
}

void JSONNode::collectLibraryReferences(std::vector<std::string>& r_texts) const {
  std::vector<JSONNode> references;
  collectFileReferences(references);
  for (const JSONNode& r : references) {
    std::string text = r.item()->valuestring;
    if (text.find("%RUDIDIDUVEV%") == std::string::npos) continue;
    // The search covers what the caller already had in r_texts, so one vector can gather from
    // several documents without repeats. Order is that of first appearance.
    if (std::find(r_texts.begin(), r_texts.end(), text) == r_texts.end()) r_texts.push_back(text);
  }
}

namespace {

// Whether both files hold the same bytes (a file beside a preset may be the very copy wanted).
bool sameFileContents(const std::string& p_a, const std::string& p_b) {
  // Different sizes settle the answer without reading. Otherwise both files are read in pieces of
  // 1 MiB until a read returns 0, which means all bytes matched; a negative count is a read error
  // and counts as different.
  FileStream a(p_a.c_str(), FILE_MODE_READ), b(p_b.c_str(), FILE_MODE_READ);
  if (!a.isOpen() || !b.isOpen() || a.size() != b.size()) return false;
  static constexpr int64_t kPiece = 1 << 20;
  std::vector<char> x(kPiece), y(kPiece);
  for (;;) {
    const int64_t n = a.read(x.data(), kPiece);
    if (n != b.read(y.data(), kPiece)) return false;
    if (n <= 0) return n == 0;
    if (std::memcmp(x.data(), y.data(), size_t(n)) != 0) return false;
  }
}

}  // namespace

bool JSONNode::gatherReferencedFiles(const char* p_absolutePrefix, const char* p_destinationFolder) {
  // Collected before any text changes, because a rewritten text such as "./tip.png" might no
  // longer resolve to an existing file.
  std::vector<JSONNode> references;
  collectFileReferences(references);
  // Each source file once, under a name of its own: another file of the same name (from
  // another folder, or left beside the destination by an earlier save) keeps its bytes and the
  // newcomer is numbered ("tip_2.png").
  std::vector<std::pair<std::string, std::string>> copied;  // source path, name given
  std::string destination = p_destinationFolder ? p_destinationFolder : "";
  if (!destination.empty() && destination.back() != '/') destination.push_back('/');
  auto nameTaken = [&](const std::string& p_name) {
    for (const auto& entry : copied)
      if (entry.second == p_name) return true;
    return false;
  };
  bool ok = true;
  for (const JSONNode& r : references) {
    std::string oldText = r.item()->valuestring;
    if (oldText.find("%RUDIDIDUVEV%") != std::string::npos) continue;
    const std::string source = pathMakeAbsolute(oldText.c_str());
    std::string fileName;
    bool copyNeeded = true;
    // A source met before gets the name it was given then and is not copied again, so several
    // members may share one copied file.
    for (const auto& entry : copied)
      if (entry.first == source) {
        fileName = entry.second;
        copyNeeded = false;
      }
    if (copyNeeded) {
      const std::string original = pathFileName(oldText.c_str());
      const std::string extension = pathExtension(original.c_str());
      const std::string stem = original.substr(0, original.size() - extension.size());
      fileName = original;
      // The plain name is tried first, then numbers from 2. With "tip.png" held by a different
      // file the loop tries "tip_2.png", then "tip_3.png". A name is accepted when this call has
      // not given it out and the destination has no such file, or has one with the same bytes; the
      // latter keeps repeated saves from piling up numbered copies.
      for (int n = 2;; ++n) {
        const std::string target = destination + fileName;
        if (!nameTaken(fileName)) {
          if (!isFileReadable(target.c_str())) break;
          if (sameFileContents(source, target)) break;
        }
        fileName = stem + "_" + std::to_string(n) + extension;
      }
      copied.emplace_back(source, fileName);
    }
    bool keepAbsolute = isAbsolutePath(oldText.c_str()) && r.name() != "relfile";
    std::string newText = keepAbsolute ? std::string(p_absolutePrefix ? p_absolutePrefix : "") + fileName : "./" + fileName;
    // The member itself is rewritten (its parent's member of that key).
    char* fresh = static_cast<char*>(cJSON_malloc(newText.size() + 1));
    if (fresh) {
      std::memcpy(fresh, newText.c_str(), newText.size() + 1);
      // Text borrowed by a reference item is not ours to free. The flag is then cleared because
      // the item now owns the new text, and cJSON would otherwise never free it.
      if (!(r.item()->type & cJSON_IsReference)) cJSON_free(r.item()->valuestring);
      r.item()->type &= ~cJSON_IsReference;
      r.item()->valuestring = fresh;
    }
    if (!copyNeeded) continue;
    std::string target = destination + fileName;
    if (!copyFile(source.c_str(), target.c_str())) {
      logError("cannot copy referenced file \"%s\" to \"%s\"", source.c_str(), target.c_str());
      // The loop goes on after a failed copy so that the remaining files are still handled; the
      // result reports that at least one failed.
      ok = false;
    }
  }
  return ok;
}

JSONNode loadJSONFile(const char* p_path) {
  FileStream file(p_path, FILE_MODE_READ);
  if (!file.isOpen()) return JSONNode();
  int64_t size = file.size();
  std::string text(size_t(size), '\0');
  int64_t n = file.read(text.data(), size);
  text.resize(size_t(n));
  // cJSON reads up to the terminating zero that c_str() provides.
  cJSON* root = cJSON_ParseWithOpts(text.c_str(), nullptr, 0);
  SmartReference<JSONRef> document = makeReference<JSONRef>(root);
  return root ? JSONNode(document, root) : JSONNode();
}

bool saveJSONFile(const JSONNode& p_node, const char* p_path) {
  if (!p_node.isValid()) return false;
  // The whole text is made in memory first, so a failure to print returns before the file is
  // touched.
  std::string text = p_node.toString();
  if (text.empty()) return false;
  return writeFileSafely(p_path, text.data(), int64_t(text.size()));
}

// The source node's own item is copied, not a member of it called p_key. An existing member of
// that key stays, and get() goes on finding it, as the copy is appended after it.
bool copyMember(JSONNode& r_destination, const JSONNode& p_source, const char* p_key) {
  if (!r_destination.isValid() || !p_source.isValid() || !p_key || !cJSON_IsObject(r_destination.item())) return false;
  cJSON* copy = cJSON_Duplicate(p_source.item(), 1);
  if (!copy) return false;
  if (!cJSON_AddItemToObject(r_destination.item(), p_key, copy)) {
    cJSON_Delete(copy);
    return false;
  }
  return true;
}

namespace {
// cJSON items have no link to their parent, so the tree is searched depth first for the very same
// item, compared by pointer. The cost grows with the size of the tree.
cJSON* findParentItem(cJSON* p_item, const cJSON* p_child) {
  for (cJSON* c = p_item->child; c; c = c->next) {
    if (c == p_child) return p_item;
    if (cJSON* found = findParentItem(c, p_child)) return found;
  }
  return nullptr;
}
}  // namespace

// The root itself has no parent and gives an invalid node, as does a node from another document,
// even one with equal contents.
JSONNode findParent(const JSONNode& p_root, const JSONNode& p_node) {
  if (!p_root.isValid() || !p_node.isValid()) return JSONNode();
  cJSON* parent = findParentItem(p_root.item(), p_node.item());
  return parent ? JSONNode(p_root.document(), parent) : JSONNode();
}

}  // namespace orvo
