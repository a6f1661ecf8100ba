// Runs at the start of every top-frame document, in the program's own
// script world, and on the program's loading page asks WebKit to open a
// connection to the hosted application's origin: the lookup, TCP and TLS
// handshakes then happen while the loading page paints, and the hand-over's
// request finds the connection open. The page is checked here rather than
// with an allow list, which cannot name the loading page's address: it has
// no path ("kiln://localhost"), and a pattern's path never matches an empty
// one. The element changes nothing the page shows, and the page's own bytes
// stay as they are. No crossorigin attribute: the hand-over is a
// navigation, which goes out with credentials, and a connection opened
// without them is the one it may use.
if (location.protocol + '//' + location.host === __TEMPLATE_local_base__) {
  const link = document.createElement('link');
  link.rel = 'preconnect';
  link.href = __TEMPLATE_origin__;
  (document.head || document.documentElement).appendChild(link);
}
