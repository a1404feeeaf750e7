// A static label whose text follows a source: set once when the source is given and again on
// every animation tick.
#pragma once

#include <string>

#include "core/function.h"
#include "gui/text.h"

namespace orvo {

class SmartText : public Text {
 public:
  SmartText() = default;
  ~SmartText() override;
  // The source's text now, then on every tick; an empty source keeps the text.
  void setSource(Function<std::string()> p_source);
  void animateSelf() override;

 private:
  Function<std::string()> m_source;
};

}  // namespace orvo
