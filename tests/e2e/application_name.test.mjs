// Assistive technology lists the program by its human name, "Quillmere",
// not by its identifier, and reaches the page's own elements, which the
// confined web process offers through WebKit's proxy of the accessibility
// bus: the test starts the accessibility bus on the program's own session
// bus (at-spi2-core's launcher, whose bus starts the registry), reads the
// names of the applications registered there and walks the program's tree.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startEnvironment, Child, run, waitUntil, tempDir } from './lib/harness.mjs';
import { startHostedApp } from './lib/server.mjs';

const env = await startEnvironment();
const BUTTON = 'Send the quarterly report';
const hosted = await startHostedApp({ 'GET /': { body: `<!DOCTYPE html><title>Hosted</title><main><button>${BUTTON}</button></main>` } });

// The names of the applications on the accessibility bus that `busAddress`
// leads to.
const LIST_APPLICATIONS = `
import json, gi
gi.require_version('Atspi', '2.0')
from gi.repository import Atspi
desktop = Atspi.get_desktop(0)
names = []
for i in range(desktop.get_child_count()):
    child = desktop.get_child_at_index(i)
    if child is not None:
        names.append(child.get_name())
print(json.dumps(names))
`;

// The role and name of every accessible below the application named
// Quillmere, breadth first, at most 3000 of them and 40 levels down.
const WALK_PROGRAM = `
import json, gi
gi.require_version('Atspi', '2.0')
from gi.repository import Atspi
desktop = Atspi.get_desktop(0)
found = []
queue = []
for i in range(desktop.get_child_count()):
    child = desktop.get_child_at_index(i)
    if child is not None and child.get_name() == 'Quillmere':
        queue.append((child, 0))
while queue and len(found) < 3000:
    node, depth = queue.pop(0)
    try:
        found.append([node.get_role_name(), node.get_name()])
        if depth < 40:
            for i in range(node.get_child_count()):
                child = node.get_child_at_index(i)
                if child is not None:
                    queue.append((child, depth + 1))
    except Exception:
        pass
print(json.dumps(found))
`;

// Under LeakSanitizer, the rules of the sanitized runs plus two for this
// test alone: GTK's accessibility bridge opens its own libdbus connection to
// the accessibility bus and keeps it, with the messages it holds, until the
// process ends, and it keeps copies of what assistive technology asked of
// it (g_strdup under its message handler). Every other test runs without
// the bridge, so there a leak from libdbus (the colour-scheme listener's
// connection) is still reported. The bridge's copies are made through GLib,
// where a stack unwound by frame pointers ends (tests/lsan.supp), so this
// test alone unwinds whole stacks for its rule to see the bridge; that
// also widens the WebKit rule to whatever runs under a WebKit frame, which
// the other tests, unwinding as usual, still check.
function accessibilityLeakRules() {
  const options = process.env.LSAN_OPTIONS;
  const match = options && /(?:^|:)suppressions=([^:]+)/.exec(options);
  if (!match) return {};
  const rules = join(tempDir('qm-lsan-'), 'accessibility.supp');
  writeFileSync(
    rules,
    `${readFileSync(match[1], 'utf8')}\n# The accessibility bridge's bus connection, and what it keeps.\nleak:libdbus-1.so.3\nleak:libatk-bridge-2.0.so.0\n`,
  );
  return {
    LSAN_OPTIONS: options.replace(match[0], `${match[0].startsWith(':') ? ':' : ''}suppressions=${rules}`),
    ASAN_OPTIONS: `${process.env.ASAN_OPTIONS ?? ''}:fast_unwind_on_malloc=0`,
  };
}

async function askRegistry(busAddress, script, what) {
  const result = await run('/usr/bin/python3', ['-c', script], { env: env.toolEnv({ DBUS_SESSION_BUS_ADDRESS: busAddress }), timeout: 15000 });
  if (result.code !== 0) throw new Error(`${what} failed: ${result.stderr}`);
  return JSON.parse(result.stdout);
}
const applicationNames = (busAddress) => askRegistry(busAddress, LIST_APPLICATIONS, 'listing the applications');

env.test('the accessibility registry lists the program as Quillmere, with its page inside', async () => {
  const bus = await env.privateBus();
  // The launcher keeps its bus's socket in the runtime directory.
  const launcher = new Child('at-spi-bus-launcher', '/usr/libexec/at-spi-bus-launcher', ['--launch-immediately'], {
    env: env.toolEnv({ DBUS_SESSION_BUS_ADDRESS: bus.address, XDG_RUNTIME_DIR: tempDir('qm-a11y-') }),
  });
  launcher.reportOnFailure = true;
  env.adopt(launcher);
  await waitUntil(
    async () => {
      const answer = await run('gdbus', ['call', '--session', '--dest', 'org.a11y.Bus', '--object-path', '/org/a11y/bus', '--method', 'org.a11y.Bus.GetAddress'], {
        env: env.toolEnv({ DBUS_SESSION_BUS_ADDRESS: bus.address }),
      });
      return answer.code === 0;
    },
    { timeout: 15000, message: 'the accessibility bus' },
  );
  assert.deepEqual(await applicationNames(bus.address), []);

  // With the accessibility bridge on, as on a desktop.
  const app = await env.launch({ busAddress: bus.address, env: { NO_AT_BRIDGE: null, ...accessibilityLeakRules() } });
  await app.window();
  const names = await waitUntil(
    async () => {
      const found = await applicationNames(bus.address);
      return found.length > 0 && found;
    },
    { timeout: 15000, message: 'the program in the accessibility registry' },
  );
  assert.deepEqual(names, ['Quillmere']);

  // The hosted page's button, which only the confined web process knows.
  const button = await waitUntil(
    async () => (await askRegistry(bus.address, WALK_PROGRAM, 'walking the tree')).find(([, name]) => name === BUTTON),
    { timeout: 15000, message: `the page's button "${BUTTON}" in the accessibility tree` },
  );
  assert.equal(button[0], 'push button');
  assert.deepEqual(app.ownWarnings(), []);
  assert.doesNotMatch(app.stderr, /a11y bus/);
});
