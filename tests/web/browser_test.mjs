// The browser build in Debian's chromium, at the size of a phone held sideways, by touch: the
// title draws, a scripted and a touched way reach the table in both trump modes, the back
// gesture is the back key, an automatic match reaches its result with the desktop's very log,
// progress is kept in the desktop's JSON across a reload, and the pictures match the desktop's.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import {
  advance, canvasPng, comparePictures, gameLines, gameLog, launchBrowser, openGame, query, recordFetches, runNative,
  serveProfiles, serveSite,
  waitForGame, waitForQuery,
} from './harness.mjs';

// As the desktop's flow tests: an interstitial would cover the buttons a script taps.
const NO_ADS = { ads: {} };
// A pixel of the page may differ from the desktop's by smoothing, rounding and the two font
// rasterisers, never by what is drawn where.
const MAX_MEAN_DIFFERENCE = 5.0;
const MAX_DIFFERING_SHARE = 0.03;
const MAX_BLOCK_DIFFERENCE = 32.0;

let browser, site, quiet;
before(async () => {
  browser = await launchBrowser();
  site = await serveSite();
  quiet = await serveSite({ settings: NO_ADS });
});
after(async () => {
  await browser?.close();
  site?.close();
  quiet?.close();
});

const CUT_PATH = 'wait 4.5;tap PlayButton;wait 1;tap CutModeButton;wait 12;back;wait 0.5;tap QuitYes;wait 2';

// A finger on the middle of an object, once it shows and has stopped moving (dialogs pop in).
async function tapObject(page, name) {
  let last = null;
  const info = await waitForQuery(page, `object ${name}`, (o) => {
    // On the phone's screen (dialogs wait above or below it) and no longer moving.
    const still = o.found && o.active && o.rect[2] > 1 && o.rect[1] < 412 && o.rect[1] + o.rect[3] > 0 && last &&
      JSON.stringify(o.rect) === JSON.stringify(last.rect);
    last = o;
    if (!still) return false;
    return true;
  }, `${name} to show`);
  const [x, y, w, h] = info.rect;
  await page.touchscreen.tap(x + w / 2, y + h / 2);
}

test('the title draws, and the page neither scrolls nor zooms under the fingers', async () => {
  const page = await openGame(browser, `${site.url}?seed=5`);
  await waitForQuery(page, 'object PlayButton', (o) => o.found && o.active, 'the title');
  const state = await query(page);
  assert.ok(state.render.drawnFrames > 0);
  // Drawn at the device's pixels: two for each CSS pixel of the phone.
  assert.deepEqual(await page.evaluate(() => [MindiPage.canvas.width, MindiPage.canvas.height]), [1830, 824]);
  // Two quick taps on an empty part of the felt: no zoom, no scroll.
  await page.touchscreen.tap(40, 380);
  await page.touchscreen.tap(40, 380);
  const view = await page.evaluate(() => ({ scale: visualViewport.scale, x: scrollX, y: scrollY }));
  assert.deepEqual(view, { scale: 1, x: 0, y: 0 });
  assert.deepEqual(page.mindiErrors, []);
  await page.close();
});

// The canvas against the desktop's --screenshot of the same scene, seed and game time, drawn at
// the same size and sprite scale.
async function assertLooksLikeDesktop(page, what, flags, at) {
  const web = await canvasPng(page);
  const native = runNative([...flags, '--screenshot', '{dir}/shot.png', '--size', '1830x824', '--scale', '2', '--at', String(at)]);
  try {
    const diff = await comparePictures(page, web, readFileSync(join(native.dir, 'shot.png')), { designOnly: true });
    console.log(`${what} against the desktop: ${JSON.stringify(diff)}`);
    assert.ok(!diff.error, diff.error);
    // The tolerances are of the whole canvas, as they were set when its bars were black on both;
    // the bars (felt on the page) are left out, so the figures count per pixel of the canvas.
    const share = (diff.width * diff.height) / (1830 * 824);
    assert.ok(diff.meanDifference * share <= MAX_MEAN_DIFFERENCE, `mean difference ${diff.meanDifference}`);
    assert.ok(diff.differingShare * share <= MAX_DIFFERING_SHARE, `differing share ${diff.differingShare}`);
    assert.ok(diff.worstBlockDifference <= MAX_BLOCK_DIFFERENCE,
              `block at ${diff.worstBlockAt} differs by ${diff.worstBlockDifference}`);
  } finally {
    native.cleanup();
  }
  return web;
}

test('a still screen draws nothing and the loop sleeps until a touch', async () => {
  const page = await openGame(browser, `${site.url}?scene=HelpScene&sw=0`);
  // The screen may still have something due (the banner's timers, then the release of pictures
  // unseen for 10 s after the banner's last change): wait until nothing is, so the half second below
  // is a stretch in which no frame has any reason to run. That can be some 25 s of the game's time
  // after the page opened; the bound only stops a broken run.
  const still = await waitForQuery(page, 'state', (s) => s.sleeping && s.dueAt < 0, 'the loop to sleep for good', 60000);
  await new Promise((r) => setTimeout(r, 500));
  const later = await query(page);
  assert.equal(later.render.drawnFrames, still.render.drawnFrames);
  assert.equal(later.loop.frames, still.loop.frames);
  // A touch wakes it, and the help closes.
  await tapObject(page, 'HelpCloseButton');
  await waitForQuery(page, 'object PlayButton', (o) => o.found && o.active, 'the title');
  await page.close();
});

test('the title matches the desktop picture at the same seed and game time', async () => {
  const page = await openGame(browser, `${site.url}?seed=5&clock=manual&art=2&sw=0`);
  await advance(page, 6 - (await query(page)).time);
  await assertLooksLikeDesktop(page, 'title', ['--seed', '5'], 6);
  await page.close();
});

test('a dealt table matches the desktop picture at the same seed and game time', async () => {
  const page = await openGame(browser, `${site.url}?seed=5&scene=GameScene&mode=cut&offline=1&clock=manual&art=2&sw=0`);
  // Drawn every tenth of a second on the way, mostly in part: the deal, the draw for the lead.
  await page.evaluate(async (end) => {
    while (MindiPage.query().time < end - 0.1) MindiPage.advance(0.1);
    MindiPage.advance(end - MindiPage.query().time);
  }, 9);
  const web = await assertLooksLikeDesktop(page, 'table', ['--seed', '5', '--scene', 'GameScene', '--mode', 'cut', '--offline'], 9);
  // The canvas after many partly redrawn frames is the frame drawn whole, but for the rounding of
  // the browser's blending, which is not the same for a clipped and a whole draw.
  const { render } = await query(page);
  assert.ok(render.drawnFrames - render.fullFrames > 20, `only ${JSON.stringify(render)}`);
  await page.evaluate(() => Module._mindi_invalidate());
  await advance(page, 0);
  const whole = await comparePictures(page, web, await canvasPng(page));
  assert.ok(whole.maxDifference <= 2, `partial redraws left the canvas unlike a whole frame: ${JSON.stringify(whole)}`);
  await page.close();
});

test('a script reaches the table in cut mode and back, as on the desktop, and leaves the store alone', async () => {
  const script = encodeURIComponent(CUT_PATH);
  const page = await openGame(browser, `${quiet.url}?seed=3&clock=manual&sw=0&script=${script}`);
  await advance(page, 22);
  assert.equal((await query(page)).script, 'finished');
  const lines = await gameLog(page);
  assert.ok(lines.includes('[info] mGameMode: 101'), 'the table was reached in cut mode');
  assert.ok(lines.includes('[info] placeYourChips after -500: 9500'));
  assert.ok(lines.includes('[info] quitGame'));
  // The same steps on the desktop: the same log.
  const native = runNative(['--seed', '3', '--headless'], { settings: NO_ADS, script: CUT_PATH });
  try {
    assert.deepEqual(gameLines(lines), gameLines(native.lines));
  } finally {
    native.cleanup();
  }
  // A link that plays by itself spends nothing of the player's.
  assert.equal(await page.evaluate(() => localStorage.getItem('mindi:data:prefs.json')), null);
  await page.close();
});

test('touch reaches the table in hide mode, sound starts with it, the back gesture asks to quit, and the store is the desktop one after a reload', async () => {
  const page = await openGame(browser, `${quiet.url}?seed=7&sw=0`);
  await waitForQuery(page, 'object PlayButton', (o) => o.found && o.active, 'the title');
  // Before any touch the music waits; the browser would not let it play.
  assert.deepEqual(await page.evaluate(() => Module.mindiVoices()), { playing: 0, waiting: 1 });
  await tapObject(page, 'PlayButton');
  await page.waitForFunction(() => MindiPage.audioContext(false)?.state === 'running' && Module.mindiVoices().playing >= 1,
                             { timeout: 10000 });
  await tapObject(page, 'HideModeButton');
  await waitForQuery(page, 'state', (s) => s.scene === 'GameScene', 'the table');
  await page.waitForFunction(() => MindiPage.log.includes('[info] mGameMode: 102') &&
                             MindiPage.log.includes('[info] placeYourChips after -500: 9500'), { timeout: 10000 });
  await page.evaluate(() => history.back());
  await tapObject(page, 'QuitYes');
  await waitForQuery(page, 'object PlayButton', (o) => o.found && o.active, 'the title again', 20000);
  const stored = await page.evaluate(() => localStorage.getItem('mindi:data:prefs.json'));
  assert.equal(JSON.parse(stored).texts.chips, '9500');
  // The desktop, led the same way, keeps the same file to the byte.
  const native = runNative(['--seed', '7', '--headless'], {
    settings: NO_ADS, script: 'wait 4.5;tap PlayButton;wait 1;tap HideModeButton;wait 3;back;wait 0.5;tap QuitYes;wait 2',
  });
  try {
    assert.equal(stored, readFileSync(join(native.dir, 'prefs.json'), 'utf8'));
  } finally {
    native.cleanup();
  }
  // A new visit of the page finds the chips the table left.
  await page.goto(`${quiet.url}?seed=7&clock=manual&sw=0`);
  await waitForGame(page);
  await advance(page, 6);
  assert.equal((await query(page, 'object WalletLabel')).text, '9500');
  assert.deepEqual(page.mindiErrors, []);
  await page.close();
});

test('an automatic match reaches its result with the log of the desktop', async () => {
  const page = await openGame(browser,
                              `${site.url}?seed=5&scene=GameScene&mode=cut&autoplay=1&offline=1&clock=manual&sw=0`);
  await advance(page, 130 - (await query(page)).time);
  const web = gameLines(await gameLog(page));
  assert.ok(web.includes('[info] showScoreCard'), 'the match reached its result');
  const native = runNative(['--seed', '5', '--scene', 'GameScene', '--mode', 'cut', '--autoplay', '--offline',
                            '--headless'], { script: 'wait 130;quit' });
  try {
    assert.deepEqual(web, gameLines(native.lines));
  } finally {
    native.cleanup();
  }
  await page.close();
});

test('once visited, the page plays offline from its service worker', async () => {
  const page = await openGame(browser, `${site.url}?seed=5`);
  // The worker holds the build's files and the art this screen used.
  await page.waitForFunction(async () => {
    const reg = await navigator.serviceWorker.getRegistration();
    if (!reg || !reg.active) return false;
    const names = await caches.keys();
    const cache = names.length === 1 && (await caches.open(names[0]));
    if (!cache) return false;
    const kept = (await cache.keys()).map((r) => new URL(r.url).pathname.slice(1));
    const art = [`art/atlas-${MindiPage.artScale}x.json`].concat(MindiPage.atlas.pages.map((p) => 'art/' + p.file));
    return ['index.html', 'mindi.wasm', 'synth-worker.js', ...art].every((f) => kept.includes(f));
  }, { timeout: 30000, polling: 200 });
  await page.setOfflineMode(true);
  await page.reload({ waitUntil: 'load' });
  await waitForGame(page);
  await waitForQuery(page, 'object PlayButton', (o) => o.found && o.active, 'the title, offline');
  assert.deepEqual(page.mindiErrors, []);
  await page.close();
});

test('online, the opponents and their pictures come from the profile service on the page\'s origin', async () => {
  const profiles = await serveProfiles();
  const online = await serveSite({ settings: NO_ADS, profiles: profiles.url });
  try {
    const steps = encodeURIComponent('wait 4.5;tap PlayOnlineButton;wait 1;tap CutModeButton');
    const page = await openGame(browser, `${online.url}?seed=3&clock=manual&sw=0&script=${steps}`);
    // Game time on in small steps, while the replies come in on their own time.
    const names = await page.evaluate(async () => {
      const t0 = performance.now();
      while (performance.now() - t0 < 20000) {
        MindiPage.advance(0.25);
        const got = MindiPage.log.filter((l) => /^\[info\] player \d: /.test(l));
        const pictures = MindiPage.log.filter((l) => l === '[info] picture downloaded').length;
        if (got.length === 3 && pictures === 3) return got.map((l) => l.replace(/^\[info\] player \d: /, ''));
        await new Promise((r) => setTimeout(r, 20));
      }
      return null;
    });
    assert.ok(names, `no opponents came: ${(await gameLog(page)).slice(-15).join(' | ')}`);
    assert.equal(new Set(names).size, 3);
    for (const n of names) assert.ok(n && !['Lily', 'Thomas', 'Robert'].includes(n), `opponent named ${n}`);
    const lines = await gameLog(page);
    assert.ok(!lines.some((l) => l.includes('Please check your internet connection')));
    assert.deepEqual(page.mindiErrors, []);
    await page.close();
  } finally {
    online.close();
    profiles.close();
  }
});


async function openWith(browser, url, languages) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  page.on('close', () => context.close().catch(() => {}));
  page.mindiErrors = [];
  page.on('pageerror', (e) => page.mindiErrors.push(String(e.message || e)));
  await page.evaluateOnNewDocument((langs) => {
    Object.defineProperty(navigator, 'languages', { get: () => langs });
    Object.defineProperty(navigator, 'language', { get: () => langs[0] });
  }, languages);
  const fetched = await recordFetches(page);
  await page.emulate({ viewport: { width: 915, height: 412, deviceScaleFactor: 2, isMobile: true, hasTouch: true,
                                   isLandscape: true }, userAgent: 'Mozilla/5.0 (Linux; Android 14) Mobile' });
  await page.goto(url, { waitUntil: 'load' });
  await waitForGame(page);
  return { page, fetched };
}

const LANGUAGE_FILE = /^(lang\/|fonts\/Noto)/;

test('an English page fetches no language files, and its first load stays within 4 MB', async () => {
  const { page, fetched } = await openWith(browser, `${site.url}?seed=5&sw=0`, ['en-GB', 'en']);
  await waitForQuery(page, 'object PlayButtonLabel', (o) => o.found && o.active, 'the title');
  assert.equal((await query(page, 'object PlayButtonLabel')).text, 'PLAY');
  await new Promise((r) => setTimeout(r, 500));
  assert.deepEqual(fetched.filter((f) => LANGUAGE_FILE.test(f.path)).map((f) => f.path), []);
  // What the player's connection carries (compressed as served), every file of the visit so far.
  const total = fetched.reduce((n, f) => n + f.wire, 0);
  console.log(`English first load: ${fetched.length} files, ${total} bytes on the wire`);
  assert.ok(total <= 4 * 1024 * 1024, `the first load took ${total} bytes`);
  await page.close();
});

test('a Gujarati browser gets the title in Gujarati, with the Gujarati font and catalogue only', async () => {
  const { page, fetched } = await openWith(browser, `${site.url}?seed=5&clock=manual&art=2&sw=0`, ['gu-IN', 'en']);
  assert.equal((await query(page, 'object PlayButtonLabel')).text, 'રમો');
  const paths = fetched.map((f) => f.path);
  assert.ok(paths.includes('lang/gu.mo'), paths.join(' '));
  assert.ok(paths.includes('fonts/NotoSansGujarati-Bold.ttf'), paths.join(' '));
  assert.deepEqual(paths.filter((p) => /Devanagari|lang\/(hi|mr)/.test(p)), []);
  // Shaped as on the desktop.
  await advance(page, 6 - (await query(page)).time);
  await assertLooksLikeDesktop(page, 'Gujarati title', ['--seed', '5', '--lang', 'gu'], 6);
  assert.deepEqual(page.mindiErrors, []);
  await page.close();
});

test('?lang= chooses the language of a visit; numbers are written by the browser in that language', async () => {
  const { page } = await openWith(browser, `${site.url}?seed=5&lang=mr&sw=0`, ['en-US']);
  assert.equal((await query(page, 'object PlayButtonLabel')).text, 'खेळा');
  // Marathi writes Devanagari digits; the first start's wallet is the gift.
  assert.equal((await query(page, 'object WalletLabel')).text, '१००००');
  // The page's prompt to turn a phone held upright, once the game runs: in Marathi too.
  await page.setViewport({ width: 412, height: 915, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  await page.waitForFunction(() => !document.getElementById('turn').hidden, { timeout: 5000 });
  assert.equal(await page.evaluate(() => document.getElementById('turn-text').textContent),
               'खेळण्यासाठी फोन आडवा करा.');
  await page.setViewport({ width: 915, height: 412, deviceScaleFactor: 2, isMobile: true, hasTouch: true,
                           isLandscape: true });
  await page.waitForFunction(() => document.getElementById('turn').hidden, { timeout: 5000 });
  // The page's own words at the end of the visit, from the game's catalogue: Esc on the title asks,
  // and YES ends the visit.
  await waitForQuery(page, 'object PlayButton', (o) => o.found && o.active, 'the title after the splash');
  // What a screen reader says of the title: in Marathi too, the icons' names as well as the captions.
  await page.waitForFunction(() => !!document.querySelector('#reader-controls button[data-object="StatsButton"]'),
                             { timeout: 20000 });
  assert.deepEqual(await page.evaluate(() => [document.getElementById('reader-controls').getAttribute('aria-label'),
    document.querySelector('#reader-controls button[data-object="StatsButton"]').textContent,
    document.querySelector('#reader-controls button[data-object="PlayButton"]').textContent]),
  ['बटणे', 'आकडेवारी', 'खेळा']);
  await page.evaluate(() => Module._mindi_back());
  await tapObject(page, 'QuitYes');
  await page.waitForFunction(() => /धन्यवाद/.test(document.getElementById('stopped').textContent), { timeout: 10000 });
  assert.match(await page.evaluate(() => document.getElementById('stopped').textContent), /पुन्हा खेळा/);
  await page.close();
});

test('the settings switch an English page to Hindi: its font and texts come then, and stay after a reload', async () => {
  const { page, fetched } = await openWith(browser, `${site.url}?scene=SettingsScene&sw=0`, ['en-US']);
  await waitForQuery(page, 'object Language_hi', (o) => o.found && o.active, 'the language row');
  assert.equal((await query(page, 'object Heading')).text, 'Settings');
  assert.deepEqual(fetched.filter((f) => LANGUAGE_FILE.test(f.path)).map((f) => f.path), []);
  await tapObject(page, 'Language_hi');
  await waitForQuery(page, 'object Heading', (o) => o.found && o.text === 'सेटिंग्स', 'the screen in Hindi');
  const paths = fetched.map((f) => f.path);
  assert.ok(paths.includes('lang/hi.mo') && paths.includes('fonts/NotoSansDevanagari-Bold.ttf'), paths.join(' '));
  // The page follows the language shown (its lang shapes Marathi's own letter forms, and names the
  // tab), back and forth between languages already fetched too.
  const pageLanguage = () => page.evaluate(() => [document.documentElement.lang, document.title]);
  await page.waitForFunction(() => document.documentElement.lang === 'hi', { timeout: 20000 });
  assert.deepEqual(await pageLanguage(), ['hi', 'मिंडी']);
  await tapObject(page, 'Language_mr');
  await waitForQuery(page, 'object Heading', (o) => o.found && o.text === 'सेटिंग्ज', 'the screen in Marathi');
  await tapObject(page, 'Language_hi');
  await waitForQuery(page, 'object Heading', (o) => o.found && o.text === 'सेटिंग्स', 'Hindi again');
  await page.waitForFunction(() => document.documentElement.lang === 'hi', { timeout: 20000 });
  await tapObject(page, 'Language_en');
  await waitForQuery(page, 'object Heading', (o) => o.found && o.text === 'Settings', 'English again');
  await page.waitForFunction(() => document.documentElement.lang === 'en', { timeout: 20000 });
  assert.deepEqual(await pageLanguage(), ['en', 'Mindi']);
  await tapObject(page, 'Language_hi');
  await waitForQuery(page, 'object Heading', (o) => o.found && o.text === 'सेटिंग्स', 'Hindi once more');
  // Kept in the store: the next visit opens in Hindi.
  await page.reload({ waitUntil: 'load' });
  await waitForGame(page);
  await waitForQuery(page, 'object Heading', (o) => o.found && o.text === 'सेटिंग्स', 'Hindi after a reload');
  await page.waitForFunction(() => document.documentElement.lang === 'hi', { timeout: 20000 });
  assert.deepEqual(await pageLanguage(), ['hi', 'मिंडी']);
  assert.deepEqual(page.mindiErrors, []);
  await page.close();
});
