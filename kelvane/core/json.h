// JSON documents: presets, saved workspaces, asset-library descriptions and several exports.
//
// JSONRef owns one parsed cJSON tree and is shared by reference count; JSONNode is a handle on
// one value inside a document that keeps the document alive. Nodes are cheap values. Getters
// never throw: absence shows as false or an invalid node, and every operation on an invalid
// node is a no-op returning false, zero or an invalid node. Object members are found without
// regard to letter case, the first match winning. Nothing here logs except file copying.
//
// Main thread only; documents are not locked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/smartreference.h"

struct cJSON;

namespace orvo {

class JSONRef : public SmartReferenceObject {
 public:
  // Takes ownership of the tree (which may be null after a failed parse).
  explicit JSONRef(cJSON* p_root) : root(p_root) {}
  ~JSONRef() override;
  JSONRef(const JSONRef&) = delete;
  JSONRef& operator=(const JSONRef&) = delete;

  cJSON* root = nullptr;
};

// A key that is a string literal: members added with it do not copy the key text.
struct JSONConstKey {
  const char* text;
};

class JSONNode {
 public:
  JSONNode() = default;
  JSONNode(SmartReference<JSONRef> p_document, cJSON* p_item);

  // Makes this node the root of a new document holding an empty object.
  void makeObject();

  bool isValid() const;
  bool isArray() const;
  int childCount() const;
  // Invalid for a negative index or one not below childCount().
  JSONNode child(int p_index) const;
  JSONNode firstChild() const;
  JSONNode next() const;
  // The object member of that key.
  JSONNode get(const char* p_key) const;
  // The member key of the item; empty when it has none.
  std::string name() const;

  // Typed getters: true only when the member exists with the right kind; otherwise the
  // destination is untouched.
  bool getInt(const char* p_key, int32_t& r_value) const;
  bool getFloat(const char* p_key, float& r_value) const;
  // As getFloat, but a number that is no finite float (1e400, 1e39) is refused as a typed one
  // is: false and the destination keeps its value.
  bool getFiniteFloat(const char* p_key, float& r_value) const;
  bool getBool(const char* p_key, bool& r_value) const;
  bool getString(const char* p_key, std::string& r_value) const;
  // An object member with number members "x", "y", "z" ("x", "y"); components are stored as
  // they are found.
  bool getVec3(const char* p_key, float* r_xyz) const;
  bool getVec2(const char* p_key, float* r_xy) const;
  // The member "color": "r", "g", "b" divided by 255 ("a" is not read).
  bool getColor(float* r_rgb) const;
  // True when the item is true, a non-zero number, or has such a child at any depth.
  bool anyTrue() const;

  // Setters on a valid object. A member of that key is changed in place (a member of another
  // kind is replaced, so that a key never appears twice); otherwise a member is added.
  bool setInt(const char* p_key, int32_t p_value);
  bool setFloat(const char* p_key, float p_value);
  bool setNumber(const char* p_key, double p_value);
  bool setBool(const char* p_key, bool p_value);
  bool setString(const char* p_key, const char* p_text);
  bool setString(const char* p_key, const std::string& p_text) { return setString(p_key, p_text.c_str()); }
  bool setInt(JSONConstKey p_key, int32_t p_value);
  bool setFloat(JSONConstKey p_key, float p_value);
  bool setNumber(JSONConstKey p_key, double p_value);
  bool setBool(JSONConstKey p_key, bool p_value);
  bool setString(JSONConstKey p_key, const char* p_text);
  // Always add a new object member with "x", "y" (and "z").
  bool setVec3(const char* p_key, const float* p_xyz);
  bool setVec2(const char* p_key, const float* p_xy);
  // Sets the "color" object {"r", "g", "b", "a"}: each component times 255, rounded and kept
  // within 0..255. An existing "color" member is replaced in place.
  bool setColor(const float* p_rgba);

  // Adds an empty object member and returns it; addData uses the key "data".
  JSONNode addObject(const char* p_key);
  JSONNode addData() { return addObject("data"); }
  // Adds an empty array member "channels" and returns it.
  JSONNode addChannels();
  // On an array: appends an empty object and returns it.
  JSONNode appendObject();

  // The item as JSON text, indented unless p_formatted is false.
  std::string toString(bool p_formatted = true) const;
  // A deep copy as the root of a new, independent document.
  JSONNode duplicate() const;

  // Every string item without children, depth first from this node.
  void collectStrings(std::vector<JSONNode>& r_strings) const;
  // The strings naming an image, material or model file that exists as written or made
  // absolute against the resource folder.
  void collectFileReferences(std::vector<JSONNode>& r_references) const;
  // The distinct file-reference texts that hold "%RUDIDIDUVEV%".
  void collectLibraryReferences(std::vector<std::string>& r_texts) const;
  // Rewrites every file reference (library ones aside) to the file name alone ("./name", or
  // p_absolutePrefix + name for absolute texts not under the key "relfile") and copies each
  // file once into p_destinationFolder. A name that another file already holds there (another
  // source of this call, or a different file left by an earlier save) is numbered: "tip_2.png".
  // False when a copy failed (logged).
  bool gatherReferencedFiles(const char* p_absolutePrefix, const char* p_destinationFolder);

  const SmartReference<JSONRef>& document() const { return m_document; }
  cJSON* item() const { return m_item; }

 private:
  cJSON* member(const char* p_key) const;
  bool setNumberMember(const char* p_key, double p_value, bool p_constKey);
  bool setBoolMember(const char* p_key, bool p_value, bool p_constKey);
  bool setStringMember(const char* p_key, const char* p_text, bool p_constKey);
  bool addMember(const char* p_key, cJSON* p_value, bool p_constKey);

  SmartReference<JSONRef> m_document;
  cJSON* m_item = nullptr;  // inside m_document's tree; not owned
};

// Reads and parses a file; text after the first value is ignored. The node is invalid when the
// file does not open or does not parse.
JSONNode loadJSONFile(const char* p_path);
// Writes the node's item as indented text. False for an invalid node or when the file could
// not be opened or written.
bool saveJSONFile(const JSONNode& p_node, const char* p_path);
// Adds a deep copy of the source's item to the destination object under the key.
bool copyMember(JSONNode& r_destination, const JSONNode& p_source, const char* p_key);
// The object or array whose child is the node's item; invalid when none.
JSONNode findParent(const JSONNode& p_root, const JSONNode& p_node);

}  // namespace orvo
