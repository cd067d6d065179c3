// The preview's transport in the page: scrubbing on the progress bar (mouse
// and wheel), clicks on the stage and the keys toggle play or step by ten
// seconds. Source positions are worked out here from the bar's attributes,
// so the program only sees throttled seeks.
const KEY = '__tessarvoldeTransport';
replacePrevious(KEY);

const SEEK_EVERY_MS = 50;
const WHEEL_STEP = 0.02;
let scrub = null;  // { rect } between a press on the bar and its release
let lastSeek = 0;

const numAttr = (el, name) => {
  const v = el ? Number(el.getAttribute(name)) : NaN;
  return Number.isFinite(v) ? v : 0;
};
const clamp01 = (v) => Math.min(1, Math.max(0, v));

function keptSpans(bar) {
  try {
    const spans = JSON.parse(bar.getAttribute('data-kept-segs-json') || '[]');
    return Array.isArray(spans) ? spans.filter((s) => Array.isArray(s) && s.length === 2) : [];
  } catch (_) {
    return [];
  }
}

// A fraction of the bar as a source position: straight over the window
// without kept spans, else along the kept spans (the outro maps to the end).
function pctToSrcMs(bar, p) {
  p = clamp01(p);
  const start = numAttr(bar, 'data-start-src-ms');
  const end = numAttr(bar, 'data-end-src-ms');
  const dur = numAttr(bar, 'data-dur-ms');
  const spans = keptSpans(bar);
  if (!spans.length || dur <= 0) return Math.round(start + p * (end - start));
  const target = p * dur;
  let acc = 0;
  for (const [s, e] of spans) {
    if (target <= acc + (e - s)) return Math.round(s + target - acc);
    acc += e - s;
  }
  return end;
}

function sendSeek(srcMs, force) {
  const now = performance.now();
  if (!force && now - lastSeek < SEEK_EVERY_MS) return;
  lastSeek = now;
  post({ kind: 'progress_seek', src_ms: srcMs });
}
const fractionAt = (rect, x) => (rect.width > 0 ? clamp01((x - rect.left) / rect.width) : 0);

function onDown(e) {
  const t = e.target;
  post({ kind: 'diag', msg: 'mousedown ' + (t && t.tagName ? t.tagName : 'null') + ' ' +
      (t && typeof t.className === 'string' ? t.className : '') });
  const bar = t && t.closest ? t.closest('.editor-progress') : null;
  if (!bar) return;
  post({ kind: 'diag', msg: 'mousedown on bar' });
  e.preventDefault();
  scrub = { bar, rect: bar.getBoundingClientRect() };
  sendSeek(pctToSrcMs(bar, fractionAt(scrub.rect, e.clientX)), true);
}
function onMove(e) {
  if (!scrub) return;
  sendSeek(pctToSrcMs(scrub.bar, fractionAt(scrub.rect, e.clientX)), false);
}
function onUp(e) {
  if (!scrub) return;
  sendSeek(pctToSrcMs(scrub.bar, fractionAt(scrub.rect, e.clientX)), true);
  scrub = null;
}
function onWheel(e) {
  const bar = e.target && e.target.closest ? e.target.closest('.editor-progress') : null;
  if (!bar) return;
  e.preventDefault();
  const dur = numAttr(bar, 'data-dur-ms');
  const pos = numAttr(bar, 'data-cur-eff-ms');
  if (dur <= 0) return;
  const step = dur * WHEEL_STEP * Math.sign(e.deltaY || e.deltaX);
  if (!step) return;
  sendSeek(pctToSrcMs(bar, Math.min(dur, Math.max(0, pos + step)) / dur), true);
}

function onStageMessage(e) {
  if (e.data && e.data.type === 'stageClick') post({ kind: 'toggle_play' });
}
function onStageClick(e) {
  const t = e.target;
  if (!t || !t.closest || !t.closest('.editor-stage-wrap')) return;
  if (t.closest('.editor-overlay-iframe')) return;
  post({ kind: 'toggle_play' });
}
function isTyping(t) {
  return !!t && (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' || t.isContentEditable);
}
function onKey(e) {
  if (!document.querySelector('.editor-stage-wrap') || isTyping(e.target)) return;
  let m = null;
  if (e.key === ' ' || e.code === 'Space') m = { kind: 'toggle_play' };
  else if (e.key === 'ArrowLeft') m = { kind: 'arrow_seek', dir: -1 };
  else if (e.key === 'ArrowRight') m = { kind: 'arrow_seek', dir: 1 };
  if (!m) return;
  e.preventDefault();
  e.stopImmediatePropagation();
  post(m);
}

post({ kind: 'diag', msg: 'script loaded' });
const capture = { capture: true };
await installOnly(KEY, [
  [document, 'mousedown', onDown, capture], [document, 'mousemove', onMove, capture],
  [document, 'mouseup', onUp, capture],
  [document, 'wheel', onWheel, { capture: true, passive: false }],
  [window, 'message', onStageMessage, undefined], [document, 'click', onStageClick, capture],
  [window, 'keydown', onKey, capture],
], () => { scrub = null; });
