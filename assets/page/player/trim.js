// The trim strip: drags on its two handles post the kept range as fractions
// of the video, drags on the red playhead seek; Escape leaves trim mode. The
// handles move only when the program renders the range it was sent.
//
// Evaluated again on every mount of the player: the previous copy's listeners
// are removed first (its teardown is kept in a window property).
const KEY = '__tessarvoldeTrim';
try { if (typeof window[KEY] === 'function') window[KEY](); } catch (_) {}

const MIN_GAP = 0.01;
const SEEK_EVERY_MS = 50;
const post = (m) => { try { send(m); } catch (_) {} };
const clamp01 = (v) => Math.min(1, Math.max(0, v));
let drag = null;
let lastSeek = -Infinity;

function durationMs() {
  const dims = document.getElementById('video-src-dims');
  const v = dims ? Number(dims.getAttribute('data-dur-ms')) : 0;
  return Number.isFinite(v) ? v : 0;
}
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

const capture = { capture: true };
const activeCapture = { capture: true, passive: false };
window.addEventListener('pointerdown', onDown, activeCapture);
window.addEventListener('pointermove', onMove, activeCapture);
window.addEventListener('pointerup', onUp, capture);
window.addEventListener('pointercancel', onUp, capture);
window.addEventListener('keydown', onKey, capture);

let finish = () => {};
const done = new Promise((resolve) => { finish = resolve; });
const teardown = () => {
  window.removeEventListener('pointerdown', onDown, activeCapture);
  window.removeEventListener('pointermove', onMove, activeCapture);
  window.removeEventListener('pointerup', onUp, capture);
  window.removeEventListener('pointercancel', onUp, capture);
  window.removeEventListener('keydown', onKey, capture);
  drag = null;
  if (window[KEY] === teardown) delete window[KEY];
  finish();
};
window[KEY] = teardown;
await done;
