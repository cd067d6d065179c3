// Focuses the inline word editor just mounted, without scrolling, with the
// caret after its text. The program puts the editor's id before this text
// as `EDITOR_ID`, a JSON literal.
const input = typeof EDITOR_ID === 'string' ? document.getElementById(EDITOR_ID) : null;
if (input) {
  input.focus({ preventScroll: true });
  const end = input.value.length;
  try { input.setSelectionRange(end, end); } catch (_) {}
}
