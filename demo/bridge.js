// Shows whether the bridge object is there and what a command sent through
// it gets back.
'use strict';

const bridge = window.__KILN_INTERNALS__;
document.getElementById('bridge-present').textContent = bridge ? 'present' : 'absent (this page is not running in the program)';
document.getElementById('bridge-is-kiln').textContent = String(window.isKiln);

const result = document.getElementById('bridge-result');
document.getElementById('invoke-form').addEventListener('submit', async (event) => {
  event.preventDefault();
  if (!bridge) {
    result.textContent = 'There is no bridge in this browser.';
    return;
  }
  const command = document.getElementById('command').value.trim();
  result.textContent = '…';
  try {
    const value = await bridge.invoke(command, { title: 'Hello' });
    result.textContent = `Answered: ${JSON.stringify(value)}`;
  } catch (refusal) {
    result.textContent = `Refused: ${typeof refusal === 'string' ? refusal : JSON.stringify(refusal)}`;
  }
});
