// Serves the built page on loopback, compressed (the site's Brotli copies, else gzip), with the
// right types for WebAssembly and the manifest. With --profile-server URL, /webserver/ goes to
// that profile service, so the page and its API share one origin as the page expects.
//
//   node web/serve.mjs --site build-web/site [--port 8070] [--host 127.0.0.1]
//                      [--profile-server http://127.0.0.1:8081] [--settings FILE]
import { createReadStream, existsSync, promises as fsp } from 'node:fs';
import { createServer, request as httpRequest } from 'node:http';
import { extname, join, normalize, sep } from 'node:path';
import { pipeline } from 'node:stream';
import { createGzip } from 'node:zlib';

const args = process.argv.slice(2);
const opt = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
};
const site = normalize(opt('--site', 'build-web/site'));
const host = opt('--host', '127.0.0.1');
// A port of its own: 8080 is the profile server's.
const DEFAULT_PORT = '8070';
const port = Number(opt('--port', DEFAULT_PORT));
const profile = opt('--profile-server', '');
// Another settings.json than the build's (tests run without ads, as the desktop's flow tests do).
const settingsFile = opt('--settings', '');
if (!Number.isInteger(port) || port < 0 || port > 65535) {
  console.error(`serve: bad port '${opt('--port')}'`);
  process.exit(2);
}
if (!existsSync(join(site, 'index.html'))) {
  console.error(`serve: no page in ${site} (scripts/web builds it)`);
  process.exit(1);
}
let upstream = null;
if (profile) {
  try {
    upstream = new URL(profile);
  } catch {
    console.error(`serve: bad profile server address '${profile}'`);
    process.exit(2);
  }
}

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm', '.json': 'application/json', '.webmanifest': 'application/manifest+json',
  '.webp': 'image/webp', '.png': 'image/png', '.ttf': 'font/ttf', '.txt': 'text/plain; charset=utf-8',
};
// Already compressed: gzip would only cost time.
const STORED = new Set(['.webp', '.png']);

function proxy(req, res) {
  // The page's own Host goes along, so the addresses the service builds (its pictures) point back
  // here, to the page's origin, as the page may only fetch from there.
  const out = httpRequest({
    protocol: upstream.protocol, hostname: upstream.hostname, port: upstream.port, method: req.method,
    path: req.url, headers: { ...req.headers, 'x-forwarded-host': req.headers.host || '' },
  }, (up) => {
    res.writeHead(up.statusCode || 502, up.headers);
    up.pipe(res);
  });
  out.on('error', (e) => {
    res.writeHead(502, { 'Content-Type': 'text/plain' });
    res.end(`profile service unreachable: ${e.message}\n`);
  });
  req.pipe(out);
}

const server = createServer(async (req, res) => {
  const url = new URL(req.url, 'http://localhost');
  if (upstream && url.pathname.startsWith('/webserver/')) return proxy(req, res);
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    res.writeHead(405, { Allow: 'GET, HEAD' });
    return res.end();
  }
  let path;
  try {
    path = decodeURIComponent(url.pathname);
  } catch {
    res.writeHead(400);
    return res.end();
  }
  if (path.endsWith('/')) path += 'index.html';
  // Nothing outside the site, and no dot-files.
  const rel = normalize(path).replace(/^[/\\]+/, '');
  if (rel.split(sep).some((part) => part.startsWith('.') || part === '')) {
    res.writeHead(404);
    return res.end();
  }
  const file = settingsFile && rel === 'settings.json' ? settingsFile : join(site, rel);
  let stat;
  try {
    stat = await fsp.stat(file);
  } catch {
    stat = null;
  }
  if (!stat || !stat.isFile()) {
    res.writeHead(404, { 'Content-Type': 'text/plain' });
    return res.end('not found\n');
  }
  const ext = extname(file);
  const etag = `"${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}"`;
  const headers = {
    'Content-Type': TYPES[ext] || 'application/octet-stream', ETag: etag, 'Cache-Control': 'no-cache',
    'X-Content-Type-Options': 'nosniff',
  };
  if (req.headers['if-none-match'] === etag) {
    res.writeHead(304, headers);
    return res.end();
  }
  // A Brotli copy the site made (site.mjs), when the browser takes it and it is of this file.
  const accepts = req.headers['accept-encoding'] || '';
  let packed = null;
  if (!STORED.has(ext) && /\bbr\b/.test(accepts)) {
    try {
      const b = await fsp.stat(file + '.br');
      if (b.isFile() && b.mtimeMs >= stat.mtimeMs) packed = b;
    } catch {
      packed = null;
    }
  }
  const gzip = !packed && !STORED.has(ext) && /\bgzip\b/.test(accepts);
  if (!STORED.has(ext)) headers.Vary = 'Accept-Encoding';
  if (packed) {
    headers['Content-Encoding'] = 'br';
    headers['Content-Length'] = packed.size;
  } else if (gzip) {
    headers['Content-Encoding'] = 'gzip';
  } else {
    headers['Content-Length'] = stat.size;
  }
  res.writeHead(200, headers);
  if (req.method === 'HEAD') return res.end();
  const body = createReadStream(packed ? file + '.br' : file);
  pipeline(gzip ? [body, createGzip({ level: 6 }), res] : [body, res], () => {});
});
// A port that is taken, or an address this machine does not have, is the user's to change: one line
// that says so, not a stack trace.
server.on('error', (e) => {
  const where = `${host}:${port}`;
  if (e.code === 'EADDRINUSE') {
    console.error(`serve: port ${port} on ${host} is already in use (another server?); choose another with --port N`);
  } else if (e.code === 'EACCES') {
    console.error(`serve: not allowed to listen on ${where}; choose a port above 1023 with --port N`);
  } else if (e.code === 'EADDRNOTAVAIL' || e.code === 'ENOTFOUND') {
    console.error(`serve: this machine has no address ${host}; choose another with --host ADDR`);
  } else {
    console.error(`serve: cannot listen on ${where}: ${e.message}`);
  }
  process.exit(1);
});
server.listen(port, host, () => {
  const { port: bound } = server.address();
  // The first line says where: the test harness reads it.
  console.log(`serving ${site} at http://${host}:${bound}/`);
});
