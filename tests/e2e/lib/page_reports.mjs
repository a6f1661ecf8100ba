// Pages under test tell the test what they saw by posting small JSON reports
// to the loopback server that serves them. This needs no automation session,
// so it also works while a page navigates or is taken from the page cache.
//
//   const reports = collectReports(server);      // adds POST /report
//   server.route('GET /', { body: page(`<script>report({ seen: 1 })</script>`) });
//   await reports.waitFor((r) => r.seen === 1);
import { waitUntil } from './harness.mjs';

// The page-side helper: report(value) posts value as JSON.
export const REPORT_SCRIPT = `<script>
function report(value) {
  const text = JSON.stringify(value);
  if (!navigator.sendBeacon('/report', text)) fetch('/report', { method: 'POST', body: text, keepalive: true });
}
</script>`;

// A whole HTML page with the report helper in its head.
export function page(body, { title = 'test page' } = {}) {
  return `<!doctype html><html><head><meta charset="utf-8"><title>${title}</title>${REPORT_SCRIPT}</head><body>${body}</body></html>`;
}

// Starts recording the reports that reach `server`. The returned list has
// waitFor(predicate, options), which resolves with the first report that
// matches, and clear().
export function collectReports(server) {
  const list = [];
  server.route('POST /report', (req, res, body) => {
    list.push(JSON.parse(body.toString('utf8')));
    return { status: 204 };
  });
  list.waitFor = (predicate, { timeout = 10000, message = 'a page report' } = {}) =>
    waitUntil(() => list.find(predicate), { timeout, message: `${message} (have ${JSON.stringify(list)})` });
  list.clear = () => list.splice(0, list.length);
  return list;
}
