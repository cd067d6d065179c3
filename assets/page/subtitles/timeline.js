// The subtitle timeline: dragging a word block's edge retimes it (the
// program learns only the released value), a click on the strip seeks, a
// pinch zooms, and the playhead follows the position the program pushes.
// Listeners sit on the whole document and act only on timeline elements,
// so the script runs on every step of the editor.
const KEY = '__tessarvoldeTimeline';
replacePrevious(KEY);

const MIN_WORD_MS = 50;
const TOUCH_HOLD_MS = 1500;
let drag = null;
let touchedAt = -Infinity;
let frame = 0;
let holdTimer = 0;
let stopped = false;

const intAttr = (el, name) => {
  const v = el.getAttribute(name);
  return v !== null && /^-?\d+$/.test(v) ? Number(v) : null;
};
const numAttr = (el, name) => {
  const v = Number(el ? el.getAttribute(name) : NaN);
  return Number.isFinite(v) ? v : 0;
};
const inside = (target, selector) => !!(target && target.closest && target.closest(selector));

function onDown(e) {
  if (inside(e.target, '.subtitle-timeline')) touch();
  const handle = e.target && e.target.closest ? e.target.closest('.tl-handle') : null;
  const block = handle ? handle.closest('.tl-word') : null;
  const strip = block ? block.closest('.tl-strip') : null;
  if (!strip) return;
  const line = intAttr(handle, 'data-line-idx');
  const word = intAttr(handle, 'data-word-idx');
  if (line === null || word === null) return;
  const start = intAttr(block, 'data-start-ms');
  const end = intAttr(block, 'data-end-ms');
  if (start === null || end === null) return;
  const blocks = Array.from(strip.querySelectorAll('.tl-word'));
  const i = blocks.indexOf(block);
  const prev = i > 0 ? intAttr(blocks[i - 1], 'data-end-ms') : null;
  const next = i + 1 < blocks.length ? intAttr(blocks[i + 1], 'data-start-ms') : null;
  drag = {
    line, word, edge: handle.getAttribute('data-edge'), start, end, block, handle,
    prevEnd: prev === null ? -Infinity : prev,
    nextStart: next === null ? Infinity : next,
    x: e.clientX, pxPerMs: numAttr(strip, 'data-px-per-ms'),
    domainStart: numAttr(strip, 'data-domain-start-ms'),
    pendingStart: start, pendingEnd: end,
  };
  handle.classList.add('dragging');
  e.preventDefault();
  e.stopPropagation();
}

function onMove(e) {
  if (!drag || !(drag.pxPerMs > 0)) return;
  const delta = Math.round((e.clientX - drag.x) / drag.pxPerMs);
  // The 50 ms minimum wins over the neighbour; no time goes below 0.
  if (drag.edge === 'start') {
    drag.pendingStart = Math.max(0, Math.min(Math.max(drag.prevEnd, drag.start + delta), drag.end - MIN_WORD_MS));
  } else if (drag.edge === 'end') {
    drag.pendingEnd = Math.max(0, Math.max(Math.min(drag.nextStart, drag.end + delta), drag.start + MIN_WORD_MS));
  } else {
    return;
  }
  drag.block.style.left = ((drag.pendingStart - drag.domainStart) * drag.pxPerMs) + 'px';
  drag.block.style.width = Math.max(2, (drag.pendingEnd - drag.pendingStart) * drag.pxPerMs) + 'px';
}

function onUp() {
  if (!drag) return;
  const d = drag;
  drag = null;
  for (const h of document.querySelectorAll('.tl-handle.dragging')) h.classList.remove('dragging');
  const old = d.edge === 'start' ? d.start : d.end;
  const now = d.edge === 'start' ? d.pendingStart : d.pendingEnd;
  if (now === old || (d.edge !== 'start' && d.edge !== 'end')) return;
  post({ kind: 'tl_commit', line: d.line, word: d.word, edge: d.edge, new_ms: now });
}

function onWheel(e) {
  if (!inside(e.target, '.subtitle-timeline')) return;
  touch();
  if (!e.ctrlKey) return;
  e.preventDefault();
  post({ kind: 'tl_zoom', delta_y: e.deltaY });
}

function onClick(e) {
  const strip = e.target && e.target.closest ? e.target.closest('.tl-strip') : null;
  if (!strip || inside(e.target, '.tl-handle')) return;
  const pxPerMs = numAttr(strip, 'data-px-per-ms');
  if (!(pxPerMs > 0)) return;
  const x = e.clientX - strip.getBoundingClientRect().left;
  const ms = Math.round(numAttr(strip, 'data-domain-start-ms') + x / pxPerMs);
  post({ kind: 'tl_seek', src_ms: Math.max(0, ms) });
}

// One frame each time something the playhead depends on changed (the
// position, the timeline's markup or size, the end of a hold): a frame asked
// for on every frame would wake the page at the display's rate while the
// editor stands still.
function follow() {
  if (!frame && !stopped) frame = requestAnimationFrame(followPlayhead);
}
// A touched timeline keeps its scroll for a while, then follows again.
function touch() {
  touchedAt = performance.now();
  clearTimeout(holdTimer);
  holdTimer = setTimeout(follow, TOUCH_HOLD_MS);
}

function followPlayhead() {
  frame = 0;
  const view = document.querySelector('.subtitle-timeline');
  if (!view) return;
  const pxPerMs = numAttr(view, 'data-px-per-ms');
  if (!(pxPerMs > 0)) return;
  const head = ((Number(window.__tessarvoldeSrcMs) || 0) - numAttr(view, 'data-domain-start-ms')) * pxPerMs;
  const line = view.querySelector('.tl-playhead');
  if (line) line.style.left = head.toFixed(1) + 'px';
  const held = TOUCH_HOLD_MS - (performance.now() - touchedAt);
  if (held > 0) {
    clearTimeout(holdTimer);
    holdTimer = setTimeout(follow, held);
    return;
  }
  const target = Math.max(0, head - view.clientWidth / 2);
  if (Math.abs(view.scrollLeft - target) >= 1) view.scrollLeft = target;
}

// A scroll the script did not make (keys, the scroll bar) is undone by the
// next follow, as while the position moves.
function onScroll(e) {
  if (e.target && e.target.classList && e.target.classList.contains('subtitle-timeline')) follow();
}

const capture = { capture: true };
// New markup (a zoom, another step's timeline) or a new size moves the line.
let markupObserver = null;
try {
  markupObserver = new MutationObserver(follow);
  markupObserver.observe(document.body, {childList: true, subtree: true, attributes: true,
                                         attributeFilter: ['data-px-per-ms', 'data-domain-start-ms']});
} catch (_) {}
const done = installOnly(KEY, [
  [document, 'mousedown', onDown, capture],
  [document, 'mousemove', onMove, capture],
  [document, 'mouseup', onUp, capture],
  [document, 'click', onClick, capture],
  [document, 'wheel', onWheel, { capture: true, passive: false }],
  [window, 'resize', follow, { passive: true }],
  [document, 'scroll', onScroll, { capture: true, passive: true }],
], () => {
  drag = null;
  stopped = true;
  cancelAnimationFrame(frame);
  clearTimeout(holdTimer);
  if (markupObserver) markupObserver.disconnect();
});
follow();

window.__tessarvoldeSrcMs = 0;
done.then(() => { stopped = true; });
while (!stopped) {
  let m;
  try {
    m = await Promise.race([recv(), done]);
  } catch (_) {
    await new Promise((r) => setTimeout(r, 1000));
    continue;
  }
  if (m && typeof m === 'object' && m.kind === 'src_ms') {
    const v = typeof m.v === 'number' ? m.v : 0;
    if (v !== window.__tessarvoldeSrcMs) {
      window.__tessarvoldeSrcMs = v;
      follow();
    }
  }
}
