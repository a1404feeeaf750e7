// kvtool gui tooltips FILE [--reload FILE2] KEY...
// Loads FILE as the UI text database and prints "loaded=true|false", then "KEY=TEXT" per key
// (TEXT as a JSON string, or null when the key gives no tooltip). With --reload the text objects
// looked up stay held while FILE2 is loaded in their place, then "after KEY=TEXT" per key prints
// what the held objects show (null for a key that had none). A file that cannot be read prints
// "loaded=false" and the logged error goes to standard error.
#include <cstdio>
#include <string>
#include <vector>

#include "core/log.h"
#include "gui/tooltipdatabase.h"
#include "kvtool_gui.h"

namespace kvtool {

namespace {

std::string jsonText(const std::string& p_text) {
  std::string out = "\"";
  for (const char c : p_text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string shown(const orvo::SmartReference<orvo::TooltipString>& p_tooltip) {
  return p_tooltip ? jsonText(p_tooltip->text) : "null";
}

}  // namespace

int runGuiTooltips(const Args& p_args) {
  std::string file, reload;
  std::vector<std::string> keys;
  for (size_t i = 1; i < p_args.size(); ++i) {
    if (p_args[i] == "--reload") {
      if (i + 1 >= p_args.size()) return fail("gui tooltips: --reload needs a file");
      reload = p_args[++i];
    } else if (file.empty()) {
      file = p_args[i];
    } else {
      keys.push_back(p_args[i]);
    }
  }
  if (file.empty()) return fail("gui tooltips: usage: gui tooltips FILE [--reload FILE2] KEY...");
  kvtool::logToStandardError();
  orvo::clearTooltipDatabase();
  const bool loaded = orvo::loadTooltipDatabaseFile(file.c_str());
  std::printf("loaded=%s\n", loaded ? "true" : "false");
  std::vector<orvo::SmartReference<orvo::TooltipString>> held;
  for (const std::string& key : keys) {
    held.push_back(orvo::lookupTooltip(key.c_str()));
    std::printf("%s=%s\n", key.c_str(), shown(held.back()).c_str());
  }
  if (!reload.empty()) {
    const bool reloaded = orvo::loadTooltipDatabaseFile(reload.c_str());
    if (!reloaded) std::printf("reloaded=false\n");
    for (size_t i = 0; i < keys.size(); ++i) std::printf("after %s=%s\n", keys[i].c_str(), shown(held[i]).c_str());
  }
  orvo::clearTooltipDatabase();
  return 0;
}

}  // namespace kvtool
