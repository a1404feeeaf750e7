// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Reading a post-effect file (".qxpost", the PostEffect text form) with the text checked first:
// the camera panel's Load... and presets and plugins read through it, so a cut-off, inflated or
// foreign file leaves the record as it was instead of changing the part read before the fault.
// A camera's post effect stored in a scene file is the same text and is read through the same check.
// It does not write files (Stringable::writeToFile does).
#pragma once

#include <string>

namespace orvo {

class PostEffect;

// True when the text of a post-effect file reads as one: every value of a known key reads as a
// number, every curve is closed and holds a sane number of points. Older files with fewer keys
// pass; a cut-off or inflated file, or a text without one of its keys, does not.
bool postEffectTextSound(const std::string& p_text);

// Reads the file at p_path into r_effect when it opens, is not far larger than a post-effect
// file, holds text that postEffectTextSound takes and reads; false otherwise, r_effect as it was.
bool readPostEffectFile(const std::string& p_path, PostEffect& r_effect);

// Reads the text of a post effect into r_effect when postEffectTextSound takes it and it reads;
// false otherwise, r_effect as it was.
bool readPostEffectText(const std::string& p_text, PostEffect& r_effect);

}  // namespace orvo
