// kvtool net's verbs beyond request (kvtool_net.cpp dispatches to them).
#pragma once

#include "kvtool.h"

namespace kvtool_net {

int runServe(const kvtool::Args& p_args);
int runNews(const kvtool::Args& p_args);

}  // namespace kvtool_net
