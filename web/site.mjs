// Puts the page together in the site folder: the shell files, the deployment's settings, and the
// service worker with the list of this build's files and a version made from their contents, so
// a new build replaces the cached one and an unchanged build keeps it.
//
//   node web/site.mjs --site build-web/site --shell web/shell --settings config/settings.json
import { createHash } from 'node:crypto';
import { copyFileSync, existsSync, readFileSync, readdirSync, renameSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const args = process.argv.slice(2);
const opt = (name) => {
  const i = args.indexOf(name);
  if (i < 0 || i + 1 >= args.length) {
    console.error(`site.mjs: ${name} is needed`);
    process.exit(2);
  }
  return args[i + 1];
};
const site = opt('--site');
const shell = opt('--shell');
const settings = opt('--settings');

const writeAtomically = (path, data) => {
  writeFileSync(path + '.tmp', data);
  renameSync(path + '.tmp', path);
};

for (const name of readdirSync(shell)) {
  if (name === 'sw.js' || name === 'boot.js') continue;  // templates, filled in below
  copyFileSync(join(shell, name), join(site, name));
}
copyFileSync(settings, join(site, 'settings.json'));

const core = ['index.html', 'boot.js', 'mindi.js', 'mindi.wasm', 'synth-worker.js', 'mindi-synth.js', 'mindi-synth.wasm',
              'manifest.webmanifest', 'settings.json',
              'fonts/DejaVuSans-Bold.ttf', 'fonts/names-deva.ttf', 'fonts/names-gujr.ttf', 'art/icon-192.png', 'art/icon-512.png', 'art/icon-maskable-512.png'];
const art = readdirSync(join(site, 'art')).filter((f) => /^atlas-.*\.(json|webp)$/.test(f)).sort()
  .map((f) => 'art/' + f);
// The baked sounds are for every screen.
for (const f of readdirSync(join(site, 'art')).filter((f) => f === 'sounds.json' || /\.ogg$/.test(f)).sort())
  core.push('art/' + f);
// Fetched only when a language needs them.
const lang = [...readdirSync(join(site, 'lang')).filter((f) => /\.mo$/.test(f)).sort().map((f) => 'lang/' + f),
              'fonts/NotoSansDevanagari-Bold.ttf', 'fonts/NotoSansGujarati-Bold.ttf'];
for (const f of [...core, ...art, ...lang]) {
  if (f !== 'boot.js' && !existsSync(join(site, f))) {
    console.error(`site.mjs: ${f} is missing from ${site}`);
    process.exit(1);
  }
}
// The page's boot script knows the size of every file it waits for, so its bar moves by bytes.
const sizes = {};
for (const f of [...core, ...art]) if (f !== 'boot.js') sizes[f] = statSync(join(site, f)).size;
const boot = readFileSync(join(shell, 'boot.js'), 'utf8');
if (!boot.includes('/*@FILE_SIZES@*/{}')) {
  console.error('site.mjs: boot.js has no place for the file sizes');
  process.exit(1);
}
writeAtomically(join(site, 'boot.js'), boot.replace('/*@FILE_SIZES@*/{}', JSON.stringify(sizes)));

const hash = createHash('sha256');
for (const f of [...core, ...art, ...lang]) hash.update(f).update(readFileSync(join(site, f)));
hash.update(readFileSync(join(shell, 'sw.js')));
const version = hash.digest('hex').slice(0, 16);
const sw = readFileSync(join(shell, 'sw.js'), 'utf8')
  .replace('@VERSION@', version)
  .replace('@CORE@', JSON.stringify(core))
  .replace('@ART@', JSON.stringify(art))
  .replace('@LANG@', JSON.stringify(lang));
writeAtomically(join(site, 'sw.js'), sw);
console.log(`site.mjs: ${core.length + art.length + lang.length} files, version ${version}`);
