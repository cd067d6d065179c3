// Drags of the centring cards' dots. The dot and the crop follow the pointer
// in the page; the release stores the centre, measured on the thumbnail's
// drawn rectangle so that it is a fraction of the video frame.
const KEY = '__tessarvoldeCenteringDrag';
replacePrevious(KEY);

let drag = null;  // { card, frame }

function centreAt(e) {
  const r = drag.frame.getBoundingClientRect();
  const clamp01 = (v) => Math.min(1, Math.max(0, v));
  return [clamp01((e.clientX - r.left) / Math.max(r.width, 1)),
          clamp01((e.clientY - r.top) / Math.max(r.height, 1))];
}
function onDown(e) {
  const dot = e.target && e.target.closest ? e.target.closest('.cscene-dot') : null;
  if (!dot) return;
  const card = dot.closest('.cscene-card');
  const stage = dot.closest('.cscene-stage');
  if (!card || !stage) return;
  drag = { card, frame: dot.closest('.cscene-frame') || stage };
  e.preventDefault();
}
function onMove(e) {
  if (!drag) return;
  const [cx, cy] = centreAt(e);
  drag.card.style.setProperty('--cx', (cx * 100).toFixed(2) + '%');
  drag.card.style.setProperty('--cy', (cy * 100).toFixed(2) + '%');
}
function onUp(e) {
  if (!drag) return;
  const [cx, cy] = centreAt(e);
  const idx = Number(drag.card.getAttribute('data-scene-idx'));
  drag = null;
  post({ kind: 'set_center', scene_idx: Number.isInteger(idx) && idx >= 0 ? idx : 0, cx, cy });
}

const capture = { capture: true };
await installOnly(KEY, [
  [window, 'pointerdown', onDown, capture], [window, 'pointermove', onMove, capture],
  [window, 'pointerup', onUp, capture], [window, 'pointercancel', onUp, capture],
], () => { drag = null; });
