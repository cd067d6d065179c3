// Escape closes what lives only in the page first (an open dropdown or
// account picker, then a dialog, then the centring modal, a word chip's menu,
// a text selection), leaves a focused field to handle it, and only then tells
// the program. Within a level the last match is the one drawn on top (a
// picker inside a dialog comes after the page's own).
const BACKDROP_LEVELS = ['.dd-backdrop', '.acct-picker-backdrop', '.confirm-backdrop', '.centering-backdrop'];
const typing = (t) => !!t && (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' || t.isContentEditable);
window.addEventListener('keydown', (e) => {
  if (e.key !== 'Escape') return;
  e.preventDefault();
  for (const sel of BACKDROP_LEVELS) {
    const all = document.querySelectorAll(sel);
    if (all.length > 0) { e.stopPropagation(); all[all.length - 1].click(); return; }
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
