#pragma once
// What the benchmarks that time a change to the root's page against a
// hand-written floor share: bringing the page to rest between samples,
// waiting for a value, the copy of a part of the page that the hand-written
// side changes instead of the original, and the alternating runs.

#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "root_page.h"

namespace tv::bench {

class PageDriver {
 public:
  PageDriver(desktop::WebViewHost& host, Page& page) : host_(host), page_(page) {}

  desktop::WebViewHost& host() { return host_; }
  Page& page() { return page_; }
  std::string eval(const std::string& js) { return page_.eval(js); }

  // What the program has to send is sent and laid out.
  void settle() {
    host_.runtime().flush();
    page_.layout();
  }
  // Also lets what the last change asked for (pictures, covers: each a
  // request and a repaint) land, so neither side's clock counts the other's
  // leftovers.
  void quiet(double ms) {
    settle();
    page_.run_for(ms);
    page_.layout();
  }
  // Runs until the page's value of `js` is `want`; false after `limit_ms`.
  bool until(const std::string& js, const std::string& want, double limit_ms) {
    const double end = now_ms() + limit_ms;
    while (now_ms() < end) {
      if (page_.eval(js) == want) return true;
      page_.run_for(5);
    }
    return false;
  }

 private:
  desktop::WebViewHost& host_;
  Page& page_;
};

// `handCopy.make(element)` hides the element and puts a copy (of class
// "hand-copy") in its place, which it returns for the hand-written side to
// change; `handCopy.drop()` removes the copy and shows the original again,
// as the program left it. A copy whose making is costly (pictures to decode
// again) is kept over several runs, `handCopy.showCopy(on)` choosing which
// of the two shows, so the making never spills into a timed run.
inline constexpr const char* kHandCopyScript = R"JS(
window.handCopy = (function () {
  let original = null, copy = null;
  return {
    make(element) {
      original = element;
      copy = element.cloneNode(true);
      copy.classList.add('hand-copy');
      original.parentNode.insertBefore(copy, original);
      this.showCopy(true);
      return copy;
    },
    showCopy(on) {
      copy.style.display = on ? '' : 'none';
      original.style.display = on ? 'none' : '';
    },
    drop() {
      copy.remove();
      original.style.display = '';
      original = copy = null;
    },
  };
})();
0
)JS";

// TV_BENCH_ONLY=<part of a name> runs only the matching operations.
inline bool chosen(std::string_view name) {
  const char* only = std::getenv("TV_BENCH_ONLY");
  return !only || name.find(only) != std::string_view::npos;
}

// Each side `runs` times, given the run's number; which side goes first
// alternates, so a slow spell of the machine does not always land on one.
inline void alternate(int runs, const std::function<void(int)>& framework, const std::function<void(int)>& floor) {
  for (int i = 0; i < runs; ++i) {
    if (i % 2 == 0) {
      framework(i);
      floor(i);
    } else {
      floor(i);
      framework(i);
    }
  }
}

}  // namespace tv::bench
