// kvtool json get FILE KEY | set-color FILE R G B A | get-color FILE
#include <cstdio>

#include "core/filestream.h"
#include "core/json.h"
#include "core/path.h"
#include "kvtool.h"

namespace {

// Loads the document; a file that does not exist yet starts as an empty object when p_create.
bool load(const std::string& p_path, bool p_create, orvo::JSONNode& r_root, std::string& r_error) {
  // An invalid root can mean a missing file or malformed text, so readability is tested next to
  // tell them apart. This matters with p_create: a malformed file is refused, and set-color does
  // not replace it with a new document.
  r_root = orvo::loadJSONFile(p_path.c_str());
  if (r_root.isValid()) return true;
  if (orvo::isFileReadable(p_path.c_str())) {
    r_error = "'" + p_path + "' is not valid JSON";
    return false;
  }
  if (!p_create) {
    r_error = "cannot open '" + p_path + "'";
    return false;
  }
  r_root.makeObject();
  return true;
}

// Strings print as their text, everything else as compact JSON.
std::string valueText(const orvo::JSONNode& p_parent, const std::string& p_key) {
  // The string form is tried first because toString would give a string its JSON quotes. A number
  // or object falls through to the compact form.
  std::string text;
  if (p_parent.getString(p_key.c_str(), text)) return text;
  return p_parent.get(p_key.c_str()).toString(false);
}

// Each form is matched by its exact argument count as well as its name, so a missing or extra
// argument ends at the usage message.
int runJson(const kvtool::Args& p_args) {
  std::string error;
  orvo::JSONNode root;
  if (p_args.size() == 3 && p_args[0] == "get") {
    if (!load(p_args[1], false, root, error)) return kvtool::fail("json get: " + error);
    orvo::JSONNode value = root.get(p_args[2].c_str());
    // Checked here because valueText returns plain text and cannot report a missing member.
    if (!value.isValid()) return kvtool::fail("json get: no member '" + p_args[2] + "'");
    std::printf("%s\n", valueText(root, p_args[2]).c_str());
    return 0;
  }
  if (p_args.size() == 6 && p_args[0] == "set-color") {
    float rgba[4];
    // All four components are checked before the file is touched, so a bad one neither creates nor
    // changes it.
    for (int i = 0; i < 4; ++i) {
      double v;
      if (!kvtool::parseDouble(p_args[2 + i], v) || v < 0.0 || v > 1.0) {
        return kvtool::fail("json set-color: components are numbers from 0 to 1, not '" + p_args[2 + i] + "'");
      }
      rgba[i] = float(v);
    }
    if (!load(p_args[1], true, root, error)) return kvtool::fail("json set-color: " + error);
    // A document whose top level is, say, an array is refused here, before the save, and the file
    // keeps its content.
    if (!root.setColor(rgba)) return kvtool::fail("json set-color: the document is not an object");
    if (!orvo::saveJSONFile(root, p_args[1].c_str())) return kvtool::fail("json set-color: writing '" + p_args[1] + "' failed");
    std::printf("%s\n", root.get("color").toString(false).c_str());
    return 0;
  }
  if (p_args.size() == 2 && p_args[0] == "get-color") {
    if (!load(p_args[1], false, root, error)) return kvtool::fail("json get-color: " + error);
    float rgb[3];
    if (!root.getColor(rgb)) return kvtool::fail("json get-color: no \"color\" object with r, g, b");
    std::printf("%g %g %g\n", double(rgb[0]), double(rgb[1]), double(rgb[2]));
    return 0;
  }
  return kvtool::fail("json: use 'json get FILE KEY', 'json set-color FILE R G B A' or 'json get-color FILE'");
}

KVTOOL_AREA("json", "kvtool json get FILE KEY | set-color FILE R G B A (0..1) | get-color FILE", runJson);

}  // namespace
