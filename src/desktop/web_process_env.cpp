#include "desktop/web_process_env.h"

#include <cstdlib>

namespace tv::desktop {

void set_web_process_rendering_env() {
  // With no GPU, WebKit paints and composites the page through the software
  // GL, whose rasterizer splits every frame over one thread per core. While
  // a video plays the page changes a dozen times a second, and the split
  // frames cost the web process three to four cores on an idle machine
  // against one when each is drawn on the compositing thread itself.
  setenv("LP_NUM_THREADS", "0", 0);
  // For the same reason the page's tiles are painted by WebKit's own CPU
  // rasterizer rather than through the software GL: on a loaded machine a
  // full home's first frame took the web process about a second longer
  // through the GL, and held more memory.
  setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
  // WebKit's own allocator gives the memory a frame freed back to the
  // system within moments, and the next frame takes it again: while a video
  // played, a third of the page's main thread went to zeroing freshly faulted
  // pages, and the allocator's scavenger (unmapping, with a TLB shootdown on
  // every core the process ran on) cost the caption view's process more than
  // its page did. The C library's allocator keeps what it freed for the next
  // frame. The pages are the program's own, not the web's, so the hardening
  // the other allocator adds against hostile scripts is not what they need.
  setenv("Malloc", "1", 0);
}

void set_window_rendering_env() {
  // The page arrives as pixels in this process's memory, painted on the
  // CPU, and every frame of it redraws the whole window. Drawn the toolkit's
  // default way, each redraw first makes a window-sized picture in the X
  // server, fills it, draws the page into it and copies it onto the window:
  // while an import's progress bar slid, the X server of a machine without
  // a GPU spent a whole core on that alone. Composed here and handed over in
  // one shared-memory copy, the X server's part fell to a twentieth of a
  // core and the frames' whole cost, this process's included, to half.
  setenv("GDK_RENDERING", "image", 0);
}

}  // namespace tv::desktop
