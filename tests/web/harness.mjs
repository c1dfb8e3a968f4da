// What the browser tests and the figures script share: the page served on loopback, Debian's
// chromium started headless through puppeteer-core (never a downloaded browser), a phone-sized
// touch screen, and ways to look into the running game.
import { spawn, spawnSync } from 'node:child_process';
import { accessSync, constants, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import puppeteer from 'puppeteer-core';

const here = dirname(fileURLToPath(import.meta.url));
export const SOURCE_DIR = resolve(here, '..', '..');
export const SITE_DIR = process.env.MINDI_SITE || join(SOURCE_DIR, 'build-web', 'site');
export const NATIVE = process.env.MINDI_NATIVE || join(SOURCE_DIR, 'build', 'mindi');

// A landscape phone: 915 x 412 CSS pixels at two device pixels each, touch, no mouse.
export const PHONE = { width: 915, height: 412, deviceScaleFactor: 2, isMobile: true, hasTouch: true, isLandscape: true };
const PHONE_AGENT = 'Mozilla/5.0 (Linux; Android 14; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) Mobile Safari/537.36';

// Debian's chromium, or the one a setting names. A missing browser is a failure, not a skip.
export function chromiumPath() {
  const path = process.env.MINDI_CHROMIUM || '/usr/bin/chromium';
  try {
    accessSync(path, constants.X_OK);
  } catch {
    throw new Error(`no chromium at ${path} (scripts/bootstrap installs Debian's; MINDI_CHROMIUM names another)`);
  }
  return path;
}

export async function launchBrowser() {
  const userDataDir = mkdtempSync(join(tmpdir(), 'mindi-chromium-'));
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--autoplay-policy=user-gesture-required'];
  // Chromium will not start as root with its sandbox; players are not root, so only then.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromiumPath(), headless: true, userDataDir, args });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(userDataDir, { recursive: true, force: true });
  };
  return browser;
}

// A process's first line that names where it listens, as "... http://HOST:PORT...".
function listeningUrl(child, what) {
  return new Promise((ok, fail) => {
    let text = '';
    child.stdout.on('data', (d) => {
      text += d;
      const m = /(http:\/\/[\d.:a-z]+\/?)/.exec(text);
      if (m) ok(m[1].replace(/\/?$/, '/'));
    });
    child.on('exit', (code) => fail(new Error(`${what} stopped (exit ${code}): ${text}`)));
  });
}

// The profile service of this build on a free loopback port, with a database of its own.
export async function serveProfiles() {
  const dir = mkdtempSync(join(tmpdir(), 'mindi-profiles-'));
  const server = process.env.MINDI_PROFILE_SERVER || join(dirname(NATIVE), 'server', 'mindi-profile-server');
  const child = spawn(server, ['--db', join(dir, 'profiles.db'), '--port', '0', '--threads', '2'],
                      { stdio: ['ignore', 'pipe', 'pipe'] });
  child.stderr.on('data', (d) => child.stdout.emit('data', d));  // it says where on either
  const url = await listeningUrl(child, 'the profile server');
  return {
    url,
    close: () => {
      child.kill();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// The site on a free loopback port; `settings` replaces its settings.json (e.g. without ads), and
// with `profiles` its /webserver/ is that profile service.
export async function serveSite({ settings, profiles } = {}) {
  const args = [join(SOURCE_DIR, 'web', 'serve.mjs'), '--site', SITE_DIR, '--port', '0'];
  if (profiles) args.push('--profile-server', profiles);
  let settingsDir = null;
  if (settings) {
    settingsDir = mkdtempSync(join(tmpdir(), 'mindi-settings-'));
    writeFileSync(join(settingsDir, 'settings.json'), JSON.stringify(settings));
    args.push('--settings', join(settingsDir, 'settings.json'));
  }
  const child = spawn(process.execPath, args, { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await listeningUrl(child, 'the page server');
  return {
    url,
    close: () => {
      child.kill();
      if (settingsDir) rmSync(settingsDir, { recursive: true, force: true });
    },
  };
}

// A tab the size of a phone, on the page, once the game runs; in a context of its own, so it
// starts with an empty store (closing the page closes the context). Page errors are kept.
export async function openGame(browser, url, { viewport = PHONE, waitForDraw = true } = {}) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  page.on('close', () => context.close().catch(() => {}));
  page.mindiErrors = [];
  page.on('pageerror', (e) => page.mindiErrors.push(String(e.message || e)));
  await page.emulate({ viewport, userAgent: PHONE_AGENT });
  await page.goto(url, { waitUntil: 'load' });
  await waitForGame(page, waitForDraw);
  return page;
}

export async function waitForGame(page, waitForDraw = true) {
  await page.waitForFunction(
    (draw) => window.MindiPage && (MindiPage.error || (MindiPage.ready && (!draw || MindiPage.stats.draws > 0))),
    { timeout: 30000 }, waitForDraw);
  const error = await page.evaluate(() => MindiPage.error);
  if (error) throw new Error(`the page failed: ${error}`);
  // The art resampled to the screen, so that pictures of the canvas are its settled look.
  if (waitForDraw) await page.evaluate(() => MindiPage.artSettled);
}

// Every file the page fetches from now on: its path, the bytes it gave the page (bytes) and the
// bytes the connection carried for it (wire, compressed as served), with the DevTools clock's
// times (seconds) at which it was asked for and finished.
export async function recordFetches(page) {
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  const byId = new Map(), got = [];
  cdp.on('Network.requestWillBeSent', (e) => {
    if (!/^https?:/.test(e.request.url)) return;
    byId.set(e.requestId, { path: new URL(e.request.url).pathname.replace(/^\//, ''), bytes: 0, wire: 0,
                            asked: e.timestamp, finished: null });
  });
  cdp.on('Network.dataReceived', (e) => {
    const f = byId.get(e.requestId);
    if (f) f.bytes += e.dataLength;
  });
  cdp.on('Network.loadingFinished', (e) => {
    const f = byId.get(e.requestId);
    if (!f) return;
    f.wire = e.encodedDataLength;
    f.finished = e.timestamp;
    got.push(f);
  });
  got.cdp = cdp;
  return got;
}

export const query = (page, q = 'state') => page.evaluate((q) => MindiPage.query(q), q);
export const gameLog = (page) => page.evaluate(() => MindiPage.log.slice());

// Waits (on the real clock) until fn(query result) holds.
export async function waitForQuery(page, q, test, what, timeout = 20000) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    last = await query(page, q);
    if (test(last)) return last;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`timed out waiting for ${what}; last answer ${JSON.stringify(last)}`);
}

// With ?clock=manual: the game's clock on by fixed 1/60 s steps, then one frame drawn.
export async function advance(page, seconds) {
  let left = seconds;
  if (left <= 1e-9) await page.evaluate(() => MindiPage.advance(0));  // only draws what changed
  while (left > 1e-9) {
    const step = Math.min(10, left);
    await page.evaluate((s) => MindiPage.advance(s), step);
    left -= step;
  }
  return (await query(page)).time;
}

export async function canvasPng(page) {
  const url = await page.evaluate(() => MindiPage.canvas.toDataURL('image/png'));
  return Buffer.from(url.split(',')[1], 'base64');
}

// Two pictures of one size compared pixel by pixel, decoded by the browser: the mean absolute
// difference of the colour channels (0 to 255), the largest, the share of pixels where some channel differs by
// more than 48 (a visibly different pixel, not smoothing or rounding), and the worst mean of any
// 32 x 32 block once both are shrunk to a quarter (which evens out a pixel's shift of an edge or a
// letter, but not a thing drawn in the wrong place or missing, however small).
// With `designOnly`, only the design space inside the letterbox is compared (the page fills the
// bars with felt, the desktop leaves them black).
export const BLOCK = 32;
export async function comparePictures(page, a, b, { designOnly = false } = {}) {
  return page.evaluate(async (a64, b64, B, designOnly) => {
    const load = async (b64) => {
      const img = await createImageBitmap(await (await fetch('data:image/png;base64,' + b64)).blob());
      if (!designOnly) return img;
      const s = Math.min(img.width / 1280, img.height / 720);
      const x = Math.round((img.width - 1280 * s) / 2), y = Math.round((img.height - 720 * s) / 2);
      return createImageBitmap(img, x, y, img.width - 2 * x, img.height - 2 * y);
    };
    const [ia, ib] = await Promise.all([load(a64), load(b64)]);
    if (ia.width !== ib.width || ia.height !== ib.height)
      return { error: `sizes differ: ${ia.width}x${ia.height} and ${ib.width}x${ib.height}` };
    const w = ia.width, h = ia.height;
    const c = new OffscreenCanvas(w, h);
    const g = c.getContext('2d', { willReadFrequently: true });
    g.drawImage(ia, 0, 0);
    const da = g.getImageData(0, 0, w, h).data;
    g.clearRect(0, 0, w, h);
    g.drawImage(ib, 0, 0);
    const db = g.getImageData(0, 0, w, h).data;
    const bw = Math.ceil(w / B), blocks = new Float64Array(bw * Math.ceil(h / B)), counts = new Float64Array(blocks.length);
    let sum = 0, bad = 0, most = 0;
    for (let y = 0; y < h; ++y)
      for (let x = 0; x < w; ++x) {
        const i = (y * w + x) * 4;
        const r = Math.abs(da[i] - db[i]), gr = Math.abs(da[i + 1] - db[i + 1]), bl = Math.abs(da[i + 2] - db[i + 2]);
        const d = (r + gr + bl) / 3;
        sum += d;
        if (Math.max(r, gr, bl) > 48) ++bad;
        most = Math.max(most, r, gr, bl);
        const k = Math.floor(y / B) * bw + Math.floor(x / B);
        blocks[k] += d;
        counts[k] += 1;
      }
    // The same at a quarter of the size, block by block.
    const q = 4, qw = Math.ceil(w / q), qh = Math.ceil(h / q), qb = B / q;
    const small = (img) => {
      const s = new OffscreenCanvas(qw, qh), sg = s.getContext('2d', { willReadFrequently: true });
      sg.imageSmoothingQuality = 'high';
      sg.drawImage(img, 0, 0, qw, qh);
      return sg.getImageData(0, 0, qw, qh).data;
    };
    const sa = small(ia), sb = small(ib);
    blocks.fill(0);
    counts.fill(0);
    for (let y = 0; y < qh; ++y)
      for (let x = 0; x < qw; ++x) {
        const i = (y * qw + x) * 4;
        const k = Math.floor(y / qb) * bw + Math.floor(x / qb);
        blocks[k] += (Math.abs(sa[i] - sb[i]) + Math.abs(sa[i + 1] - sb[i + 1]) + Math.abs(sa[i + 2] - sb[i + 2])) / 3;
        counts[k] += 1;
      }
    let worst = 0, at = [0, 0];
    for (let k = 0; k < blocks.length; ++k)
      if (counts[k] && blocks[k] / counts[k] > worst) worst = blocks[k] / counts[k], at = [(k % bw) * B, Math.floor(k / bw) * B];
    return { width: w, height: h, meanDifference: sum / (w * h), differingShare: bad / (w * h), maxDifference: most,
             worstBlockDifference: worst, worstBlockAt: at };
  }, a.toString('base64'), b.toString('base64'), BLOCK, designOnly);
}

// The desktop program, headless, in a data folder of its own. Returns its log lines and the
// folder (removed by the caller through cleanup()).
// '{dir}' in an argument stands for that folder. `script` is the --script steps, a line each or with ';' between them.
export function runNative(args, { settings, script } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'mindi-native-'));
  if (settings) writeFileSync(join(dir, 'settings.json'), JSON.stringify(settings));
  if (script !== undefined) {
    writeFileSync(join(dir, 'steps.txt'), script.replace(/;/g, '\n') + '\n');
    args = [...args, '--script', join(dir, 'steps.txt')];
  }
  args = args.map((a) => a.replace('{dir}', dir));
  const log = join(dir, 'run.log');
  const r = spawnSync(NATIVE, ['--data-dir', dir, '--log', log, ...args], { encoding: 'utf8', timeout: 120000 });
  if (r.error) throw new Error(`cannot run ${NATIVE}: ${r.error.message}`);
  if (r.status !== 0) throw new Error(`${NATIVE} ${args.join(' ')} failed (${r.status}): ${r.stderr}`);
  let lines = [];
  try {
    lines = readFileSync(log, 'utf8').split('\n').filter((l) => l);
  } catch {}
  return { dir, lines, stdout: r.stdout, cleanup: () => rmSync(dir, { recursive: true, force: true }) };
}

// Log lines of the game itself: what only the desktop or only the page says about its devices and
// files is left out (sprite loading, the audio device, where the settings and the progress are,
// the page's notes).
export function gameLines(lines) {
  return lines.filter((l) => !/^\[\w+\] (loaded \d+ sprites|audio: |page: |render: |networks: |settings: \/|(autoplay|script): progress is kept|screenshot saved|application quit requested)/.test(l));
}
