// The trim strip: drags on its two handles post the kept range as fractions
// of the video, drags on the red playhead seek; Escape leaves trim mode. The
// handles move only when the program renders the range it was sent.
const KEY = '__tessarvoldeTrim';
replacePrevious(KEY);

const MIN_GAP = 0.01;
const SEEK_EVERY_MS = 50;
const clamp01 = (v) => Math.min(1, Math.max(0, v));
let drag = null;
let lastSeek = -Infinity;

function seek(fraction) {
  const dur = durationMs();
  if (!(dur > 0)) return;
  const now = performance.now();
  if (now - lastSeek < SEEK_EVERY_MS) return;
  lastSeek = now;
  post({ kind: 'trim_seek', ms: Math.round(clamp01(fraction) * dur) });
}
function handleAt(selector, fallback) {
  const h = document.querySelector(selector);
  if (!h) return fallback;
  const v = parseFloat(h.style.left);
  return Number.isFinite(v) ? v / 100 : fallback;
}

function onDown(e) {
  const t = e.target;
  if (!t || !t.classList) return;
  const head = t.classList.contains('trim-playhead');
  if (!head && !t.classList.contains('trim-handle')) return;
  const strip = document.querySelector('.trim-strip');
  if (!strip) return;
  e.preventDefault();
  e.stopPropagation();
  drag = { rect: strip.getBoundingClientRect(), edge: head ? 'p' : t.getAttribute('data-edge') };
}
function onMove(e) {
  if (!drag) return;
  e.preventDefault();
  const r = drag.rect;
  const pct = r.width > 0 ? clamp01((e.clientX - r.left) / r.width) : 0;
  if (drag.edge === 'p') { seek(pct); return; }
  let a = handleAt('.trim-handle.start', 0);
  let b = handleAt('.trim-handle.end', 1);
  if (drag.edge === 'a') a = Math.min(b - MIN_GAP, Math.max(0, pct));
  else if (drag.edge === 'b') b = Math.max(a + MIN_GAP, Math.min(1, pct));
  else return;
  post({ kind: 'trim_range', a, b });
  seek(drag.edge === 'a' ? a : b);
}
function onUp() { drag = null; }
function onKey(e) {
  if (e.key !== 'Escape' || !document.querySelector('.trim-strip')) return;
  e.preventDefault();
  e.stopImmediatePropagation();
  post({ kind: 'trim_cancel' });
}

const listeners = windowDragListeners(onDown, onMove, onUp, onKey);
await installOnly(KEY, listeners, () => { drag = null; });
