// kvtool export: the web-viewer package verbs.
//   export entry OUT --name N --mime M --data FILE [--compress] [--sign] [--append]
//     entry name=N flags=F stored=S original=O     per entry written (the ".sig" first)
//     (--sign takes the key file of the "viewerSigningKey" preference; without one the entry
//      is written unsigned and "note viewer package written unsigned: no signing key" printed)
//   export alerts SCENE [--set exAni=1]
//     alert severity=S text=TEXT                   per alert in order; last alerts=N
//   export bignum mod|modpow|mul|bytes A B [C]     decimal in and out: bignum=V
//   export preview SCENE [--camera OBJ] [--serve S]
//     preview package=PATH page=URL                (flushed), serves S seconds, then
//     preview ok=0|1 port=P requests=N
//   export sky-rands N                             the sky pass's importance samples for N:
//     rand I X Y Z W                               per vector ("%.9g")
//   export atlas W SIZE...                         the extra-map atlas of maps WxH at width W:
//     cell I scaleBias=SU,SV,BU,BV                 per map, then atlas=WxH pad=P
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/filestream.h"
#include "core/filesystem.h"
#include "core/knownfolders.h"
#include "core/memorystream.h"
#include "core/preferences.h"
#include "export/archiveentry.h"
#include "export/archivesignature.h"
#include "export/bigunsigned.h"
#include "export/jsonwriter.h"
#include "export/viewerexport.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_scenescript.h"
#include "net/httpserver.h"
#include "scene/camerasceneobject.h"
#include "scene/fourcc.h"
#include "scene/scene.h"

namespace kvtool {

// kvtool_exportviewergpu.cpp
int runExportViewerGpuVerb(const Args& p_args);

namespace {

// Only the newline is replaced, by a backslash and an n, so that an alert whose text spans several
// lines still takes one output line and the output can be read line by line.
std::string lineEscaped(const std::string& p_text) {
  std::string out;
  for (const char c : p_text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

// Checks the arguments, reads the data file whole, looks up the signing keys if asked, builds the
// entry in memory and then copies it to OUT. The printed sizes and flags are those
// writeArchiveEntry reports, not ones worked out here.
int runEntry(const Args& p_args) {
  std::string out, name, mime, data;
  bool compress = false, sign = false, append = false, haveName = false, haveMime = false;
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    // Takes the argument after the option and moves the loop's own index past it, so the value is
    // not parsed again as an option. A value may therefore start with a dash. False means the
    // option was the last argument.
    auto value = [&](std::string& r_value) {
      if (i + 1 >= p_args.size()) return false;
      r_value = p_args[++i];
      return true;
    };
    if (a == "--name") {
      if (!value(name)) return fail("export entry: --name takes a name");
      haveName = true;
    } else if (a == "--mime") {
      if (!value(mime)) return fail("export entry: --mime takes a type");
      haveMime = true;
    } else if (a == "--data") {
      if (!value(data)) return fail("export entry: --data takes a file");
    } else if (a == "--compress") {
      compress = true;
    } else if (a == "--sign") {
      sign = true;
    } else if (a == "--append") {
      append = true;
    } else if (a.rfind("-", 0) == 0 || !out.empty()) {
      return fail("usage: export entry OUT --name N --mime M --data FILE [--compress] [--sign] [--append]");
    } else {
      out = a;
    }
  }
  // The two flags let an explicitly empty name or type through, which a test of the strings could
  // not tell from a missing option. OUT and the data path must not be empty.
  if (out.empty() || !haveName || !haveMime || data.empty())
    return fail("usage: export entry OUT --name N --mime M --data FILE [--compress] [--sign] [--append]");
  std::ifstream input(data, std::ios::binary);
  if (!input) return fail("export entry: cannot read " + data);
  // For an empty data file the insertion sets the fail bit of buffer, but str() still gives an
  // empty string, so an entry of zero bytes goes on to the writer.
  std::ostringstream buffer;
  buffer << input.rdbuf();
  const std::string bytes = buffer.str();

  orvo::ArchiveSigningKeys keys;
  // Stays null unless the keys were loaded. This one pointer decides both whether the writer gets
  // keys and whether the ".sig" line is printed.
  const orvo::ArchiveSigningKeys* useKeys = nullptr;
  if (sign) {
    orvo::loadPreferences(orvo::preferences());
    std::string error;
    // The reason for a failed load is not printed, and the missing key is no failure: the run goes
    // on with useKeys null and can still return 0.
    if (orvo::loadArchiveSigningKeys(orvo::preferences().viewerSigningKey, keys, &error)) useKeys = &keys;
    else std::printf("note viewer package written unsigned: no signing key\n");
  }
  std::ofstream file(out, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  if (!file) return fail("export entry: cannot write " + out);
  // The entry goes through a memory stream first so that a refused entry writes nothing.
  orvo::MemoryWriteStream stream(1 << 20, 1 << 20);
  orvo::ArchiveEntry entry;
  entry.name = name;
  entry.mimeType = mime;
  orvo::ArchiveEntryWritten companion, written;
  std::string error;
  if (!orvo::writeArchiveEntry(entry, stream, bytes.data(), bytes.size(), compress, useKeys, &error, &companion, &written))
    return fail("export entry: " + error);
  file.write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
  // Closing flushes what is still buffered, and a failed flush sets the stream's fail state, so
  // the test after it covers both the write and the flush.
  file.close();
  if (!file) return fail("export entry: cannot write " + out);
  if (useKeys)
    std::printf("entry name=%s.sig flags=%u stored=%u original=%u\n", name.c_str(), companion.flags, companion.storedSize,
                companion.originalSize);
  std::printf("entry name=%s flags=%u stored=%u original=%u\n", name.c_str(), written.flags, written.storedSize,
              written.originalSize);
  return 0;
}

// The operation is at index 1 and the operands start at 2, so three arguments are the least that
// make sense.
int runBignum(const Args& p_args) {
  const char* usage = "usage: export bignum mod|modpow|mul|bytes A B [C] (decimal)";
  if (p_args.size() < 3) return fail(usage);
  const std::string& op = p_args[1];
  std::vector<orvo::BigUnsigned> values;
  for (size_t i = 2; i < p_args.size(); ++i) {
    orvo::BigUnsigned v;
    // All operands are converted before the operation is looked at, so a malformed number is
    // reported ahead of an unknown operation.
    if (!orvo::BigUnsigned::fromDecimal(p_args[i], v)) return fail("export bignum: not a decimal number: " + p_args[i]);
    values.push_back(v);
  }
  using orvo::BigUnsigned;
  // Handled apart from the others because it prints the JSON writer's text instead of a decimal
  // number.
  if (op == "bytes" && values.size() == 1) {
    orvo::JSONWriter json;
    values[0].writeJSONBytes(json);
    std::printf("bignum=%s\n", json.text().c_str());
    return 0;
  }
  BigUnsigned result;
  // The operand count is part of each match, so a known operation with too few or too many
  // operands ends in the usage text. For example "mul 12 12" prints bignum=144, while "mul 12" is
  // refused.
  if (op == "mod" && values.size() == 2) result = BigUnsigned::mod(values[0], values[1]);
  else if (op == "mul" && values.size() == 2) result = BigUnsigned::multiply(values[0], values[1]);
  else if (op == "modpow" && values.size() == 3) result = BigUnsigned::modPow(values[0], values[1], values[2]);
  else return fail(usage);
  std::printf("bignum=%s\n", result.toDecimal().c_str());
  return 0;
}

// What both scene verbs read from the command line. An empty camera means the scene's main camera,
// and serve at 0 means the package is written without starting the server.
struct SceneArgs {
  std::string scene, camera;
  bool exportAnimations = false;
  long long serve = 0;
  std::vector<std::string> materials;
};

// With p_preview false, --camera and --serve match no branch of their own and end in the usage
// text. The same happens to an option that lacks its value, since each branch asks for a following
// argument.
bool parseSceneArgs(const Args& p_args, bool p_preview, SceneArgs& r_args) {
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    if (a == "--set" && i + 1 < p_args.size()) {
      const std::string& setting = p_args[++i];
      // Comparing the exit code from fail with 0 turns it into this function's bool: a nonzero
      // code becomes false.
      if (setting == "exAni=1" || setting == "exAni=0") r_args.exportAnimations = setting == "exAni=1";
      else return fail("--set takes exAni=0|1: " + setting) == 0;
    } else if (a == "--material" && i + 1 < p_args.size()) {
      r_args.materials.push_back(p_args[++i]);
    } else if (p_preview && a == "--camera" && i + 1 < p_args.size()) {
      r_args.camera = p_args[++i];
    } else if (p_preview && a == "--serve" && i + 1 < p_args.size()) {
      if (!parseInt(p_args[++i], r_args.serve) || r_args.serve < 0 || r_args.serve > 86400)
        return fail("--serve takes seconds from 0 to 86400") == 0;
    } else if (a.rfind("-", 0) == 0 || !r_args.scene.empty()) {
      return fail(p_preview ? "usage: export preview SCENE [--camera OBJ] [--serve S]"
                            : "usage: export alerts SCENE [--set exAni=1]") == 0;
    } else {
      r_args.scene = a;
    }
  }
  if (r_args.scene.empty())
    return fail(p_preview ? "usage: export preview SCENE [--camera OBJ] [--serve S]" : "usage: export alerts SCENE [--set exAni=1]") == 0;
  return true;
}

// Finding alerts is not a failure: the exit code is 0 whatever the count, so a caller has to read
// the last line.
int runAlerts(const SceneArgs& p_args, orvo::Scene& r_scene) {
  std::vector<orvo::ExportAlert> alerts;
  orvo::collectExportAlerts(alerts, r_scene, p_args.exportAnimations);
  for (const orvo::ExportAlert& alert : alerts)
    std::printf("alert severity=%d text=%s\n", alert.severity, lineEscaped(alert.text).c_str());
  std::printf("alerts=%zu\n", alerts.size());
  return 0;
}

int runPreview(const SceneArgs& p_args, orvo::Scene& r_scene) {
  // The main camera is only the default. A --camera text is tried as an object path first and as a
  // name second, and when neither matches the verb fails instead of going back to the main camera.
  orvo::SceneObject* camera = r_scene.mainCamera;
  if (!p_args.camera.empty()) {
    camera = r_scene.findObjectByPath(p_args.camera);
    if (!camera) camera = r_scene.findObjectByName(p_args.camera);
  }
  if (!camera || camera->getTypeCode() != orvo::fourCC("CAMO"))
    return fail("export preview: no camera " + (p_args.camera.empty() ? std::string("in the scene") : p_args.camera));
  std::string folder;
  if (!orvo::getKnownFolderPath(orvo::KNOWN_FOLDER_LOCAL_APPDATA, folder, "Pellivar Kelvane 4/preview/"))
    return fail("export preview: no per-user data folder");
  orvo::createDirectories(folder.c_str());
  // The name is joined without a separator, so folder has to end in a slash, as the subfolder
  // passed above does.
  const std::string package = folder + "preview.qview";
  orvo::ViewerPackageRequest request;
  // The conditional yields a copy, so turning writeHtml on below changes the request and not the
  // scene's document. A scene without a document gets default settings.
  request.settings = r_scene.document ? r_scene.document->viewerExport : orvo::ViewerExportSettings();
  request.settings.writeHtml = true;
  request.outputPath = package;
  request.scene = &r_scene;
  request.cameraId = camera->uid;
  bool ok = orvo::writeViewerArchive(request);
  int port = 0;
  if (ok && p_args.serve > 0) {
    // The server is started with port 0 and the port in use is read back afterwards, because the
    // printed address needs the real number.
    ok = orvo::startHttpServer(folder.c_str(), 0);
    port = orvo::httpServerPort();
  }
  std::printf("preview package=%s page=http://127.0.0.1:%d/preview.html\n", package.c_str(), port);
  // Flushed before the sleep, since a program reading this through a pipe would otherwise get the
  // address only after serving had ended.
  std::fflush(stdout);
  if (ok && p_args.serve > 0) std::this_thread::sleep_for(std::chrono::seconds(p_args.serve));
  // Read before the server is stopped, while its port is still set.
  const uint64_t requests = orvo::httpServerPort() ? orvo::httpRequestsServed() : 0;
  if (port) orvo::stopHttpServer();
  std::printf("preview ok=%d port=%d requests=%llu\n", ok ? 1 : 0, port, (unsigned long long)requests);
  return ok ? 0 : 1;
}

// Arguments are parsed before the device is opened, so a usage error needs no GPU. The inner block
// releases the scene before the session is closed.
int runSceneVerb(const Args& p_args, bool p_preview) {
  SceneArgs args;
  if (!parseSceneArgs(p_args, p_preview, args)) return 1;
  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  int result = 1;
  {
    orvo::SmartReference<orvo::Scene> scene = loadRenderScene(args.scene, args.materials);
    // A scene that did not load leaves result at 1.
    if (scene) {
      if (p_preview) orvo::loadPreferences(orvo::preferences());
      result = p_preview ? runPreview(args, *scene) : runAlerts(args, *scene);
    }
    std::fflush(stdout);
  }
  if (!gpu.close()) result = 1;
  return result;
}

}  // namespace

// Returns -1 when the verb is not one of these.
int runExportViewerVerb(const Args& p_args) {
  const std::string& verb = p_args[0];
  if (verb == "entry") return runEntry(p_args);
  if (verb == "bignum") return runBignum(p_args);
  if (verb == "alerts") return runSceneVerb(p_args, false);
  if (verb == "preview") return runSceneVerb(p_args, true);
  // These two names must be matched here, because runExportViewerGpuVerb treats whatever is not
  // "sky-rands" as "atlas".
  if (verb == "sky-rands" || verb == "atlas") return runExportViewerGpuVerb(p_args);
  return -1;
}

}  // namespace kvtool
