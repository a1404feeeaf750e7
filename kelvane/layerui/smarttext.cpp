/*
 * Sets a label's text from a stored callable and polls it every animation tick, rewriting the text
 * when it differs.
 */
#include "layerui/smarttext.h"

namespace orvo {

SmartText::~SmartText() = default;

void SmartText::setSource(Function<std::string()> p_source) {
  m_source = std::move(p_source);
  if (m_source) setText(m_source().c_str());
}

void SmartText::animateSelf() {
  Text::animateSelf();
  if (!m_source) return;
  const std::string now = m_source();
  if (now != getText()) setText(now.c_str());
}

}  // namespace orvo
