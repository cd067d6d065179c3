#include "ui/transcript/transcript_sync.h"

namespace tv {

// Runs once per page inside the eval channel (`send`, `recv`). The word
// elements come from the transcript pane: class "word", id "w-<index>",
// data-s the start in ms, inside ".transcript-list". The pane renders only a
// window of its paragraphs and sends the start of every word ("words"
// command): the spoken word is then found among all of them, a word that
// must be shown and is not in the page is asked for ("reveal" message), and
// words entering the page get the marks they should carry.
const std::string_view TRANSCRIPT_SYNC_JS = R"JS(
const WORDS = '.word[data-s]';
const SEEKABLE = '.word[data-s], .transcript-para-play[data-s]';
let cache = [];
// The words in the order they are spoken, as the search by time needs; in
// any other order the program is told no quiet span and sends every time.
let inOrder = true;
let lastActive = -1;
let lastMatch = -1;
// Every word's start by index, when the program sent them; null while the
// words in the page are all there is.
let all = null;
// The element marked as spoken now.
let activeEl = null;
// The last time given, for a new list of words to be placed in at once.
let lastMs = null;

const startOf = (el) => {
  const v = Number(el.getAttribute('data-s'));
  return Number.isFinite(v) ? v : 0;
};
// Whether the view follows the spoken word ('playback') or stays on the
// search match shown ('search'). Kept here, not on the page: an attribute on
// the body, set on every play and search command, made the page match every
// style rule again while a video played.
let scrollMode = 'playback';
const mode = () => scrollMode;
const setMode = (m) => { scrollMode = m; };
window.__tvTranscriptScrollMode = mode;
// Only the transcript's own panel scrolls, never the page around it.
const centre = (el, behavior = 'smooth') => {
  try { window.__tv.reveal(el, 'center', behavior); } catch (e) {}
};
const wordAt = (index) => document.getElementById('w-' + index);
// A word asked into view: centred once it is in the page.
let wanted = -1;
const bringIntoView = (index) => {
  const el = wordAt(index);
  if (el) {
    wanted = -1;
    centre(el);
  } else if (all) {
    wanted = index;
    try { send({kind: 'reveal', word: index}); } catch (e) {}
  }
};

// The highlighted word survives a rebuild: its index is looked up again.
const rebuild = () => {
  const active = lastActive >= 0 && cache[lastActive] ? cache[lastActive].el : null;
  cache = Array.from(document.querySelectorAll(WORDS), (el) => ({el, s: startOf(el)}));
  if (all) return;
  inOrder = cache.every((w, i) => i === 0 || w.s >= cache[i - 1].s);
  lastActive = active ? cache.findIndex((w) => w.el === active) : -1;
};
// A long transcript comes in several patches, and every patch anywhere in the
// page adds or removes nodes: the words are gathered again only when a time
// needs them, not once per patch.
let stale = true;
const words = () => {
  if (stale) {
    stale = false;
    rebuild();
  }
  return cache;
};
// Word spans the page dropped, replaced or renumbered since the last search.
let marksStale = false;
// Word spans entered the page since the last search.
let remark = false;
// The span of time last told to the program ('from,to'): while the position
// stays inside it the highlight stays, and the program sends no time.
let quiet = '';
const giveUpQuiet = () => {
  if (!quiet) return;
  quiet = '';
  try { send({kind: 'until'}); } catch (e) {}
};
// Words that entered the page get the marks they should carry, and a word
// asked into view is centred once it came.
let lastSearch = null;
const marksEntering = () => {
  if (lastActive >= 0 && (!activeEl || !activeEl.isConnected)) {
    const el = wordAt(lastActive);
    if (el) {
      el.classList.add('active');
      activeEl = el;
    }
  }
  if (lastSearch) onSearch(lastSearch);
  if (wanted >= 0) {
    const el = wordAt(wanted);
    if (el) {
      // The list has just jumped to its rows: gliding the last few lines
      // would only add frames after the jump.
      wanted = -1;
      centre(el, 'auto');
    }
  }
};
const inList = (records) => {
  const list = document.querySelector('.transcript-list');
  return !!list && records.some((r) => list.contains(r.target) || r.target.contains(list));
};
try {
  new MutationObserver((records) => {
    stale = true;
    marksStale = true;
    // With every word's time known, words entering or leaving the page
    // change no time.
    if (!all) {
      giveUpQuiet();
    } else if (inList(records)) {
      remark = true;
      marksEntering();
    }
  }).observe(document.body, {childList: true, subtree: true, attributes: true,
                             attributeFilter: ['id', 'data-s']});
} catch (e) {}

// Playback starting again returns to following the spoken word. The program
// says so: the picture is drawn outside the page, which holds no media element
// to listen to.
const onPlay = () => {
  setMode('playback');
  if (all) {
    if (lastActive >= 0) bringIntoView(lastActive);
  } else if (lastActive >= 0 && words()[lastActive]) {
    centre(cache[lastActive].el);
  }
};

// The words by time: all of them when known, else those in the page.
const count = () => (all ? all.length : cache.length);
const startAt = (i) => (all ? all[i] : cache[i].s);

// The last word that starts at or before ms, -1 before the first.
const wordIndexAt = (ms) => {
  let lo = 0, hi = count() - 1, found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (startAt(mid) <= ms) { found = mid; lo = mid + 1; } else { hi = mid - 1; }
  }
  return found;
};

// Whole milliseconds: the time of the word at index i, null past either end.
const bound = (i) => (i >= 0 && i < count() ? Math.ceil(startAt(i)) : null);
const tellQuiet = (index) => {
  const from = bound(index), to = bound(index + 1);
  const key = from + ',' + to;
  if (key === quiet || !inOrder) return;
  quiet = key;
  send({kind: 'until', from, to});
};

// `follow`: keep the spoken word in view (a time from the player, not the
// placing of a new list of words).
const onTime = (msg, follow = true) => {
  const ms = typeof msg.ms === 'number' && Number.isFinite(msg.ms) ? msg.ms : 0;
  lastMs = ms;
  // With no words no time changes anything until words come, and words
  // coming give the span up.
  if (!(all ? all.length : words().length)) {
    tellQuiet(-1);
    return;
  }
  const next = wordIndexAt(ms);
  tellQuiet(next);
  if (next === lastActive) return;
  if (activeEl) activeEl.classList.remove('active');
  activeEl = null;
  lastActive = next;
  if (next < 0) return;
  if (!all) {
    activeEl = cache[next].el;
    activeEl.classList.add('active');
    if (mode() !== 'search') centre(activeEl);
    return;
  }
  activeEl = wordAt(next);
  if (activeEl) activeEl.classList.add('active');
  if (follow && mode() !== 'search') bringIntoView(next);
};

// A new list of every word's start (null: the view is gone). The word
// spoken now is marked again among them, without moving the view.
const onWords = (msg) => {
  const list = Array.isArray(msg.s) ? msg.s.map((v) => (Number.isFinite(v) ? v : 0)) : null;
  if (activeEl) activeEl.classList.remove('active');
  activeEl = null;
  lastActive = -1;
  wanted = -1;
  all = list;
  stale = true;
  if (!all) return;
  inOrder = all.every((s, i) => i === 0 || s >= all[i - 1]);
  // The span told before was of other words: the program sends the time
  // again, and meanwhile the last one places the highlight.
  quiet = '';
  try { send({kind: 'until'}); } catch (e) {}
  if (lastMs !== null) onTime({ms: lastMs}, false);
};

// The spans marked now, by word index. Each class change makes the page lay
// out the paragraph of that span again, and the command comes on every render
// (30 a second during playback): only the spans whose state changes are touched.
const marked = new Map();
let currentEl = null;
let lastMatches = [];

const sameList = (a, b) => {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
};

const unmark = (index, el) => {
  marked.delete(index);
  el.classList.remove('search-match');
};
const setCurrent = (el) => {
  if (el === currentEl) return;
  if (currentEl) currentEl.classList.remove('is-current-search-match');
  currentEl = el;
  if (el) el.classList.add('is-current-search-match');
};

const onSearch = (msg) => {
  lastSearch = msg;
  try {
    const matches = Array.isArray(msg.matches) ? msg.matches : [];
    if (marksStale) {
      // A span replaced by a new one under the same id has lost its marks.
      marksStale = false;
      for (const [index, el] of marked)
        if (wordAt(index) !== el) unmark(index, el);
      if (currentEl && !currentEl.isConnected) currentEl = null;
    }
    // The same list as last time with every word found: nothing to mark.
    // When only a window of the words is in the page, the words entering it
    // are marked as they come.
    const complete = marked.size === lastMatches.length;
    const entered = remark;
    remark = false;
    if (!((complete || all) && sameList(matches, lastMatches)) || entered) {
      const wanted = new Set();
      for (const index of matches) if (Number.isInteger(index)) wanted.add(index);
      for (const [index, el] of marked)
        if (!wanted.has(index)) unmark(index, el);
      // Words not in the page yet are marked by a later command.
      for (const index of wanted) {
        if (marked.has(index)) continue;
        const el = wordAt(index);
        if (!el) continue;
        el.classList.add('search-match');
        marked.set(index, el);
      }
      lastMatches = matches;
    }
    const c = msg.current;
    const shown = typeof c === 'number' && Number.isInteger(c) && c >= 0 && c < matches.length
        ? matches[c] : null;
    const el = shown === null ? null : wordAt(shown);
    setCurrent(el);
    if (shown !== null && shown !== lastMatch && (el || all)) {
      lastMatch = shown;
      setMode('search');
      bringIntoView(shown);
    } else if (shown === null) {
      setMode('playback');
      lastMatch = -1;
    }
  } catch (e) {}
};

document.addEventListener('click', (ev) => {
  try {
    const target = ev.target instanceof Element ? ev.target : ev.target.parentElement;
    const el = target && target.closest(SEEKABLE);
    if (!el) return;
    const v = Number(el.getAttribute('data-s'));
    if (!Number.isFinite(v)) return;
    send({kind: 'seek', ms: Math.round(v)});
  } catch (e) {}
}, true);

const elementOf = (node) => node && (node.nodeType === 1 ? node : node.parentElement);
const indexOfWord = (el) => {
  const m = el && /^w-(\d+)$/.exec(el.id);
  return m ? Number(m[1]) : -1;
};
const timeOf = (index) => {
  if (all) return index >= 0 && index < all.length ? all[index] : null;
  const el = index >= 0 ? wordAt(index) : null;
  if (!el) return null;
  const v = Number(el.getAttribute('data-s'));
  return Number.isFinite(v) ? v : null;
};

// Whether the range holds a letter of the word, not only its trailing space:
// a pointer pressed at a word's left edge starts the range in the space of the
// word before, and one released at a word's left edge ends it before the word.
const takesWord = (range, el) => {
  const part = document.createRange();
  part.selectNodeContents(el);
  if (range.compareBoundaryPoints(Range.START_TO_START, part) > 0)
    part.setStart(range.startContainer, range.startOffset);
  if (range.compareBoundaryPoints(Range.END_TO_END, part) < 0)
    part.setEnd(range.endContainer, range.endOffset);
  return part.toString().trim() !== '';
};
// The first cache index for which `after(el)` holds, by binary search over
// the words in document order; cache.length when none.
const firstWhere = (after) => {
  let lo = 0, hi = cache.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (after(cache[mid].el)) hi = mid; else lo = mid + 1;
  }
  return lo;
};
// The cache indices of the first and last word the range holds a letter of,
// wherever its ends lie (in a speaker's name, between paragraphs, in a space).
const wordsOf = (range) => {
  words();
  let first = firstWhere((el) => range.comparePoint(el, el.childNodes.length) >= 0);
  let last = firstWhere((el) => range.comparePoint(el, 0) > 0) - 1;
  while (first <= last && !takesWord(range, cache[first].el)) first++;
  while (last >= first && !takesWord(range, cache[last].el)) last--;
  return first <= last ? [first, last] : null;
};

// While a pointer button is down the selection is still being made: the
// button placed beside half of it would lie in the pointer's path, take the
// drag over and show a count the selection soon outgrows. So a drag hides the
// last report and the selection is reported once, when the button comes up.
let dragging = false;
let hiddenForDrag = false;
let changedInDrag = false;

let reportPending = false;
const reportSelection = () => {
  reportPending = false;
  let start = -1, end = -1, text = '';
  let top = 0, bottom = 0, left = 0, right = 0, viewport = 0;
  let startMs = -1, endMs = -1;
  if (dragging) {
    if (hiddenForDrag) return;
    hiddenForDrag = true;
  }
  try {
    const sel = window.getSelection();
    let range = null;
    if (!dragging && sel && !sel.isCollapsed && sel.rangeCount > 0) range = sel.getRangeAt(0);
    const list = range && document.querySelector('.transcript-list');
    const taken = list && range.intersectsNode(list) ? wordsOf(range) : null;
    if (taken) {
      const [a, b] = taken;
      start = indexOfWord(cache[a].el);
      end = indexOfWord(cache[b].el);
      if (start >= 0 && end >= start) {
        // The words themselves, whole: a clip holds whole words, and names
        // or controls inside the range are not spoken.
        const spoken = [];
        for (let i = a; i <= b; i++) {
          const w = cache[i].el.textContent.trim();
          if (w) spoken.push(w);
        }
        text = spoken.join(' ');
      } else {
        start = end = -1;
      }
    }
    viewport = window.innerHeight || 0;
    if (start >= 0) {
      const box = range.getBoundingClientRect();
      top = box.top; bottom = box.bottom; left = box.left; right = box.right;
    }
    if (start >= 0) {
      const s = timeOf(start);
      startMs = s === null ? -1 : s;
    }
    if (end >= 0) {
      const after = timeOf(end + 1);
      const own = timeOf(end);
      endMs = after !== null ? after : own !== null ? own + 500 : -1;
    }
  } catch (e) {}
  try {
    send({kind: 'selection', start_word: start, end_word: end, start_ms: startMs,
          end_ms: endMs, text, bbox_top: top, bbox_bottom: bottom, bbox_left: left,
          bbox_right: right, viewport_h: viewport});
  } catch (e) {}
};
const scheduleReport = () => {
  if (reportPending) return;
  reportPending = true;
  requestAnimationFrame(reportSelection);
};
document.addEventListener('selectionchange', () => {
  if (dragging) changedInDrag = true;
  scheduleReport();
});
document.addEventListener('mousedown', (ev) => {
  if (ev.button !== 0) return;
  dragging = true;
  hiddenForDrag = false;
  changedInDrag = false;
}, true);
const endDrag = () => {
  if (!dragging) return;
  dragging = false;
  if (changedInDrag) scheduleReport();
};
document.addEventListener('mouseup', (ev) => { if (ev.button === 0) endDrag(); }, true);
// A release the page never saw (the window lost the pointer) ends the drag too.
window.addEventListener('blur', endDrag);

for (;;) {
  let msg;
  try {
    msg = await recv();
  } catch (e) {
    await new Promise((resolve) => setTimeout(resolve, 1000));
    continue;
  }
  if (!msg || typeof msg !== 'object') continue;
  if (msg.cmd === 'time') onTime(msg);
  else if (msg.cmd === 'search') onSearch(msg);
  else if (msg.cmd === 'play') onPlay();
  else if (msg.cmd === 'words') onWords(msg);
}
)JS";

}  // namespace tv
