// Run as a WebDriver script (its arguments: the case, rows, words a row).
// The least page a player must show, in the application's window while its
// video plays under the same stage. The application's page is taken out of
// layout (`display: none`, so its own changes, which go on, paint nothing and
// lay nothing out) and an empty element of the stage's class stands where
// the stage stood, so the program keeps the picture where it was. A few
// elements of our own stand where the player's clock, seek bar and transcript
// stood. What each case changes, and nothing else changes:
//   blank        nothing
//   clock        a clock text, four times a second
//   fill         the clock and a seek fill
//   list         the clock, the fill and a scrollable list of rows whose
//                highlighted word moves every 300 ms, the list gliding to
//                keep it centred (as the transcript does)
//   list-still   the same list scrollable, its highlight moving, never scrolled
//   list-clipped the same list with `overflow: hidden`, never scrolled
//   hidden       the application's page kept in layout but `visibility:
//                hidden` but for its stage: its own changes go on unseen
//   app          the application's page as it is (what was laid here is removed)
// and probes of the application's page (not in the bench's default list):
//   app-fill-still    its seek fill held at one width
//   app-list-clipped  its transcript list `overflow: hidden`
//   app-fill-flat     its seek fill painted with the page, not a layer of its own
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
  const probes = {'app-fill-still': '.video-progress-fill { transform: translateX(-70%) !important; }',
                  'app-list-clipped': '.transcript-list { overflow: hidden !important; }',
                  'app-fill-flat': '.video-progress-fill { will-change: auto !important; }'};
  if (probes[mode]) {
    const probe = document.createElement('style');
    probe.textContent = probes[mode];
    document.head.appendChild(probe);
    window.__benchFloor = {nodes: [probe], timers};
    return mode;
  }
  const rectOf = (selector) => {
    const el = document.querySelector(selector);
    return el ? el.getBoundingClientRect() : null;
  };
  // Where the player's parts are, read before the page is taken away.
  const stageRect = rectOf('.video-stage');
  const clockRect = rectOf('.player-area .controls .time');
  const barRect = rectOf('.player-area .video-progress');
  const listRect = rectOf('.transcript-list');
  const place = (el, r) => {
    Object.assign(el.style, {position: 'fixed', left: r.left + 'px', top: r.top + 'px',
                             width: r.width + 'px', height: r.height + 'px', boxSizing: 'border-box'});
    document.body.insertBefore(el, document.body.firstChild);
    nodes.push(el);
  };
  const style = document.createElement('style');
  style.textContent = mode === 'hidden'
      ? '#tv-root { visibility: hidden; } #tv-root .video-stage { visibility: visible; }'
      : '#tv-root { display: none; }';
  document.head.appendChild(style);
  nodes.push(style);
  if (mode !== 'hidden') {
    // The program's stage reporter takes the first element of this class.
    const stage = document.createElement('div');
    stage.className = 'video-stage';
    place(stage, stageRect);
  }
  const started = performance.now();
  const seconds = () => (performance.now() - started) / 1000;
  const text = (s) => Math.floor(s / 60) + ':' + String(Math.floor(s % 60)).padStart(2, '0');

  if (mode === 'blank' || mode === 'hidden') {
    window.__benchFloor = {nodes, timers};
    return mode;
  }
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
    place(bar, barRect);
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
    place(list, listRect);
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
