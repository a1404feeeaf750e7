// Validates GLB files with the Khronos glTF validator (the npm package "gltf-validator",
// found through NODE_PATH) and prints one JSON line per file: its path, the error, warning,
// info and hint counts and the messages of every error and warning.
// usage: node gltf_validate.js FILE...
const fs = require("fs");
const validator = require("gltf-validator");

(async () => {
  for (const path of process.argv.slice(2)) {
    let line;
    try {
      const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(path)), {maxIssues: 200});
      const issues = report.issues;
      line = {path, errors: issues.numErrors, warnings: issues.numWarnings, infos: issues.numInfos,
              hints: issues.numHints,
              messages: issues.messages.filter((m) => m.severity <= 1).map((m) => `${m.code} ${m.pointer || ""} ${m.message}`)};
    } catch (error) {
      line = {path, errors: 1, warnings: 0, infos: 0, hints: 0, messages: ["validator failed: " + error]};
    }
    console.log(JSON.stringify(line));
  }
})();
