// kvtool lib's verbs of library assets in use: main files, kinds, tile counts, sub-folders,
// loading entries into the editor, importing outside files and rendering asset thumbnails.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "kvtool.h"

namespace orvo {
class Library;
}

#define LIB_ASSET_USAGE                                                                                       \
  "lib main ASSET | kind NAME... | tiles NAME... | subfolders KIND\n"                                         \
  "lib load ASSET [--scene SCENE] [--project OBJECT] [--select N] [--save OUT]\n"                             \
  "lib import FILE [--type CATEGORY] [--name N] [--subfolder S] [--author A] [--tags T] [--copy-deps 0|1]\n"  \
  "        [--answer yes|no]\n"                                                                               \
  "lib thumb material|texture|sky|panorama FILE W H -o OUT.png\n"

namespace kvtool {

// Runs the verb when it is one of these (its exit code), else -1. The library is set up and
// refreshed; the verbs that need the editor start their own on the headless desktop.
int runLibAssetVerb(const Args& p_args, const std::string& p_verb, const std::vector<std::string>& p_words,
                    const std::map<std::string, std::string>& p_options, orvo::Library& r_library);

}  // namespace kvtool
