// The crop box over the stage: seeded at 10 % / 80 % whenever a new box
// appears, moved and resized by its handles (never under 20 px, never past
// the stage), shading what falls outside. On the program's {cmd: "export"}
// it answers with the box as fractions of the picture, which is letterboxed
// inside the stage; Escape leaves crop mode.
const KEY = '__tessarvoldeCrop';
replacePrevious(KEY);

const MIN_PX = 20;
const clamp = (v, lo, hi) => Math.min(Math.max(v, lo), hi);
const stageEl = () => document.querySelector('.video-stage.crop-active');
const boxEl = () => document.getElementById('crop-box');
let drag = null;
let stopped = false;

function shades(l, t, w, h) {
  const s = stageEl();
  if (!s) return;
  s.style.setProperty('--cr-top', t + '%');
  s.style.setProperty('--cr-bot', (100 - t - h) + '%');
  s.style.setProperty('--cr-left', l + '%');
  s.style.setProperty('--cr-right', (100 - l - w) + '%');
}
function seed() {
  const box = boxEl();
  if (!box || box.dataset.seeded === '1') return;
  box.style.left = '10%';
  box.style.top = '10%';
  box.style.width = '80%';
  box.style.height = '80%';
  box.dataset.seeded = '1';
  shades(10, 10, 80, 80);
}

function onDown(e) {
  const t = e.target;
  if (!t || !t.classList) return;
  if (!t.classList.contains('crop-handle') && !t.classList.contains('crop-move')) return;
  const stage = stageEl();
  const box = boxEl();
  if (!stage || !box) return;
  e.preventDefault();
  e.stopPropagation();
  const sr = stage.getBoundingClientRect();
  const br = box.getBoundingClientRect();
  drag = { edge: t.getAttribute('data-edge') || '', sr, x0: e.clientX, y0: e.clientY,
           l: br.left - sr.left, t: br.top - sr.top, w: br.width, h: br.height };
}
function onMove(e) {
  if (!drag) return;
  e.preventDefault();
  const box = boxEl();
  if (!box) return;
  const dx = e.clientX - drag.x0;
  const dy = e.clientY - drag.y0;
  const ww = drag.sr.width;
  const wh = drag.sr.height;
  let { l, t, w, h } = drag;
  if (drag.edge === 'move') {
    l = clamp(l + dx, 0, ww - w);
    t = clamp(t + dy, 0, wh - h);
  } else {
    if (drag.edge.includes('w')) { const nl = Math.max(0, Math.min(l + w - MIN_PX, l + dx)); w += l - nl; l = nl; }
    if (drag.edge.includes('e')) w = Math.max(MIN_PX, Math.min(ww - l, w + dx));
    if (drag.edge.includes('n')) { const nt = Math.max(0, Math.min(t + h - MIN_PX, t + dy)); h += t - nt; t = nt; }
    if (drag.edge.includes('s')) h = Math.max(MIN_PX, Math.min(wh - t, h + dy));
  }
  const pct = (v, size) => (size > 0 ? clamp(v / size * 100, 0, 100) : 0);
  const L = pct(l, ww), T = pct(t, wh), W = pct(w, ww), H = pct(h, wh);
  box.style.left = L + '%';
  box.style.top = T + '%';
  box.style.width = W + '%';
  box.style.height = H + '%';
  shades(L, T, W, H);
}
function onUp() { drag = null; }
function onKey(e) {
  if (e.key !== 'Escape' || !stageEl()) return;
  e.preventDefault();
  e.stopImmediatePropagation();
  post({ kind: 'crop_cancel' });
}

function sourceSize() {
  const dims = document.getElementById('video-src-dims');
  if (!dims || !dims.hasAttribute('data-src-w') || !dims.hasAttribute('data-src-h')) return [16, 9];
  return [Number(dims.getAttribute('data-src-w')), Number(dims.getAttribute('data-src-h'))];
}
function exportBox() {
  const none = { kind: 'crop_export', x: 0, y: 0, w: 0, h: 0 };
  const stage = stageEl();
  const box = boxEl();
  const [vw, vh] = sourceSize();
  if (!stage || !box || !(vw > 0) || !(vh > 0)) { post(none); return; }
  const sr = stage.getBoundingClientRect();
  const W = sr.width, H = sr.height;
  if (!(W > 0) || !(H > 0)) { post(none); return; }
  const videoAspect = vw / vh;
  let dispW, dispH, ox, oy;
  if (videoAspect > W / H) { dispW = W; dispH = W / videoAspect; ox = 0; oy = (H - dispH) / 2; }
  else { dispH = H; dispW = H * videoAspect; oy = 0; ox = (W - dispW) / 2; }
  const br = box.getBoundingClientRect();
  const bx = br.left - sr.left - ox, by = br.top - sr.top - oy;
  const cx = clamp(bx, 0, dispW), cy = clamp(by, 0, dispH);
  const cw = Math.max(0, Math.min(dispW - cx, br.width - (cx - bx)));
  const ch = Math.max(0, Math.min(dispH - cy, br.height - (cy - by)));
  post({ kind: 'crop_export', x: cx / dispW, y: cy / dispH, w: cw / dispW, h: ch / dispH });
}

let observer = null;
try { observer = new MutationObserver(seed); observer.observe(document.body, { childList: true, subtree: true }); } catch (_) {}
seed();

const done = installOnly(KEY, windowDragListeners(onDown, onMove, onUp, onKey), () => {
  stopped = true;
  if (observer) observer.disconnect();
  drag = null;
});

// Commands from the program until a newer copy replaces this one.
while (!stopped) {
  let message;
  try {
    message = await Promise.race([recv(), done]);
  } catch (_) {
    await new Promise((resolve) => setTimeout(resolve, 1000));
    continue;
  }
  if (stopped) break;
  if (message && message.cmd === 'export') exportBox();
}
