#include "gui/tooltipdatabase.h"

#include <map>

#include "core/filestream.h"
#include "core/log.h"

namespace orvo {

namespace {

// std::string compares through char_traits<char>, which orders bytes as unsigned characters.
using TooltipMap = std::map<std::string, SmartReference<TooltipString>>;

struct TooltipDatabase {
  bool loaded = false;
  TooltipMap entries;
};

TooltipDatabase& tooltipDatabase() {
  static TooltipDatabase s_database;
  return s_database;
}

bool isLineBreak(char p_c) { return p_c == '\n' || p_c == '\r'; }

bool readWholeFile(const char* p_path, std::string& r_content) {
  if (!p_path || !*p_path) return false;
  FileStream file(p_path, FILE_MODE_READ);
  if (!file.isOpen()) return false;
  const int64_t size = file.size();
  if (size < 0 || size > (int64_t(1) << 28)) return false;
  r_content.resize(static_cast<size_t>(size));
  return size == 0 || file.read(r_content.data(), size) == size;
}

// Calls p_line(key, text) for every complete line of p_content, in file order.
template <typename LineFn>
void scanTooltipLines(const std::string& p_content, LineFn&& p_line) {
  const size_t n = p_content.size();
  size_t i = 0;
  while (i < n) {
    // The key starts at the first character that is neither a line break nor ';'.
    while (i < n && (isLineBreak(p_content[i]) || p_content[i] == ';')) ++i;
    const size_t keyStart = i;
    while (i < n && !isLineBreak(p_content[i]) && p_content[i] != ';') ++i;
    if (i >= n || isLineBreak(p_content[i])) continue;  // no ';' after the key: ignored
    const size_t keyEnd = i++;
    const size_t textStart = i;
    while (i < n && !isLineBreak(p_content[i])) ++i;
    p_line(p_content.substr(keyStart, keyEnd - keyStart), p_content.substr(textStart, i - textStart));
  }
}

}  // namespace

bool loadTooltipDatabaseFile(const char* p_path) {
  std::string content;
  if (!readWholeFile(p_path, content)) {
    logError("failed to read tooltip database");
    return false;
  }
  TooltipDatabase& db = tooltipDatabase();
  const TooltipMap& previous = db.entries;
  TooltipMap fresh;
  scanTooltipLines(content, [&](std::string&& p_key, std::string&& p_text) {
    if (fresh.count(p_key)) return;  // the first line of a key wins
    SmartReference<TooltipString> object;
    auto old = previous.find(p_key);
    if (old != previous.end() && old->second) {
      object = old->second;  // controls holding it see the new wording at once
      object->text = std::move(p_text);
    } else {
      object = makeReference<TooltipString>(p_text.c_str());
    }
    fresh.emplace(std::move(p_key), std::move(object));
  });
  // Holders of keys that left the file show an empty tooltip.
  for (const auto& [key, object] : previous)
    if (object && !fresh.count(key)) object->text.clear();
  db.entries = std::move(fresh);
  db.loaded = true;
  return true;
}

bool loadTooltipDatabase() { return loadTooltipDatabaseFile("data/text/english.txt"); }

SmartReference<TooltipString> lookupTooltip(const char* p_key) {
  TooltipDatabase& db = tooltipDatabase();
  if (!p_key || !*p_key || !db.loaded) return nullptr;
  auto found = db.entries.find(p_key);
  return found == db.entries.end() ? nullptr : found->second;
}

void clearTooltipDatabase() {
  tooltipDatabase().entries.clear();
  tooltipDatabase().loaded = false;
}

}  // namespace orvo
