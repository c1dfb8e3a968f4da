// Puts the page together in the site folder: the shell files, the deployment's settings, and the
// service worker with the list of this build's files and a version made from their contents, so
// a new build replaces the cached one and an unchanged build keeps it.
//
//   node web/site.mjs --site build-web/site --shell web/shell --settings config/settings.json
import { createHash } from 'node:crypto';
import { copyFileSync, existsSync, readFileSync, readdirSync, renameSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import zlib, { brotliCompressSync } from 'node:zlib';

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
  if (name === 'sw.js' || name === 'boot.js' || name === 'index.html') continue;  // templates, filled in below
  copyFileSync(join(shell, name), join(site, name));
}
copyFileSync(settings, join(site, 'settings.json'));

const core = ['index.html', 'mindi.js', 'mindi.wasm', 'synth-worker.js', 'mindi-synth.js', 'mindi-synth.wasm',
              'manifest.webmanifest', 'settings.json',
              'fonts/DejaVuSans-Bold.ttf', 'fonts/names-deva.ttf', 'fonts/names-gujr.ttf', 'art/icon-192.png', 'art/icon-512.png', 'art/icon-maskable-512.png'];
const art = readdirSync(join(site, 'art')).filter((f) => /^atlas-.*\.(json|webp)$/.test(f)).sort()
  .map((f) => 'art/' + f);
// The baked sounds, the page's own splash and the Master's networks are for every screen.
for (const f of readdirSync(join(site, 'art'))
  .filter((f) => f === 'sounds.json' || /\.ogg$/.test(f) || /^splash.*\.webp$/.test(f) || f === 'master.nets').sort())
  core.push('art/' + f);
// Fetched only when a language needs them.
const lang = [...readdirSync(join(site, 'lang')).filter((f) => /\.mo$/.test(f)).sort().map((f) => 'lang/' + f),
              'fonts/NotoSansDevanagari-Bold.ttf', 'fonts/NotoSansGujarati-Bold.ttf'];
for (const f of [...core, ...art, ...lang]) {
  if (f !== 'index.html' && !existsSync(join(site, f))) {
    console.error(`site.mjs: ${f} is missing from ${site}`);
    process.exit(1);
  }
}
// The page's boot script knows the size of every file it waits for, so its bar moves by bytes.
const sizes = {};
for (const f of [...core, ...art]) if (f !== 'index.html') sizes[f] = statSync(join(site, f)).size;
const boot = readFileSync(join(shell, 'boot.js'), 'utf8');
for (const place of ['/*@FILE_SIZES@*/{}', '/*@PAGE_WORDS@*/{}']) {
  if (!boot.includes(place)) {
    console.error(`site.mjs: boot.js has no place for ${place}`);
    process.exit(1);
  }
}
// The page's own words (its word('...') texts) in each language of po/, for what it says before the
// game's catalogue can: the loading bar, the splash, the prompt to turn the phone.
const poText = (quoted) => JSON.parse(quoted);
// The texts are the literals of its word('...') and track('...') calls, with their \u escapes.
const words = [...new Set([...boot.matchAll(/\b(?:word|track)\('((?:[^'\\]|\\.)+)'/g)]
  .map((m) => JSON.parse('"' + m[1].replace(/\\'/g, "'").replace(/"/g, '\\"') + '"')))];
const pageWords = {};
const poDir = join(shell, '..', '..', 'po');
for (const lang of readFileSync(join(poDir, 'LINGUAS'), 'utf8').split(/\s+/).filter((l) => l)) {
  const table = {};
  let id = null;
  for (const line of readFileSync(join(poDir, `${lang}.po`), 'utf8').split('\n')) {
    const m = /^(msgid|msgstr) (".*")$/.exec(line);
    if (!m) continue;
    if (m[1] === 'msgid') id = poText(m[2]);
    else if (id !== null && words.includes(id) && poText(m[2])) table[id] = poText(m[2]);
  }
  const missing = words.filter((w) => !table[w]);
  if (missing.length) console.warn(`site.mjs: warning: ${lang} has no words for the page's ${JSON.stringify(missing)}`);
  pageWords[lang] = table;
}
const bootText = boot.replace('/*@FILE_SIZES@*/{}', JSON.stringify(sizes))
  .replace('/*@PAGE_WORDS@*/{}', JSON.stringify(pageWords));
// Inside the page itself: the bar says what is loading at the first paint, one round trip sooner.
const html = readFileSync(join(shell, 'index.html'), 'utf8');
const BOOT_TAG = '<script src="boot.js"></script>';
if (!html.includes(BOOT_TAG) || /<\/script/i.test(bootText)) {
  console.error('site.mjs: cannot put boot.js into index.html');
  process.exit(1);
}
writeAtomically(join(site, 'index.html'), html.replace(BOOT_TAG, () => '<script>\n' + bootText + '</script>'));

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

// Brotli copies beside the files that compress (F.br), for a server that sends them to browsers
// that take them (web/serve.mjs does; nginx's brotli_static, for one, too): the program a sixth
// smaller than gzip makes it. Made again only when the file is newer than its copy.
const COMPRESSIBLE = /\.(wasm|js|json|ttf|mo|nets|html|webmanifest)$/;
let packed = 0;
for (const f of [...core, ...art, ...lang, 'sw.js']) {
  if (!COMPRESSIBLE.test(f)) continue;
  const from = join(site, f), to = from + '.br';
  const stat = statSync(from);
  if (stat.size < 1024) continue;
  if (existsSync(to) && statSync(to).mtimeMs >= stat.mtimeMs) continue;
  const data = readFileSync(from);
  writeAtomically(to, brotliCompressSync(data, {
    params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: data.length },
  }));
  ++packed;
}
console.log(`site.mjs: ${core.length + art.length + lang.length} files, version ${version}, ${packed} compressed anew`);
