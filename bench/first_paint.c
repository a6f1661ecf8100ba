/* Watches the X screen for the first paint of a solid colour and prints the
 * CLOCK_MONOTONIC time (nanoseconds) at which it appeared.
 *
 * Usage: first_paint RRGGBB TIMEOUT_MS
 *
 * It samples a few full-width rows of the root window every 2 ms and counts
 * the pixels of exactly that colour; 64 or more count as painted, so a stray
 * anti-aliased pixel of another widget does not. It prints "ready" once it
 * has looked at the screen once without finding the colour, so the harness
 * starts the program only after that, then the time, and exits 0; it exits 1
 * when the time-out passes first and 2 on a usage or display error. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long long now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static int count_matches(Display* display, Window root, int width, int height,
                         unsigned long colour) {
  const int rows[] = {height / 8, height / 4, height / 3, height / 2};
  int found = 0;
  for (size_t r = 0; r < sizeof rows / sizeof rows[0]; ++r) {
    XImage* image = XGetImage(display, root, 0, rows[r], (unsigned)width, 1, AllPlanes, ZPixmap);
    if (image == NULL) continue;
    for (int x = 0; x < width; ++x)
      if ((XGetPixel(image, x, 0) & 0xffffff) == colour) ++found;
    XDestroyImage(image);
  }
  return found;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s RRGGBB TIMEOUT_MS\n", argv[0]);
    return 2;
  }
  const unsigned long colour = strtoul(argv[1], NULL, 16);
  const long long deadline = now_ns() + atoll(argv[2]) * 1000000LL;
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "first_paint: cannot open the display\n");
    return 2;
  }
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const int width = DisplayWidth(display, screen);
  const int height = DisplayHeight(display, screen);
  int ready = 0;
  const struct timespec pause = {0, 2000000};
  while (now_ns() < deadline) {
    const long long sampled = now_ns();
    if (count_matches(display, root, width, height, colour) >= 64) {
      if (!ready) {
        fprintf(stderr, "first_paint: the colour is on screen before the start\n");
        return 2;
      }
      printf("%lld\n", sampled);
      return 0;
    }
    if (!ready) {
      printf("ready\n");
      fflush(stdout);
      ready = 1;
    }
    nanosleep(&pause, NULL);
  }
  return 1;
}
