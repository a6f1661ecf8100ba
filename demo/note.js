// The note is saved in localStorage on every change and read back on load.
'use strict';

const NOTE_KEY = 'quillmere-demo-note';
const note = document.getElementById('note');
const status = document.getElementById('note-status');

function said(text) {
  status.textContent = text;
}

note.value = localStorage.getItem(NOTE_KEY) ?? '';
said(note.value ? 'Read back from local storage.' : 'Nothing saved yet.');

note.addEventListener('input', () => {
  localStorage.setItem(NOTE_KEY, note.value);
  said(`Saved at ${new Date().toLocaleTimeString()}.`);
});

document.getElementById('clear-note').addEventListener('click', () => {
  localStorage.removeItem(NOTE_KEY);
  note.value = '';
  said('Cleared.');
});
