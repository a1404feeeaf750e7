// Tooltip texts and the UI text database.
//
// The database is a plain 8-bit text file of "key;text" lines (no header, escapes or comments):
// leading ';' of a line are skipped, the key ends at the next ';', the text runs to the line
// break ('\n' or '\r') or the end of the file and keeps any further ';'. A line without a ';'
// after its key is ignored; when a key occurs twice the first line wins. Keys compare bytewise,
// so lookups are case-sensitive.
//
// Controls hold the database's own text objects, so a reload updates them in place: a changed
// wording shows at once, and a key that left the file leaves its holders an empty text.
// Main thread only.
#pragma once

#include <string>

#include "core/smartreference.h"

namespace orvo {

// Tooltip text, shared between the controls that show it and the UI text database. The text is
// always the object's own copy, so a literal tooltip may be made from a temporary string.
class TooltipString : public SmartReferenceObject {
 public:
  explicit TooltipString(const char* p_text) : text(p_text ? p_text : "") {}
  std::string text;
};

// Loads or reloads "data/text/english.txt" (found through the data folder).
bool loadTooltipDatabase();
// Loads or reloads the database from p_path. When the file cannot be read, logs "failed to read
// tooltip database", keeps the current database and returns false.
bool loadTooltipDatabaseFile(const char* p_path);
// The database's shared text object for p_key; null for a null or empty key, before a database
// is loaded, or for a key it does not hold.
SmartReference<TooltipString> lookupTooltip(const char* p_key);
// Forgets the database (held text objects keep their last text).
void clearTooltipDatabase();

}  // namespace orvo
