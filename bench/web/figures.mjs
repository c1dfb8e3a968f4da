// The browser build's figures, measured in Debian's chromium (headless) on this machine:
//   transfer    bytes on the wire (gzip where the server compresses) to load the page and its art
//   first draw  navigation to the first frame drawn (the title scene, behind its splash)
//   idle title  what the title costs while nobody touches it: frames drawn, share of the canvas
//               drawn again, the page thread's busy time
//   flying      the page thread's time per frame while the cards are dealt and fly
//
//   node bench/web/figures.mjs [--runs 5]      (after scripts/web; prints one JSON object)
import { PHONE, launchBrowser, openGame, query, serveSite, waitForQuery } from '../../tests/web/harness.mjs';

const args = process.argv.slice(2);
const runs = Number(args[args.indexOf('--runs') + 1] || 5) || 5;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function taskSeconds(client) {
  const { metrics } = await client.send('Performance.getMetrics');
  return metrics.find((m) => m.name === 'TaskDuration').value;
}

// Loads the page in a fresh context with the network watched; returns bytes and the page.
async function transfer(browser, url, viewport) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const client = await page.createCDPSession();
  await client.send('Network.enable');
  await client.send('Network.setCacheDisabled', { cacheDisabled: true });
  let bytes = 0, files = 0;
  client.on('Network.loadingFinished', (e) => { bytes += e.encodedDataLength; files += 1; });
  await page.emulate({ viewport, userAgent: 'Mozilla/5.0 (Linux; Android 14) Mobile' });
  await page.goto(url, { waitUntil: 'networkidle0' });
  await page.waitForFunction(() => window.MindiPage && MindiPage.stats.draws > 0, { timeout: 30000 });
  const firstDraw = await page.evaluate(() => MindiPage.stats.firstDrawAt);
  const marks = await page.evaluate(() => MindiPage.stats.marks);
  await context.close();
  return { bytes, files, firstDraw, marks };
}

const browser = await launchBrowser();
const site = await serveSite();
const out = {};
try {
  const phone = [], desktop = [];
  for (let i = 0; i < runs; ++i) {
    phone.push(await transfer(browser, `${site.url}?seed=5&sw=0`, PHONE));
    desktop.push(await transfer(browser, `${site.url}?seed=5&sw=0`,
                                { width: 1280, height: 720, deviceScaleFactor: 1, isMobile: false, hasTouch: false }));
  }
  out.transfer = {
    phoneBytes: phone[0].bytes, phoneFiles: phone[0].files, desktopBytes: desktop[0].bytes, desktopFiles: desktop[0].files,
  };
  out.firstDrawMs = { phoneMedian: median(phone.map((r) => r.firstDraw)), phoneAll: phone.map((r) => Math.round(r.firstDraw)),
                      desktopMedian: median(desktop.map((r) => r.firstDraw)), phoneSteps: phone[0].marks };

  // The title, left alone once its splash is over.
  {
    const page = await openGame(browser, `${site.url}?seed=5&sw=0`);
    const client = await page.createCDPSession();
    await client.send('Performance.enable');
    const shown = await waitForQuery(page, 'object PlayButton', (o) => o.found && o.active, 'the title');
    out.titleShownAtMs = await page.evaluate(() => performance.now());
    await sleep(1000);
    const a = await query(page), ta = await taskSeconds(client), wa = Date.now();
    await sleep(5000);
    const b = await query(page), tb = await taskSeconds(client), wb = Date.now();
    const secs = (wb - wa) / 1000;
    out.idleTitle = {
      seconds: secs,
      framesDrawnPerSecond: (b.render.drawnFrames - a.render.drawnFrames) / secs,
      loopFramesPerSecond: (b.loop.frames - a.loop.frames) / secs,
      loopMsPerFrame: (b.loop.ms - a.loop.ms) / Math.max(1, b.loop.frames - a.loop.frames),
      lastDirtyShare: b.render.lastDirtyShare,
      lastDrawnOps: b.render.lastDrawnOps,
      busyMsPerSecond: ((tb - ta) * 1000) / secs,
      sleeping: b.sleeping,
      shown: shown.rect,
    };
    await page.close();
  }

  // The table from its first frame: the first-turn draw and the deal, cards flying.
  {
    const page = await openGame(browser, `${site.url}?seed=5&scene=GameScene&mode=cut&offline=1&sw=0`);
    const client = await page.createCDPSession();
    await client.send('Performance.enable');
    await waitForQuery(page, 'state', (s) => s.time >= 1.0, 'the table', 30000);
    const a = await query(page), ta = await taskSeconds(client);
    await waitForQuery(page, 'state', (s) => s.time >= 8.0, 'the deal', 30000);
    const b = await query(page), tb = await taskSeconds(client);
    const frames = b.loop.frames - a.loop.frames;
    out.flying = {
      gameSeconds: b.time - a.time,
      frames,
      framesDrawn: b.render.drawnFrames - a.render.drawnFrames,
      fullFrames: b.render.fullFrames - a.render.fullFrames,
      pageThreadMsPerFrame: ((tb - ta) * 1000) / Math.max(1, frames),
      loopMsPerFrame: (b.loop.ms - a.loop.ms) / Math.max(1, frames),
      loopMaxMs: b.loop.maxMs,
    };
    await page.close();
  }
} finally {
  await browser.close();
  site.close();
}
console.log(JSON.stringify(out, null, 2));
