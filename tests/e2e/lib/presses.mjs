// The program saves a download without a dialog when the user's press asked
// for it; a page that starts downloads by itself gets one until the next
// press. A test that saves many files therefore presses once for each group
// of them, as a user would: the page from pressPage() has a button in its
// top left corner, and each real click on it (through X, so the frame's
// script reports the press) adds the next step's HTML to the page.
import { waitUntil } from './harness.mjs';
import { page } from './page_reports.mjs';
import { xdotool } from './x11.mjs';

// A whole page whose button adds `steps[i]` (HTML; a frame's srcdoc may
// hold a script, which runs in the frame) at the i-th click.
export function pressPage(steps) {
  const encoded = JSON.stringify(steps).replace(/</g, '\\u003c');
  return page(`
    <button id="qm-next" style="position:fixed;left:0;top:0;width:160px;height:60px;margin:0">next</button>
    <div id="qm-steps"></div>
    <script>
      const steps = ${encoded}
      let next = 0
      document.getElementById('qm-next').addEventListener('click', () => {
        if (next < steps.length) document.getElementById('qm-steps').insertAdjacentHTML('beforeend', steps[next++])
      })
    </script>`);
}

// How many downloads of `app` were allowed (a debug line each).
export const allowedDownloads = (app) => app.logLines().filter((line) => /^download: .*: allowed, /.test(line.text)).length;

// Once the page from pressPage() at `url` has loaded, clicks its button
// once for each entry of `counts`, the number of downloads that click's
// step starts, and waits until that many more were allowed before the next
// click, so that each press's downloads are its own.
export async function pressThrough(app, url, counts) {
  const window = await app.window();
  await app.waitForLog(`load finished: ${url}`, { timeout: 20000 });
  let want = allowedDownloads(app);
  for (const [index, count] of counts.entries()) {
    await xdotool(app.display, 'mousemove', '--window', window, 80, 30, 'click', 1);
    want += count;
    await waitUntil(() => allowedDownloads(app) >= want, {
      timeout: 20000,
      message: `press ${index + 1}: ${count} downloads allowed (${want} in all)`,
    });
  }
}
