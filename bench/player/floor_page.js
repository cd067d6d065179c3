// Run as a WebDriver script (its arguments: the case, rows, words a row).
// The least page a player must show, laid over the application's own page
// while its video plays: everything of the application is hidden but the
// stage (so the program keeps the picture where it was), and a few elements
// of our own stand where the player's clock, seek bar and transcript stood.
// What each case changes, and nothing else changes:
//   blank        nothing visible changes
//   clock        a clock text, four times a second
//   fill         the clock and a seek fill
//   list         the clock, the fill and a scrollable list of rows whose
//                highlighted word moves every 300 ms, the list gliding to
//                keep it centred (as the transcript does)
//   list-still   the same list scrollable, its highlight moving, never scrolled
//   list-clipped the same list with `overflow: hidden`, never scrolled
//   app          the application's page as it is (what was laid here is removed)
// The application's own elements still change under the hidden cover; hidden
// boxes are not painted, so what they cost is style and layout on the page's
// main thread, shown apart in the bench's split by thread.
return (function (mode, rows, wordsPerRow) {
  const old = window.__benchFloor;
  if (old) {
    old.timers.forEach(clearInterval);
    old.nodes.forEach((n) => n.remove());
    window.__benchFloor = null;
  }
  if (mode === 'app') return 'app';
  const nodes = [];
  const timers = [];
  const style = document.createElement('style');
  style.textContent = '#tv-root { visibility: hidden; } #tv-root .video-stage { visibility: visible; }';
  document.head.appendChild(style);
  nodes.push(style);

  const rectOf = (selector) => {
    const el = document.querySelector(selector);
    return el ? el.getBoundingClientRect() : null;
  };
  const place = (el, r) => {
    Object.assign(el.style, {position: 'fixed', left: r.left + 'px', top: r.top + 'px',
                             width: r.width + 'px', height: r.height + 'px', boxSizing: 'border-box'});
    document.body.appendChild(el);
    nodes.push(el);
  };
  const started = performance.now();
  const seconds = () => (performance.now() - started) / 1000;
  const text = (s) => Math.floor(s / 60) + ':' + String(Math.floor(s % 60)).padStart(2, '0');

  if (mode === 'blank') {
    window.__benchFloor = {nodes, timers};
    return mode;
  }
  const clockRect = rectOf('.player-area .controls .time');
  const clock = document.createElement('div');
  Object.assign(clock.style, {color: 'var(--fg-muted)', fontSize: 'var(--text-sm)',
                              fontVariantNumeric: 'tabular-nums', whiteSpace: 'nowrap'});
  place(clock, {left: clockRect.left, top: clockRect.top, width: 120, height: clockRect.height});
  let fill = null;
  if (mode !== 'clock') {
    const bar = document.createElement('div');
    Object.assign(bar.style, {borderRadius: '4px', background: 'var(--bg-elev)'});
    fill = document.createElement('div');
    Object.assign(fill.style, {height: '100%', borderRadius: '4px', background: 'var(--accent)'});
    bar.appendChild(fill);
    place(bar, rectOf('.player-area .video-progress'));
  }
  timers.push(setInterval(() => {
    const s = seconds();
    clock.textContent = text(s) + ' / 1:00';
    if (fill) fill.style.width = Math.min(100, (s / 60) * 100).toFixed(2) + '%';
  }, 250));

  if (mode.startsWith('list')) {
    const list = document.createElement('div');
    Object.assign(list.style, {overflowY: mode === 'list-clipped' ? 'hidden' : 'auto',
                               padding: '12px 16px', color: 'var(--fg)', fontSize: 'var(--text-base)',
                               lineHeight: '1.7'});
    const words = [];
    for (let r = 0; r < rows; r++) {
      const row = document.createElement('div');
      for (let w = 0; w < wordsPerRow; w++) {
        const word = document.createElement('span');
        word.textContent = 'word' + (r * wordsPerRow + w);
        word.style.borderRadius = '3px';
        row.appendChild(word);
        row.appendChild(document.createTextNode(' '));
        words.push(word);
      }
      list.appendChild(row);
    }
    place(list, rectOf('.transcript-list'));
    const glide = mode === 'list';
    let current = -1;
    timers.push(setInterval(() => {
      const next = Math.floor(seconds() * 1000 / 300) % words.length;
      if (next === current) return;
      if (current >= 0) words[current].style.background = '';
      current = next;
      const word = words[current];
      word.style.background = 'color-mix(in srgb, var(--accent) 35%, transparent)';
      if (!glide) return;
      const box = word.getBoundingClientRect();
      const view = list.getBoundingClientRect();
      const top = box.top - view.top + list.scrollTop;
      const target = Math.max(0, top - (list.clientHeight - box.height) / 2);
      if (Math.abs(target - list.scrollTop) >= 1) list.scrollTo({top: target, behavior: 'smooth'});
    }, 50));
  }
  window.__benchFloor = {nodes, timers};
  return mode;
})(arguments[0], arguments[1], arguments[2]);
