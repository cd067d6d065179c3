// The player's seek strip and keys: pressing and dragging on the strip seeks
// (the press and the release always, moves at most every 50 ms); Space plays
// or pauses and the arrows jump ten seconds, but only while the library
// player is shown and the key is not typed into a field. Modifiers are not
// looked at.
const KEY = '__tessarvoldeMainSpace';
replacePrevious(KEY);

const SEEK_EVERY_MS = 50;
let scrub = null;
let lastSeek = -Infinity;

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
const listeners = [
  [document, 'pointerdown', onDown, { capture: true, passive: false }],
  [document, 'pointermove', onMove, capture], [document, 'pointerup', onUp, capture],
  [window, 'keydown', onKey, capture],
];
await installOnly(KEY, listeners, () => { scrub = null; });
