// Lists every drag event that reaches the drop zone with what it carries:
// the kinds of data (dataTransfer.types) and the number of files. The zone
// accepts the drag as a page that takes files would; the program takes the
// drop before the page gets it.
'use strict';

const zone = document.getElementById('drop-zone');
const log = document.getElementById('drop-log');
const summary = document.getElementById('drop-summary');
let lastOver = 0;
let sawDrag = false;
let sawDrop = false;

function note(event) {
  const types = event.dataTransfer ? [...event.dataTransfer.types] : [];
  const files = event.dataTransfer ? event.dataTransfer.files.length : 0;
  const item = document.createElement('li');
  item.textContent = `${new Date().toLocaleTimeString()}  ${event.type}  types: ${types.join(', ') || '(none)'}  files: ${files}`;
  log.prepend(item);
  while (log.children.length > 50) log.lastElementChild.remove();
}

function explain() {
  if (sawDrop) summary.textContent = 'The page received a drop.';
  else if (sawDrag) summary.textContent = 'The page saw the drag, and no drop: the program took the files.';
}

for (const type of ['dragenter', 'dragover', 'dragleave', 'drop']) {
  zone.addEventListener(type, (event) => {
    event.preventDefault();
    // dragover comes many times a second; one line a second is enough.
    if (type === 'dragover' && Date.now() - lastOver < 1000) return;
    if (type === 'dragover') lastOver = Date.now();
    if (type === 'dragenter') zone.classList.add('over');
    if (type === 'dragleave' || type === 'drop') zone.classList.remove('over');
    sawDrag = true;
    if (type === 'drop') sawDrop = true;
    note(event);
    explain();
  });
}
