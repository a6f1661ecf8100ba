// The generated download: a text file made in the page and saved through a
// link with a download name, the way a web application exports its data.
'use strict';

function stamp(date) {
  const two = (n) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}-${two(date.getHours())}${two(date.getMinutes())}${two(date.getSeconds())}`;
}

document.getElementById('download-generated').addEventListener('click', () => {
  const now = new Date();
  const note = localStorage.getItem('quillmere-demo-note') || '(no note yet: write one on the Note page)';
  const text = `Made by the Quillmere demo page at ${now.toString()}.\n\nYour note:\n${note}\n`;
  const url = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = `quillmere-note-${stamp(now)}.txt`;
  document.body.append(link);
  link.click();
  link.remove();
  // The download has its own copy of the data once it has started.
  setTimeout(() => URL.revokeObjectURL(url), 10000);
  document.getElementById('download-status').textContent = `Started ${link.download}; look in your download directory.`;
});

document.getElementById('download-named').addEventListener('click', () => {
  document.getElementById('download-status').textContent = 'Started quillmere-demo.txt; look in your download directory.';
});
