// Escape closes what lives only in the page first (an open dropdown, then a
// dialog, then the centring modal, a word chip's menu, a text selection),
// leaves a focused field to handle it, and only then tells the program.
const BACKDROP_LEVELS = ['.dd-backdrop', '.confirm-backdrop', '.centering-backdrop'];
const typing = (t) => !!t && (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' || t.isContentEditable);
window.addEventListener('keydown', (e) => {
  if (e.key !== 'Escape') return;
  e.preventDefault();
  for (const sel of BACKDROP_LEVELS) {
    const el = document.querySelector(sel);
    if (el) { e.stopPropagation(); el.click(); return; }
  }
  // An open trim strip or crop box leaves on Escape by its own script; the
  // program's order would close the whole video instead.
  if (document.querySelector('.trim-strip, .video-stage.crop-active')) return;
  if (document.querySelector('.word-chip-wrap:hover .word-chip-menu')) {
    e.stopPropagation();
    document.body.classList.add('esc-hide-chip-menu');
    const show = () => {
      document.body.classList.remove('esc-hide-chip-menu');
      window.removeEventListener('mousemove', show, true);
    };
    window.addEventListener('mousemove', show, true);
    return;
  }
  try {
    const s = window.getSelection();
    if (s && s.rangeCount > 0 && !s.isCollapsed) { e.stopPropagation(); s.removeAllRanges(); return; }
  } catch (_) {}
  try {
    if (typing(document.activeElement)) return;
  } catch (_) {}
  try { send('escape'); } catch (_) {}
}, true);
while (true) await new Promise((r) => setTimeout(r, 86400000));
