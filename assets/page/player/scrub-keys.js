// The player's seek strip and keys: pressing and dragging on the strip seeks
// (the press and the release always, moves at most every 50 ms); Space plays
// or pauses and the arrows jump ten seconds, but only while the library
// player is shown and the key is not typed into a field. Modifiers are not
// looked at.
//
// Evaluated again on every mount of the player: the previous copy's listeners
// are removed first (its teardown is kept in a window property).
const KEY = '__tessarvoldeMainSpace';
try { if (typeof window[KEY] === 'function') window[KEY](); } catch (_) {}

const SEEK_EVERY_MS = 50;
const post = (m) => { try { send(m); } catch (_) {} };
let scrub = null;
let lastSeek = -Infinity;

function durationMs() {
  const dims = document.getElementById('video-src-dims');
  const v = dims ? Number(dims.getAttribute('data-dur-ms')) : 0;
  return Number.isFinite(v) ? v : 0;
}
function seekAt(x, throttled) {
  const dur = durationMs();
  if (!(dur > 0)) return;
  const now = performance.now();
  if (throttled && now - lastSeek < SEEK_EVERY_MS) return;
  lastSeek = now;
  const r = scrub.rect;
  const pct = r.width > 0 ? Math.min(1, Math.max(0, (x - r.left) / r.width)) : 0;
  post({ kind: 'seek', ms: Math.round(pct * dur) });
}
function onDown(e) {
  const t = e.target;
  const bar = t && t.closest ? t.closest('.video-progress[data-scrub]') : null;
  if (!bar) return;
  e.preventDefault();
  scrub = { rect: bar.getBoundingClientRect() };
  seekAt(e.clientX, false);
}
function onMove(e) { if (scrub) seekAt(e.clientX, true); }
function onUp(e) {
  if (!scrub) return;
  seekAt(e.clientX, false);
  scrub = null;
}
const typing = (t) => !!t && (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' || !!t.isContentEditable);
function onKey(e) {
  if (!document.querySelector('.player-area .video-stage') || typing(e.target)) return;
  let message = null;
  if (e.key === ' ' || e.code === 'Space') message = { kind: 'toggle_play' };
  else if (e.key === 'ArrowLeft') message = { kind: 'arrow_seek', dir: -1 };
  else if (e.key === 'ArrowRight') message = { kind: 'arrow_seek', dir: 1 };
  if (!message) return;
  e.preventDefault();
  e.stopImmediatePropagation();
  post(message);
}

const capture = { capture: true };
const activeCapture = { capture: true, passive: false };
document.addEventListener('pointerdown', onDown, activeCapture);
document.addEventListener('pointermove', onMove, capture);
document.addEventListener('pointerup', onUp, capture);
window.addEventListener('keydown', onKey, capture);

let finish = () => {};
const done = new Promise((resolve) => { finish = resolve; });
const teardown = () => {
  document.removeEventListener('pointerdown', onDown, activeCapture);
  document.removeEventListener('pointermove', onMove, capture);
  document.removeEventListener('pointerup', onUp, capture);
  window.removeEventListener('keydown', onKey, capture);
  scrub = null;
  if (window[KEY] === teardown) delete window[KEY];
  finish();
};
window[KEY] = teardown;
await done;
