// Ctrl (or Meta) with "," asks the program to open the preferences, unless a
// field has the focus: a comma typed there belongs to the field.
const typing = (t) => !!t && (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' || t.isContentEditable);
window.addEventListener('keydown', (e) => {
  if (e.key !== ',' || !(e.metaKey || e.ctrlKey)) return;
  if (typing(e.target)) return;
  e.preventDefault();
  try { send('open-prefs'); } catch (_) {}
}, true);
while (true) await new Promise((r) => setTimeout(r, 86400000));
