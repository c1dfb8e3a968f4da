// Sets the page up for the game before its WebAssembly starts: the canvas at the device's
// pixels, the baked art and the label font, the player's store from localStorage, the page's
// query as the game's flags, touch, keys and the back gesture, sound on the first touch, and the
// service worker that keeps the game playable offline.
(function () {
  'use strict';
  var params = new URLSearchParams(location.search);
  var canvas = document.getElementById('screen');
  var stoppedCover = document.getElementById('stopped');
  var turnCover = document.getElementById('turn');
  var STORE_PREFIX = 'mindi:data:';
  var LOG_LINES = 20000;

  var page = (window.MindiPage = {
    canvas: canvas,
    ctx: canvas.getContext('2d', { alpha: false }),
    dpr: 1,
    atlas: null,
    atlasPages: [],
    artScale: 1,
    // The Latin font first; letters it lacks come from the fonts of the language shown (fetched
    // with it), and the language row's names from two small fonts of just their letters.
    fontFamily: 'MindiSans, MindiDeva, MindiGujr, MindiNamesDeva, MindiNamesGujr',
    screenshots: {},
    log: [],
    ready: false,
    stopped: false,
    // Held behind the prompt to turn the phone.
    paused: false,
    error: null,
    stats: { firstDrawAt: null, draws: 0, drawMs: 0, lastDrawAt: 0, lastDrawMs: 0, marks: {} },
  });

  // Milliseconds since navigation at which the start-up steps finished.
  function mark(name) { page.stats.marks[name] = Math.round(performance.now()); }

  // The page's words in the player's language: from the game's catalogue once it runs, before that
  // from the page's own table of them (site.mjs takes it from po/), else in English. The language
  // before the game can say: ?lang=, else the one the player chose, else the browser's.
  var PAGE_WORDS = /*@PAGE_WORDS@*/{};
  function pageLanguage() {
    var stored = null;
    try { stored = JSON.parse(localStorage.getItem(STORE_PREFIX + 'prefs.json')).texts.language; } catch (e) { stored = null; }
    var asked = [params.get('lang'), stored].concat(navigator.languages || [navigator.language]);
    for (var i = 0; i < asked.length; ++i) {
      var code = String(asked[i] || '').toLowerCase().split('-')[0];
      if (code === 'en' || PAGE_WORDS[code]) return code;
    }
    return 'en';
  }
  var pageWords = PAGE_WORDS[pageLanguage()] || {};
  // why: what fills {why}; percent: a number for {percent}, written in the language's digits.
  var pageNumbers = null;
  try { pageNumbers = new Intl.NumberFormat(pageLanguage()); } catch (e) { pageNumbers = null; }
  function word(english, why, percent) {
    var number = percent === undefined ? '' : pageNumbers ? pageNumbers.format(percent) : String(percent);
    try {
      if (page.ready && page.begun && !page.aborted && Module.ccall)
        return Module.ccall('mindi_page_text', 'string', ['string', 'string', 'string'], [english, why || '', number]);
    } catch (e) { /* the game cannot answer: the page's own words */ }
    return (pageWords[english] || english).replace('{why}', why || '').replace('{percent}', number);
  }
  // --- what is loading: a bar from the first paint until the game draws ----------------------------
  var loadingBar = document.getElementById('loading');
  var loadingWhat = document.getElementById('loading-what');
  var loadingFill = document.getElementById('loading-fill');
  // The files the game needs before its first frame and their sizes as the browser reads them
  // (site.mjs writes them in), so the bar moves by bytes, not by files.
  var FILE_SIZES = /*@FILE_SIZES@*/{};
  var loads = [];
  page.loading = { updates: [] };
  function showLoading() {
    var got = 0, size = 0, what = null;
    for (var i = 0; i < loads.length; ++i) {
      got += Math.min(loads[i].got, loads[i].size);
      size += loads[i].size;
      if (!loads[i].done && what === null) what = loads[i].what;
    }
    var percent = Math.floor(100 * (size ? got / size : 0));
    var text = what ? word(what, '', percent) : word('Getting the table ready\u2026 {percent} %', '', percent);
    if (loadingWhat.textContent !== text) loadingWhat.textContent = text;
    loadingFill.style.width = Math.max(2, percent) + '%';
    loadingBar.setAttribute('aria-valuenow', String(percent));
    page.loading.updates.push({ at: Math.round(performance.now()), percent: percent, what: what });
  }
  // One file the game waits for; what: the words the bar shows while it comes. Files known from
  // the start are put on the bar at once, so that it never runs back when more are asked for.
  var loadOf = {};
  function track(what, file) {
    var load = loadOf[file];
    if (!load) {
      load = loadOf[file] = { what: what, file: file, got: 0, size: FILE_SIZES[file] || 0, done: false };
      loads.push(load);
      showLoading();
    }
    return {
      add: function (bytes) {
        load.got += bytes;
        if (load.got > load.size) load.size = load.got;
        showLoading();
      },
      done: function () {
        load.done = true;
        load.got = load.size = Math.max(load.got, load.size);
        showLoading();
      },
    };
  }
  // A file's bytes, counted on the bar as they come (what: none, not on the bar).
  function fetchTracked(file, what) {
    var load = what ? track(what, file) : { add: function () {}, done: function () {} };
    return fetch(file).then(function (r) {
      need(r, file);
      if (!r.body || !r.body.getReader) return r.arrayBuffer().then(function (b) { load.done(); return new Uint8Array(b); });
      var reader = r.body.getReader(), chunks = [], total = 0;
      function pump() {
        return reader.read().then(function (step) {
          if (step.done) {
            var all = new Uint8Array(total), at = 0;
            chunks.forEach(function (c) { all.set(c, at); at += c.length; });
            load.done();
            return all;
          }
          chunks.push(step.value);
          total += step.value.length;
          load.add(step.value.length);
          return pump();
        });
      }
      return pump();
    });
  }
  // --- what comes first -------------------------------------------------------------------------
  // A visit opened the usual way draws the splash itself at once, starts the game as soon as its
  // program, a small copy of the art and the font are in, and fetches the rest (the sharp art, the
  // sounds, the Master's networks) while the splash and the title show. A page that tests or tools
  // open on a given scene, by a script or on the manual clock waits for everything instead, so that
  // it plays exactly as the desktop does.
  var quick = !params.has('scene') && !params.has('script') && params.get('autoplay') !== '1' &&
              params.get('clock') !== 'manual' && !params.has('art');
  page.quick = quick;

  // --- the art at the scale the screen needs ---------------------------------------------------
  function artScale() {
    var asked = params.get('art');
    if (asked === '1' || asked === '2') return +asked;
    // The canvas's size to come (it fills the window at the device's pixels).
    var dpr = window.devicePixelRatio || 1;
    var s = Math.min(window.innerWidth * dpr / 1280, window.innerHeight * dpr / 720);
    return s > 1.05 ? 2 : 1;
  }
  page.artScale = artScale();
  var atlasFile = 'art/atlas-' + page.artScale + 'x.json';
  // On the bar from the start: the program, the layout and pages of the art the first screen uses,
  // the font.
  track('Loading the game\u2026 {percent} %', 'mindi.wasm');
  track('Loading the game\u2026 {percent} %', 'mindi.js');
  track('Loading the cards\u2026 {percent} %', atlasFile);
  var pageFile = new RegExp('^art/atlas-' + page.artScale + 'x-\\d+' + (quick ? '-small' : '') + '\\.webp$');
  Object.keys(FILE_SIZES).filter(function (f) { return pageFile.test(f); }).sort().forEach(function (f) {
    track('Loading the cards\u2026 {percent} %', f);
  });
  track('Loading the letters\u2026 {percent} %', 'fonts/DejaVuSans-Bold.ttf');


  // The game has stopped: the whole screen says so, and its one button starts the page afresh.
  function showStopped(text, again) {
    document.getElementById('stopped-text').textContent = text;
    var button = document.getElementById('stopped-again');
    button.textContent = again;
    button.onclick = function () { location.reload(); };
    loadingBar.hidden = true;
    turnCover.hidden = true;
    document.getElementById('reader').hidden = true;
    stoppedCover.hidden = false;
    button.focus({ preventScroll: true });
  }
  function fail(why) {
    page.error = String(why);
    page.addLog(2, 'page: ' + page.error);
    showStopped(word('Mindi could not start: {why}', page.error), word('Try again'));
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
      page.stats.firstDrawSharp = page.sharp;
      loadingBar.hidden = true;
    }
    page.stats.draws += 1;
    page.stats.drawMs += ms;
    page.stats.lastDrawAt = now;
    page.stats.lastDrawMs = ms;
    if (page.readerSoon) page.readerSoon();
  };
  page.onQuit = function () {
    page.stopped = true;
    // The game's own history entry goes: the browser's back now leaves the page.
    if (history.state && history.state.mindi === 'game') history.back();
    if (page.error) return;
    var last = page.log.length ? page.log[page.log.length - 1] : '';
    if (/^\[error\]/.test(last)) {
      page.error = last.replace(/^\[error\] /, '');
      showStopped(page.error, word('Start again'));
    } else {
      showStopped(word('Thanks for playing Mindi.'), word('Play again'));
    }
  };

  // --- the canvas, at the device's own pixels -------------------------------------------------
  function call(name) {
    if (!page.ready || page.stopped || !Module[name]) return undefined;
    return Module[name].apply(null, Array.prototype.slice.call(arguments, 1));
  }
  // Input reaches the game only while it plays (not behind the prompt to turn the phone).
  function playing() { return page.ready && !page.stopped && !page.paused; }
  function resize() {
    var dpr = window.devicePixelRatio || 1;
    var w = Math.max(1, Math.round(canvas.clientWidth * dpr));
    var h = Math.max(1, Math.round(canvas.clientHeight * dpr));
    page.dpr = dpr;
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
      call('_mindi_invalidate');
      if (page.fitArt) page.fitArt();
      if (page.paintBars) paintWaiting();
    }
    checkOrientation();
    call('_mindi_finger', touchScreen && touchScreen.matches ? FINGER_CSS_PX : 0);
  }

  // --- a phone held upright: the table is laid out for a wide screen, so the page asks to turn it and
  // holds the game (its clock, its sound) behind the prompt until it is turned ------------------------
  var touchScreen = window.matchMedia ? window.matchMedia('(pointer: coarse)') : null;
  // On a touch screen a control answers to a finger's width around it, however small it is drawn.
  var FINGER_CSS_PX = 44;
  function upright() {
    return !!(touchScreen && touchScreen.matches) && window.innerHeight > window.innerWidth;
  }
  function checkOrientation() {
    var hold = upright() && !page.stopped;
    if (hold === page.paused) return;
    page.paused = hold;
    document.getElementById('turn-text').textContent = word('Turn your phone sideways to play.');
    turnCover.hidden = !hold;
    if (page.ready) Module._mindi_pause(hold ? 1 : 0);
    var ac = page.audioContext ? page.audioContext(false) : null;
    if (ac && hold && ac.state === 'running') {
      ac.suspend();
      page.audioHeld = true;
    } else if (ac && !hold && page.audioHeld) {
      page.audioHeld = false;
      ac.resume().catch(function () {});
    }
  }
  window.addEventListener('resize', resize);
  document.addEventListener('visibilitychange', function () {
    if (!document.hidden) call('_mindi_invalidate');
  });
  resize();

  // --- sound: browsers let it start only after a touch -------------------------------------------
  var audio = null, audioTried = false;
  // The AudioContext, made (when `make` is not false) the first time it is wanted.
  page.audioContext = function (make) {
    if (!audioTried && make !== false) {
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
  canvas.addEventListener('pointermove', function(e) {
      // A mouse with no button down hovers: a card lifts under it.
      if (down === null && e.pointerType === 'mouse' && e.isPrimary) {
          if (playing()) pointer(3, e);
          return;
      }
      if (e.pointerId !== down) return;
      e.preventDefault();
      pointer(1, e);
  });
  canvas.addEventListener('pointerleave', function(e) {
      if (down === null && e.pointerType === 'mouse' && playing()) pointer(4, e);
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
  var KEYS = {
      ArrowLeft: 'Left',
      ArrowRight: 'Right',
      ArrowUp: 'Up',
      ArrowDown: 'Down',
      Enter: 'Enter',
      ' ': 'Space',
      h: 'H',
      l: 'L',
      m: 'M',
      s: 'S',
      t: 'T',
      F1: 'Help',
      '?': 'Help'
  };
  // A touch screen with no mouse may have no keyboard either: its keys' hints wait for a key.
  var fineToo = window.matchMedia ? window.matchMedia('(any-pointer: fine)') : null;
  var keyboardSeen = !(touchScreen && touchScreen.matches && !(fineToo && fineToo.matches));
  page.keyboard = function () { return keyboardSeen; };
  window.addEventListener('keydown', function (e) {
    unlockAudio();
    if (!keyboardSeen && e.key !== 'GoBack' && e.key !== 'BrowserBack' && e.key !== 'Unidentified') {
      keyboardSeen = true;
      call('_mindi_keyboard', 1);
    }
    if (e.ctrlKey || e.altKey || e.metaKey) return;  // the browser's own shortcuts
    // On a screen reader's button, Enter and Space press it, Tab and the arrows move between them.
    if (e.target && e.target.closest && e.target.closest('#reader') && e.key !== 'Escape') return;
    if (e.key === 'Escape' || e.key === 'GoBack' || e.key === 'BrowserBack') {
      e.preventDefault();
      if (!e.repeat && playing()) call('_mindi_back');
      return;
    }
    var name = KEYS[e.key.length === 1 ? e.key.toLowerCase() : e.key] || KEYS[e.key];
    if (!name) return;
    e.preventDefault();
    if (!e.repeat && playing()) Module.ccall('mindi_key', null, ['string'], [name]);
  });
  // One history entry of our own: going back pops it, the game sees the back key, and it is put
  // back, so the page stays until the game itself quits.
  history.replaceState({ mindi: 'root' }, '');
  history.pushState({ mindi: 'game' }, '');
  window.addEventListener('popstate', function () {
    if (page.stopped) return;
    if (playing()) call('_mindi_back');
    history.pushState({ mindi: 'game' }, '');
  });

  // --- the query as the game's flags --------------------------------------------------------------
  var args = [];
  var script = null;
  if (params.has('seed')) args.push('--seed', params.get('seed'));
  if (params.has('mode')) args.push('--mode', params.get('mode'));
  if (params.has('scene')) args.push('--scene', params.get('scene'));
  if (params.has('lang')) args.push('--lang', params.get('lang'));
  if (params.get('autoplay') === '1') args.push('--autoplay');
  if (params.get('offline') === '1' || navigator.onLine === false) args.push('--offline');
  // A friend's link to a table: its join screen, the code filled in. Anything but a code is only
  // noted (the game starts as usual).
  if (params.has('table')) {
    var tableCode = params.get('table').trim();
    if (/^[0-9A-Za-z]{6}$/.test(tableCode)) args.push('--table-code', tableCode);
    else page.addLog(1, 'page: ?table= is not a table\'s code of six letters and digits; ignored');
  }
  if (params.has('script')) {
    // The --script steps, a line each (newlines or ';' between them).
    script = params.get('script').replace(/;/g, '\n');
    args.push('--script', '/site/script.txt');
  }

  function need(response, what) {
    if (!response.ok) throw new Error('cannot load ' + what + ' (HTTP ' + response.status + ')');
    return response;
  }
  function picture(file) {
    return fetch(file).then(function (r) { return need(r, file).blob(); }).then(function (b) { return createImageBitmap(b); });
  }

  // --- the felt of the bars outside the table (the canvas glue draws them too) -------------------
  // A dark cloth of fine noise (the same every time, so that pictures of it repeat), with a soft
  // shadow where it meets the table.
  var felt = null;
  page.paintBars = function (ctx, ax, ay, aw, ah) {
    var w = ctx.canvas.width, h = ctx.canvas.height;
    if (!felt) {
      var tile = document.createElement('canvas');
      tile.width = tile.height = 128;
      var g = tile.getContext('2d'), img = g.createImageData(128, 128);
      for (var i = 0, seed = 12345; i < 128 * 128; ++i) {
        seed = (seed * 1103515245 + 12345) & 0x7fffffff;
        var n = (seed >> 16) % 15 - 7;
        img.data[4 * i] = 14 + n;
        img.data[4 * i + 1] = 58 + n;
        img.data[4 * i + 2] = 32 + n;
        img.data[4 * i + 3] = 255;
      }
      g.putImageData(img, 0, 0);
      felt = ctx.createPattern(tile, 'repeat');
    }
    ctx.fillStyle = felt;
    ctx.fillRect(0, 0, w, h);
    var shade = Math.max(8, 0.03 * Math.min(aw, ah));
    var edges = [[ax, 0, ax - shade, 0, ax - shade, 0, shade, h], [ax + aw, 0, ax + aw + shade, 0, ax + aw, 0, shade, h],
                 [0, ay, 0, ay - shade, 0, ay - shade, w, shade], [0, ay + ah, 0, ay + ah + shade, 0, ay + ah, w, shade]];
    for (var k = 0; k < edges.length; ++k) {
      var e = edges[k], grad = ctx.createLinearGradient(e[0], e[1], e[2], e[3]);
      grad.addColorStop(0, 'rgba(0,0,0,0.55)');
      grad.addColorStop(1, 'rgba(0,0,0,0)');
      ctx.fillStyle = grad;
      ctx.fillRect(e[4], e[5], e[6], e[7]);
    }
  };

  // --- the splash, drawn by the page while the program loads --------------------------------------
  // The same look as the game's own splash (web/bake draws its background, shade and logo), so the
  // game's first frame takes over unseen and its timer counts the time the page has shown it.
  var SPLASH_STAR = { x: 0, y: -105, size: 64, degreesPerSecond: 200 };
  var SPLASH_WORDS = { y: -175, size: 26, colour: '#e8dcc0' };
  var splashShown = null;  // performance.now() when the page first drew it
  function designBox() {
    var s = Math.min(canvas.width / 1280, canvas.height / 720);
    return { s: s, x: (canvas.width - 1280 * s) / 2, y: (canvas.height - 720 * s) / 2 };
  }
  var splash = null;  // its pictures, once in
  // The whole splash: felt, picture, words; then the star, which turns on every animation frame.
  function paintSplash() {
    var ctx = page.ctx, b = designBox();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    page.paintBars(ctx, b.x, b.y, 1280 * b.s, 720 * b.s);
    if (!splash) return;
    ctx.drawImage(splash.back, b.x, b.y, 1280 * b.s, 720 * b.s);
    var px = Math.round(SPLASH_WORDS.size * b.s), x = b.x + 640 * b.s, y = b.y + (360 - SPLASH_WORDS.y) * b.s;
    ctx.font = 'bold ' + px + 'px ' + page.fontFamily + ', sans-serif';
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillStyle = 'rgba(0,0,0,0.55)';
    var shade = Math.max(1.5, px * 0.06);
    ctx.fillText(word('Shuffling the deck...'), x + shade, y + shade);
    ctx.fillStyle = SPLASH_WORDS.colour;
    ctx.fillText(word('Shuffling the deck...'), x, y);
    paintStar(performance.now());
  }
  function paintStar(now) {
    var ctx = page.ctx, b = designBox(), size = SPLASH_STAR.size * b.s;
    var cx = b.x + (640 + SPLASH_STAR.x) * b.s, cy = b.y + (360 - SPLASH_STAR.y) * b.s, r = size * 0.75;
    // The picture under the star's turning box, then the star.
    var k = splash.back.width / 1280;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.drawImage(splash.back, (cx - r - b.x) / b.s * k, (cy - r - b.y) / b.s * k, 2 * r / b.s * k, 2 * r / b.s * k,
                  cx - r, cy - r, 2 * r, 2 * r);
    ctx.translate(cx, cy);
    ctx.rotate(-(now - splashShown) / 1000 * SPLASH_STAR.degreesPerSecond * Math.PI / 180);  // y points down
    ctx.drawImage(splash.star, -size / 2, -size / 2, size, size);
    ctx.setTransform(1, 0, 0, 1, 0, 0);
  }
  // Felt, then the splash, until the game draws its first frame.
  function paintWaiting() {
    if (page.stats.firstDrawAt !== null || page.stopped) return;
    paintSplash();
  }
  function drawSplash(back, star) {
    splash = { back: back, star: star };
    function frame(now) {
      if (page.stats.firstDrawAt !== null || page.stopped) return;  // the game draws now
      if (splashShown === null) {
        splashShown = now;
        page.stats.splashAt = Math.round(now);
        mark('splash');
        paintSplash();
      } else {
        paintStar(now);
      }
      requestAnimationFrame(frame);
    }
    requestAnimationFrame(frame);
  }
  // The splash's pictures come before anything else is asked for, so that nothing shares the line
  // with them; the rest starts when they are in (or could not be had).
  var splashPictures = quick ? Promise.all([picture('art/splash.webp'), picture('art/splash-star.webp')])
    .then(function (got) { drawSplash(got[0], got[1]); }, function (e) { page.addLog(1, 'page: no splash (' + e + ')'); })
    : Promise.resolve();
  var firstFetches = splashPictures;
  paintWaiting();  // felt, not a black canvas, from the first paint
  // Seconds the page has shown the splash, which the game's splash continues.
  function splashSeconds() { return splashShown === null ? 0 : (performance.now() - splashShown) / 1000; }

  // --- the art at the scale the screen needs, the font, the deployment's settings -----------------
  var atlasText = firstFetches.then(function () { return fetchTracked(atlasFile, 'Loading the cards\u2026 {percent} %'); })
    .then(function (b) { return new TextDecoder().decode(b); });
  mark('boot');
  var atlasBlobs = [];
  // Whether the pages shown are the sharp ones (not yet the small copies the first screen uses).
  page.sharp = false;
  // The art is resampled once, well, to the size the screen shows it at, so that every frame
  // draws it about 1:1 with plain (cheap) filtering. fx, fy: picture pixels per atlas pixel.
  function letterboxScale() { return Math.min(canvas.width / 1280, canvas.height / 720); }
  function scalePages(scale) {
    var f = scale / page.artScale;
    if (Math.abs(f - 1) < 0.1) f = 1;
    page.artPixelScale = scale;
    return Promise.all(page.atlas.pages.map(function (p, i) {
      var w = Math.max(1, Math.round(p.width * f)), h = Math.max(1, Math.round(p.height * f));
      var made = f === 1 ? createImageBitmap(atlasBlobs[i])
                         : createImageBitmap(atlasBlobs[i], { resizeWidth: w, resizeHeight: h, resizeQuality: 'high' });
      return made.then(function (img) { return { img: img, fx: img.width / p.width, fy: img.height / p.height }; });
    })).then(function (pages) {
      page.atlasPages = pages;
      page.atlasGeneration += 1;
    });
  }
  page.atlasGeneration = 0;
  function fetchPages(which, what) {
    return Promise.all(page.atlas.pages.map(function (p) {
      return fetchTracked('art/' + p[which], what).then(function (bytes) { return new Blob([bytes], { type: 'image/webp' }); });
    }));
  }
  // The small copies, as they are (drawn scaled up); the sharp pages replace them after the start.
  function showSmallPages(blobs) {
    return Promise.all(blobs.map(function (b, i) {
      var p = page.atlas.pages[i];
      return createImageBitmap(b).then(function (img) { return { img: img, fx: img.width / p.width, fy: img.height / p.height }; });
    })).then(function (pages) {
      page.atlasPages = pages;
      page.atlasGeneration += 1;
    });
  }
  var smallFirst = false;
  var pictures = atlasText.then(function (text) {
    page.atlas = JSON.parse(text);
    smallFirst = quick && page.atlas.pages.every(function (p) { return p.small; });
    if (smallFirst) {
      return fetchPages('small', 'Loading the cards\u2026 {percent} %').then(function (blobs) {
        mark('artFetched');
        return showSmallPages(blobs);
      }).then(function () { mark('artReady'); });
    }
    return fetchPages('file', 'Loading the cards\u2026 {percent} %').then(function (blobs) {
      atlasBlobs = blobs;
      page.sharp = true;
      mark('artFetched');
      // Decoded as they are first, which is quickest; resampled to the screen once the game runs.
      return scalePages(page.artScale);
    }).then(function () { mark('artReady'); });
  });
  // The sharp pages, once the game has begun on the small ones.
  function sharpenArt() {
    if (page.sharp) return Promise.resolve();
    return fetchPages('file').then(function (blobs) {
      atlasBlobs = blobs;
      page.sharp = true;
      return scalePages(letterboxScale());
    }).then(function () {
      mark('artSharp');
      call('_mindi_invalidate');
      page.fitArt();
    }, function (e) { page.addLog(1, 'page: the sharp art did not come (' + e + '); the small art stays'); settle(); });
  }
  // A new size of the screen (turned, resized), or the first frames drawn: the art again at the
  // screen's scale, then one whole frame. artSettled: once the art is at the scale of the screen.
  var rescaling = null, settle;
  page.artSettled = new Promise(function (ok) { settle = ok; });
  page.fitArt = function () {
    if (!page.atlas || !page.sharp || atlasBlobs.length !== page.atlas.pages.length) return;
    var want = letterboxScale();
    if (rescaling) return;
    if (Math.abs(want / page.artPixelScale - 1) < 0.05) return settle();
    rescaling = scalePages(want).then(function () {
      rescaling = null;
      call('_mindi_invalidate');
      page.fitArt();  // the size may have moved on meanwhile
    }, function () { rescaling = null; settle(); });
  };
  // The Indian scripts' letters a little larger, as on the desktop (text_shaping.cpp), so that they
  // read as large as the Latin ones beside them.
  var INDIAN_SCRIPT_SCALE = '112%';
  function loadFont(family, file, indian, what) {
    var descriptors = { weight: 'bold' };
    if (indian) descriptors.sizeAdjust = INDIAN_SCRIPT_SCALE;
    var source = what ? fetchTracked(file, what).then(function (b) { return b.buffer; }) : Promise.resolve('url(' + file + ')');
    return source.then(function (src) { return new FontFace(family, src, descriptors).load(); })
      .then(function (f) { document.fonts.add(f); });
  }
  // The language row's names in their own letters: only the settings show them.
  function nameFonts() {
    return Promise.all([loadFont('MindiNamesDeva', 'fonts/names-deva.ttf', true),
                        loadFont('MindiNamesGujr', 'fonts/names-gujr.ttf', true)]);
  }
  var font = firstFetches.then(function () {
    return Promise.all([loadFont('MindiSans', 'fonts/DejaVuSans-Bold.ttf', false, 'Loading the letters\u2026 {percent} %'),
                        quick ? true : nameFonts()]);
  }).then(function () {
    mark('fontReady');
    paintWaiting();  // the splash's words in the game's letters
  });

  // --- a language's fonts and catalogue, fetched the first time it is shown -----------------------
  var LANGUAGE_FONTS = { hi: ['MindiDeva', 'fonts/NotoSansDevanagari-Bold.ttf'],
                         mr: ['MindiDeva', 'fonts/NotoSansDevanagari-Bold.ttf'],
                         gu: ['MindiGujr', 'fonts/NotoSansGujarati-Bold.ttf'] };
  var languages = {}, fontsLoaded = {};
  page.languageFiles = [];
  page.loadLanguage = function (code) {
    if (code === 'en' || !LANGUAGE_FONTS[code]) return Promise.resolve(code === 'en');
    if (languages[code]) return languages[code];
    var fontFile = LANGUAGE_FONTS[code], mo = 'lang/' + code + '.mo';
    var fontDone = fontsLoaded[fontFile[0]] || (fontsLoaded[fontFile[0]] = loadFont(fontFile[0], fontFile[1], true));
    var catalogue = fetch(mo).then(function (r) { return need(r, mo).arrayBuffer(); }).then(function (bytes) {
      var FS = Module.FS, dir = '/site/locale/' + code + '/LC_MESSAGES';
      FS.mkdirTree(dir);
      FS.writeFile(dir + '/mindi.mo', new Uint8Array(bytes));
    });
    languages[code] = Promise.all([fontDone, catalogue]).then(function () {
      page.languageFiles.push(fontFile[1], mo);
      if (page.keepFiles) page.keepFiles([fontFile[1], mo]);
      return true;
    }, function (e) {
      delete languages[code];
      delete fontsLoaded[fontFile[0]];
      page.addLog(1, 'page: cannot fetch the ' + code + ' language (' + e + ')');
      return false;
    });
    // The game begins in the language it chose at its start.
    if (!page.firstLanguage) page.firstLanguage = languages[code];
    return languages[code];
  };
  var settingsText = fetch('settings.json')
    .then(function (r) { return r.ok ? r.text() : '{}'; }, function () { return '{}'; });
  var assets = Promise.all([atlasText, pictures, font]);

  // The sounds: the long music as the desktop build synthesised it (art/sounds.json, Ogg Vorbis),
  // the effects made meanwhile by the game's synthesiser in a worker. What cannot be had so (no
  // workers, a browser without Vorbis) is synthesised by a worker too, or else by the game itself
  // when a scene asks for it.
  var EFFECTS = ['card_deal', 'card_draw', 'card_drop', 'trump_set', 'mindi', 'win', 'loss', 'coin_jiggle',
                 'button_tap', 'dialog'];
  function synthesise(names) {
    return new Promise(function (ok) {
      var made = [], worker;
      try {
        worker = new Worker('synth-worker.js');
      } catch (e) {
        return ok(made);
      }
      worker.onmessage = function (e) {
        var m = e.data;
        if (m.samples) return made.push(m);
        if (m.failed) page.addLog(1, 'page: a sound worker failed (' + m.failed + ')');
        worker.terminate();
        ok(made);
      };
      worker.onerror = function (e) {
        page.addLog(1, 'page: a sound worker failed (' + (e.message || e) + ')');
        ok(made);
      };
      worker.postMessage({ names: names });
    });
  }
  // A baked clip decoded to exactly the samples the synthesiser gave it.
  function decodeBaked(name, info) {
    return fetchTracked('art/' + info.file, 'Loading the sounds\u2026 {percent} %').then(function (b) { return b.buffer; })
      .then(function (bytes) {
        var OAC = window.OfflineAudioContext || window.webkitOfflineAudioContext;
        return new OAC(info.channels, info.frames, info.rate).decodeAudioData(bytes);
      }).then(function (buffer) {
        var ch = info.channels, n = info.frames, samples = new Int16Array(n * ch);
        for (var c = 0; c < ch; ++c) {
          var data = buffer.getChannelData(Math.min(c, buffer.numberOfChannels - 1));
          for (var i = 0, m = Math.min(n, data.length); i < m; ++i)
            samples[i * ch + c] = Math.max(-32768, Math.min(32767, Math.round(data[i] * 32768)));
        }
        return { name: name, frames: n, channels: ch, rate: info.rate, samples: samples };
      });
  }
  function loadSounds() {
    var baked = fetch('art/sounds.json').then(function (r) { return need(r, 'sounds.json').json(); })
      .then(function (list) {
        return Promise.all(Object.keys(list).map(function (name) {
          return decodeBaked(name, list[name]).catch(function (e) {
            page.addLog(1, 'page: cannot decode the baked ' + name + ' (' + e + '); synthesising it');
            return synthesise([name]).then(function (m) { return m[0] || null; });
          });
        }));
      }, function () { return synthesise(['music']); });
    return Promise.all([synthesise(EFFECTS), baked]).then(function (lists) {
      mark('soundReady');
      return lists[0].concat(lists[1]).filter(function (c) { return c; });
    });
  }
  // The worker's clips to the game; a clip the game has made meanwhile keeps the game's.
  function giveSounds(clips) {
    clips.forEach(function (c) {
      var p = Module._malloc(c.samples.length * 2);
      Module.HEAP16.set(c.samples, p >> 1);
      Module.ccall('mindi_preload_sound', null, ['string', 'number', 'number', 'number', 'number'],
                   [c.name, p, c.frames, c.channels, c.rate]);
      Module._free(p);
    });
    mark('soundsLoaded');
  }
  // The Master's networks (half the size of the program), fetched apart from it.
  function loadNets() {
    return fetch('art/master.nets').then(function (r) { return need(r, 'master.nets').arrayBuffer(); });
  }
  function giveNets(bytes) {
    var p = Module._malloc(bytes.byteLength);
    Module.HEAPU8.set(new Uint8Array(bytes), p);
    Module._mindi_nets(p, bytes.byteLength);
    Module._free(p);
    mark('netsLoaded');
  }
  // The sounds and the networks: before the game begins when it must play as the desktop does.
  var sounds = quick ? null : firstFetches.then(loadSounds);
  var nets = quick ? null : firstFetches.then(loadNets);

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

  // The program, fetched from the start and compiled as it comes.
  var wasmLoad = track('Loading the game\u2026 {percent} %', 'mindi.wasm');  // on the bar already
  var wasmResponse = firstFetches.then(function () { return fetch('mindi.wasm', { credentials: 'same-origin' }); });
  function instantiateWasm(imports, receive) {
    wasmResponse.then(function (r) {
      need(r, 'mindi.wasm');
      var counted = r.body && typeof TransformStream === 'function'
        ? new Response(r.body.pipeThrough(new TransformStream({
            transform: function (chunk, out) { wasmLoad.add(chunk.length); out.enqueue(chunk); },
          })), { headers: { 'Content-Type': 'application/wasm' } })
        : r;
      if (WebAssembly.instantiateStreaming) return WebAssembly.instantiateStreaming(counted, imports);
      return counted.arrayBuffer().then(function (b) { return WebAssembly.instantiate(b, imports); });
    }).then(function (made) {
      wasmLoad.done();
      mark('wasmReady');
      receive(made.instance, made.module);
    }, function (e) { fail(e && e.message || e); });
    return {};
  }

  window.Module = {
    canvas: canvas,
    instantiateWasm: instantiateWasm,
    arguments: args,
    print: function (line) { page.addLog(0, line); },
    printErr: function (line) { page.addLog(1, line); },
    // The program starts as soon as it and the settings are in (it synthesises its sounds
    // meanwhile); the game begins once the art and the font are in too.
    preRun: [function () {
      Module.addRunDependency('mindi-settings');
      settingsText.then(function (settings) {
        var FS = Module.FS;
        FS.mkdir('/site');
        FS.writeFile('/site/settings.json', settings);
        if (script !== null) FS.writeFile('/site/script.txt', script);
        var url = serverUrl(settings);
        if (url) args.push('--server-url', url);  // emscripten reads this same array at start
        mountStore(FS);
        Module.removeRunDependency('mindi-settings');
      }, fail);
    }],
    postRun: [function () {
      var waits = [assets, page.firstLanguage || true];
      if (!quick) waits.push(sounds, nets);
      Promise.all(waits).then(function (got) {
        mark('assetsReady');
        if (page.stopped) return;
        if (quick) {
          // The music is fetched after the start: the game waits for it instead of making it.
          Module.ccall('mindi_expect_sound', null, ['string'], ['music']);
        } else {
          giveSounds(got[2]);
          giveNets(got[3]);
        }
        Module.FS.writeFile('/site/atlas.json', got[0][0]);
        // On the manual clock the tests keep the game's own splash time.
        Module._mindi_begin(params.get('clock') === 'manual' ? 0 : splashSeconds());
        page.begun = true;
        mark('begun');
        if (quick) afterBegin();
        // After the first frames, so that they need not wait for it.
        setTimeout(page.fitArt, 100);
      }, fail);
    }],
    onRuntimeInitialized: function () {
      mark('runtimeReady');
      page.ready = true;
      Module._mindi_keyboard(keyboardSeen ? 1 : 0);
      if (page.paused) Module._mindi_pause(1);
      // Tests run the game's clock themselves, by fixed steps (MindiPage.advance).
      if (params.get('clock') === 'manual') Module._mindi_set_manual_clock(1);
      resize();
    },
    onAbort: function (what) { page.aborted = true; fail(what); },
  };

  // What the first screen did without: the sharp art, the networks, the sounds, the language row's
  // letters, one after another so that the first ones the player sees come first.
  function afterBegin() {
    // The tab's icon too: 50 kB that the first screen did not need.
    var icon = document.createElement('link');
    icon.rel = 'icon';
    icon.href = 'art/icon-192.png';
    document.head.appendChild(icon);
    Promise.all([sharpenArt(), loadNets().then(giveNets, function (e) { page.addLog(1, 'page: ' + e); })])
      .then(function () { return Promise.all([loadSounds().then(giveSounds), nameFonts()]); })
      .then(function () {
        mark('allLoaded');
        call('_mindi_invalidate');
      }, function (e) { page.addLog(1, 'page: ' + e); });
  }

  // --- for a screen reader: a live region says whose turn it is, which cards may be played and
  // what lies on the table; every control the player can reach now, and each card of the hand, is a
  // button of the page that does what a tap on it would ---------------------------------------------
  // How long after a frame the page looks again (the frames of one move come together).
  var READER_AFTER_MS = 250;
  var reader = document.getElementById('reader');
  var readerSaid = document.getElementById('reader-said');
  var readerControls = document.getElementById('reader-controls');
  var readerHand = document.getElementById('reader-hand');
  var readerDue = false, readerLast = '';
  readerControls.setAttribute('aria-label', word('Controls'));
  readerHand.setAttribute('aria-label', word('Your cards'));
  function readerSoon() {
    if (readerDue || !page.begun || page.stopped) return;
    readerDue = true;
    setTimeout(function () { readerDue = false; readTable(); }, READER_AFTER_MS);
  }
  // The buttons of a group, one for each item in order; a button whose object stays keeps its
  // place (and the focus on it).
  function keepButtons(group, items) {
    var had = {};
    Array.prototype.forEach.call(group.children, function (b) { had[b.dataset.object] = b; });
    items.forEach(function (item, i) {
      var b = had[item.object];
      delete had[item.object];
      if (!b) {
        b = document.createElement('button');
        b.type = 'button';
        b.dataset.object = item.object;
        b.addEventListener('click', function () {
          if (b.getAttribute('aria-disabled') === 'true' || !playing()) return;
          Module.ccall('mindi_activate', 'number', ['string'], [b.dataset.object]);
          readerSoon();
        });
      }
      if (b.textContent !== item.name) b.textContent = item.name;
      var off = item.playable === false ? 'true' : 'false';
      if (b.getAttribute('aria-disabled') !== off) b.setAttribute('aria-disabled', off);
      if (group.children[i] !== b) group.insertBefore(b, group.children[i] || null);
    });
    var lostFocus = false;
    Object.keys(had).forEach(function (k) {
      if (had[k] === document.activeElement) lostFocus = true;
      group.removeChild(had[k]);
    });
    return lostFocus;
  }
  // What the live region says of the table, in parts that are read as each changes: the trick just
  // taken, whose turn it is and the cards that may be played, what lies on the table, the trump.
  var readerTricks = null;
  function tableWords(q) {
    var parts = { taken: '', turn: '', trick: '', trump: '' };
    var tricks = q.tricks || [0, 0], before = readerTricks;
    if (before && q.tens && tricks[0] + tricks[1] === before[0] + before[1] + 1) {
      parts.taken = (tricks[0] > before[0] ? word('Our side takes the trick.') : word('Their side takes the trick.')) +
                    ' ' + word('Tens: {why}.', q.tens[0] + ' \u2013 ' + q.tens[1]);
    } else if (before && tricks[0] + tricks[1] >= before[0] + before[1]) {
      parts.taken = readerSaid.querySelector('[data-part="taken"]').textContent;  // still the last one
    }
    readerTricks = tricks.slice();
    if (q.move === 'play') {
      var may = q.hand.filter(function (c) { return c.playable; }).map(function (c) { return c.name; });
      parts.turn = word('Your turn. You may play {why}.', may.join(', '));
    } else if (q.move === 'hide') {
      parts.turn = word('Choose the card to hide.');
    } else if (q.turn > 0 && q.seats[q.turn]) {
      parts.turn = word('{why} plays next.', q.seats[q.turn]);
    }
    if (q.trick.length)
      parts.trick = word('On the table: {why}.', q.trick.map(function (c) { return q.seats[c.seat] + ', ' + c.name; }).join('; '));
    if (q.trump) parts.trump = word('Trump: {why}.', q.trump);
    return parts;
  }
  function say(parts) {
    Object.keys(parts).forEach(function (k) {
      var e = readerSaid.querySelector('[data-part="' + k + '"]');
      if (!e) {
        e = document.createElement('span');
        e.dataset.part = k;
        readerSaid.appendChild(e);
        readerSaid.appendChild(document.createTextNode(' '));
      }
      if (e.textContent !== parts[k]) e.textContent = parts[k];
    });
  }
  function readTable() {
    if (!page.begun || page.stopped) return;
    var q;
    try { q = page.query('a11y'); } catch (e) { page.addLog(1, 'page: cannot describe the screen (' + e + ')'); return; }
    var text = JSON.stringify(q);
    if (text === readerLast) return;
    readerLast = text;
    reader.hidden = false;
    if (q.hand) {
      say(tableWords(q));
    } else {
      readerTricks = null;
      say({ taken: '', turn: '', trick: '', trump: '' });
    }
    var lost = keepButtons(readerControls, q.controls || []);
    lost = keepButtons(readerHand, q.hand || []) || lost;
    // The focused button went with its dialog or card: the focus goes to what is there now.
    if (lost) {
      var next = readerHand.querySelector('button[aria-disabled="false"]') || readerControls.querySelector('button');
      (next || canvas).focus({ preventScroll: true });
    }
  }
  page.readerSoon = readerSoon;

  // Tests and tools look into the game through these.
  page.query = function (q) {
    if (!page.ready) return { ready: false };
    return JSON.parse(Module.ccall('mindi_query', 'string', ['string'], [q || 'state']));
  };
  page.setManualClock = function (on) { if (page.ready) Module._mindi_set_manual_clock(on ? 1 : 0); };
  page.advance = function (seconds) { return page.ready ? Module._mindi_advance(seconds) : 0; };

  // The game's script last, once everything it reads at its start is set up.
  var programLoad = track('Loading the game\u2026 {percent} %', 'mindi.js');
  firstFetches.then(function () {
    var program = document.createElement('script');
    program.src = 'mindi.js';
    program.onload = programLoad.done;
    program.onerror = function () { fail('cannot load mindi.js'); };
    document.body.appendChild(program);
  });

  if ('serviceWorker' in navigator && params.get('sw') !== '0') {
    window.addEventListener('load', function () {
      navigator.serviceWorker.register('sw.js')
        .then(function () { return navigator.serviceWorker.ready; })
        .then(function (reg) {
          // The art came before the worker ran: tell it what to keep for offline play.
          page.keepFiles = function (files) {
            if (reg.active) reg.active.postMessage({ type: 'mindi-keep', files: files });
          };
          if (page.languageFiles.length) page.keepFiles(page.languageFiles);
          return pictures.then(function () {
            // Both the small copies the first screen comes from and the sharp pages.
            page.keepFiles([atlasFile].concat(page.atlas.pages.map(function (p) { return 'art/' + p.file; }),
                                              page.atlas.pages.filter(function (p) { return p.small; })
                                                .map(function (p) { return 'art/' + p.small; })));
          });
        })
        .catch(function (e) { page.addLog(1, 'page: no offline play (' + e + ')'); });
    });
  }
})();
