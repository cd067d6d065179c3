// Tells the program where the video stage is, so the native video window can
// sit exactly over it, and hides that window whenever something covers the
// stage (a modal, the stage's own download overlay): the native layer is
// opaque and would paint over them. Only layout events report, and only when
// the truncated rectangle or the visibility changed.
const KEY = '__tessarvoldeStageRect';
replacePrevious(KEY);

let prev = '';
let stopped = false;
let frame = 0;
let resizeObserver = null;
let mutationObserver = null;
const hide = () => {
  if (prev === 'hide') return;
  prev = 'hide';
  post({ kind: 'stage_rect', visible: false, x: 0, y: 0, w: 0, h: 0 });
};
const within = (stage, el) => el === stage || stage.contains(el);

function covered(stage, r) {
  if (r.width === 0 || r.height === 0) return true;
  const cx = r.left + r.width / 2;
  const cy = r.top + r.height / 2;
  let list = null;
  try { list = document.elementsFromPoint(cx, cy); } catch (_) { list = null; }
  if (!list || list.length === 0) {
    const top = document.elementFromPoint(cx, cy);
    return !(top && within(stage, top));
  }
  for (const el of list) {
    if (within(stage, el)) return false;
    if (el.classList && el.classList.contains('dd-backdrop')) continue;
    return true;
  }
  return true;
}

function report() {
  if (stopped) return;
  const stage = document.querySelector('.video-stage');
  if (!stage) { hide(); return; }
  const r = stage.getBoundingClientRect();
  if (document.querySelector('.cloud-fetching') || covered(stage, r)) { hide(); return; }
  // An open dropdown's backdrop leaves the stage shown (covered() looks
  // through it) but its closing click must reach the page, not the overlay.
  const backdrop = !!document.querySelector('.dd-backdrop');
  const key = [r.x, r.y, r.width, r.height].map((v) => v | 0).join(',') + (backdrop ? ',b' : '');
  if (key === prev) return;
  prev = key;
  post({ kind: 'stage_rect', visible: true, x: r.x, y: r.y, w: r.width, h: r.height, backdrop });
}

// Only a scroll of the page or of a panel holding the stage moves it. The
// transcript beside the stage glides to each new line of a playing video,
// scrolling every frame of the glide: looking at the stage again then (a
// layout and a hit test each time) found nothing new.
function scrolled(ev) {
  const t = ev.target;
  const stage = document.querySelector('.video-stage');
  if (!stage || !(t instanceof Element) || t.contains(stage)) report();
}

const listenerOptions = { passive: true, capture: true };
function install(stage) {
  report();
  try { resizeObserver = new ResizeObserver(report); resizeObserver.observe(stage); } catch (_) {}
  window.addEventListener('resize', report, { passive: true });
  window.addEventListener('scroll', scrolled, listenerOptions);
  try {
    mutationObserver = new MutationObserver(report);
    mutationObserver.observe(document.body, { childList: true, subtree: true });
  } catch (_) {}
}

function waitForStage() {
  frame = 0;
  if (stopped) return;
  const stage = document.querySelector('.video-stage');
  if (stage) install(stage);
  else frame = requestAnimationFrame(waitForStage);
}

const done = installOnly(KEY, [], () => {
  stopped = true;
  if (frame) cancelAnimationFrame(frame);
  if (resizeObserver) resizeObserver.disconnect();
  if (mutationObserver) mutationObserver.disconnect();
  window.removeEventListener('resize', report, { passive: true });
  window.removeEventListener('scroll', scrolled, listenerOptions);
});
frame = requestAnimationFrame(waitForStage);
// The channel stays open while this copy is the installed one.
await done;
