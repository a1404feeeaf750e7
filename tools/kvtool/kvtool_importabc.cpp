// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool import abc: what our Alembic reader makes of an archive, before any scene object.
//   import abc FILE nodes               node I PARENT KIND START END NAME   per node in walk order
//                                       (KIND root, mesh, faceset, xform, camera, light, subd or
//                                       unknown); last nodes=N start=S duration=D
//   import abc FILE xform NODE T[,T...] xform NODE T local=X,Y,Z world=X,Y,Z   the translations of
//                                       the node's local and world matrices at T seconds
//   import abc FILE requests R[,R...]   R load or reload: one reader request each,
//                                       request K reader=ID|null nodes=N opened=0|1
//                                       (ID numbers distinct readers from 1; opened 1 when that
//                                       request opened the archive); then released=1
// A file whose archive cannot be read exits 1 with the reader's error (requests excepted).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "import/alembic/alembicreader.h"
#include "kvtool.h"
#include "kvtool_input.h"

namespace kvtool {

namespace {

const char* kindName(const orvo::AlembicNode& p_node, uint32_t p_index) {
  if (p_index == 0) return "root";
  if (p_node.isMesh) return "mesh";
  if (p_node.isFaceSet) return "faceset";
  if (p_node.isXform) return "xform";
  if (p_node.isCamera) return "camera";
  if (p_node.isLight) return "light";
  if (p_node.isSubD) return "subd";
  return "unknown";
}

std::vector<std::string> splitList(const std::string& p_text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= p_text.size()) {
    size_t comma = p_text.find(',', start);
    if (comma == std::string::npos) comma = p_text.size();
    items.push_back(p_text.substr(start, comma - start));
    start = comma + 1;
  }
  return items;
}

bool loggedSince(uint32_t p_first, const char* p_text) {
  for (uint32_t i = p_first; i < orvo::logEntryCount(); ++i) {
    orvo::LogEntry entry;
    if (orvo::getLogEntry(i, entry) && entry.text.find(p_text) != std::string::npos) return true;
  }
  return false;
}

int runRequests(const std::string& p_path, const std::string& p_list) {
  std::vector<orvo::AlembicReader*> seen;
  uint32_t k = 0;
  for (const std::string& request : splitList(p_list)) {
    if (request != "load" && request != "reload") {
      orvo::AlembicReader::releaseAllResources();
      return fail("import abc requests takes load or reload, not '" + request + "'");
    }
    const uint32_t before = orvo::logEntryCount();
    orvo::AlembicReader* reader = orvo::AlembicReader::getAlembicResource(p_path.c_str(), request == "reload");
    const bool opened = loggedSince(before, "Opening archive");
    ++k;
    if (!reader) {
      std::printf("request %u reader=null nodes=0 opened=%d\n", k, opened ? 1 : 0);
      continue;
    }
    size_t id = 0;
    while (id < seen.size() && seen[id] != reader) ++id;
    if (id == seen.size()) seen.push_back(reader);
    std::printf("request %u reader=%zu nodes=%u opened=%d\n", k, id + 1, reader->nodeCount(), opened ? 1 : 0);
  }
  orvo::AlembicReader::releaseAllResources();
  std::printf("released=%d\n", orvo::AlembicReader::resourceCount() == 0 ? 1 : 0);
  return 0;
}

int runXform(orvo::AlembicReader& r_reader, const std::vector<std::string>& p_args) {
  if (p_args.size() < 5) return fail("import abc xform needs NODE and T[,T...]");
  long long node = 0;
  if (!parseInt(p_args[3], node) || node < 0 || node >= r_reader.nodeCount())
    return fail("import abc xform: no node " + p_args[3]);
  std::vector<double> times;
  for (const std::string& item : splitList(p_args[4])) {
    double t = 0.0;
    if (!parseDouble(item, t)) return fail("import abc xform: '" + item + "' is no time");
    times.push_back(t);
  }
  for (double t : times) {
    float local[16], world[16];
    bool inherits = true;
    r_reader.getTransformAtTime(int32_t(node), float(t), local, inherits);
    r_reader.getWorldTransformAtTime(int32_t(node), float(t), world);
    std::printf("xform %lld %g local=%g,%g,%g world=%g,%g,%g\n", node, t, double(local[12]), double(local[13]),
                double(local[14]), double(world[12]), double(world[13]), double(world[14]));
  }
  return 0;
}

}  // namespace

int runImportAbc(const Args& p_args) {
  if (p_args.size() < 3) return fail("import abc needs FILE and a verb: nodes, xform, requests");
  const std::string& path = p_args[1];
  const std::string& verb = p_args[2];
  if (verb != "nodes" && verb != "xform" && verb != "requests") return fail("unknown import abc verb '" + verb + "'");
  std::string inputError;
  if (!checkInputFile(path, inputError)) return fail("import abc: " + inputError);
  if (verb == "requests") {
    if (p_args.size() < 4) return fail("import abc requests needs R[,R...]");
    return runRequests(path, p_args[3]);
  }
  orvo::AlembicReader* reader = nullptr;
  {
    HeldLogErrors held;
    reader = orvo::AlembicReader::getAlembicResource(path.c_str(), true);
    if (!reader) {
      // Every error the reader logged, so that the first cause (an HDF5 archive, a damaged
      // container) is in the one line.
      const std::string reason = held.releaseAsReason();
      return fail("could not read " + path + (reason.empty() ? "" : ": " + reason));
    }
  }
  int status = 0;
  if (verb == "nodes") {
    for (uint32_t i = 0; i < reader->nodeCount(); ++i) {
      const orvo::AlembicNode& node = *reader->node(i);
      std::printf("node %u %d %s %.6g %.6g %s\n", i, node.parentIndex, kindName(node, i), double(node.startTime),
                  double(node.endTime), node.name.c_str());
    }
    std::printf("nodes=%u start=%.6g duration=%.6g\n", reader->nodeCount(), double(reader->startTime),
                double(reader->duration));
  } else {
    status = runXform(*reader, p_args);
  }
  orvo::AlembicReader::releaseAllResources();
  return status;
}

}  // namespace kvtool
