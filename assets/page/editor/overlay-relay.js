// Hosts the overlay page in the preview's iframe: data and time pushed
// before the page has loaded wait here and are applied at load (data
// first); the page's editing messages go to the program.
const KEY = '__tessarvoldeOverlayRelay';
replacePrevious(KEY);

const DOCUMENT = __OVERLAY_DOCUMENT_JSON__;
const RELAYED = ['subtitleDrag', 'subtitleClick', 'overlayMove', 'overlayResize', 'overlayClick'];
let pendingData = null;
let pendingTime = null;
let ready = false;
let resizeObserver = null;
let installTimer = null;

const frameWindow = () => {
  const f = document.getElementById('overlay-iframe');
  return f ? f.contentWindow : null;
};
function apply() {
  const w = frameWindow();
  if (!w) return;
  if (pendingData !== null && typeof w.overlaySetData === 'function') {
    w.overlaySetData(pendingData);
    pendingData = null;
  }
  // The time is kept: after new data the page repaints at the latest time.
  if (pendingTime !== null && typeof w.setCurrentMs === 'function') w.setCurrentMs(pendingTime);
}
window.overlaySetData = (d) => { pendingData = d; if (ready) apply(); };
window.setCurrentMs = (t) => { pendingTime = t; if (ready) apply(); };
window.updateOverlayIframeScale = () => {
  const f = document.getElementById('overlay-iframe');
  if (!f) return;
  Object.assign(f.style, { position: 'absolute', left: '0', top: '0', width: '100%', height: '100%',
                           transform: 'none' });
};

function install() {
  installTimer = null;
  const f = document.getElementById('overlay-iframe');
  if (!f) { installTimer = setTimeout(install, 16); return; }
  f.setAttribute('allowtransparency', 'true');
  f.addEventListener('load', () => {
    ready = true;
    apply();
    window.updateOverlayIframeScale();
  }, { once: true });
  if (f.parentElement && typeof ResizeObserver === 'function') {
    resizeObserver = new ResizeObserver(() => window.updateOverlayIframeScale());
    resizeObserver.observe(f.parentElement);
  }
  f.srcdoc = DOCUMENT;
}

function onMessage(e) {
  const d = e.data;
  if (d && typeof d === 'object' && RELAYED.includes(d.type)) post(d);
}

install();
await installOnly(KEY, [[window, 'message', onMessage, undefined]], () => {
  if (installTimer !== null) clearTimeout(installTimer);
  if (resizeObserver) resizeObserver.disconnect();
});
