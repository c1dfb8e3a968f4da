// The page on a phone, by touch, held both ways: the back gesture on the title asks before the
// game ends and an ended game offers one way back; held upright the page asks to turn the phone
// and holds the game; held sideways the bars beside the table are felt.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { launchBrowser, openGame, query, serveSite, waitForGame, waitForQuery } from './harness.mjs';

// The phone the issue was found on: 412 x 915 CSS pixels, 2.6 device pixels each, touch only.
const SIDEWAYS = { width: 915, height: 412, deviceScaleFactor: 2.6, isMobile: true, hasTouch: true, isLandscape: true };
const UPRIGHT = { width: 412, height: 915, deviceScaleFactor: 2.6, isMobile: true, hasTouch: true, isLandscape: false };
// As the desktop's flow tests: an interstitial would cover the buttons a test taps.
const NO_ADS = { ads: {} };

let browser, site;
before(async () => {
  browser = await launchBrowser();
  site = await serveSite({ settings: NO_ADS });
});
after(async () => {
  await browser?.close();
  site?.close();
});

// A finger on the middle of an object once it shows and has stopped moving (dialogs slide in).
async function tapObject(page, name) {
  let last = null;
  const info = await waitForQuery(page, `object ${name}`, (o) => {
    const still = o.found && o.active && o.rect[2] > 1 && last && JSON.stringify(o.rect) === JSON.stringify(last.rect);
    last = o;
    return still;
  }, `${name} to show`);
  const [x, y, w, h] = info.rect;
  await page.touchscreen.tap(x + w / 2, y + h / 2);
}

// On the screen: active and inside it (dialogs slide in from above or below).
const shown = (page, name) => waitForQuery(page, `object ${name}`, (o) => o.found && o.active &&
  o.rect[1] < SIDEWAYS.height && o.rect[1] + o.rect[3] > 0, `${name} to show`);
// Gone: inactive, or slid off the screen (dialogs wait above or below it).
const gone = (page, name) => waitForQuery(page, `object ${name}`, (o) => !o.found || !o.active ||
  o.rect[1] >= SIDEWAYS.height || o.rect[1] + o.rect[3] <= 0, `${name} to go`);

// What covers the page: the element at the middle of the screen and whether it fills the screen.
const cover = (page, id) => page.evaluate((id) => {
  const e = document.getElementById(id);
  const r = e.getBoundingClientRect();
  const top = document.elementFromPoint(innerWidth / 2, innerHeight / 2);
  return { hidden: e.hidden, text: e.textContent.trim().replace(/\s+/g, ' '), onTop: e.contains(top),
           fills: r.left <= 0 && r.top <= 0 && r.right >= innerWidth && r.bottom >= innerHeight };
}, id);

test('back on the title asks before the game ends, and an ended game has one control that starts it again', async () => {
  const page = await openGame(browser, `${site.url}?seed=5&sw=0`, { viewport: SIDEWAYS });
  await tapObject(page, 'PlayButton');  // past the splash, and a touch for the page
  await tapObject(page, 'ChooseModeClose');
  await gone(page, 'ChooseModeDialog');

  // An edge swipe: the browser goes back. The game asks, and NO keeps everything answering.
  await page.evaluate(() => history.back());
  await tapObject(page, 'QuitNo');
  await gone(page, 'QuitDialog');
  await tapObject(page, 'PlayButton');
  await shown(page, 'ChooseModeDialog');
  assert.equal((await query(page)).stopped, false);
  await page.evaluate(() => history.back());  // back closes the mode dialog, as on the desktop
  await gone(page, 'ChooseModeDialog');

  // Back twice: the second one takes the question away again.
  await page.evaluate(() => history.back());
  await shown(page, 'QuitYes');
  await page.evaluate(() => history.back());
  await gone(page, 'QuitDialog');
  assert.equal((await query(page)).stopped, false);

  // YES ends the game: the screen says so plainly, with one control.
  await page.evaluate(() => history.back());
  await tapObject(page, 'QuitYes');
  await page.waitForFunction(() => !document.getElementById('stopped').hidden, { timeout: 10000 });
  const ended = await cover(page, 'stopped');
  assert.deepEqual(ended, { hidden: false, text: 'Thanks for playing Mindi. Play again', onTop: true, fills: true });
  const controls = await page.evaluate(() => [...document.querySelectorAll('button, a[href], input, [tabindex]')]
    .filter((e) => { const r = e.getBoundingClientRect(); return r.width > 0 && document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2) === e; })
    .map((e) => ({ text: e.textContent.trim(), focused: document.activeElement === e, w: e.getBoundingClientRect().width, h: e.getBoundingClientRect().height })));
  assert.equal(controls.length, 1, JSON.stringify(controls));
  assert.equal(controls[0].text, 'Play again');
  assert.ok(controls[0].focused, 'the button has the focus, for a keyboard or a screen reader');
  assert.ok(controls[0].w >= 44 && controls[0].h >= 44, JSON.stringify(controls[0]));
  // The game's own history entry is gone: the browser's back leaves the page now.
  assert.equal(await page.evaluate(() => history.state && history.state.mindi), 'root');

  // The one control works: the game starts again and answers.
  const [x, y] = await page.evaluate(() => {
    const r = document.getElementById('stopped-again').getBoundingClientRect();
    return [r.x + r.width / 2, r.y + r.height / 2];
  });
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.touchscreen.tap(x, y)]);
  await waitForGame(page);
  await tapObject(page, 'PlayButton');
  await shown(page, 'ChooseModeDialog');
  assert.equal((await cover(page, 'stopped')).hidden, true);
  assert.deepEqual(page.mindiErrors, []);
  await page.close();
});

test('held upright the page asks to turn the phone and holds the game behind the prompt until it is turned', async () => {
  const page = await openGame(browser, `${site.url}?seed=5&sw=0`, { viewport: UPRIGHT, waitForDraw: false });
  await page.waitForFunction(() => MindiPage.query().paused === true, { timeout: 30000 });
  const prompt = await cover(page, 'turn');
  assert.deepEqual(prompt, { hidden: false, text: 'Turn your phone sideways to play.', onTop: true, fills: true });
  // Held: the game's clock stands still, whatever the wall clock does.
  const held = (await query(page)).time;
  await new Promise((r) => setTimeout(r, 1500));
  assert.equal((await query(page)).time, held);

  // Turned: the prompt goes, the game goes on from where it stood, and the splash ends in time.
  await page.setViewport(SIDEWAYS);
  await page.waitForFunction(() => document.getElementById('turn').hidden && !MindiPage.query().paused, { timeout: 5000 });
  await waitForQuery(page, 'state', (s) => s.time > held + 0.5, 'the game to go on');
  assert.ok((await query(page)).time < held + 3, 'the time held was not counted');
  await tapObject(page, 'PlayButton');
  await shown(page, 'ChooseModeDialog');

  // Upright again in the middle of a dialog: held again, and a touch reaches nothing.
  await page.setViewport(UPRIGHT);
  await page.waitForFunction(() => MindiPage.query().paused === true, { timeout: 5000 });
  await page.touchscreen.tap(206, 458);
  const still = await query(page);
  await new Promise((r) => setTimeout(r, 500));
  assert.equal((await query(page)).time, still.time);
  await page.setViewport(SIDEWAYS);
  await page.waitForFunction(() => !MindiPage.query().paused, { timeout: 5000 });
  await shown(page, 'ChooseModeDialog');
  assert.deepEqual(page.mindiErrors, []);
  await page.close();
});

test('held sideways the bars beside the table are felt, not black', async () => {
  const page = await openGame(browser, `${site.url}?seed=5&scene=GameScene&mode=cut&offline=1&sw=0`, { viewport: SIDEWAYS });
  await shown(page, 'Table');
  const bars = await page.evaluate(() => {
    const c = MindiPage.canvas, g = document.createElement('canvas').getContext('2d');
    g.canvas.width = c.width;
    g.canvas.height = c.height;
    g.drawImage(c, 0, 0);
    // The letterbox: the design space (1280 x 720) fitted into the canvas.
    const s = Math.min(c.width / 1280, c.height / 720), bar = (c.width - 1280 * s) / 2;
    const at = (x, y) => Array.from(g.getImageData(Math.floor(x), Math.floor(y), 1, 1).data.slice(0, 3));
    return { bar: bar / MindiPage.dpr, left: at(bar / 3, c.height / 2), right: at(c.width - bar / 3, c.height / 4),
             corner: at(2, c.height - 3) };
  });
  assert.ok(bars.bar > 80, `a bar of ${bars.bar} CSS pixels`);
  for (const [where, [r, g, b]] of Object.entries({ left: bars.left, right: bars.right, corner: bars.corner })) {
    assert.ok(g >= 40 && g > r + 20 && g > b + 10, `${where} bar is ${[r, g, b]}: not felt`);
  }
  await page.close();
});
