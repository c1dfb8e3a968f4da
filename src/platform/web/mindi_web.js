// The browser back ends' half in JavaScript: the functions of page.h, over the page's canvas,
// Web Audio, fetch and console. The page's boot script (web/shell/boot.js) sets up MindiPage:
// the canvas, the atlas pages and their layout, the font and the log.
mergeInto(LibraryManager.library, {
  $MindiGlue__deps: ['mindi_audio_play'],
  $MindiGlue__postset:
      'Module["mindiStartLoops"] = function () { MindiGlue.startLoops(); };' +
      // What sounds: voices playing now, and loops held back until the first touch.
      'Module["mindiVoices"] = function () { return { playing: Object.keys(MindiGlue.voices).length,' +
      ' waiting: Object.keys(MindiGlue.pendingLoops).length }; };',
  $MindiGlue: {
    handles: [null],
    free: [],
    voices: {},
    pendingLoops: {},
    requests: {},
    measure: null,
    put: function (entry) {
      var h = MindiGlue.free.length ? MindiGlue.free.pop() : MindiGlue.handles.length;
      MindiGlue.handles[h] = entry;
      return h;
    },
    page: function () { return window.MindiPage; },
    css: function (rgb) {
      return '#' + (0x1000000 + (rgb | 0)).toString(16).slice(1);
    },
    canvasOf: function (w, h) {
      var c = document.createElement('canvas');
      c.width = Math.max(1, w);
      c.height = Math.max(1, h);
      return c;
    },
    // Where an entry's pixels are now: atlas sprites follow their page, which is resampled
    // whenever the screen's scale changes.
    source: function (e) {
      if (e.atlas === undefined) return e;
      var pg = MindiGlue.page().atlasPages[e.atlas], gen = MindiGlue.page().atlasGeneration;
      if (e.gen !== gen) {
        e.gen = gen;
        e.img = pg.img;
        e.sx = e.ax * pg.fx;
        e.sy = e.ay * pg.fy;
        e.sw = e.aw * pg.fx;
        e.sh = e.ah * pg.fy;
        e.tints = null;
        e.masked = null;
      }
      return e;
    },
    // A sprite's pixels, multiplied by a tint, alpha kept.
    tinted: function (e, rgb) {
      if (rgb === 0xffffff) return e;
      e.tints = e.tints || {};
      if (e.tints[rgb]) return e.tints[rgb];
      var c = MindiGlue.canvasOf(e.sw, e.sh), g = c.getContext('2d');
      g.drawImage(e.img, e.sx, e.sy, e.sw, e.sh, 0, 0, e.sw, e.sh);
      g.globalCompositeOperation = 'multiply';
      g.fillStyle = MindiGlue.css(rgb);
      g.fillRect(0, 0, e.sw, e.sh);
      g.globalCompositeOperation = 'destination-in';
      g.drawImage(e.img, e.sx, e.sy, e.sw, e.sh, 0, 0, e.sw, e.sh);
      return (e.tints[rgb] = { img: c, sx: 0, sy: 0, sw: e.sw, sh: e.sh });
    },
    // Only the inscribed circle, with a soft edge (profile pictures).
    masked: function (e) {
      if (e.masked) return e.masked;
      var c = MindiGlue.canvasOf(e.sw, e.sh), g = c.getContext('2d');
      g.beginPath();
      g.arc(e.sw / 2, e.sh / 2, Math.min(e.sw, e.sh) / 2, 0, 2 * Math.PI);
      g.clip();
      g.drawImage(e.img, e.sx, e.sy, e.sw, e.sh, 0, 0, e.sw, e.sh);
      return (e.masked = { img: c, sx: 0, sy: 0, sw: e.sw, sh: e.sh });
    },
    // Greedy word wrap at wrap pixels, as the desktop's font library does: break at the last
    // space that fits, or inside a word that is wider than a line on its own.
    wrapLines: function (g, text, wrap) {
      var out = [];
      var paragraphs = text.split('\n');
      for (var p = 0; p < paragraphs.length; ++p) {
        var line = paragraphs[p].replace(/\r/g, '');
        if (wrap <= 0 || g.measureText(line).width <= wrap) { out.push(line); continue; }
        var words = line.split(' '), cur = '';
        for (var i = 0; i < words.length; ++i) {
          var next = cur === '' ? words[i] : cur + ' ' + words[i];
          if (g.measureText(next).width <= wrap || cur === '' && words[i] === '') { cur = next; continue; }
          if (cur !== '') out.push(cur);
          cur = words[i];
          while (cur.length > 1 && g.measureText(cur).width > wrap) {
            var n = cur.length - 1;
            while (n > 1 && g.measureText(cur.slice(0, n)).width > wrap) --n;
            out.push(cur.slice(0, n));
            cur = cur.slice(n);
          }
        }
        out.push(cur);
      }
      return out;
    },
    // A label in DejaVu Sans Bold, as the desktop's font library lays it out: whole pixels above
    // and below the baseline, lines of wrapped words, no kerning (it reads none from this face).
    // Shaped in language lang (Marathi has letter forms of its own).
    layText: function (text, px, wrap, align, rgb, lang) {
      var page = MindiGlue.page();
      var g = MindiGlue.measure || (MindiGlue.measure = MindiGlue.canvasOf(1, 1).getContext('2d'));
      var font = 'bold ' + px + 'px ' + page.fontFamily;
      g.font = font;
      g.lang = lang;
      g.fontKerning = 'none';
      var m = g.measureText('Hg');
      var ascent = Math.ceil(m.fontBoundingBoxAscent), skip = ascent + Math.ceil(m.fontBoundingBoxDescent);
      var lines = MindiGlue.wrapLines(g, text, wrap);
      var widths = lines.map(function (l) { return Math.ceil(g.measureText(l).width); });
      var w = lines.length > 1 && wrap > 0 ? wrap : Math.max.apply(null, widths.concat([1]));
      var c = MindiGlue.canvasOf(w, skip * lines.length), t = c.getContext('2d');
      t.font = font;
      t.lang = lang;
      t.fontKerning = 'none';
      t.fillStyle = MindiGlue.css(rgb);
      t.textBaseline = 'alphabetic';
      for (var i = 0; i < lines.length; ++i) {
        var x = align === 0 ? 0 : align === 2 ? w - widths[i] : Math.floor((w - widths[i]) / 2);
        t.fillText(lines[i], x, i * skip + ascent);
      }
      return c;
    },
    // Called by the page once the first touch let sound start.
    startLoops: function () {
      var pending = MindiGlue.pendingLoops;
      MindiGlue.pendingLoops = {};
      for (var v in pending) _mindi_audio_play(+v, pending[v], 1);
    },
  },

  mindi_canvas_width__deps: ['$MindiGlue'],
  mindi_canvas_width: function () { return MindiGlue.page().canvas.width | 0; },
  mindi_canvas_height: function () { return MindiGlue.page().canvas.height | 0; },
  mindi_device_pixel_ratio: function () { return MindiGlue.page().dpr || 1; },

  mindi_sprite_atlas__deps: ['$MindiGlue'],
  mindi_sprite_atlas: function (name) {
    var page = MindiGlue.page(), s = page.atlas.sprites[UTF8ToString(name)];
    if (!s || !page.atlasPages[s[0]]) return 0;
    return MindiGlue.put({ atlas: s[0], ax: s[1], ay: s[2], aw: s[3], ah: s[4], gen: -1 });
  },

  mindi_sprite_pixels__deps: ['$MindiGlue'],
  mindi_sprite_pixels: function (rgba, w, h) {
    var c = MindiGlue.canvasOf(w, h), g = c.getContext('2d');
    var data = new ImageData(new Uint8ClampedArray(HEAPU8.slice(rgba, rgba + w * h * 4).buffer), w, h);
    g.putImageData(data, 0, 0);
    return MindiGlue.put({ img: c, sx: 0, sy: 0, sw: w, sh: h });
  },

  mindi_text_make__deps: ['$MindiGlue'],
  mindi_text_make: function (utf8, px, wrap, align, rgb, language) {
    var page = MindiGlue.page(), t0 = performance.now(), text = UTF8ToString(utf8), lang = UTF8ToString(language);
    // A page may lay out labels its own way (bench/web/text.mjs compares a glyph atlas).
    var made = page.textMaker ? page.textMaker(text, px, wrap, align, rgb, lang)
                              : MindiGlue.layText(text, px, wrap, align, rgb, lang);
    page.stats.textMs = (page.stats.textMs || 0) + (performance.now() - t0);
    page.stats.texts = (page.stats.texts || 0) + 1;
    return MindiGlue.put({ img: made, sx: 0, sy: 0, sw: made.width, sh: made.height, text: true });
  },
  mindi_text_width__deps: ['$MindiGlue'],
  mindi_text_width: function (h) { var e = MindiGlue.handles[h]; return e ? e.sw : 0; },
  mindi_text_height__deps: ['$MindiGlue'],
  mindi_text_height: function (h) { var e = MindiGlue.handles[h]; return e ? e.sh : 0; },

  mindi_format_number__deps: ['$MindiGlue'],
  mindi_format_number: function (language, decimal, grouped, out, outBytes) {
    var lang = UTF8ToString(language), key = lang + (grouped ? '|g' : '|p'), text;
    MindiGlue.numbers = MindiGlue.numbers || {};
    try {
      var f = MindiGlue.numbers[key] ||
          (MindiGlue.numbers[key] = new Intl.NumberFormat(lang, { useGrouping: !!grouped, maximumFractionDigits: 6 }));
      var d = UTF8ToString(decimal);
      // Whole numbers exactly (BigInt), numbers with a fraction as the C++ side rounded them.
      text = f.format(d.indexOf('.') < 0 ? BigInt(d) : Number(d));
    } catch (e) {
      return 0;
    }
    stringToUTF8(text, out, outBytes);
    return 1;
  },

  mindi_browser_languages: function (out, outBytes) {
    var list = (navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || 'en']);
    stringToUTF8(list.join(','), out, outBytes);
  },
  // The language the game shows now: the page's own (read aloud by screen readers in it) and the
  // name of its tab.
  mindi_show_language: function (code, title) {
    document.documentElement.lang = UTF8ToString(code);
    document.title = UTF8ToString(title);
  },
  mindi_lang_load__deps: ['$MindiGlue'],
  mindi_lang_load: function (code) {
    var c = UTF8ToString(code);
    MindiGlue.page().loadLanguage(c).then(function (ok) {
      Module.ccall('mindi_lang_loaded', null, ['string', 'number'], [c, ok ? 1 : 0]);
    });
  },

  mindi_handle_release__deps: ['$MindiGlue'],
  mindi_handle_release: function (h) {
    if (h > 0 && MindiGlue.handles[h]) {
      MindiGlue.handles[h] = null;
      MindiGlue.free.push(h);
    }
  },

  mindi_draw__deps: ['$MindiGlue'],
  mindi_draw: function (area, rects, rectCount, ops, opCount) {
    var page = MindiGlue.page(), ctx = page.ctx, F = HEAPF32, H = MindiGlue.handles;
    var t0 = performance.now();
    // Plain bilinear filtering: the art was resampled to the screen's scale, so it is drawn about 1:1.
    ctx.imageSmoothingQuality = 'low';
    var a = area >> 2, r0 = rects >> 2, o0 = ops >> 2;
    var ax = F[a], ay = F[a + 1], aw = F[a + 2], ah = F[a + 3];
    for (var r = 0; r < rectCount; ++r) {
      var rx = F[r0 + 4 * r], ry = F[r0 + 4 * r + 1], rw = F[r0 + 4 * r + 2], rh = F[r0 + 4 * r + 3];
      ctx.save();
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.beginPath();
      ctx.rect(rx, ry, rw, rh);
      ctx.clip();
      ctx.globalAlpha = 1;
      // The bars beside (or above) the table are felt, not black: a wide phone shows a lot of them.
      if (rx < ax || ry < ay || rx + rw > ax + aw || ry + rh > ay + ah) page.paintBars(ctx, ax, ay, aw, ah);
      var cx = Math.max(rx, ax), cy = Math.max(ry, ay);
      var cw = Math.min(rx + rw, ax + aw) - cx, ch = Math.min(ry + rh, ay + ah) - cy;
      ctx.fillStyle = '#000';
      if (cw > 0 && ch > 0) ctx.fillRect(cx, cy, cw, ch);
      ctx.beginPath();
      ctx.rect(F[a], F[a + 1], F[a + 2], F[a + 3]);
      ctx.clip();
      for (var i = 0; i < opCount; ++i) {
        var o = o0 + 14 * i;
        if (F[o + 10] >= rx + rw || F[o + 12] <= rx || F[o + 11] >= ry + rh || F[o + 13] <= ry) continue;
        var kind = F[o], rgb = F[o + 2];
        ctx.setTransform(F[o + 4], F[o + 5], F[o + 6], F[o + 7], F[o + 8], F[o + 9]);
        ctx.globalAlpha = F[o + 3];
        if (kind === 0) {
          ctx.fillStyle = MindiGlue.css(rgb);
          ctx.fillRect(0, 0, 1, 1);
          continue;
        }
        var e = H[F[o + 1]];
        if (!e) continue;
        e = MindiGlue.source(e);
        if (kind === 2) e = MindiGlue.tinted(MindiGlue.masked(e), rgb);
        else if (kind === 1) e = MindiGlue.tinted(e, rgb);
        ctx.drawImage(e.img, e.sx, e.sy, e.sw, e.sh, 0, 0, 1, 1);
      }
      ctx.restore();
    }
    page.onDrawn(performance.now() - t0, opCount, rectCount);
  },

  mindi_audio_clip__deps: ['$MindiGlue'],
  mindi_audio_clip: function (samples, frames, channels, rate) {
    // A buffer needs no AudioContext; that is made at the first touch, when sound may start.
    if (frames <= 0 || typeof AudioBuffer === 'undefined') return 0;
    var buffer;
    try {
      buffer = new AudioBuffer({ length: frames, numberOfChannels: channels, sampleRate: rate });
    } catch (e) {
      return 0;
    }
    var s = samples >> 1, pcm = HEAP16;
    for (var c = 0; c < channels; ++c) {
      var out = new Float32Array(frames);
      for (var i = 0, j = s + c; i < frames; ++i, j += channels) out[i] = pcm[j] / 32768;
      buffer.copyToChannel(out, c);
    }
    return MindiGlue.put({ buffer: buffer });
  },
  mindi_audio_play__deps: ['$MindiGlue', 'mindi_audio_stop'],
  mindi_audio_play: function (voice, clip, loop) {
    _mindi_audio_stop(voice);
    var ac = MindiGlue.page().audioContext(false), e = MindiGlue.handles[clip];
    if (!e || !e.buffer) return;
    if (!ac || ac.state !== 'running') {
      // Browsers hold sound back until the first touch; the music then starts from there.
      if (loop) MindiGlue.pendingLoops[voice] = clip;
      return;
    }
    var node = ac.createBufferSource();
    node.buffer = e.buffer;
    node.loop = !!loop;
    node.connect(ac.destination);
    node.onended = function () { if (MindiGlue.voices[voice] === node) delete MindiGlue.voices[voice]; };
    node.start();
    MindiGlue.voices[voice] = node;
  },
  mindi_audio_stop__deps: ['$MindiGlue'],
  mindi_audio_stop: function (voice) {
    delete MindiGlue.pendingLoops[voice];
    var node = MindiGlue.voices[voice];
    if (!node) return;
    delete MindiGlue.voices[voice];
    try { node.stop(); } catch (e) {}
  },

  mindi_http_start__deps: ['$MindiGlue', 'malloc', 'free'],
  mindi_http_start: function (id, url, post, body, timeoutMs, maxBytes) {
    var u = UTF8ToString(url), b = post ? UTF8ToString(body) : null;
    var ctrl = new AbortController(), timedOut = false;
    MindiGlue.requests[id] = ctrl;
    var timer = setTimeout(function () { timedOut = true; ctrl.abort(); }, timeoutMs);
    var finish = function (failed, code, bytes, error) {
      clearTimeout(timer);
      if (!(id in MindiGlue.requests)) return;  // cancelled: the reply is dropped
      delete MindiGlue.requests[id];
      var p = _malloc(bytes.length + 1);
      HEAPU8.set(bytes, p);
      HEAPU8[p + bytes.length] = 0;
      var n = lengthBytesUTF8(error) + 1, ep = _malloc(n);
      stringToUTF8(error, ep, n);
      Module['_mindi_http_done'](id, failed, code, p, bytes.length, ep);
      _free(p);
      _free(ep);
    };
    var init = { method: post ? 'POST' : 'GET', signal: ctrl.signal, credentials: 'same-origin', cache: 'no-store' };
    if (post) {
      init.body = b;
      init.headers = { 'Content-Type': 'application/x-www-form-urlencoded' };
    }
    fetch(u, init).then(function (resp) {
      var reader = resp.body ? resp.body.getReader() : null, chunks = [], total = 0;
      if (!reader) return finish(0, resp.status, new Uint8Array(0), '');
      var pump = function () {
        return reader.read().then(function (r) {
          if (r.done) {
            var all = new Uint8Array(total), at = 0;
            chunks.forEach(function (c) { all.set(c, at); at += c.length; });
            return finish(0, resp.status, all, '');
          }
          total += r.value.length;
          if (total > maxBytes) {
            ctrl.abort();
            return finish(1, 0, new Uint8Array(0), 'reply larger than ' + maxBytes + ' bytes');
          }
          chunks.push(r.value);
          return pump();
        });
      };
      return pump();
    }).catch(function (e) {
      finish(1, 0, new Uint8Array(0), timedOut ? 'timed out after ' + timeoutMs + ' ms' : String((e && e.message) || e));
    });
  },
  mindi_http_cancel__deps: ['$MindiGlue'],
  mindi_http_cancel: function (id) {
    var ctrl = MindiGlue.requests[id];
    delete MindiGlue.requests[id];
    if (ctrl) ctrl.abort();
  },

  mindi_url_allowed: function (url, why, whyBytes) {
    var text = UTF8ToString(url), u, reason = '';
    try { u = new URL(text); } catch (e) { reason = 'not a valid URL'; }
    if (u) {
      var scheme = u.protocol.replace(/:$/, '').toLowerCase(), host = u.hostname.toLowerCase();
      var loopback = host === 'localhost' || host === '[::1]' || /^127\.\d+\.\d+\.\d+$/.test(host);
      if (scheme !== 'https' && scheme !== 'http') reason = 'scheme "' + scheme + '" is not allowed (https only)';
      else if (!host) reason = 'no host in URL';
      // The page's own origin serves the profile service; the page came by the same road.
      else if (scheme === 'http' && !loopback && u.origin !== location.origin)
        reason = 'plain http is allowed only to loopback, not to "' + host + '"';
    }
    if (!reason) return 1;
    stringToUTF8(reason, why, whyBytes);
    return 0;
  },

  // The table service's WebSocket (see websocket_web.cpp). Text sent while it connects waits.
  mindi_ws_open__deps: ['$MindiGlue', 'malloc', 'free'],
  mindi_ws_open: function (id, url, connectTimeoutMs, maxBytes) {
    var tell = function (name, text) {
      var n = lengthBytesUTF8(text) + 1, p = _malloc(n);
      stringToUTF8(text, p, n);
      if (name === 'message') Module['_mindi_ws_message'](id, p, n - 1);
      else Module['_mindi_ws_closed'](id, p);
      _free(p);
    };
    var entry = { ws: null, early: [], done: false };
    var end = function (why) {
      if (entry.done) return;
      entry.done = true;
      clearTimeout(entry.timer);
      delete MindiGlue.sockets[id];
      try { if (entry.ws) entry.ws.close(); } catch (e) {}
      tell('closed', why);
    };
    MindiGlue.sockets = MindiGlue.sockets || {};
    MindiGlue.sockets[id] = entry;
    try {
      entry.ws = new WebSocket(UTF8ToString(url));
    } catch (e) {
      setTimeout(function () { end('cannot connect: ' + e.message); }, 0);
      return;
    }
    entry.timer = setTimeout(function () { end('timed out'); }, connectTimeoutMs);
    entry.ws.onopen = function () {
      entry.ws.opened = true;
      clearTimeout(entry.timer);
      if (entry.done) return;
      entry.early.forEach(function (t) { entry.ws.send(t); });
      entry.early = [];
      Module['_mindi_ws_opened'](id);
    };
    entry.ws.onmessage = function (ev) {
      if (entry.done) return;
      if (typeof ev.data !== 'string') return end('the server sent a binary message');
      if (ev.data.length > maxBytes) return end('message too large');
      tell('message', ev.data);
    };
    // The browser tells no more than this of why a connection failed; onclose always follows.
    entry.ws.onclose = function (ev) {
      if (entry.ws.opened !== true && ev.code === 1006) return end('cannot connect');
      end(ev.code === 1006 ? 'connection lost' : 'closed by the server (' + ev.code + (ev.reason ? ': ' + ev.reason : '') + ')');
    };
  },
  mindi_ws_send__deps: ['$MindiGlue'],
  mindi_ws_send: function (id, text, bytes) {
    var entry = (MindiGlue.sockets || {})[id];
    if (!entry || entry.done) return;
    var t = UTF8ToString(text, bytes);
    if (entry.ws && entry.ws.readyState === 1) entry.ws.send(t);
    else entry.early.push(t);
  },
  mindi_ws_close__deps: ['$MindiGlue'],
  mindi_ws_close: function (id) {
    var entry = (MindiGlue.sockets || {})[id];
    if (!entry) return;
    entry.done = true;
    clearTimeout(entry.timer);
    delete MindiGlue.sockets[id];
    try { if (entry.ws) entry.ws.close(1000); } catch (e) {}
  },

  mindi_copy_text: function (text) {
    if (!navigator.clipboard || !navigator.clipboard.writeText) return 0;
    navigator.clipboard.writeText(UTF8ToString(text)).catch(function () {});
    return 1;
  },
  mindi_page_address: function (out, outBytes) {
    stringToUTF8(location.origin + location.pathname, out, outBytes);
  },

  mindi_log__deps: ['$MindiGlue'],
  mindi_log: function (level, line) {
    MindiGlue.page().addLog(level, UTF8ToString(line));
  },
  mindi_screenshot__deps: ['$MindiGlue'],
  mindi_screenshot: function (name) {
    var page = MindiGlue.page();
    page.screenshots[UTF8ToString(name)] = page.canvas.toDataURL('image/png');
  },
  mindi_quit__deps: ['$MindiGlue'],
  mindi_quit: function () { MindiGlue.page().onQuit(); },
});
