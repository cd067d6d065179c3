// Overlay runtime: draws the subtitle chip, watermark, text overlays, outro card
// and timing readout for one time on the page clock. Every motion is computed
// from that time on each repaint (no CSS animations, no timers), so a snapshot
// taken at any frame time is exact and the export matches the preview.
(function () {
  'use strict';

  var BRIDGE_MS = 500;
  var FONT_REF = 60;
  // Editable inside the editor's iframe, or when the player's overlay view
  // is the editing surface (its host sets the flag; the export never does).
  // Read at each gesture: the host turns it on and off while the page runs.
  function editable() {
    return window.parent !== window || window.__tessarvoldeEditable === true;
  }

  var OVERLAY_DATA = null;
  var lastT = 0;
  var dragOverride = null;
  var dragging = false;
  var gesture = null;
  var avClockMs = 0;
  var avImageMs = 0;
  // What the screen shows: the key and stage size of the last repaint, and
  // the data it was given last (as text). The player sends the time on every
  // frame and the same data five times a second; equal keys mean identical
  // pixels, so only a change is drawn.
  var paintedKey = null;
  var paintedSize = '';
  var dataText = null;
  window.__tessarvoldeLastSubKey = null;

  // ---------------------------------------------------------------- helpers

  function stage() { return document.getElementById('overlay-stage'); }
  function stageHeight() {
    var s = stage();
    return (s && s.clientHeight) || window.innerHeight;
  }
  function stageWidth() {
    var s = stage();
    return (s && s.clientWidth) || window.innerWidth;
  }
  function clamp01(x) { return x < 0 ? 0 : x > 1 ? 1 : x; }
  function clamp(x, lo, hi) { return x < lo ? lo : x > hi ? hi : x; }

  // Cubic Bezier through (0,0) and (1,1), solved for x by Newton steps.
  function bezier(x, x1, y1, x2, y2) {
    function coord(u, a, b) {
      var v = 1 - u;
      return 3 * v * v * u * a + 3 * v * u * u * b + u * u * u;
    }
    var u = x;
    for (var i = 0; i < 24; i++) {
      var v = 1 - u;
      var dx = 3 * v * v * x1 + 6 * v * u * (x2 - x1) + 3 * u * u * (1 - x2);
      if (dx < 1e-6) dx = 1e-6;
      u = clamp01(u - (coord(u, x1, x2) - x) / dx);
    }
    return coord(u, y1, y2);
  }
  function easeInOut(p) { return bezier(p, 0.25, 0.1, 0.25, 1.0); }
  function easeOut(p) { return bezier(p, 0.0, 0.0, 0.58, 1.0); }

  function visibleWords(line) {
    var out = [];
    var words = (line && line.words) || [];
    for (var i = 0; i < words.length; i++) if (!words[i].hidden) out.push(words[i]);
    return out;
  }
  function lines() {
    var d = OVERLAY_DATA;
    return (d && d.subs && d.subs.lines) || [];
  }

  function hexToRgba(hex, alpha) {
    var m = /^#?([0-9a-fA-F]{6})$/.exec(hex || '');
    var n = m ? parseInt(m[1], 16) : 0;
    return 'rgba(' + ((n >> 16) & 255) + ',' + ((n >> 8) & 255) + ',' + (n & 255) + ',' +
        alpha + ')';
  }

  function post(msg) {
    if (!editable()) return;
    try {
      if (window.parent !== window) {
        window.parent.postMessage(msg, '*');
      } else if (window.webkit && window.webkit.messageHandlers &&
                 window.webkit.messageHandlers.tessarvoldeOverlay) {
        window.webkit.messageHandlers.tessarvoldeOverlay.postMessage(JSON.stringify(msg));
      }
    } catch (e) { /* host gone */ }
  }

  // ------------------------------------------------------- line and word

  function activeLineAt(t) {
    var ls = lines();
    var gaps = (OVERLAY_DATA && OVERLAY_DATA.gaps_ms) || [];
    for (var i = ls.length - 1; i >= 0; i--) {
      var vis = visibleWords(ls[i]);
      if (!vis.length) continue;
      var start = vis[0].start_ms;
      var end = vis[vis.length - 1].end_ms;
      if (t >= start && t <= end) return i;
      if (t > end) {
        var nextStart = Infinity;
        for (var j = i + 1; j < ls.length; j++) {
          var nv = visibleWords(ls[j]);
          if (nv.length) { nextStart = nv[0].start_ms; break; }
        }
        // Skipped gaps do not count: the preview's clock jumps over them.
        var pause = nextStart - end;
        for (var g = 0; g < gaps.length; g++) {
          if (gaps[g][0] >= end && gaps[g][1] <= nextStart) pause -= gaps[g][1] - gaps[g][0];
        }
        if (pause < BRIDGE_MS && t < nextStart) return i;
      }
    }
    return -1;
  }

  function activeWordIdx(vis, t) {
    var aw = -1;
    for (var i = 0; i < vis.length; i++) if (vis[i].start_ms <= t) aw = i;
    return aw;
  }

  function outroShowing(t) {
    var d = OVERLAY_DATA;
    return !!(d && d.outro && d.outro.enabled && d.clip_end_ms > 0 && d.outro.duration_ms > 0 &&
              t >= d.clip_end_ms);
  }

  // Equal keys mean identical pixels; the export skips snapshots with it.
  // The windows here are the animation lengths of the chip below.
  function computeDirtyKey(t) {
    if (outroShowing(t)) return 'a' + t;
    var d = OVERLAY_DATA;
    if (!d || !d.subtitle || !d.subtitle.enabled) return 'e';
    var li = activeLineAt(t);
    if (li < 0) return 'e';
    var vis = visibleWords(lines()[li]);
    if (!vis.length) return 'e';
    var aw = activeWordIdx(vis, t);
    var s = d.subtitle;
    var dt = t - vis[0].start_ms;
    var ent = s.line_entrance;
    var moving = false;
    if ((ent === 'fade-in' || ent === 'pop') && dt < 300) moving = true;
    else if (ent === 'zoom-irregular' && dt < 350) moving = true;
    else if (ent === 'fade-active' && dt < 300 + (vis.length - 1) * 80) moving = true;
    else if (s.style === 'bouncing' && aw >= 0 && t - vis[aw].start_ms < 170) moving = true;
    return moving ? 'a' + t : 's' + li + '_' + aw;
  }

  // ------------------------------------------------------------- drawing

  function removeById(id) {
    var el = document.getElementById(id);
    if (el && el.parentNode) el.parentNode.removeChild(el);
  }

  function shadowFor(s, F) {
    var strong = s.shadow_strength === 'strong';
    if (s.shadow_type === 'diffuse') {
      var off = (strong ? 0.06 : 0.03) * F;
      var blur = (strong ? 0.28 : 0.16) * F;
      return '0px ' + off.toFixed(2) + 'px ' + blur.toFixed(2) + 'px rgba(0,0,0,' +
          (strong ? 0.78 : 0.55) + ')';
    }
    if (s.shadow_type === 'hard') {
      var o = ((strong ? 0.07 : 0.04) * F).toFixed(2);
      return o + 'px ' + o + 'px 0px rgba(0,0,0,' + (strong ? 0.95 : 0.8) + ')';
    }
    return 'none';
  }

  function entranceOf(s, li, dt) {
    var ent = s.line_entrance;
    var r = { opacity: 1, scale: 1, rot: 0 };
    var p;
    if (ent === 'fade-in') {
      r.opacity = easeInOut(clamp01(dt / 300));
    } else if (ent === 'pop') {
      p = clamp01(dt / 300);
      r.opacity = bezier(p, 0.34, 1.56, 0.64, 1.0);
      r.scale = p <= 0.7 ? 0.5 + (1.08 - 0.5) * (p / 0.7) : 1.08 + (1.0 - 1.08) * ((p - 0.7) / 0.3);
    } else if (ent === 'zoom-irregular') {
      var e = easeInOut(clamp01(dt / 350));
      r.opacity = e;
      r.scale = 0.5 + 0.5 * e;
      r.rot = [-6, 0, 6][li % 3] * (1 - e);
    }
    return r;
  }

  function buildChip(li, t) {
    removeById('sub-chip');
    var st = stage();
    if (li < 0 || !st) return;
    var vis = visibleWords(lines()[li]);
    if (!vis.length) return;
    var s = OVERLAY_DATA.subtitle;
    var sH = stageHeight();
    var v = dragOverride !== null ? dragOverride : s.vertical_position;
    var F = Math.max(10, s.font_size_ratio * sH);
    var sc = F / FONT_REF;

    var chip = document.createElement('div');
    chip.id = 'sub-chip';
    chip.className = 'sub-chip';
    var cs = chip.style;
    cs.left = '50%';
    cs.bottom = clamp(v * 100, 0, 100).toFixed(2) + '%';
    cs.fontSize = F.toFixed(2) + 'px';
    cs.maxWidth = (s.width * 100).toFixed(0) + '%';
    cs.padding = (sH * 0.005).toFixed(0) + 'px ' + (sH * 0.012).toFixed(0) + 'px';
    cs.textAlign = s.text_align;
    cs.fontFamily = s.font_family;
    cs.fontWeight = String(s.font_weight);
    cs.lineHeight = String(s.line_height);
    cs.letterSpacing = s.letter_spacing + 'em';
    cs.textTransform = s.text_transform;
    cs.color = s.text_color;
    cs.backgroundColor = hexToRgba(s.background_color, s.background_opacity);
    cs.borderRadius = (s.background_radius * sc).toFixed(2) + 'px';
    cs.webkitTextStroke = (s.outline_px * sc).toFixed(2) + 'px ' + s.outline_color;
    cs.textShadow = shadowFor(s, F);

    var L = vis[0].start_ms;
    var ent = entranceOf(s, li, t - L);
    cs.transform = 'translateX(-50%) scale(' + ent.scale.toFixed(4) + ') rotate(' +
        ent.rot.toFixed(2) + 'deg)';
    cs.opacity = ent.opacity.toFixed(4);

    var hl = String(s.word_highlight || '');
    var colon = hl.indexOf(':');
    var mode = colon >= 0 ? hl.slice(0, colon) : hl;
    var hlColor = colon >= 0 ? hl.slice(colon + 1) : '#FFFFFF';
    if (mode === 'none' || mode === '') mode = 'none';

    var aw = activeWordIdx(vis, t);
    var A = aw >= 0 ? vis[aw].start_ms : 0;
    var bounceE = aw >= 0 ? easeOut(clamp01((t - A) / 170)) : 1;
    var upper = s.text_transform === 'uppercase';

    for (var i = 0; i < vis.length; i++) {
      var span = document.createElement('span');
      span.className = 'sub-word';
      span.textContent = upper ? String(vis[i].text).toUpperCase() : vis[i].text;
      var ws = span.style;
      if (mode === 'color' && i === aw) ws.color = hlColor;
      if (mode === 'strong') {
        if (i === aw) {
          ws.backgroundColor = hlColor;
          ws.color = s.text_color;
          ws.borderRadius = '0.2em';
          ws.padding = '0 0.15em';
        } else {
          ws.backgroundColor = 'transparent';
          ws.padding = '0';
        }
      }
      var x = 0, y = 0, scale = 1, opacity = 1;
      if (s.style === 'bouncing' && aw >= 0) {
        if (i === aw) {
          y -= 4.5 * (1 - bounceE);
          scale = 1.11 - 0.11 * bounceE;
        } else if (i === aw - 1) {
          x -= 3 * (1 - bounceE);
        } else if (i === aw + 1) {
          x += 3 * (1 - bounceE);
        }
      }
      if (s.line_entrance === 'fade-active') {
        var e = easeInOut(clamp01((t - L - 80 * i) / 300));
        opacity = e;
        y += 4 * (1 - e);
      }
      if (x !== 0 || y !== 0 || scale !== 1) {
        ws.transform = 'translate3d(' + x.toFixed(2) + 'px,' + y.toFixed(2) + 'px,0) scale(' +
            scale.toFixed(4) + ')';
      }
      if (opacity !== 1) ws.opacity = opacity.toFixed(4);
      chip.appendChild(span);
    }
    chip.addEventListener('pointerdown', onChipDown);
    st.appendChild(chip);
  }

  function renderOutro(t) {
    var st = stage();
    if (!st || !outroShowing(t)) { removeById('outro-overlay'); return; }
    var d = OVERLAY_DATA;
    var card = document.getElementById('outro-overlay');
    var title;
    if (!card) {
      card = document.createElement('div');
      card.id = 'outro-overlay';
      card.style.cssText = 'position:absolute;inset:0;display:flex;align-items:center;' +
          'justify-content:center;background:#000;pointer-events:none;z-index:50;color:#fff;' +
          'font-family:system-ui,-apple-system,sans-serif;font-weight:700;text-align:center;' +
          'padding:0 8%;';
      title = document.createElement('span');
      title.id = 'outro-text';
      card.appendChild(title);
      st.appendChild(card);
    } else {
      title = document.getElementById('outro-text');
    }
    title.textContent = d.outro.text;
    title.style.fontSize = (0.06 * stageHeight()).toFixed(1) + 'px';
    title.style.opacity =
        clamp((t - d.clip_end_ms) / (0.6 * d.outro.duration_ms), 0, 1).toFixed(3);
  }

  function renderDebug(t, li) {
    var d = OVERLAY_DATA;
    if (!d || !d.debug_timing) { removeById('sub-debug'); return; }
    var el = document.getElementById('sub-debug');
    if (!el) {
      el = document.createElement('div');
      el.id = 'sub-debug';
      document.body.appendChild(el);
    }
    var delta = avImageMs - avClockMs;
    var out = ['clock@paint  ' + avClockMs + ' ms', 'image pts    ' + avImageMs + ' ms',
               'delta        ' + (delta >= 0 ? '+' : '') + delta + ' ms  (target \u2248 +8)', '',
               'sub-t  ' + t + ' ms'];
    if (li < 0 || !d.subtitle || !d.subtitle.enabled) {
      out.push('(no active line)');
    } else {
      var vis = visibleWords(lines()[li]);
      var aw = activeWordIdx(vis, t);
      for (var i = 0; i < vis.length; i++) {
        out.push((i === aw ? '\u25B6 ' : '  ') + '"' + vis[i].text + '" [' + vis[i].start_ms +
                 ' \u2192 ' + vis[i].end_ms + ']');
      }
    }
    el.textContent = out.join('\n');
  }

  function stageSize() { return stageWidth() + 'x' + stageHeight(); }

  // Nothing on screen would change: the same key at the same stage size, and
  // no timing readout (which shows the time itself).
  function unchanged(t) {
    var d = OVERLAY_DATA;
    return paintedKey !== null && paintedKey.charAt(0) !== 'a' && !(d && d.debug_timing) &&
        computeDirtyKey(t) === paintedKey && stageSize() === paintedSize;
  }

  function repaint() {
    var t = lastT;
    paintedKey = computeDirtyKey(t);
    paintedSize = stageSize();
    renderOutro(t);
    var d = OVERLAY_DATA;
    if (!d || !d.subtitle || !d.subtitle.enabled) {
      removeById('sub-chip');
      renderDebug(t, -1);
      return;
    }
    var li = activeLineAt(t);
    buildChip(li, t);
    renderDebug(t, li);
  }

  // ------------------------------------------------------ static overlays

  function frame(el) {
    if (el.classList.contains('ov-framed')) return;
    el.classList.add('ov-framed');
    ['tl', 'tr', 'bl', 'br'].forEach(function (c) {
      var h = document.createElement('div');
      h.className = 'ov-handle ' + c;
      el.appendChild(h);
    });
  }
  function unframe(el) {
    el.classList.remove('ov-framed');
    var hs = el.querySelectorAll('.ov-handle');
    for (var i = 0; i < hs.length; i++) hs[i].parentNode.removeChild(hs[i]);
  }

  function recordFor(el) {
    var d = OVERLAY_DATA;
    if (!d) return null;
    if (el.getAttribute('data-ov-kind') === 'watermark') return d.watermark || null;
    var id = el.getAttribute('data-ov-id');
    var list = d.text_overlays || [];
    for (var i = 0; i < list.length; i++) if (list[i].id === id) return list[i];
    return null;
  }

  function buildStatics() {
    var st = stage();
    if (!st) return;
    var old = st.querySelectorAll('.overlay-static');
    for (var i = 0; i < old.length; i++) old[i].parentNode.removeChild(old[i]);
    var d = OVERLAY_DATA;
    if (!d) return;
    var sH = stageHeight();
    var wm = d.watermark;
    if (wm && wm.enabled && wm.text) {
      var w = document.createElement('div');
      w.className = 'overlay-watermark overlay-static';
      w.setAttribute('data-ov-kind', 'watermark');
      w.textContent = wm.text;
      w.style.left = wm.x_pct + '%';
      w.style.top = wm.y_pct + '%';
      w.style.fontSize = Math.max(8, wm.font_size_ratio * sH).toFixed(2) + 'px';
      w.style.color = '#fff';
      w.style.fontWeight = '600';
      w.style.opacity = String(wm.opacity);
      if (wm.font_family) w.style.fontFamily = wm.font_family;
      attachStatic(w);
      st.appendChild(w);
    }
    var list = d.text_overlays || [];
    for (var j = 0; j < list.length; j++) {
      var o = list[j];
      var el = document.createElement('div');
      el.className = 'overlay-text overlay-static';
      el.setAttribute('data-ov-kind', 'text');
      el.setAttribute('data-ov-id', o.id);
      el.textContent = o.text;
      el.style.left = o.x_pct + '%';
      el.style.top = o.y_pct + '%';
      el.style.fontSize = Math.max(8, o.font_size_ratio * sH).toFixed(2) + 'px';
      el.style.color = o.color;
      attachStatic(el);
      st.appendChild(el);
    }
  }

  // ------------------------------------------------- editor interaction

  function attachStatic(el) {
    el.addEventListener('pointerenter', function () { if (editable()) frame(el); });
    el.addEventListener('pointerleave', function () {
      if (!gesture || gesture.el !== el) unframe(el);
    });
    el.addEventListener('pointerdown', function (ev) { if (editable()) onStaticDown(el, ev); });
  }

  function onChipDown(ev) {
    if (!editable() || !OVERLAY_DATA || !OVERLAY_DATA.subtitle) return;
    dragging = true;
    dragOverride = OVERLAY_DATA.subtitle.vertical_position;
    var startV = dragOverride;
    var startY = ev.clientY;
    var moved = false;
    ev.preventDefault();
    function move(e) {
      var dy = e.clientY - startY;
      if (Math.abs(dy) > 4) moved = true;
      dragOverride = clamp01(startV - dy / stageHeight());
      repaint();
    }
    function up() {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      dragging = false;
      if (moved) {
        post({ type: 'subtitleDrag', vertical_position: dragOverride });
      } else {
        dragOverride = null;
        repaint();
        post({ type: 'subtitleClick' });
      }
    }
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  }

  function onStaticDown(el, ev) {
    var rec = recordFor(el);
    if (!rec) return;
    frame(el);
    var kind = el.getAttribute('data-ov-kind');
    var g = {
      el: el, kind: kind, id: kind === 'watermark' ? '' : el.getAttribute('data-ov-id'),
      resize: !!(ev.target && ev.target.classList && ev.target.classList.contains('ov-handle')),
      x0: ev.clientX, y0: ev.clientY, xPct: rec.x_pct, yPct: rec.y_pct,
      ratio: rec.font_size_ratio, w: stageWidth(), h: stageHeight(), moved: false
    };
    g.nx = g.xPct;
    g.ny = g.yPct;
    g.nratio = g.ratio;
    if (g.resize) {
      var r = el.getBoundingClientRect();
      g.cx = r.left + r.width / 2;
      g.cy = r.top + r.height / 2;
      g.dist0 = Math.max(1, Math.hypot(ev.clientX - g.cx, ev.clientY - g.cy));
    }
    gesture = g;
    ev.preventDefault();
    ev.stopPropagation();
    function move(e) {
      if (g.resize) {
        var dist = Math.hypot(e.clientX - g.cx, e.clientY - g.cy);
        g.nratio = clamp(g.ratio * dist / g.dist0, 0.01, 0.4);
        g.el.style.fontSize = Math.max(8, g.nratio * g.h).toFixed(2) + 'px';
        g.moved = true;
      } else {
        var dx = e.clientX - g.x0;
        var dy = e.clientY - g.y0;
        if (Math.abs(dx) > 3 || Math.abs(dy) > 3) g.moved = true;
        g.nx = clamp(g.xPct + dx / g.w * 100, 0, 100);
        g.ny = clamp(g.yPct + dy / g.h * 100, 0, 100);
        g.el.style.left = g.nx + '%';
        g.el.style.top = g.ny + '%';
      }
    }
    function up(e) {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      gesture = null;
      if (g.resize) {
        if (g.moved) post({ type: 'overlayResize', kind: g.kind, id: g.id, font_size_ratio: g.nratio });
      } else if (g.moved) {
        post({ type: 'overlayMove', kind: g.kind, id: g.id, x_pct: g.nx, y_pct: g.ny });
      } else {
        post({ type: 'overlayClick', kind: g.kind, id: g.id });
      }
      var over = document.elementFromPoint(e.clientX, e.clientY);
      if (!over || !g.el.contains(over)) unframe(g.el);
    }
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  }

  document.addEventListener('click', function (ev) {
    if (!editable()) return;
    var t = ev.target;
    if (t && t.closest && t.closest('.sub-chip, .overlay-static, .ov-handle')) return;
    post({ type: 'stageClick' });
  }, true);

  // ------------------------------------------------------------ public API

  window.overlaySetData = function (data) {
    var text = JSON.stringify(data || null);
    if (text === dataText && dragOverride === null && unchanged(lastT)) return;
    dataText = text;
    OVERLAY_DATA = data || null;
    if (!dragging) dragOverride = null;
    buildStatics();
    repaint();
  };

  window.setCurrentMs = function (t) {
    var prevKey = window.__tessarvoldeLastSubKey;
    lastT = t;
    if (dragging || !unchanged(t)) repaint();
    var key = computeDirtyKey(t);
    if (key.charAt(0) === 's' && key !== prevKey) {
      window.__tessarvoldeLastSubKey = key;
      var title = 'TESSARVOLDE_SUB t_ms=' + t + ' key=' + key;
      if (prevKey) {
        var a = prevKey.slice(1).split('_');
        var b = key.slice(1).split('_');
        var skipped = Number(b[1]) - Number(a[1]) - 1;
        if (a[0] === b[0] && skipped > 0) title += ' skipped=' + skipped;
      }
      document.title = title;
    }
    return key;
  };

  window.overlayReset = function () {
    OVERLAY_DATA = null;
    dataText = null;
    paintedKey = null;
    lastT = 0;
    dragOverride = null;
    dragging = false;
    gesture = null;
    window.__tessarvoldeLastSubKey = null;
    var st = stage();
    if (st) st.innerHTML = '';
  };

  window.setAvSync = function (clockMs, imageMs) {
    avClockMs = clockMs;
    avImageMs = imageMs;
  };

  // A playing host sends a time only where the caption can change, so a
  // resized stage is drawn again here, at the last time given (which shows
  // what the clock's own would).
  window.addEventListener('resize', function () {
    if (paintedKey !== null && !unchanged(lastT)) repaint();
  });
})();
