// The first page: asks the demo server who is signed in (the session cookie
// is HttpOnly, so only the server can read it) and shows either the greeting
// or the sign-in form.
'use strict';

async function showSession() {
  let session = { signedIn: false };
  try {
    const response = await fetch('session', { cache: 'no-store' });
    if (response.ok) session = await response.json();
  } catch {
    // Without an answer the form is shown; signing in tries the server again.
  }
  document.getElementById('signed-in').hidden = !session.signedIn;
  document.getElementById('signed-out').hidden = session.signedIn;
  if (session.signedIn) document.getElementById('greeting').textContent = `Hello, ${session.name}. You are signed in.`;
}

showSession();
