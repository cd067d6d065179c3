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
}

}  // namespace tv::desktop
