// PLAY WITH FRIENDS in the browser, by touch, against this build's table service: a host's page
// makes a private table; a friend's link (?table=CODE) opens the join screen with the code filled
// in; the back gesture asks before leaving the waiting room and the table; the match starts on
// both pages and both show the same tricks.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';

import { NATIVE, gameLog, launchBrowser, openGame, query, serveSite, waitForQuery } from './harness.mjs';

const SIDEWAYS = { width: 915, height: 412, deviceScaleFactor: 2, isMobile: true, hasTouch: true, isLandscape: true };
// A player's turn runs out soon, and the computer plays it: the match goes on without taps.
const TURN_SECONDS = 2;

// The table service of this build on a free loopback port, with a database of its own.
async function serveTables() {
  const dir = mkdtempSync(join(tmpdir(), 'mindi-tables-'));
  const server = process.env.MINDI_TABLE_SERVER || join(dirname(NATIVE), 'server', 'mindi-table-server');
  const child = spawn(server, ['--db', `sqlite:${join(dir, 'tables.db')}`, '--port', '0', '--threads', '1',
                               '--turn-time', String(TURN_SECONDS)],
                      { stdio: ['ignore', 'pipe', 'pipe'] });
  let text = '';
  const url = await new Promise((ok, fail) => {
    const look = (d) => {
      text += d;
      const m = /listening on (ws:\/\/[\d.]+:\d+\/table)/.exec(text);
      if (m) ok(m[1]);
    };
    child.stdout.on('data', look);
    child.stderr.on('data', look);
    child.on('exit', (code) => fail(new Error(`the table server stopped (exit ${code}): ${text}`)));
  });
  return { url, close: () => { child.kill(); rmSync(dir, { recursive: true, force: true }); } };
}

// Two players, a browser each: a page in a browser's background tab gets no frames.
let browser, friendBrowser, tables, site;
before(async () => {
  browser = await launchBrowser();
  friendBrowser = await launchBrowser();
  tables = await serveTables();
  site = await serveSite({ settings: { ads: {}, table_server: tables.url } });
});
after(async () => {
  await browser?.close();
  await friendBrowser?.close();
  site?.close();
  tables?.close();
});

// A finger on the middle of an object once it shows and has stopped moving (panels slide in).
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

// The first line of the page's log that matches, waiting for it.
async function logLine(page, pattern, what, timeout = 20000) {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    const line = (await gameLog(page)).find((l) => pattern.test(l));
    if (line) return line;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for ${what}; the log ends ${(await gameLog(page)).slice(-8).join(' | ')}`);
}

const tricks = async (page) => (await gameLog(page)).filter((l) => l.startsWith('[info] table: trick '));
const scene = async (page) => (await query(page)).scene;

test('a friend\'s link, the back gesture at a table, and the same tricks on both pages', async () => {
  // The host makes a private table.
  const host = await openGame(browser, `${site.url}?sw=0&scene=TitleScene`, { viewport: SIDEWAYS });
  await tapObject(host, 'PlayFriendsButton');
  await tapObject(host, 'CreateTableButton');
  await tapObject(host, 'CreateCutButton');
  const seated = await logLine(host, /table service: at table \w+ \(code ([0-9A-Z]{6})\) in seat 0/, 'the host\'s table');
  const code = /\(code ([0-9A-Z]{6})\)/.exec(seated)[1];

  // The friend's link, as the friend may have typed it: the join screen, the code in it.
  const friend = await openGame(friendBrowser, `${site.url}?sw=0&table=${code.toLowerCase()}`, { viewport: SIDEWAYS });
  await logLine(friend, new RegExp(`opened with the code ${code}; to the lobby`), 'the link followed');
  await tapObject(friend, 'JoinButton');
  await logLine(friend, new RegExp(`at table \\w+ \\(code ${code}\\) in seat 1`), 'the friend seated');

  // The back gesture in the waiting room asks; NO keeps the seat.
  await friend.goBack();
  await tapObject(friend, 'QuitNo');
  assert.equal(await scene(friend), 'FriendsScene');

  await tapObject(host, 'StartButton');
  await waitForQuery(host, 'state', (s) => s.scene === 'GameScene', 'the host\'s table');
  await waitForQuery(friend, 'state', (s) => s.scene === 'GameScene', 'the friend\'s table');

  // At the table too: the gesture asks, and NO keeps the player at it.
  await friend.goBack();
  await tapObject(friend, 'QuitNo');
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(await scene(friend), 'GameScene');
  assert.ok(!(await gameLog(friend)).some((l) => /table service: the visit ends/.test(l)), 'still at the table');

  // Nobody taps: the computer plays each turn that runs out. Both pages show the same tricks.
  const end = Date.now() + 60000;
  while (Date.now() < end && ((await tricks(host)).length < 2 || (await tricks(friend)).length < 2))
    await new Promise((r) => setTimeout(r, 250));
  const hostTricks = await tricks(host);
  const friendTricks = await tricks(friend);
  assert.ok(hostTricks.length >= 2 && friendTricks.length >= 2, `two tricks on each page: ${hostTricks} / ${friendTricks}`);
  assert.deepEqual(friendTricks.slice(0, 2), hostTricks.slice(0, 2));
  assert.deepEqual(host.mindiErrors, []);
  assert.deepEqual(friend.mindiErrors, []);
});
