// For 600 ms the tools pane ignores scripted scrollTop writes, so a word
// editor turning back into a chip cannot make anything jump the pane; reads
// stay live and the user's own wheel or key scrolling is untouched.
const LOCK_MS = 600;
const pane = document.querySelector('.editor-tools-pane');
const protos = pane ? [Object.getPrototypeOf(pane), Element.prototype, HTMLElement.prototype] : [];
let getter = null;
for (const p of protos) {
  const d = p ? Object.getOwnPropertyDescriptor(p, 'scrollTop') : null;
  if (d && d.get) { getter = d.get; break; }
}
if (pane && getter) {
  Object.defineProperty(pane, 'scrollTop', {
    configurable: true,
    get() { return getter.call(pane); },
    set(_) {},
  });
  const lock = {};
  pane.__tessarvoldeScrollLock = lock;
  setTimeout(() => {
    // A newer lock owns the property now; its own timer lifts it.
    if (pane.__tessarvoldeScrollLock === lock) delete pane.scrollTop;
  }, LOCK_MS);
}
