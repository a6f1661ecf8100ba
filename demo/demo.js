// Shared by every page of the demo. The program turns the mouse's back and
// forward buttons into mouse events for the page (button 3 and 4) before it
// moves through the history; the page notes which one it saw, and the page
// that comes into view says how the user got there.
'use strict';

const ARRIVAL_KEY = 'quillmere-demo-arrival';

addEventListener('mouseup', (event) => {
  if (event.button === 3) sessionStorage.setItem(ARRIVAL_KEY, 'back');
  if (event.button === 4) sessionStorage.setItem(ARRIVAL_KEY, 'forward');
});

// pageshow, not load: a page taken back from the page cache does not load again.
addEventListener('pageshow', () => {
  const how = sessionStorage.getItem(ARRIVAL_KEY);
  sessionStorage.removeItem(ARRIVAL_KEY);
  const line = document.getElementById('arrival');
  if (line) line.textContent = how ? `You came here with the mouse's ${how} button.` : '';
});
