// The Master's decision time in the browser against the same code on this machine:
//   node bench/web/master_time.mjs
// Builds bench/web/master_time.cpp natively (g++) and for the browser (Debian's emscripten, as
// the page is built: -O2), runs the page in Debian's chromium (headless, through the browser
// tests' harness) and prints both figures and their ratio as one JSON object.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { SOURCE_DIR, launchBrowser } from '../../tests/web/harness.mjs';

const dir = mkdtempSync(join(tmpdir(), 'mindi-master-time-'));
const sources = [join(SOURCE_DIR, 'bench/web/master_time.cpp')];
for (const folder of ['src/ai', 'src/rules'])
  for (const f of readdirSync(join(SOURCE_DIR, folder)))
    if (f.endsWith('.cpp') && f !== 'tournament.cpp') sources.push(join(SOURCE_DIR, folder, f));

function build(compiler, out, extra) {
  const r = spawnSync(compiler, ['-std=c++20', '-O2', '-I', join(SOURCE_DIR, 'src'), ...sources, '-o', out, ...extra],
                      // Debian's emscripten finds its node modules there, as the web preset sets it.
                      { encoding: 'utf8', env: { ...process.env, NODE_PATH: '/usr/share/nodejs' } });
  if (r.status !== 0) throw new Error(`${compiler} failed:\n${r.stderr}`);
}

try {
  build('g++', join(dir, 'native'), []);
  const native = JSON.parse(spawnSync(join(dir, 'native'), { encoding: 'utf8' }).stdout);
  build('em++', join(dir, 'master_time.js'), ['-sENVIRONMENT=web', '-sINITIAL_MEMORY=33554432']);
  writeFileSync(join(dir, 'index.html'), '<!doctype html><script src="master_time.js"></script>');
  const server = createServer(async (req, res) => {
    const name = req.url === '/' ? 'index.html' : req.url.slice(1);
    try {
      const body = await readFile(join(dir, name));
      res.writeHead(200, { 'content-type': name.endsWith('.wasm') ? 'application/wasm' : name.endsWith('.js') ? 'text/javascript' : 'text/html' });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    const line = new Promise((ok) => page.on('console', (m) => { if (m.text().startsWith('{')) ok(m.text()); }));
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    const web = JSON.parse(await line);
    console.log(JSON.stringify({ native, browser: web, ratio: {
      median: +(web.medianMs / native.medianMs).toFixed(2), max: +(web.maxMs / native.maxMs).toFixed(2) } }));
  } finally {
    await browser.close();
    server.close();
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}
