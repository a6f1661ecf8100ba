// A page cannot fill the download folder by itself. Downloads are saved
// without a dialog when the user asked for them (one for each press) and
// when the hosted application's own page becomes a file; any other page or
// frame gets one download until the user's next press, and the rest are
// refused: nothing is written for them, and one message line says so each
// time a page goes past its one.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { startEnvironment, freshHome, waitUntil, sleep } from './lib/harness.mjs';
import { startHostedApp, startServer } from './lib/server.mjs';
import { page } from './lib/page_reports.mjs';
import { startAttached, waitForUrl, clickElement } from './lib/webview.mjs';

const env = await startEnvironment();
const hosted = await startHostedApp();
// Another site, framed by the hosted application.
const other = await startServer({ host: '127.0.0.2' });

function homeWithDownloads() {
  const dirs = freshHome();
  const downloads = join(dirs.HOME, 'Downloads');
  mkdirSync(downloads);
  writeFileSync(join(dirs.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  return { dirs, downloads };
}

// /f?n=NAME answers an attachment named NAME.
const attachments = (req) => {
  const name = new URL(req.url, 'http://x').searchParams.get('n');
  return { headers: { 'content-type': 'application/octet-stream', 'content-disposition': `attachment; filename="${name}"` }, body: `file ${name}` };
};
// /r?n=NAME redirects there, so that the file's address is not the one
// the page navigated to.
const redirect = (req) => ({ status: 302, headers: { location: `/f${new URL(req.url, 'http://x').search}` } });
for (const server of [hosted, other]) {
  server.route('GET /f', attachments);
  server.route('GET /r', redirect);
}

const lines = (app, pattern) => app.logLines().filter((line) => pattern.test(line.text));
const allowed = (app) => lines(app, /^download: .*: allowed, /);
const refused = (app) => lines(app, /^download: .* refused: /);
// The files the download folder holds once the downloads of `app` that were
// saved have all ended (each ends with one debug line).
async function settledFiles(app, downloads) {
  await waitUntil(() => lines(app, /^download: (finished|failed|cancelled)/).length >= allowed(app).length, {
    timeout: 20000,
    message: 'the saved downloads to end',
  });
  return readdirSync(downloads).sort();
}

// A frame of another site that starts downloads of its own, every 100 ms,
// each in a new frame of its own, for as long as it is shown.
const storm = (server, prefix) => `
  <script>
    let n = 0
    setInterval(() => {
      const f = document.createElement('iframe')
      f.src = '/f?n=${prefix}' + (n++) + '.bin'
      document.body.append(f)
    }, 100)
  </script>`;

env.test('a storm of downloads nobody asked for saves one file and says once that it refused the rest', async () => {
  const { dirs, downloads } = homeWithDownloads();
  other.route('GET /storm', { body: page(storm(other, 'storm-')) });
  hosted.route('GET /', { body: page(`<p id="content">hosted</p><iframe src="${other.url}storm"></iframe>`) });
  const { app, session } = await startAttached(env, { dirs });
  await waitForUrl(session, hosted.url);
  await waitUntil(() => refused(app).length >= 20, { timeout: 20000, message: '20 refused downloads' });
  assert.deepEqual(await settledFiles(app, downloads), ['storm-0.bin']);
  // One message line for the whole storm, the rest only in the debug log;
  // the page hears nothing and the program goes on.
  assert.deepEqual(
    refused(app).map((line) => line.level).filter((level) => level !== 'debug'),
    ['message'],
  );
  assert.equal(allowed(app).length, 1);
  assert.deepEqual(app.ownWarnings(), []);
});

env.test('the user\'s press gets its download while a frame storms, and one press gets no more than two', async () => {
  const { dirs, downloads } = homeWithDownloads();
  other.route('GET /storm', { body: page(storm(other, 'storm-')) });
  hosted.route('GET /', {
    body: page(`
      <a id="one" href="/r?n=asked.bin" style="position:absolute;left:40px;top:40px;font-size:40px">one</a>
      <button id="many" style="position:absolute;left:40px;top:140px;font-size:40px">many</button>
      <iframe src="${other.url}storm" style="position:absolute;left:40px;top:300px"></iframe>
      <script>
        // One press starts ten downloads, each in a frame of its own.
        document.getElementById('many').addEventListener('click', () => {
          for (let i = 0; i < 10; i++) {
            const f = document.createElement('iframe')
            f.src = '/f?n=many-' + i + '.bin'
            document.body.append(f)
          }
        })
      </script>`),
  });
  const { app, session } = await startAttached(env, { dirs });
  await waitForUrl(session, hosted.url);
  // The storm takes the one download a page may start by itself.
  await waitUntil(() => refused(app).length >= 5, { timeout: 20000, message: 'the storm refused' });

  await clickElement(app, session, 'one');
  await waitUntil(() => readdirSync(downloads).includes('asked.bin'), { timeout: 20000, message: 'the file the user asked for' });
  assert.ok(
    lines(app, /^download: .*\/[fr]\?n=asked\.bin: allowed, the user's press asked for it$/).length === 1,
    'saved as the press\'s own',
  );
  // The storm's frames, which go on, get at most the one a press gives back.
  await sleep(1500);
  const afterOne = (await settledFiles(app, downloads)).filter((name) => name.startsWith('storm-'));
  assert.ok(afterOne.length <= 2, `the storm saved ${afterOne}`);

  // The ten links of one press: the press's own and at most the one a page
  // may start by itself, whoever takes it first.
  await clickElement(app, session, 'many');
  await waitUntil(() => readdirSync(downloads).some((name) => name.startsWith('many-')), { timeout: 20000, message: 'the press\'s own download' });
  await sleep(1500);
  const files = await settledFiles(app, downloads);
  const fromMany = files.filter((name) => name.startsWith('many-'));
  const fromStorm = files.filter((name) => name.startsWith('storm-')).length - afterOne.length;
  assert.ok(fromMany.length + fromStorm <= 2 && fromMany.length >= 1, `one press saved ${fromMany} and ${fromStorm} of the storm`);
  assert.ok(lines(app, /^download: .*\/f\?n=many-\d\.bin refused: /).length >= 8, 'the other frames were refused');
});

env.test('the hosted application\'s own page becoming a file is always saved', async () => {
  const { dirs, downloads } = homeWithDownloads();
  // The page's own frame takes the one unasked download; then the page
  // itself goes to three files, one after the other, without a press.
  hosted.route('GET /', {
    body: page(`
      <iframe src="/f?n=frame.bin"></iframe>
      <script>
        const files = ['top-1.bin', 'top-2.bin', 'top-3.bin']
        files.forEach((name, i) => setTimeout(() => { location.href = (i === 2 ? '/r?n=' : '/f?n=') + name }, 1000 + i * 700))
      </script>`),
  });
  const { app, session } = await startAttached(env, { dirs });
  await waitForUrl(session, hosted.url);
  // The last one's download decided, then every saved one ended.
  await waitUntil(() => lines(app, /^download: .*top-3\.bin(: allowed| refused)/).length === 1, { timeout: 20000, message: 'the third file decided' });
  assert.deepEqual(await settledFiles(app, downloads), ['frame.bin', 'top-1.bin', 'top-2.bin', 'top-3.bin']);
  assert.equal(lines(app, /^download: .*\/[fr]\?n=top-\d\.bin: allowed, the hosted application's page became a file$/).length, 3);
  assert.deepEqual(refused(app), []);
});

env.test('another site in the main frame gets one file by itself, as a frame does', async () => {
  const { dirs, downloads } = homeWithDownloads();
  other.route('GET /away', {
    body: page(`
      <script>
        ;['away-1.bin', 'away-2.bin', 'away-3.bin'].forEach((name, i) => setTimeout(() => { location.href = '/f?n=' + name }, 500 + i * 1000))
      </script>`),
  });
  hosted.route('GET /', { body: page(`<script>setTimeout(() => { location.href = '${other.url}away' }, 300)</script>`) });
  const { app, session } = await startAttached(env, { dirs });
  await waitForUrl(session, `${other.url}away`);
  // The third file's download is decided last.
  await waitUntil(() => lines(app, /^download: .*away-3\.bin(: allowed| refused)/).length === 1, { timeout: 20000, message: 'the third file decided' });
  assert.deepEqual(await settledFiles(app, downloads), ['away-1.bin']);
});
