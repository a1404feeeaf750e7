// Loads a USD file with the tinyusdz WebAssembly build and prints its meshes as JSON:
// [{"name", "points": [...], "counts": [...], "indices": [...]}...], or {"error": TEXT}.
// usage: node tinyusdz_load.mjs TINYUSDZ_DIR FILE
import fs from 'fs';
import path from 'path';
import { pathToFileURL } from 'url';

const [dir, file] = process.argv.slice(2);
// The package is built for browsers only: node passes for one here.
globalThis.window = globalThis;
process.type = 'renderer';
const { default: init } = await import(pathToFileURL(path.join(dir, 'tinyusdz.js')).href);
const native = await init({ wasmBinary: fs.readFileSync(path.join(dir, 'tinyusdz.wasm')) });
const loader = new native.TinyUSDZLoaderNative();
const ok = loader.loadFromBinary(new Uint8Array(fs.readFileSync(file)), path.basename(file));
if (!ok) {
  console.log(JSON.stringify({ error: String(loader.error()) }));
  process.exit(0);
}
const meshes = [];
for (let i = 0; i < loader.numMeshes(); ++i) {
  const m = loader.getMesh(i);
  meshes.push({ name: m.primName, path: m.absPath, points: Array.from(m.points ?? []),
                counts: Array.from(m.faceVertexCounts ?? []), indices: Array.from(m.faceVertexIndices ?? []) });
}
console.log(JSON.stringify(meshes));
