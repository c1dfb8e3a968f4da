// The page on a phone, by touch, held both ways: the back gesture on the title asks before the
// game ends and an ended game offers one way back; held upright the page asks to turn the phone
// and holds the game; held sideways the bars beside the table are felt; on throttled links the
// bar, the splash and the title come in time.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { gameLog, launchBrowser, openGame, query, recordFetches, serveSite, waitForGame, waitForQuery } from './harness.mjs';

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

// An object once it shows and has stopped moving (dialogs slide in).
async function settled(page, name) {
  let last = null;
  return waitForQuery(page, `object ${name}`, (o) => {
    const still = o.found && o.active && o.rect[2] > 1 && last && JSON.stringify(o.rect) === JSON.stringify(last.rect);
    last = o;
    return still;
  }, `${name} to show`);
}

// A finger on the middle of an object once it shows and has stopped moving.
async function tapObject(page, name) {
  const [x, y, w, h] = (await settled(page, name)).rect;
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

// The links the issue names, cache off: 9 Mbit/s with 60 ms each way, 1.6 Mbit/s with 150 ms.
const LINKS = [
  { name: '4G', mbps: 9, latency: 60, splashBy: 1500 },
  { name: '3G', mbps: 1.6, latency: 150, splashBy: 4000 },
];
// The splash's own time (the game's `loading` timer), and what a frame and a poll may add to it.
const SPLASH_MS = 4000;
const TITLE_SLACK_MS = 500;

for (const link of LINKS) {
  test(`on a ${link.name}-like link the bar says what loads from the first paint, the splash is drawn within ` +
       `${link.splashBy / 1000} s and the title follows when the splash's time is up, from the small art first`, async () => {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e.message || e)));
    await page.emulate({ viewport: SIDEWAYS, userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 7) Mobile' });
    const fetched = await recordFetches(page);
    await fetched.cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
    await fetched.cdp.send('Network.emulateNetworkConditions', {
      offline: false, latency: link.latency, downloadThroughput: link.mbps * 1e6 / 8, uploadThroughput: link.mbps * 1e6 / 32,
    });
    await page.goto(`${site.url}?seed=5&sw=0`, { waitUntil: 'domcontentloaded' });
    // The title: its content shows once the splash is over (polled every 20 ms on the page's clock).
    await page.waitForFunction(() => {
      if (window.MindiPage && MindiPage.begun && !MindiPage.titleAt && MindiPage.query('object PlayButton').active)
        MindiPage.titleAt = performance.now();
      return !!(window.MindiPage && MindiPage.titleAt);
    }, { timeout: 60000, polling: 20 });
    const t = await page.evaluate(() => {
      const nav = performance.getEntriesByType('navigation')[0];
      const paint = performance.getEntriesByType('paint').find((p) => p.name === 'first-paint');
      const files = performance.getEntriesByType('resource').map((r) => r.responseEnd);
      return { documentIn: nav.responseEnd, firstPaint: paint ? paint.startTime : null, updates: MindiPage.loading.updates,
               firstFileIn: Math.min(...files),
               splash: MindiPage.stats.splashAt, firstDraw: MindiPage.stats.firstDrawAt, sharpFirst: MindiPage.stats.firstDrawSharp,
               marks: MindiPage.stats.marks, title: MindiPage.titleAt };
    });
    t.firstBar = (await (await fetch(site.url)).text()).match(/<div id="loading-what">([^<]*)</)[1].replace('&hellip;', '\u2026');
    const wire = fetched.filter((f) => f.finished !== null).reduce((n, f) => n + f.wire, 0);
    console.log(`${link.name} (${link.mbps} Mbit/s, ${link.latency} ms): document ${Math.round(t.documentIn)} ms, ` +
                `first paint ${Math.round(t.firstPaint)} ms, bar from ${t.updates[0].at} ms, first file ${Math.round(t.firstFileIn)} ms, splash ${t.splash} ms, ` +
                `game ready ${t.marks.begun} ms, title ${Math.round(t.title)} ms (${Math.round(t.title - t.splash)} ms after ` +
                `the splash), ${wire} bytes on the wire by then`);

    // The bar is in the document, saying what loads, so the first paint has it; the page's script
    // takes it over (in the player's language, by bytes) before any file it fetches is in: how
    // soon after the document that is depends on the machine's load, not on the link.
    assert.equal(t.firstBar, 'Loading the game\u2026 0 %');
    assert.ok(t.updates.length > 0 && t.updates[0].what, JSON.stringify(t.updates[0]));
    assert.ok(t.updates[0].at <= t.firstFileIn, `the bar came ${t.updates[0].at} ms, after the first file (${t.firstFileIn} ms)`);
    // It moves with the bytes, never back, until the game draws.
    const percents = t.updates.filter((u) => u.at <= t.firstDraw).map((u) => u.percent);
    for (let i = 1; i < percents.length; ++i) assert.ok(percents[i] >= percents[i - 1], `the bar ran back: ${percents}`);
    assert.ok(new Set(percents).size >= 5, `the bar hardly moved: ${[...new Set(percents)]}`);
    assert.ok(Math.max(...percents) >= 90, `the bar stopped at ${Math.max(...percents)} %`);

    // The splash in time; the title when its four seconds are up, or at once if the game was not
    // ready by then; the first frames from the small art, the sharp art after.
    assert.ok(t.splash <= link.splashBy, `the splash came after ${t.splash} ms`);
    assert.ok(t.title >= t.splash + SPLASH_MS - 100, `the title came ${t.title - t.splash} ms after the splash`);
    assert.ok(t.title <= Math.max(t.splash + SPLASH_MS, t.marks.begun) + TITLE_SLACK_MS,
              `the title came ${t.title - t.splash} ms after the splash, the game ready at ${t.marks.begun} ms`);
    if (link.name === '4G') assert.ok(t.marks.begun < t.splash + SPLASH_MS, 'on 4G the game is ready within the splash');
    assert.equal(t.sharpFirst, false, 'the first frame came from the small art');
    await page.waitForFunction(() => MindiPage.sharp && MindiPage.stats.marks.artSharp, { timeout: 60000, polling: 100 });
    assert.deepEqual(errors, []);
    await page.close();
  });
}

// The page's buttons for a screen reader, by what they say; a screen reader presses one with a click.
const readerButtons = (page, group) => page.evaluate((group) => [...document.querySelectorAll(`#reader-${group} button`)]
  .map((b) => ({ name: b.textContent, object: b.dataset.object, off: b.getAttribute('aria-disabled') === 'true' })), group);
// (once it is there and may be pressed); { object } names the game's object instead, where the
// same words are on the screen before and after.
async function pressReader(page, group, name) {
  const find = (group, name) => [...document.querySelectorAll(`#reader-${group} button`)]
    .find((b) => (name.object ? b.dataset.object === name.object : b.textContent === name) &&
                 b.getAttribute('aria-disabled') !== 'true');
  const button = await page.waitForFunction(find, { timeout: 20000 }, group, name);
  await button.evaluate((b) => b.click());
  await button.dispose();
}

test('a screen reader hears whose turn it is and which cards may be played, and plays a match with the page\'s buttons', async () => {
  const page = await openGame(browser, `${site.url}?seed=5&sw=0`, { viewport: SIDEWAYS });
  assert.equal(await page.evaluate(() => document.getElementById('reader-said').getAttribute('aria-live')), 'polite');
  // The title's controls, named; with the mode dialog open only what a tap could reach is offered.
  await pressReader(page, 'controls', 'PLAY');
  await shown(page, 'ChooseModeDialog');
  await page.waitForFunction(() => !!document.querySelector('#reader-controls button[data-object="CutModeButton"]'), { timeout: 10000 });
  const offered = (await readerButtons(page, 'controls')).map((b) => b.object);
  for (const name of ['CutModeButton', 'HideModeButton', 'ChooseModeClose']) assert.ok(offered.includes(name), JSON.stringify(offered));
  for (const name of ['PlayButton', 'ChooseModeDialog', 'QuitDialog']) assert.ok(!offered.includes(name), JSON.stringify(offered));

  await page.evaluate(() => {
    window.heard = [];
    const said = document.getElementById('reader-said');
    new MutationObserver(() => heard.push(said.textContent.replace(/\s+/g, ' ').trim()))
      .observe(said, { childList: true, characterData: true, subtree: true });
  });
  await pressReader(page, 'controls', 'CUT MODE');

  // Three of our turns: the region names the cards that may be played; a card that may not be
  // played is refused; one that may goes to the table and leaves the hand.
  let seats = [];
  for (let turn = 0; turn < 3; ++turn) {
    const q = await waitForQuery(page, 'a11y', (q) => q.move === 'play', 'our turn', 60000);
    seats = q.seats;
    const may = q.hand.filter((c) => c.playable);
    const said = `Your turn. You may play ${may.map((c) => c.name).join(', ')}.`;
    await page.waitForFunction((said) => document.getElementById('reader-said').textContent.includes(said), { timeout: 5000 }, said);
    const hand = await readerButtons(page, 'hand');
    assert.deepEqual(hand.map((b) => [b.name, !b.off]), q.hand.map((c) => [c.name, c.playable]));
    // The table's answer to a card is at once: a card that may not be played leaves our turn as it was.
    const refused = hand.find((b) => b.off);
    if (refused) {
      const after = await page.evaluate((o) => {
        document.querySelector(`#reader-hand button[data-object="${o}"]`).click();
        Module.ccall('mindi_activate', 'number', ['string'], [o]);
        return MindiPage.query('a11y');
      }, refused.object);
      assert.equal(after.move, 'play', `${refused.name} was taken`);
      assert.equal(after.hand.length, q.hand.length);
    }
    if (turn === 0) {
      // Back at the table: the question covers the hand, so no card can be played until it goes.
      await page.evaluate(() => history.back());
      await settled(page, 'QuitNo');
      const covered = await waitForQuery(page, 'a11y', (a) => a.controls.some((c) => c.object === 'QuitNo'), 'the question');
      assert.deepEqual(covered.hand.filter((c) => c.playable), []);
      assert.equal(await page.evaluate((o) => Module.ccall('mindi_activate', 'number', ['string'], [o]), may[0].object), 0);
      await pressReader(page, 'controls', 'NO');
      await gone(page, 'QuitDialog');
      await waitForQuery(page, 'a11y', (a) => a.hand.filter((c) => c.playable).length === may.length, 'the hand back');
    }
    await pressReader(page, 'hand', may[0].name);
    await waitForQuery(page, 'a11y', (a) => !a.hand.some((c) => c.object === may[0].object), `${may[0].name} to leave the hand`);
    await page.waitForFunction((o) => !document.querySelector(`#reader-hand button[data-object="${o}"]`),
                               { timeout: 5000 }, may[0].object);
    await page.waitForFunction((said) => document.getElementById('reader-said').textContent.includes(said),
                               { timeout: 10000 }, `You, ${may[0].name}`);
  }
  const heard = await page.evaluate(() => window.heard);
  for (const seat of [1, 2, 3]) assert.ok(heard.some((h) => h.includes(`${seats[seat]} plays next.`)), `${seats[seat]}'s turn: ${heard.join(' | ')}`);
  assert.ok(heard.some((h) => /On the table: \w+, \w+ of \w+/.test(h)), heard.join(' | '));
  assert.ok(heard.some((h) => /(Our|Their) side takes the trick\. Tens: \d – \d\./.test(h)), heard.join(' | '));

  // A keyboard's focus on the buttons shows them over the table, each big enough for a finger.
  await page.focus('#reader-controls button');
  const boxes = await page.evaluate(() => [...document.querySelectorAll('#reader button')].map((b) => b.getBoundingClientRect())
    .map((r) => [r.width, r.height]));
  for (const [w, h] of boxes) assert.ok(w >= 44 && h >= 44, JSON.stringify(boxes));
  assert.deepEqual(page.mindiErrors, []);
  await page.close();
});

// A finger's width: every control answers to touches anywhere within 44 x 44 CSS pixels around its
// middle, however small it is drawn. The controls a tap can reach now that do not.
const FINGER_CSS_PX = 44;
async function smallTargets(page, settledOn) {
  await settled(page, settledOn);
  const { controls } = await query(page, 'a11y');
  const small = [];
  for (const c of controls) {
    const [x, y, w, h] = (await query(page, `object ${c.object}`)).rect;
    const r = FINGER_CSS_PX / 2 - 1;
    for (const [dx, dy] of [[-r, 0], [r, 0], [0, -r], [0, r], [-r, -r], [r, r]]) {
      const got = (await query(page, `hit ${x + w / 2 + dx} ${y + h / 2 + dy}`)).object;
      if (got !== c.object) small.push(`${c.object} (${Math.round(w)} x ${Math.round(h)}): ${dx},${dy} reaches ${got}`);
    }
  }
  return small;
}

test('on a phone every control of the title, its dialogs and its screens is at least a finger wide', async () => {
  const page = await openGame(browser, `${site.url}?seed=5&sw=0`, { viewport: SIDEWAYS });
  await shown(page, 'PlayButton');
  const screens = [
    // [what opens it, the control that closes it again, what is gone once it has closed]
    [null, null, null],
    ['PLAY', 'ChooseModeClose', 'ChooseModeDialog'],
    ['Statistics', 'StatsClose', 'StatsClose'],
    ['Help', 'HelpCloseButton', 'HelpCloseButton'],
    ['Profile picture', 'ProfileClose', 'ProfileClose'],
    ['back', 'QuitNo', 'QuitDialog'],
  ];
  const small = {};
  for (const [open, close, closed] of screens) {
    if (open === 'back') await page.evaluate(() => history.back());
    else if (open) await pressReader(page, 'controls', open);
    let found;
    try {
      found = await smallTargets(page, close || 'PlayButton');
    } catch (e) {
      throw new Error(`${e.message}; the game's last lines: ${(await gameLog(page)).slice(-12).join(' | ')}`);
    }
    if (found.length) small[open || 'title'] = found;
    if (close) {
      await pressReader(page, 'controls', { object: close });
      await gone(page, closed);
    }
  }
  assert.deepEqual(small, {});
  // A touch just outside a small control's picture presses it: the cross of the mode dialog.
  await pressReader(page, 'controls', 'PLAY');
  const [x, y, w, h] = (await settled(page, 'ChooseModeClose')).rect;
  assert.ok(w < FINGER_CSS_PX && h < FINGER_CSS_PX, `the cross is drawn ${w} x ${h}`);
  await page.touchscreen.tap(x + w / 2 - (FINGER_CSS_PX / 2 - 2), y + h / 2 + (FINGER_CSS_PX / 2 - 2));
  await gone(page, 'ChooseModeDialog');
  assert.deepEqual(page.mindiErrors, []);
  await page.close();
});

test('on a touch screen the keys\' hints wait for a key to be pressed', async () => {
  const page = await openGame(browser, `${site.url}?seed=5&sw=0`, { viewport: SIDEWAYS });
  assert.equal(await page.evaluate(() => MindiPage.keyboard()), false, 'a phone with no keyboard');
  await shown(page, 'PlayButton');
  const hintShows = async () => (await query(page, 'object KeysHint')).active === true;
  await pressReader(page, 'controls', 'Settings');
  await settled(page, 'SettingsClose');
  assert.equal(await hintShows(), false);
  await pressReader(page, 'controls', { object: 'SettingsClose' });
  await shown(page, 'PlayButton');
  // A keyboard comes (one pressed on the title): the screens show their hints from then on.
  await page.keyboard.press('ArrowRight');
  assert.equal(await page.evaluate(() => MindiPage.keyboard()), true);
  await pressReader(page, 'controls', 'Statistics');
  await settled(page, 'StatsClose');
  assert.equal(await hintShows(), true);
  assert.deepEqual(page.mindiErrors, []);
  await page.close();
});
