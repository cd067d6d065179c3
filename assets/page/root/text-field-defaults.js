// Every text field gets the same typing defaults once: spelling, correction
// and capitalisation on, and no browser autofill unless the field asks for it.
const SKIP_TYPES = new Set(['checkbox', 'radio', 'range', 'file', 'submit', 'button']);
const treat = (el) => {
  if (!el || el.nodeType !== 1) return;
  if (el.dataset && el.dataset.tessarvoldeTfReady === '1') return;
  const tag = el.tagName;
  if (tag !== 'INPUT' && tag !== 'TEXTAREA') return;
  if (tag === 'INPUT' && SKIP_TYPES.has((el.getAttribute('type') || '').toLowerCase())) return;
  el.setAttribute('spellcheck', 'true');
  el.setAttribute('autocorrect', 'on');
  el.setAttribute('autocapitalize', 'sentences');
  const own = el.getAttribute('autocomplete');
  el.setAttribute('autocomplete', own ? own : 'off');
  el.dataset.tessarvoldeTfReady = '1';
};
document.querySelectorAll('input, textarea').forEach(treat);
new MutationObserver((mutations) => {
  for (const m of mutations)
    for (const n of m.addedNodes) {
      if (n.nodeType !== 1) continue;
      treat(n);
      n.querySelectorAll('input, textarea').forEach(treat);
    }
}).observe(document.body, {childList: true, subtree: true});
// Completing would close this script's channel.
while (true) await new Promise((r) => setTimeout(r, 86400000));
