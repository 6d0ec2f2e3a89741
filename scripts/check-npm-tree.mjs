// Checks that an installed node_modules tree holds the files its packages name as their
// entry points ("main", "module", "bin" and the files of "exports"), so that an extraction
// cut short shows here rather than as a failed import in the build.
//   node scripts/check-npm-tree.mjs DIR   (DIR holds node_modules; exit 1 names what lacks)
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";

const isFile = (path) => existsSync(path) && statSync(path).isFile();
// As Node resolves a "main": the file, or with .js/.json added, or the folder's index.
const resolvesAsMain = (path) =>
  [path, `${path}.js`, `${path}.json`, join(path, "index.js")].some(isFile);

// The script files among an "exports" value; patterns with "*", folders and type
// declarations are left out (packages name some they do not ship).
function exportTargets(value, out = []) {
  if (typeof value === "string") {
    if (value.startsWith("./") && !value.includes("*") && /\.(c|m)?js$/.test(value)) out.push(value);
  } else if (value && typeof value === "object") {
    for (const [key, inner] of Object.entries(value)) {
      if (key !== "types" && key !== "typings") exportTargets(inner, out);
    }
  }
  return out;
}

function packageFolders(modules) {
  if (!existsSync(modules)) return [];
  const found = [];
  for (const name of readdirSync(modules)) {
    if (name.startsWith(".")) continue;
    const path = join(modules, name);
    if (name.startsWith("@")) {
      for (const scoped of readdirSync(path)) found.push(join(path, scoped));
    } else {
      found.push(path);
    }
  }
  return found.flatMap((folder) => [folder, ...packageFolders(join(folder, "node_modules"))]);
}

const missing = new Set();
for (const folder of packageFolders(join(process.argv[2] ?? ".", "node_modules"))) {
  const manifest = join(folder, "package.json");
  if (!isFile(manifest)) {
    if (statSync(folder).isDirectory()) missing.add(manifest);
    continue;
  }
  const pkg = JSON.parse(readFileSync(manifest, "utf8"));
  // Node and the bundlers read "main" and "module" only when there is no "exports"; some
  // packages (ESLint's file-system layer) keep a stale "main" beside their "exports".
  const entries = pkg.exports === undefined ? [pkg.main, pkg.module] : [];
  for (const entry of entries.filter((e) => typeof e === "string" && e !== "")) {
    if (!resolvesAsMain(join(folder, entry))) missing.add(join(folder, entry));
  }
  const bins = typeof pkg.bin === "string" ? [pkg.bin] : Object.values(pkg.bin ?? {});
  for (const target of [...bins, ...exportTargets(pkg.exports)]) {
    if (!isFile(join(folder, target))) missing.add(join(folder, target));
  }
}
if (missing.size > 0) {
  console.error(`incomplete npm tree, ${missing.size} file(s) missing:`);
  for (const path of [...missing].slice(0, 20)) console.error(`  ${path}`);
  process.exit(1);
}
