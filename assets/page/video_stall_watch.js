// A video the page plays that stands still where it should move is loaded
// again. The web engine Debian 12 ships now and then leaves a video it holds
// all the data of at its first frame while it reports playing (not paused,
// data ready, the whole length buffered, its time still); pausing, playing
// or seeking it again does not start it, a new load does. The watch looks
// at each video that plays, only while one plays.
(function() {
'use strict';
if (window.__tvVideoWatch) return;

var kLookMs = 2000;    // between looks at a playing video
var kStillLooks = 3;   // looks without progress before a reload
var kMostReloads = 2;  // reloads of one video while it never moves

function shouldMove(v) {
  return !v.paused && !v.ended && !v.seeking && v.playbackRate > 0 && v.readyState >= 3;
}

// One look at a video, with what the last looks saw of it (`memo`: its
// time, the looks it stood still, the reloads since it last moved);
// true when it was loaded again.
function look(v, memo) {
  if (v.currentTime !== memo.time || !shouldMove(v)) {
    if (v.currentTime !== memo.time) memo.reloads = 0;
    memo.time = v.currentTime;
    memo.still = 0;
    return false;
  }
  if (++memo.still < kStillLooks || memo.reloads >= kMostReloads) return false;
  memo.still = 0;
  memo.reloads++;
  watch.reloaded++;
  var at = v.currentTime;
  v.load();
  if (at > 0) v.currentTime = at;
  var playing = v.play();
  if (playing && playing.catch) playing.catch(function() {});
  return true;
}

var watched = new Map();  // video -> memo
var timer = 0;
function tick() {
  timer = 0;
  watched.forEach(function(memo, v) {
    if (!v.isConnected || v.paused || v.ended)
      watched.delete(v);
    else
      look(v, memo);
  });
  if (watched.size) timer = setTimeout(tick, kLookMs);
}

// 'play' does not bubble: the capture phase sees every video's.
document.addEventListener('play', function(ev) {
  var v = ev.target;
  if (!(v instanceof HTMLVideoElement)) return;
  if (!watched.has(v)) watched.set(v, {time: v.currentTime, still: 0, reloads: 0});
  if (!timer) timer = setTimeout(tick, kLookMs);
}, true);

// `reloaded` counts the loads it made, for whoever asks why a video began
// again.
var watch = window.__tvVideoWatch =
    {look: look, stillLooks: kStillLooks, mostReloads: kMostReloads, reloaded: 0};
})();
