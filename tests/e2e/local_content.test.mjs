// The loading page on kiln://localhost, the answers of the local content
// scheme as a page sees them, and the hand-over to the hosted application.
import assert from 'node:assert/strict';
import { startEnvironment, sleep, hostedAppPort } from './lib/harness.mjs';
import { startHostedApp } from './lib/server.mjs';
import { startAttached, waitForUrl } from './lib/webview.mjs';

const env = await startEnvironment();
const hosted = await startHostedApp({
  'GET /': { body: '<!DOCTYPE html><title>Hosted</title><p id="hosted">hosted application</p>' },
});

env.test('the loading page hands over to the hosted application exactly once', async () => {
  const before = hosted.requests('/').length;
  const { app, session } = await startAttached(env);
  assert.equal(hosted.url, `http://127.0.0.1:${hostedAppPort()}/`);
  await waitForUrl(session, hosted.url);
  assert.equal(await session.getTitle(), 'Hosted');
  // Nothing asks for the address a second time within this time: a sleep
  // is the test.
  await sleep(1000);
  assert.equal(hosted.requests('/').length - before, 1);
  assert.ok(app.running);
});

env.test('kiln://localhost shows the loading page', async () => {
  const { session } = await startAttached(env);
  await waitForUrl(session, hosted.url);
  await session.navigate('kiln://localhost');
  assert.equal(await session.getTitle(), 'Quillmere');
  const look = await session.executeScript(`
    const spinner = getComputedStyle(document.querySelector('.loading > .spinner'));
    return {
      text: document.querySelector('.loading > p').textContent,
      spinner: [spinner.width, spinner.height, spinner.borderTopColor, spinner.borderLeftColor,
                spinner.animationName, spinner.animationDuration, spinner.animationIterationCount],
      background: getComputedStyle(document.body).backgroundColor,
      scripts: document.scripts.length,
    };`);
  assert.deepEqual(look, {
    text: 'Loading Quillmere...',
    spinner: ['40px', '40px', 'rgb(52, 152, 219)', 'rgb(224, 224, 224)', 'spin', '1s', 'infinite'],
    background: 'rgb(245, 245, 245)',
    scripts: 0,
  });
  // The hand-over script ran once, at the first commit: this page stays,
  // and may not be left within this time: a sleep is the test.
  await sleep(500);
  assert.equal(await session.getUrl(), 'kiln://localhost');
});

env.test('the local content scheme answers as a page sees it', async () => {
  const { session } = await startAttached(env);
  await waitForUrl(session, hosted.url);
  await session.navigate('kiln://localhost/');
  const page = await session.executeScript('return document.documentElement.outerHTML.length;');
  assert.ok(page > 1000);
  const answers = await session.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const addresses = arguments[0];
     Promise.all(addresses.map(async ([address, method]) => {
       try {
         const response = await fetch(address, { method, body: method === 'POST' ? 'x=1' : undefined });
         const text = await response.text();
         return { address, method, status: response.status,
                  type: response.headers.get('content-type'), mode: response.type,
                  origin: response.headers.get('access-control-allow-origin'),
                  length: text.length, title: /<title>([^<]*)/.exec(text)?.[1] ?? null };
       } catch (error) {
         return { address, method, error: String(error) };
       }
     })).then(done);`,
    [
      [
        ['kiln://localhost', 'GET'],
        ['kiln://localhost/', 'GET'],
        ['kiln://localhost/index.html', 'GET'],
        ['kiln://localhost/index.html?x=1#top', 'GET'],
        ['kiln://localhost/app.js', 'GET'],
        ['kiln://localhost/%69ndex.html', 'GET'],
        ['kiln://otherhost/anything', 'GET'],
        ['kiln://localhost/index.html', 'POST'],
      ],
    ],
  );
  for (const answer of answers) {
    // Another host is another origin: its fetch only succeeds in CORS mode
    // because the answer allows kiln://localhost, and the header itself is
    // then hidden from the page.
    const crossOrigin = answer.address.startsWith('kiln://otherhost');
    assert.deepEqual(
      answer,
      {
        address: answer.address,
        method: answer.method,
        status: 200,
        type: 'text/html',
        mode: crossOrigin ? 'cors' : 'basic',
        origin: crossOrigin ? null : 'kiln://localhost',
        length: 1120,
        title: 'Quillmere',
      },
      JSON.stringify(answer),
    );
  }
});
