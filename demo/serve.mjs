// The demo's server: serves this folder on 127.0.0.1 and answers the three
// requests that need a server, signing in, signing out and "who is signed
// in". It uses the end-to-end tests' HTTP server, so the demo and the tests
// serve pages the same way.
//
//   node demo/serve.mjs [--port=47380]
//
// It listens on the loopback address only: the demo is for the person at
// this machine, and nothing else should reach it.
import { dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { listen } from '../tests/e2e/lib/http_server.mjs';

const DEFAULT_PORT = 47380;
const HOST = '127.0.0.1';
const FOLDER = dirname(fileURLToPath(import.meta.url));
const COOKIE = 'quillmere_demo_user';
// A lasting cookie (30 days), so the session survives closing the program.
const COOKIE_LIFETIME = 30 * 24 * 60 * 60;
const NAME_LIMIT = 40;
// The longest request body the server reads. The sign-in form sends a name
// of at most a few hundred bytes; and since any page in a browser on this
// machine can post a form here without asking first, a longer body is
// refused before it costs memory.
const BODY_LIMIT = 8 * 1024;

function portFrom(args) {
  const option = args.find((arg) => arg.startsWith('--port='));
  if (!option) return DEFAULT_PORT;
  const port = Number(option.slice('--port='.length));
  if (!Number.isInteger(port) || port < 1 || port > 65535) {
    console.error(`demo server: "${option}" is not a port number (1 to 65535)`);
    process.exit(2);
  }
  return port;
}

function cookieValue(header, name) {
  for (const part of (header ?? '').split(';')) {
    const [key, ...rest] = part.trim().split('=');
    if (key === name) {
      try {
        return decodeURIComponent(rest.join('='));
      } catch {
        return null;
      }
    }
  }
  return null;
}

// A name as the page shows it: trimmed, without control characters, at most
// NAME_LIMIT characters; empty when nothing is left.
function cleanName(text) {
  return [...(text ?? '').replace(/[\p{Cc}\p{Cf}]/gu, '').trim()].slice(0, NAME_LIMIT).join('');
}

const seeOther = (cookie) => ({
  status: 303,
  headers: { location: './', 'set-cookie': cookie, 'cache-control': 'no-store' },
});

const routes = {
  'POST /sign-in': (req, res, body) => {
    const name = cleanName(new URLSearchParams(body.toString('utf8')).get('name'));
    if (!name) return { status: 303, headers: { location: './' } };
    // HttpOnly: the page learns the name from /session, as a real session would.
    return seeOther(`${COOKIE}=${encodeURIComponent(name)}; Max-Age=${COOKIE_LIFETIME}; Path=/; HttpOnly; SameSite=Lax`);
  },
  'POST /sign-out': () => seeOther(`${COOKIE}=; Max-Age=0; Path=/; HttpOnly; SameSite=Lax`),
  'GET /session': (req) => {
    const name = cleanName(cookieValue(req.headers.cookie, COOKIE));
    return {
      headers: { 'content-type': 'application/json; charset=utf-8', 'cache-control': 'no-store' },
      body: JSON.stringify(name ? { signedIn: true, name } : { signedIn: false }),
    };
  },
};

const port = portFrom(process.argv.slice(2));
let server;
try {
  server = await listen({ host: HOST, port, routes, folder: FOLDER, keepLog: false, bodyLimit: BODY_LIMIT });
} catch (error) {
  if (error.code === 'EADDRINUSE') {
    console.error(
      `demo server: port ${port} on ${HOST} is already in use, perhaps by another demo that is still running.\n` +
        `Close that one, or see what holds the port with: ss -ltnp 'sport = :${port}'`,
    );
  } else {
    console.error(`demo server: cannot listen on ${HOST}:${port}: ${error.message}`);
  }
  process.exit(3);
}
console.log(`demo server: serving ${FOLDER} at ${server.url}`);

for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => server.close().then(() => process.exit(0)));
}
