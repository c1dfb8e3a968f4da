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
    // The Latin font first; letters it lacks come from the fonts of the language shown (fetched
    // with it), and the language row's names from two small fonts of just their letters.
    fontFamily: 'MindiSans, MindiDeva, MindiGujr, MindiNamesDeva, MindiNamesGujr',
    screenshots: {},
    log: [],
    ready: false,
    stopped: false,
    error: null,
    stats: { firstDrawAt: null, draws: 0, drawMs: 0, lastDrawAt: 0, lastDrawMs: 0, marks: {} },
  });

  // Milliseconds since navigation at which the start-up steps finished.
  function mark(name) { page.stats.marks[name] = Math.round(performance.now()); }

  // The page's words in the player's language, once the game can say them (its catalogue).
  function escaped(text) { return String(text).replace(/[<>&]/g, ''); }
  function word(english, why) {
    try {
      if (page.ready && !page.aborted && Module.ccall)
        return Module.ccall('mindi_page_text', 'string', ['string', 'string'], [english, why || '']);
    } catch (e) { /* the game cannot answer: English */ }
    return english.replace('{why}', why || '');
  }
  function show(html) {
    status.innerHTML = html;
    status.hidden = false;
  }
  function fail(why) {
    page.error = String(why);
    page.addLog(2, 'page: ' + page.error);
    show(escaped(word('Mindi could not start: {why}', page.error)) + '<br><a href="">' + escaped(word('Try again')) + '</a>');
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
      show(escaped(page.error) + '<br><a href="">' + escaped(word('Start again')) + '</a>');
    } else {
      show(escaped(word('Thanks for playing Mindi.')) + '<br><a href="">' + escaped(word('Play again')) + '</a>');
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
      if (page.fitArt) page.fitArt();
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
          if (page.ready && !page.stopped) pointer(3, e);
          return;
      }
      if (e.pointerId !== down) return;
      e.preventDefault();
      pointer(1, e);
  });
  canvas.addEventListener('pointerleave', function(e) {
      if (down === null && e.pointerType === 'mouse' && page.ready && !page.stopped) pointer(4, e);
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
  if (params.has('lang')) args.push('--lang', params.get('lang'));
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
  mark('boot');
  var atlasBlobs = [];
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
  var pictures = atlasText.then(function (text) {
    page.atlas = JSON.parse(text);
    return Promise.all(page.atlas.pages.map(function (p, i) {
      return fetch('art/' + p.file)
        .then(function (r) { return need(r, p.file).blob(); })
        .then(function (blob) { atlasBlobs[i] = blob; });
    })).then(function () {
      mark('artFetched');
      // Decoded as they are first, which is quickest; resampled to the screen once the game runs.
      return scalePages(page.artScale);
    }).then(function () { mark('artReady'); });
  });
  // A new size of the screen (turned, resized), or the first frames drawn: the art again at the
  // screen's scale, then one whole frame. artSettled: once the art is at the scale of the screen.
  var rescaling = null, settle;
  page.artSettled = new Promise(function (ok) { settle = ok; });
  page.fitArt = function () {
    if (!page.atlas || atlasBlobs.length !== page.atlas.pages.length) return;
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
  function loadFont(family, file, indian) {
    var descriptors = { weight: 'bold' };
    if (indian) descriptors.sizeAdjust = INDIAN_SCRIPT_SCALE;
    return new FontFace(family, 'url(' + file + ')', descriptors).load().then(function (f) { document.fonts.add(f); });
  }
  var font = Promise.all([
    loadFont('MindiSans', 'fonts/DejaVuSans-Bold.ttf'),
    loadFont('MindiNamesDeva', 'fonts/names-deva.ttf', true),
    loadFont('MindiNamesGujr', 'fonts/names-gujr.ttf', true),
  ]).then(function () { mark('fontReady'); });

  // --- a language's fonts and catalogue, fetched the first time it is shown -----------------------
  var LANGUAGE_FONTS = { hi: ['MindiDeva', 'fonts/NotoSansDevanagari-Bold.ttf'],
                         mr: ['MindiDeva', 'fonts/NotoSansDevanagari-Bold.ttf'],
                         gu: ['MindiGujr', 'fonts/NotoSansGujarati-Bold.ttf'] };
  var languages = {}, fontsLoaded = {};
  page.languageFiles = [];
  // The language the labels are shaped in (Marathi has letter forms of its own), set once its
  // files are in.
  page.lang = 'en';
  function shapeIn(code) {
    page.lang = code;
    document.documentElement.lang = code;
  }
  page.loadLanguage = function (code) {
    if (code === 'en' || !LANGUAGE_FONTS[code]) {
      if (code === 'en') shapeIn('en');
      return Promise.resolve(code === 'en');
    }
    if (languages[code]) return languages[code];
    var spec = LANGUAGE_FONTS[code], mo = 'lang/' + code + '.mo';
    var fontDone = fontsLoaded[spec[0]] || (fontsLoaded[spec[0]] = loadFont(spec[0], spec[1], true));
    var catalogue = fetch(mo).then(function (r) { return need(r, mo).arrayBuffer(); }).then(function (bytes) {
      var FS = Module.FS, dir = '/site/locale/' + code + '/LC_MESSAGES';
      FS.mkdirTree(dir);
      FS.writeFile(dir + '/mindi.mo', new Uint8Array(bytes));
    });
    languages[code] = Promise.all([fontDone, catalogue]).then(function () {
      shapeIn(code);
      page.languageFiles.push(spec[1], mo);
      if (page.keepFiles) page.keepFiles([spec[1], mo]);
      return true;
    }, function (e) {
      delete languages[code];
      delete fontsLoaded[spec[0]];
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
    return fetch('art/' + info.file).then(function (r) { return need(r, info.file).arrayBuffer(); })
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
  var baked = fetch('art/sounds.json').then(function (r) { return need(r, 'sounds.json').json(); })
    .then(function (list) {
      return Promise.all(Object.keys(list).map(function (name) {
        return decodeBaked(name, list[name]).catch(function (e) {
          page.addLog(1, 'page: cannot decode the baked ' + name + ' (' + e + '); synthesising it');
          return synthesise([name]).then(function (m) { return m[0] || null; });
        });
      }));
    }, function () { return synthesise(['music']); });
  var sounds = Promise.all([synthesise(EFFECTS), baked]).then(function (lists) {
    mark('soundReady');
    return lists[0].concat(lists[1]).filter(function (c) { return c; });
  });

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
      Promise.all([assets, sounds, page.firstLanguage || true]).then(function (got) {
        mark('assetsReady');
        if (page.stopped) return;
        // The worker's clips; any it could not make are synthesised here when a scene asks.
        got[1].forEach(function (c) {
          var p = Module._malloc(c.samples.length * 2);
          Module.HEAP16.set(c.samples, p >> 1);
          Module.ccall('mindi_preload_sound', null, ['string', 'number', 'number', 'number', 'number'],
                       [c.name, p, c.frames, c.channels, c.rate]);
          Module._free(p);
        });
        mark('soundsLoaded');
        Module.FS.writeFile('/site/atlas.json', got[0][0]);
        Module._mindi_begin();
        mark('begun');
        // After the first frames, so that they need not wait for it.
        setTimeout(page.fitArt, 100);
      }, fail);
    }],
    onRuntimeInitialized: function () {
      mark('runtimeReady');
      page.ready = true;
      // Tests run the game's clock themselves, by fixed steps (MindiPage.advance).
      if (params.get('clock') === 'manual') Module._mindi_set_manual_clock(1);
      resize();
    },
    onAbort: function (what) { page.aborted = true; fail(what); },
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
          page.keepFiles = function (files) {
            if (reg.active) reg.active.postMessage({ type: 'mindi-keep', files: files });
          };
          if (page.languageFiles.length) page.keepFiles(page.languageFiles);
          return pictures.then(function () {
            page.keepFiles([atlasFile].concat(page.atlas.pages.map(function (p) { return 'art/' + p.file; })));
          });
        })
        .catch(function (e) { page.addLog(1, 'page: no offline play (' + e + ')'); });
    });
  }
})();
