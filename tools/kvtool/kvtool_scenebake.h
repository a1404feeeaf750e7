// kvtool scene run: the baker's objects (BAKO baker, BKSO source, BKDO destination, BKCO cage).
//   get|set OBJ TAG [V...]   a baker's "BakeSO" fields and every pass field by its file tag
//                            (map flags "en"/"ex" + short code, suffixes short code + "sk",
//                            "texsetct", "tsn"/"tsw"/"tsh"/"tse"/"pid" + index); a destination's
//                            "DBakeSO" fields ("maskcoun", "mkname" + index); "extmesh" of sources
//                            and cages; "extm": the quick loader's paths, comma-joined (get
//                            only). set stores the raw value.
//   call addGroup BAKER [NAME]                 (NAME "Bake Group" when left out)
//   call loadDefaultPreset|separateHighPolyMaterials|applyFixMirroredTangents BAKER
//   call groups BAKER [hidden]    per record "group I sources=N destinations=M cages=K
//                                 offsets=MIN,MAX exclude=0|1", then "groups=N"
//   call effectiveOffsets DEST    min=%.9g max=%.9g
//   call syncTextureSets BAKER|DEST   changed=0|1, then per set "set I NAME WxH enabled=0|1
//                                 project=P" (baker) or "set I NAME offset=0|1 skew=0|1"
//   call fillMap DEST SET offset|skew V16      (the map is made when missing)
//   call mapStats DEST SET offset|skew         map WxH min=A max=B | map none
//   call savePreset BAKER PATH (saved=0|1) | loadPreset BAKER PATH (loaded=0|1) |
//        presets BAKER ("item P LABEL", separators as "-") | choosePreset BAKER P
//   call useCustomCage|removeCustomCage DEST | pasteProperties FROM TO (stream mode 4)
//   call addQuickLoaderFile BAKER PATH | reloadQuickLoader BAKER K (-1: all) |
//        checkQuickLoaderFiles BAKER | removeQuickLoaderFile BAKER K |
//        autoReloadCheck BAKER (one automatic check: reloaded=0|1)
#pragma once

#include <string>
#include <vector>

#include "kvtool_scenemesh.h"

namespace kvtool {

// 0 when the line is not a baker line, 1 when it ran; -1 with r_error when it could not run.
int runSceneBakeLine(SceneMeshContext& r_context, const std::vector<std::string>& p_tokens, std::string& r_error);

}  // namespace kvtool
