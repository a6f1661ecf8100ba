// A hosted application whose answer can be held back: while held, each
// request for "/" is answered, well inside the program's no-answer bound
// (3 s in the loopback builds), with a redirect to the next hop, which
// starts the program's wait anew and keeps the load from committing, so the
// loading page (or the page before) stays up as long as a test needs.
// release() answers the hop waiting now with the hosted page.
import { startHostedApp } from './server.mjs';

export async function startHeldHostedApp(hostedPage) {
  let hops = 0;
  const waiting = new Set();
  const held = { holding: false };
  function hold() {
    if (!held.holding) return { body: hostedPage };
    return new Promise((resolve) => {
      const hop = {
        resolve,
        timer: setTimeout(() => {
          waiting.delete(hop);
          resolve({ status: 302, headers: { location: `/wait?${++hops}` }, body: '' });
        }, 1200),
      };
      waiting.add(hop);
    });
  }
  const server = await startHostedApp({ 'GET /': hold, 'GET /wait': hold });
  held.server = server;
  held.release = () => {
    held.holding = false;
    for (const hop of waiting) {
      clearTimeout(hop.timer);
      hop.resolve({ body: hostedPage });
    }
    waiting.clear();
  };
  return held;
}
