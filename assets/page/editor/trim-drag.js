// Trim drags on the transcript strip's carets and the trim bar's handles.
// The page repaints both surfaces live; one second after the last release
// the settled range goes to the program once.
const KEY = '__tessarvoldeTrimDrag';
replacePrevious(KEY);

const SETTLE_MS = 1000;
const MIN_BAR_GAP_MS = 100;
let dragging = null;  // 'word-start' | 'word-end' | 'bar-start' | 'bar-end'
let curStart = 0;
let curEnd = 0;
let barLo = 0;
let barHi = 0;
let track = null;
let settle = null;

const intAttr = (el, name) => {
  const v = el ? Number(el.getAttribute(name)) : NaN;
  return Number.isFinite(v) ? v : null;
};
// The same rule as the program's: before, after, else in.
const classify = (ws, we) => (ws < curStart ? 'before' : we > curEnd ? 'after' : 'in');

function cancelSettle() {
  if (settle !== null) clearTimeout(settle);
  settle = null;
}

function repaintStrip() {
  const words = Array.from(document.querySelectorAll('.trim-word'));
  let first = null;
  let last = null;
  for (const w of words) {
    const place = classify(intAttr(w, 'data-start-ms'), intAttr(w, 'data-end-ms'));
    w.classList.remove('in', 'out', 'before', 'after', 'start-edge', 'end-edge');
    if (place === 'in') {
      w.classList.add('in');
      if (!first) first = w;
      last = w;
    } else {
      w.classList.add('out', place);
    }
  }
  const startCaret = document.querySelector('.trim-caret.start');
  const endCaret = document.querySelector('.trim-caret.end');
  if (first && startCaret) {
    first.classList.add('start-edge');
    first.insertBefore(startCaret, first.firstChild);
  }
  if (last && endCaret) {
    last.classList.add('end-edge');
    last.appendChild(endCaret);
  }
}

function repaintBar() {
  const range = barHi - barLo || 1;
  const clampPct = (v) => Math.min(100, Math.max(0, v));
  const left = clampPct(((curStart - barLo) / range) * 100);
  const right = clampPct(((barHi - curEnd) / range) * 100);
  const fill = document.querySelector('.trim-bar-fill');
  if (fill) { fill.style.left = left + '%'; fill.style.right = right + '%'; }
  const a = document.querySelector('.trim-bar-handle.start');
  if (a) a.style.left = left + '%';
  const b = document.querySelector('.trim-bar-handle.end');
  if (b) b.style.left = (100 - right) + '%';
}

function onDown(e) {
  const t = e.target;
  if (!t || !t.closest) return;
  const caret = t.closest('.trim-caret');
  const handle = caret ? null : t.closest('.trim-bar-handle');
  if (!caret && !handle) return;
  const s = intAttr(document.querySelector('.trim-word.start-edge'), 'data-start-ms');
  const en = intAttr(document.querySelector('.trim-word.end-edge'), 'data-end-ms');
  if (s === null || en === null) return;
  curStart = s;
  curEnd = en;
  const bar = document.querySelector('.trim-bar');
  const lo = intAttr(bar, 'data-lo-ms');
  const hi = intAttr(bar, 'data-hi-ms');
  if (lo !== null && hi !== null && hi > lo) { barLo = lo; barHi = hi; }
  const tr = document.querySelector('.trim-bar-track');
  track = tr ? tr.getBoundingClientRect() : null;
  const edge = (caret || handle).getAttribute('data-edge');
  if (edge !== 'start' && edge !== 'end') return;
  dragging = (caret ? 'word-' : 'bar-') + edge;
  if (handle) e.stopPropagation();
  cancelSettle();
  e.preventDefault();
}

function onMove(e) {
  if (!dragging) return;
  let changed = false;
  if (dragging.startsWith('word-')) {
    const under = document.elementFromPoint(e.clientX, e.clientY);
    const word = under && under.closest ? under.closest('.trim-word') : null;
    if (!word) return;
    const ws = intAttr(word, 'data-start-ms');
    const we = intAttr(word, 'data-end-ms');
    if (ws === null || we === null) return;
    if (dragging === 'word-start' && !(ws >= curEnd || ws === curStart)) { curStart = ws; changed = true; }
    if (dragging === 'word-end' && !(we <= curStart || we === curEnd)) { curEnd = we; changed = true; }
  } else {
    if (!track || !(track.width > 0) || !(barHi > barLo)) return;
    const frac = Math.min(1, Math.max(0, (e.clientX - track.left) / track.width));
    const ms = Math.round(barLo + frac * (barHi - barLo));
    if (dragging === 'bar-start') {
      const v = Math.max(barLo, Math.min(curEnd - MIN_BAR_GAP_MS, ms));
      if (v !== curStart) { curStart = v; changed = true; }
    } else {
      const v = Math.min(barHi, Math.max(curStart + MIN_BAR_GAP_MS, ms));
      if (v !== curEnd) { curEnd = v; changed = true; }
    }
  }
  if (!changed) return;
  repaintStrip();
  repaintBar();
}

function onUp() {
  if (!dragging) return;
  dragging = null;
  const start_ms = curStart;
  const end_ms = curEnd;
  cancelSettle();
  settle = setTimeout(() => {
    settle = null;
    post({ kind: 'trim_commit', start_ms, end_ms });
  }, SETTLE_MS);
}

const capture = { capture: true };
await installOnly(KEY, [
  [window, 'mousedown', onDown, capture], [window, 'pointermove', onMove, capture],
  [window, 'mouseup', onUp, capture], [window, 'pointercancel', onUp, capture],
], () => { cancelSettle(); dragging = null; });
