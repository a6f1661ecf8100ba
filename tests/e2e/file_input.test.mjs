// A file the user picks in a page's file input reaches the page: the
// confined web process, which cannot see the user's folders, reads what
// the picker gave it, and a form posts it to the server.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startEnvironment, freshHome, waitUntil } from './lib/harness.mjs';
import { startHostedApp } from './lib/server.mjs';
import { startAttached, waitForUrl, inPage } from './lib/webview.mjs';

const env = await startEnvironment();
const uploads = [];
const hosted = await startHostedApp({
  'GET /': {
    body: `<!DOCTYPE html><title>Hosted</title>
      <form id="form" method="post" action="/upload" enctype="multipart/form-data"><input type="file" name="report" id="pick"></form>`,
  },
  'POST /upload': (req, res, body) => {
    uploads.push(String(body));
    return { body: '<!DOCTYPE html><title>Sent</title>' };
  },
});

env.test('a file picked in a file input is read by the page and sent with its form', async () => {
  const dirs = freshHome();
  const file = join(dirs.HOME, 'Documents-report.txt');
  writeFileSync(file, 'quarterly figures 4711\n');
  const { session } = await startAttached(env, { dirs });
  await waitForUrl(session, hosted.url);
  const input = await session.findElement('#pick');
  await session.call('POST', `/element/${input}/value`, { text: file });
  const read = await inPage(session, `
    const picked = document.getElementById('pick').files[0];
    done({ name: picked?.name, size: picked?.size, text: picked ? await picked.text() : null });`);
  assert.deepEqual(read, { name: 'Documents-report.txt', size: 23, text: 'quarterly figures 4711\n' });

  await session.executeScript("document.getElementById('form').submit();");
  const sent = await waitUntil(() => uploads[0], { timeout: 10000, message: 'the form to be posted' });
  assert.match(sent, /filename="Documents-report\.txt"\r\nContent-Type: text\/plain\r\n\r\nquarterly figures 4711\n/);
});
