// Sets the page up for the game before its WebAssembly starts: the canvas at the device's
// pixels, the baked art and the label font, the player's store from localStorage, the page's
// query as the game's flags, touch, keys and the back gesture, sound on the first touch, and the
// service worker that keeps the game playable offline.
(function () {
  'use strict';
  var params = new URLSearchParams(location.search);
  var canvas = document.getElementById('screen');
  var status = document.getElementById('status');
  var STORE_PREFIX = 'mindi:data:';
  var LOG_LINES = 20000;

  var page = (window.MindiPage = {
    canvas: canvas,
    ctx: canvas.getContext('2d', { alpha: false }),
    dpr: 1,
    atlas: null,
    atlasPages: [],
    artScale: 1,
    fontFamily: 'MindiSans',
    screenshots: {},
    log: [],
    ready: false,
    stopped: false,
    error: null,
    stats: { firstDrawAt: null, draws: 0, drawMs: 0, lastDrawAt: 0, lastDrawMs: 0 },
  });

  function show(html) {
    status.innerHTML = html;
    status.hidden = false;
  }
  function fail(why) {
    page.error = String(why);
    page.addLog(2, 'page: ' + page.error);
    show('Mindi could not start: ' + page.error.replace(/[<>&]/g, '') + '<br><a href="">Try again</a>');
  }

  page.addLog = function (level, line) {
    var text = '[' + (level === 0 ? 'info' : level === 1 ? 'warning' : 'error') + '] ' + line;
    page.log.push(text);
    if (page.log.length > LOG_LINES) page.log.splice(0, page.log.length - LOG_LINES);
    (level === 0 ? console.log : level === 1 ? console.warn : console.error)(text);
  };
  page.onDrawn = function (ms, ops, rects) {
    var now = performance.now();
    if (page.stats.firstDrawAt === null) {
      page.stats.firstDrawAt = now;  // since navigation started
      status.hidden = true;
    }
    page.stats.draws += 1;
    page.stats.drawMs += ms;
    page.stats.lastDrawAt = now;
    page.stats.lastDrawMs = ms;
  };
  page.onQuit = function () {
    page.stopped = true;
    if (page.error) return;
    var last = page.log.length ? page.log[page.log.length - 1] : '';
    if (/^\[error\]/.test(last)) {
      page.error = last.replace(/^\[error\] /, '');
      show(page.error.replace(/[<>&]/g, '') + '<br><a href="">Start again</a>');
    } else {
      show('Thanks for playing Mindi.<br><a href="">Play again</a>');
    }
  };

  // --- the canvas, at the device's own pixels -------------------------------------------------
  function call(name) {
    if (!page.ready || page.stopped || !Module[name]) return undefined;
    return Module[name].apply(null, Array.prototype.slice.call(arguments, 1));
  }
  function resize() {
    var dpr = window.devicePixelRatio || 1;
    var w = Math.max(1, Math.round(canvas.clientWidth * dpr));
    var h = Math.max(1, Math.round(canvas.clientHeight * dpr));
    page.dpr = dpr;
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
      call('_mindi_invalidate');
    }
  }
  window.addEventListener('resize', resize);
  document.addEventListener('visibilitychange', function () {
    if (!document.hidden) call('_mindi_invalidate');
  });
  resize();

  // --- sound: browsers let it start only after a touch -------------------------------------------
  var audio = null, audioTried = false;
  page.audioContext = function () {
    if (!audioTried) {
      audioTried = true;
      try {
        var AC = window.AudioContext || window.webkitAudioContext;
        audio = AC ? new AC({ latencyHint: 'interactive' }) : null;
      } catch (e) {
        audio = null;
      }
    }
    return audio;
  };
  function unlockAudio() {
    var ac = page.audioContext();
    if (!ac || ac.state === 'running') return;
    ac.resume().then(function () {
      if (Module.mindiStartLoops) Module.mindiStartLoops();
    }, function () {});
  }

  // --- touch and mouse: one pointer at a time, a tap is a click -----------------------------------
  var down = null;
  function pointer(phase, e) {
    var r = canvas.getBoundingClientRect();
    var x = (e.clientX - r.left) * (canvas.width / Math.max(1, r.width));
    var y = (e.clientY - r.top) * (canvas.height / Math.max(1, r.height));
    call('_mindi_pointer', phase, x, y);
  }
  canvas.addEventListener('pointerdown', function (e) {
    if (!e.isPrimary || (e.pointerType === 'mouse' && e.button !== 0)) return;
    e.preventDefault();
    unlockAudio();
    canvas.focus({ preventScroll: true });
    try { canvas.setPointerCapture(e.pointerId); } catch (err) {}
    down = e.pointerId;
    pointer(0, e);
  });
  canvas.addEventListener('pointermove', function (e) {
    if (e.pointerId !== down) return;
    e.preventDefault();
    pointer(1, e);
  });
  function up(e) {
    if (e.pointerId !== down) return;
    e.preventDefault();
    down = null;
    pointer(2, e);
  }
  canvas.addEventListener('pointerup', up);
  canvas.addEventListener('pointercancel', up);
  ['touchstart', 'touchmove', 'touchend', 'gesturestart', 'dblclick', 'contextmenu'].forEach(function (type) {
    canvas.addEventListener(type, function (e) { e.preventDefault(); }, { passive: false });
  });

  // --- the keyboard; Esc and the browser's back gesture are the back key --------------------------
  var KEYS = { ArrowLeft: 'Left', ArrowRight: 'Right', ArrowUp: 'Up', ArrowDown: 'Down', Enter: 'Enter', ' ': 'Space',
               h: 'H', l: 'L', m: 'M', s: 'S', t: 'T' };
  window.addEventListener('keydown', function (e) {
    unlockAudio();
    if (e.ctrlKey || e.altKey || e.metaKey) return;  // the browser's own shortcuts
    if (e.key === 'Escape' || e.key === 'GoBack' || e.key === 'BrowserBack') {
      e.preventDefault();
      if (!e.repeat) call('_mindi_back');
      return;
    }
    var name = KEYS[e.key.length === 1 ? e.key.toLowerCase() : e.key] || KEYS[e.key];
    if (!name) return;
    e.preventDefault();
    if (!e.repeat && page.ready && !page.stopped) Module.ccall('mindi_key', null, ['string'], [name]);
  });
  // One history entry of our own: going back pops it, the game sees the back key, and it is put
  // back, so the page stays until the game itself quits.
  history.replaceState({ mindi: 'root' }, '');
  history.pushState({ mindi: 'game' }, '');
  window.addEventListener('popstate', function () {
    if (page.stopped) return;
    call('_mindi_back');
    history.pushState({ mindi: 'game' }, '');
  });

  // --- the query as the game's flags --------------------------------------------------------------
  var args = [];
  var script = null;
  if (params.has('seed')) args.push('--seed', params.get('seed'));
  if (params.has('mode')) args.push('--mode', params.get('mode'));
  if (params.has('scene')) args.push('--scene', params.get('scene'));
  if (params.get('autoplay') === '1') args.push('--autoplay');
  if (params.get('offline') === '1' || navigator.onLine === false) args.push('--offline');
  if (params.has('script')) {
    // The --script steps, a line each (newlines or ';' between them).
    script = params.get('script').replace(/;/g, '\n');
    args.push('--script', '/site/script.txt');
  }

  // --- the art at the scale the screen needs, the font, the deployment's settings -----------------
  function artScale() {
    var asked = params.get('art');
    if (asked === '1' || asked === '2') return +asked;
    var s = Math.min(canvas.width / 1280, canvas.height / 720);
    return s > 1.05 ? 2 : 1;
  }
  function need(response, what) {
    if (!response.ok) throw new Error('cannot load ' + what + ' (HTTP ' + response.status + ')');
    return response;
  }
  page.artScale = artScale();
  var atlasFile = 'art/atlas-' + page.artScale + 'x.json';
  var atlasText = fetch(atlasFile).then(function (r) { return need(r, atlasFile).text(); });
  var pictures = atlasText.then(function (text) {
    page.atlas = JSON.parse(text);
    return Promise.all(page.atlas.pages.map(function (p, i) {
      return fetch('art/' + p.file)
        .then(function (r) { return need(r, p.file).blob(); })
        .then(function (blob) { return createImageBitmap(blob); })
        .then(function (img) { page.atlasPages[i] = img; });
    }));
  });
  var font = new FontFace(page.fontFamily, 'url(fonts/DejaVuSans-Bold.ttf)', { weight: 'bold' })
    .load().then(function (f) { document.fonts.add(f); });
  var settingsText = fetch('settings.json')
    .then(function (r) { return r.ok ? r.text() : '{}'; }, function () { return '{}'; });
  var assets = Promise.all([atlasText, pictures, font, settingsText]);

  // The profile service: the settings' address, else the page's own origin.
  function serverUrl(settings) {
    var url = '';
    try { url = JSON.parse(settings).server_url || ''; } catch (e) { url = ''; }
    if (!url && /^https?:$/.test(location.protocol)) url = location.origin;
    return url;
  }

  // --- the player's store: /data in memory, every finished save copied to localStorage ---------------
  function storage() {
    try { return window.localStorage; } catch (e) { return null; }
  }
  function mountStore(FS) {
    FS.mkdir('/data');
    var ls = storage();
    if (!ls) {
      page.addLog(1, 'page: this browser keeps no local storage; progress will not be kept');
      return;
    }
    for (var i = 0; i < ls.length; ++i) {
      var key = ls.key(i);
      if (key && key.indexOf(STORE_PREFIX) === 0) FS.writeFile('/data/' + key.slice(STORE_PREFIX.length), ls.getItem(key));
    }
    // The store saves by writing a new file and renaming it over the old one; the rename is where
    // the finished file goes to localStorage, in one setItem, so a tab closed at any moment
    // leaves the old store or the new one, never half of one.
    var rename = FS.rename;
    FS.rename = function (from, to) {
      rename.call(FS, from, to);
      try {
        if (to.indexOf('/data/') === 0) ls.setItem(STORE_PREFIX + to.slice(6), FS.readFile(to, { encoding: 'utf8' }));
        if (from.indexOf('/data/') === 0) ls.removeItem(STORE_PREFIX + from.slice(6));
      } catch (e) {
        page.addLog(1, 'page: cannot keep ' + to + ' in local storage: ' + e);
      }
    };
  }

  window.Module = {
    canvas: canvas,
    arguments: args,
    print: function (line) { page.addLog(0, line); },
    printErr: function (line) { page.addLog(1, line); },
    preRun: [function () {
      Module.addRunDependency('mindi-page');
      assets.then(function (got) {
        var FS = Module.FS;
        FS.mkdir('/site');
        FS.writeFile('/site/atlas.json', got[0]);
        FS.writeFile('/site/settings.json', got[3]);
        if (script !== null) FS.writeFile('/site/script.txt', script);
        var url = serverUrl(got[3]);
        if (url) args.push('--server-url', url);  // emscripten reads this same array at start
        mountStore(FS);
        Module.removeRunDependency('mindi-page');
      }, fail);
    }],
    onRuntimeInitialized: function () {
      page.ready = true;
      // Tests run the game's clock themselves, by fixed steps (MindiPage.advance).
      if (params.get('clock') === 'manual') Module._mindi_set_manual_clock(1);
      resize();
    },
    onAbort: function (what) { fail(what); },
  };

  // Tests and tools look into the game through these.
  page.query = function (q) {
    if (!page.ready) return { ready: false };
    return JSON.parse(Module.ccall('mindi_query', 'string', ['string'], [q || 'state']));
  };
  page.setManualClock = function (on) { if (page.ready) Module._mindi_set_manual_clock(on ? 1 : 0); };
  page.advance = function (seconds) { return page.ready ? Module._mindi_advance(seconds) : 0; };

  if ('serviceWorker' in navigator && params.get('sw') !== '0') {
    window.addEventListener('load', function () {
      navigator.serviceWorker.register('sw.js')
        .then(function () { return navigator.serviceWorker.ready; })
        .then(function (reg) {
          // The art came before the worker ran: tell it what to keep for offline play.
          return pictures.then(function () {
            var files = [atlasFile].concat(page.atlas.pages.map(function (p) { return 'art/' + p.file; }));
            if (reg.active) reg.active.postMessage({ type: 'mindi-keep', files: files });
          });
        })
        .catch(function (e) { page.addLog(1, 'page: no offline play (' + e + ')'); });
    });
  }
})();
