/* Watches what the screen shows, frame by frame: every time something is
 * drawn on $DISPLAY (XDamage on the root window reports drawing in every
 * window on it) the whole screen is read back and one line is printed,
 *
 *   <ms since start> <bright per mille> <mean brightness>
 *
 * where a pixel is bright when each of its channels is at least 200 of 255,
 * and brightness is the mean of the three channels. Reading the screen takes
 * a few milliseconds, so a frame that stays up for less may be missed; the
 * damage that comes meanwhile is read in the next sample.
 *
 * Usage: frame_watch MILLISECONDS. Prints "ready" once it watches, and
 * ends after MILLISECONDS. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

static void sample(Display* display, Window root, int width, int height, long start) {
  XImage* image =
      XGetImage(display, root, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
  if (image == NULL) return;
  unsigned long bright = 0;
  double sum = 0;
  const unsigned long rs = image->red_mask, gs = image->green_mask, bs = image->blue_mask;
  /* 24-bit TrueColor screens keep 8 bits a channel; shift each mask down. */
  int r_shift = 0, g_shift = 0, b_shift = 0;
  while (rs && !((rs >> r_shift) & 1)) r_shift++;
  while (gs && !((gs >> g_shift) & 1)) g_shift++;
  while (bs && !((bs >> b_shift) & 1)) b_shift++;
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      /* A 32-bit pixel is read in place; XGetPixel takes several times as
       * long, and a slow read misses frames. */
      const unsigned long pixel =
          image->bits_per_pixel == 32 && image->byte_order == LSBFirst
              ? ((const unsigned int*)(image->data + (long)y * image->bytes_per_line))[x]
              : XGetPixel(image, x, y);
      const unsigned r = (unsigned)((pixel & rs) >> r_shift);
      const unsigned g = (unsigned)((pixel & gs) >> g_shift);
      const unsigned b = (unsigned)((pixel & bs) >> b_shift);
      if (r >= 200 && g >= 200 && b >= 200) bright++;
      sum += (r + g + b) / 3.0;
    }
  }
  const double pixels = (double)width * height;
  printf("%ld %ld %.1f\n", now_ms() - start, (long)(bright * 1000.0 / pixels + 0.5), sum / pixels);
  fflush(stdout);
  XDestroyImage(image);
}

int main(int argc, char** argv) {
  if (argc != 2 || atol(argv[1]) <= 0) {
    fprintf(stderr, "usage: %s MILLISECONDS\n", argv[0]);
    return 2;
  }
  const long duration = atol(argv[1]);
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "%s: cannot open display\n", argv[0]);
    return 1;
  }
  int event_base = 0, error_base = 0;
  if (!XDamageQueryExtension(display, &event_base, &error_base)) {
    fprintf(stderr, "%s: the display has no DAMAGE extension\n", argv[0]);
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  if (attributes.depth != 24 && attributes.depth != 32) {
    fprintf(stderr, "%s: a screen of depth %d is not read here\n", argv[0], attributes.depth);
    return 1;
  }
  const Damage damage = XDamageCreate(display, root, XDamageReportNonEmpty);
  const long start = now_ms();
  puts("ready");
  sample(display, root, attributes.width, attributes.height, start);
  struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
  for (;;) {
    const long left = duration - (now_ms() - start);
    if (left <= 0) break;
    if (!XPending(display) && poll(&fd, 1, (int)left) <= 0) continue;
    int damaged = 0;
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == event_base + XDamageNotify) damaged = 1;
    }
    if (!damaged) continue;
    /* Cleared before the read, so drawing during the read is reported
     * again and read in the next sample. */
    XDamageSubtract(display, damage, None, None);
    sample(display, root, attributes.width, attributes.height, start);
  }
  XDamageDestroy(display, damage);
  XCloseDisplay(display);
  return 0;
}
