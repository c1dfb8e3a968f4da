// Keeps Mindi playable offline: the page, the program and the art it uses are kept in a cache
// named after the build, served from there first, and replaced when a new build comes.
'use strict';
var VERSION = '@VERSION@';
var CORE = @CORE@;  // every file the page needs whatever the screen
var ART = @ART@;    // the atlas pages of each art scale; the page asks for the ones it uses
var LANG = @LANG@;  // each language's fonts and catalogue, kept once the page has used them
var CACHE = 'mindi-' + VERSION;

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) { return cache.addAll(CORE); }).then(function () {
    return self.skipWaiting();
  }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (keys) {
    return Promise.all(keys.filter(function (k) { return k.indexOf('mindi-') === 0 && k !== CACHE; })
      .map(function (k) { return caches.delete(k); }));
  }).then(function () { return self.clients.claim(); }));
});

// The page names the art it loaded; it came before this worker ran, so fetch it into the cache.
self.addEventListener('message', function (event) {
  var data = event.data || {};
  if (data.type !== 'mindi-keep' || !Array.isArray(data.files)) return;
  var wanted = data.files.filter(function (f) {
    return ART.indexOf(f) >= 0 || CORE.indexOf(f) >= 0 || LANG.indexOf(f) >= 0;
  });
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    return Promise.all(wanted.map(function (f) {
      return cache.match(f).then(function (hit) { return hit || cache.add(f); });
    }));
  }));
});

self.addEventListener('fetch', function (event) {
  var req = event.request;
  if (req.method !== 'GET') return;
  var url = new URL(req.url);
  if (url.origin !== self.location.origin) return;
  var scope = new URL(self.registration.scope);
  var path = url.pathname.indexOf(scope.pathname) === 0 ? url.pathname.slice(scope.pathname.length) : null;
  if (path === null) return;
  if (path === '') path = 'index.html';
  // Only the build's own files; the profile service and everything else go to the network.
  if (CORE.indexOf(path) < 0 && ART.indexOf(path) < 0 && LANG.indexOf(path) < 0) return;
  event.respondWith(caches.open(CACHE).then(function (cache) {
    return cache.match(path).then(function (hit) {
      if (hit) return hit;
      return fetch(req).then(function (resp) {
        if (resp.ok) cache.put(path, resp.clone());
        return resp;
      });
    });
  }));
});
