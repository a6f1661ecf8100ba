/* Watches the X screen for the first paint of solid colours and prints the
 * CLOCK_MONOTONIC time (nanoseconds) at which each appeared.
 *
 * Usage: first_paint TIMEOUT_MS RRGGBB...
 *
 * It samples a few full-width rows of the root window every 2 ms and counts
 * the pixels of exactly each colour; 64 or more count as painted, so a stray
 * anti-aliased pixel of another widget does not. It prints "ready" once it
 * has looked at the screen once without finding any of the colours, so the
 * harness starts the program only after that; then "RRGGBB TIME" for each
 * colour as it first appears. It exits 0 once all were seen, 1 when the
 * time-out passes first, 2 on a usage or display error or when a colour is
 * on screen before the start. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { kMaxColours = 8, kRows = 4, kEnough = 64 };

static long long now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

int main(int argc, char** argv) {
  if (argc < 3 || argc - 2 > kMaxColours) {
    fprintf(stderr, "usage: %s TIMEOUT_MS RRGGBB...\n", argv[0]);
    return 2;
  }
  const long long deadline = now_ns() + atoll(argv[1]) * 1000000LL;
  const int colours = argc - 2;
  unsigned long colour[kMaxColours];
  int seen[kMaxColours] = {0};
  for (int c = 0; c < colours; ++c) colour[c] = strtoul(argv[c + 2], NULL, 16);

  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "first_paint: cannot open the display\n");
    return 2;
  }
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const int width = DisplayWidth(display, screen);
  const int height = DisplayHeight(display, screen);
  const int rows[kRows] = {height / 8, height / 4, height / 3, height / 2};
  const struct timespec pause = {0, 2000000};
  int ready = 0, remaining = colours;
  while (now_ns() < deadline) {
    const long long sampled = now_ns();
    int found[kMaxColours] = {0};
    for (int r = 0; r < kRows; ++r) {
      XImage* image = XGetImage(display, root, 0, rows[r], (unsigned)width, 1, AllPlanes, ZPixmap);
      if (image == NULL) continue;
      for (int x = 0; x < width; ++x) {
        const unsigned long pixel = XGetPixel(image, x, 0) & 0xffffff;
        for (int c = 0; c < colours; ++c)
          if (pixel == colour[c]) ++found[c];
      }
      XDestroyImage(image);
    }
    for (int c = 0; c < colours; ++c) {
      if (seen[c] || found[c] < kEnough) continue;
      if (!ready) {
        fprintf(stderr, "first_paint: %06lx is on screen before the start\n", colour[c]);
        return 2;
      }
      seen[c] = 1;
      --remaining;
      printf("%06lx %lld\n", colour[c], sampled);
      fflush(stdout);
    }
    if (remaining == 0) return 0;
    if (!ready) {
      printf("ready\n");
      fflush(stdout);
      ready = 1;
    }
    nanosleep(&pause, NULL);
  }
  return 1;
}
