// Ctrl with l, k, i or p switches the main view. Exact lower-case keys, so a
// shifted letter does nothing; a focused field keeps its own shortcuts.
const typing = (t) => !!t && (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' || t.isContentEditable);
const NAV = {l: 'go-library', k: 'go-clips', i: 'go-imports', p: 'go-posts'};
window.addEventListener('keydown', (e) => {
  if (!e.ctrlKey) return;
  if (typing(e.target)) return;
  const msg = Object.prototype.hasOwnProperty.call(NAV, e.key) ? NAV[e.key] : null;
  if (!msg) return;
  e.preventDefault();
  try { send(msg); } catch (_) {}
}, true);
while (true) await new Promise((r) => setTimeout(r, 86400000));
