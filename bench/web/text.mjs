// Labels in the browser: DejaVu Sans Bold as a web font laid out by the canvas at each label's
// own size (what the page does), against a glyph atlas of the same face baked at 64 px and scaled
// to each label's size. Both keep a label as one picture once made, so a frame costs the same
// either way; what differs is the time to make a label and how close it comes to the desktop's
// own font library. Measured on the title at seed 5 and 6 s of game time, against the desktop.
//
//   node bench/web/text.mjs      (after scripts/web and the desktop build; prints JSON)
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { advance, canvasPng, comparePictures, launchBrowser, openGame, query, runNative, serveSite } from '../../tests/web/harness.mjs';

// Runs in the page: a glyph atlas of printable ASCII at 64 px, labels made by scaling its glyphs.
function installGlyphAtlas() {
  const CELL = 80, BAKED = 64;
  let atlas = null;
  const build = (family) => {
    const c = document.createElement('canvas');
    c.width = 16 * CELL;
    c.height = 6 * CELL;
    const g = c.getContext('2d');
    g.font = `bold ${BAKED}px ${family}`;
    g.fontKerning = 'none';
    g.fillStyle = '#fff';
    g.textBaseline = 'alphabetic';
    const m = g.measureText('Hg');
    const glyphs = {};
    for (let code = 32; code < 127; ++code) {
      const ch = String.fromCharCode(code), i = code - 32;
      const x = (i % 16) * CELL, y = Math.floor(i / 16) * CELL;
      g.fillText(ch, x + 8, y + 8 + m.fontBoundingBoxAscent);
      glyphs[ch] = { x, y, advance: g.measureText(ch).width };
    }
    return { canvas: c, glyphs, ascent: m.fontBoundingBoxAscent };
  };
  const maker = (text, px, wrap, align, rgb) => {
    const page = window.MindiPage;
    atlas = atlas || build(page.fontFamily);
    const k = px / BAKED;
    const probe = document.createElement('canvas').getContext('2d');
    probe.font = `bold ${px}px ${page.fontFamily}`;
    const m = probe.measureText('Hg');
    const ascent = Math.ceil(m.fontBoundingBoxAscent), skip = ascent + Math.ceil(m.fontBoundingBoxDescent);
    const lines = text.split('\n');  // labels here do not wrap
    const widths = lines.map((l) => Math.ceil([...l].reduce((w, ch) => w + (atlas.glyphs[ch] || atlas.glyphs['?']).advance * k, 0)));
    const w = Math.max(1, ...widths);
    const c = document.createElement('canvas');
    c.width = w;
    c.height = skip * lines.length;
    const g = c.getContext('2d');
    g.imageSmoothingQuality = 'high';
    lines.forEach((line, i) => {
      let x = align === 0 ? 0 : align === 2 ? w - widths[i] : Math.floor((w - widths[i]) / 2);
      for (const ch of line) {
        const gl = atlas.glyphs[ch] || atlas.glyphs['?'];
        g.drawImage(atlas.canvas, gl.x, gl.y, CELL, CELL, x - 8 * k, i * skip + ascent - (8 + atlas.ascent) * k, CELL * k, CELL * k);
        x += gl.advance * k;
      }
    });
    g.globalCompositeOperation = 'source-in';
    g.fillStyle = '#' + (0x1000000 + rgb).toString(16).slice(1);
    g.fillRect(0, 0, c.width, c.height);
    return c;
  };
  let real;
  Object.defineProperty(window, 'MindiPage', {
    configurable: true,
    get: () => real,
    set: (v) => {
      real = v;
      v.textMaker = maker;
    },
  });
}

const browser = await launchBrowser();
const site = await serveSite();
const native = runNative(['--seed', '5', '--screenshot', '{dir}/title.png', '--size', '1830x824', '--scale', '2', '--at', '6']);
const out = {};
const shots = {};
try {
  const reference = readFileSync(join(native.dir, 'title.png'));
  for (const [name, atlas] of [['webFont', false], ['glyphAtlas', true]]) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    if (atlas) await page.evaluateOnNewDocument(installGlyphAtlas);
    await page.emulate({ viewport: { width: 915, height: 412, deviceScaleFactor: 2, isMobile: true, hasTouch: true } });
    await page.goto(`${site.url}?seed=5&clock=manual&art=2&sw=0`);
    await page.waitForFunction(() => window.MindiPage && MindiPage.stats.draws > 0, { timeout: 30000 });
    await advance(page, 6 - (await query(page)).time);
    shots[name] = await canvasPng(page);
    const diff = await comparePictures(page, shots[name], reference);
    const stats = await page.evaluate(() => MindiPage.stats);
    out[name] = { labelsMade: stats.texts, msPerLabel: stats.textMs / stats.texts, againstDesktop: diff };
    await context.close();
  }
  // Only where the two ways draw differently, which is the labels: how far each is from the desktop.
  const page = await browser.newPage();
  out.labelPixels = await page.evaluate(async (a64, b64, n64) => {
    const load = async (b) => createImageBitmap(await (await fetch('data:image/png;base64,' + b)).blob());
    const imgs = await Promise.all([a64, b64, n64].map(load));
    const w = imgs[0].width, h = imgs[0].height, c = new OffscreenCanvas(w, h), g = c.getContext('2d');
    const [a, b, n] = imgs.map((img) => { g.clearRect(0, 0, w, h); g.drawImage(img, 0, 0); return g.getImageData(0, 0, w, h).data; });
    let count = 0, da = 0, db = 0;
    const d = (x, y, i) => (Math.abs(x[i] - y[i]) + Math.abs(x[i + 1] - y[i + 1]) + Math.abs(x[i + 2] - y[i + 2])) / 3;
    for (let i = 0; i < a.length; i += 4) {
      if (d(a, b, i) < 8) continue;
      ++count;
      da += d(a, n, i);
      db += d(b, n, i);
    }
    return { pixels: count, webFontMeanDifference: da / count, glyphAtlasMeanDifference: db / count };
  }, shots.webFont.toString('base64'), shots.glyphAtlas.toString('base64'), reference.toString('base64'));
  await page.close();
} finally {
  native.cleanup();
  await browser.close();
  site.close();
}
console.log(JSON.stringify(out, null, 2));
