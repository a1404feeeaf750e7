// kvtool fx's effect verbs (tags, create, hash, write, read, clone, passes, render) and the lines
// they add to the layer-tree language (param, field, projection).
#pragma once

#include <string>
#include <vector>

#include "kvtool.h"

namespace orvo {
class Layer;
}

namespace kvtool {

// Runs the verb when it is one of these; r_handled says whether it was.
int runFxEffectVerb(const Args& p_args, bool& r_handled);
// `param NAME PARAM V…`, `field NAME FIELD V…` or `projection NAME MODE` on the layer; an error
// text, empty on success.
std::string runFxTreeLine(orvo::Layer& r_layer, const std::vector<std::string>& p_words);

}  // namespace kvtool
