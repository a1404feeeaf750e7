// Loads a USD file with the tinyusdz WebAssembly build and prints the materials its meshes
// bind, with their textures and images, as JSON:
// {"meshes": [{"path", "materialId"}...], "materials": [{..., "textures": {INPUT: {uri, width, height}}}...]}
// or {"error": TEXT}.
// usage: node tinyusdz_materials.mjs TINYUSDZ_DIR FILE
import fs from 'fs';
import path from 'path';
import { pathToFileURL } from 'url';

const [dir, file] = process.argv.slice(2);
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
const plain = (v) => JSON.parse(JSON.stringify(v, (k, x) => (ArrayBuffer.isView(x) ? Array.from(x).slice(0, 16) : x)));
const out = { meshes: [], materials: [] };
const seen = new Set();
for (let i = 0; i < loader.numMeshes(); ++i) {
  const m = loader.getMesh(i);
  out.meshes.push({ path: m.absPath, materialId: m.materialId });
  if (m.materialId >= 0) seen.add(m.materialId);
}
// Textures by the ids the materials name ("...TextureId"), and their images.
for (const id of seen) {
  const material = plain(loader.getMaterial(id));
  material.textures = {};
  for (const [key, value] of Object.entries(material)) {
    if (!key.endsWith('TextureId') || value < 0) continue;
    const texture = plain(loader.getTexture(value));
    const image = loader.getImage(texture.textureImageId);
    material.textures[key.slice(0, -9)] = { uri: image.uri, width: image.width, height: image.height,
                                            bufferId: image.bufferId };
  }
  out.materials.push(material);
}
console.log(JSON.stringify(out));
