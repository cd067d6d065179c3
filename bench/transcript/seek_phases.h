#pragma once
// With TV_BENCH_PHASES set, the transcript bench splits the page's work of
// each change by phase: every patch the page applies while the split is on
// is timed in parts (its removals, the rest of its operations, the style and
// the layout they leave, forced at once, the observers that run after it,
// and the frame that paints it), with its size in operations and nodes, and
// when it came (`at`, ms from the seek; `seen`: when the program saw the
// word in view).
// Forcing style and layout apart costs a little: these figures explain the
// timed ones, they are not them.

namespace tv::bench {

inline constexpr const char* kSeekPhases = R"JS(
window.__phases = (function () {
  const log = [];
  let on = false;
  let since = 0;
  const apply = __tv.apply;
  // A clone among many siblings counts as its root and its texts.
  const nodesIn = (node) => {
    if (node.length === 5) return 1 + node[2].length;
    let n = 1;
    if (node.length === 6) for (const c of node[5]) n += nodesIn(c);
    return n;
  };
  __tv.apply = function (batch) {
    if (!on) return apply(batch);
    const e = {at: Math.round(performance.now() - since), ops: batch.length, removedNodes: 0, builtNodes: 0,
               clones: 0};
    for (const op of batch) {
      e.kinds = (e.kinds || '') + op[0] + ',';
      if (op[0] === 3 || op[0] === 5 || op[0] === 6) e.kinds += JSON.stringify(op).slice(0, 80) + ';';
      if (op[0] === 9 || op[0] === 13) {
        const n = __tv.node(op[1]);
        if (n) e.removedNodes += (op[0] === 9 ? 1 : 0) + (n.getElementsByTagName ? n.getElementsByTagName('*').length : 0);
      } else if (op[0] === 14) e.builtNodes += nodesIn(op[3]);
      else if (op[0] === 16) e.clones++;
      else if (op[0] === 1 || op[0] === 2) e.builtNodes++;
    }
    const t0 = performance.now();
    apply(batch.filter((op) => op[0] === 9 || op[0] === 13));
    const t1 = performance.now();
    apply(batch.filter((op) => op[0] !== 9 && op[0] !== 13));
    const t2 = performance.now();
    let built = null;
    for (const op of batch) if (op[0] === 14) built = __tv.node(op[3][0]);
    if (built) getComputedStyle(built).color;
    const t3 = performance.now();
    document.body.offsetHeight;
    const t4 = performance.now();
    e.remove = t1 - t0;
    e.build = t2 - t1;
    e.style = t3 - t2;
    e.layout = t4 - t3;
    queueMicrotask(() => { e.observers = performance.now() - t4; });
    requestAnimationFrame(() => {
      const r = performance.now();
      setTimeout(() => { e.frame = performance.now() - r; }, 0);
    });
    log.push(e);
  };
  return {
    start() { log.length = 0; on = true; since = performance.now(); return true; },
    // When the program saw the word in view, on the same clock as the patches' `at`.
    seen() { log.push({seen: Math.round(performance.now() - since)}); return true; },
    stop() { on = false; return log; },
  };
})();
true
)JS";

// The same calls with nothing split: the page's work of each seek as (f)
// times it, over as many seeks as asked.
inline constexpr const char* kSeekUnsplit =
    "window.__phases = {start() { return true; }, seen() { return true; }, stop() { return []; }}; true";

}  // namespace tv::bench
