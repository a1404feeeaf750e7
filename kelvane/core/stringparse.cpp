#include "core/stringparse.h"

#include <locale>

namespace orvo {

StringParse::StringParse() : std::stringstream(std::ios::in | std::ios::out) { imbue(std::locale::classic()); }

StringParse::StringParse(const char* p_text)
    : std::stringstream(std::string(p_text ? p_text : ""), std::ios::in | std::ios::out) {
  imbue(std::locale::classic());
}

StringParse::StringParse(const std::string& p_text) : std::stringstream(p_text, std::ios::in | std::ios::out) {
  imbue(std::locale::classic());
}

StringParse::~StringParse() = default;

}  // namespace orvo
