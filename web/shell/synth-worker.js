// Makes the game's sounds off the page's thread while the page loads: the game's own
// synthesiser (mindi-synth.wasm) hands back each clip as 16-bit samples. The page names the
// clips a worker makes (the long music gets a worker of its own); none named: all of them.
'use strict';
importScripts('mindi-synth.js');
var synth = MindiSynth();
onmessage = function (e) {
  var wanted = (e.data && e.data.names) || null;
  synth.then(function (M) {
    var names = wanted || M.UTF8ToString(M._mindi_synth_names()).split(',');
    var out = M._malloc(12);
    names.forEach(function (name) {
      var n = M.lengthBytesUTF8(name) + 1, p = M._malloc(n);
      M.stringToUTF8(name, p, n);
      var data = M._mindi_synth(p, out);
      M._free(p);
      if (!data) return;
      var frames = M.HEAP32[out >> 2], channels = M.HEAP32[(out >> 2) + 1], rate = M.HEAP32[(out >> 2) + 2];
      var samples = M.HEAP16.slice(data >> 1, (data >> 1) + frames * channels);
      postMessage({ name: name, frames: frames, channels: channels, rate: rate, samples: samples }, [samples.buffer]);
    });
    postMessage({ done: true });
  }, function (err) {
    postMessage({ failed: String(err) });
  });
};
