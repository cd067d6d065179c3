// Shared head of the player's page scripts. Each script keeps its whole
// teardown (listeners, observers) in one window property: a copy evaluated
// again (the player mounts again on every view switch) first tears down the
// copy before it, so listeners and observers never pile up.
const replacePrevious = (key) => {
  try { if (typeof window[key] === 'function') window[key](); } catch (_) {}
};
// Adds the listeners ([target, type, handler, options] each) and stores the
// teardown under `key`; the returned promise settles when this copy is torn
// down, which ends the script and closes its channel.
const installOnly = (key, listeners, cleanup) => {
  for (const [target, type, fn, options] of listeners) target.addEventListener(type, fn, options);
  let finish = () => {};
  const done = new Promise((resolve) => { finish = resolve; });
  const teardown = () => {
    for (const [target, type, fn, options] of listeners) target.removeEventListener(type, fn, options);
    if (cleanup) cleanup();
    if (window[key] === teardown) delete window[key];
    finish('stop');
  };
  window[key] = teardown;
  return done;
};
const post = (m) => { try { send(m); } catch (_) {} };
// The open video's length from the player's hidden dimensions element; 0
// when it is missing or not a number.
function durationMs() {
  const dims = document.getElementById('video-src-dims');
  const v = dims ? Number(dims.getAttribute('data-dur-ms')) : 0;
  return Number.isFinite(v) ? v : 0;
}
// A drag's listeners on the window, capture phase, and a key handler: the
// press and moves may prevent the page's own handling.
const windowDragListeners = (onDown, onMove, onUp, onKey) => {
  const capture = { capture: true };
  const active = { capture: true, passive: false };
  return [
    [window, 'pointerdown', onDown, active], [window, 'pointermove', onMove, active],
    [window, 'pointerup', onUp, capture], [window, 'pointercancel', onUp, capture],
    [window, 'keydown', onKey, capture],
  ];
};
