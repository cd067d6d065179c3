// The page half of the component framework: applies the program's patch
// batches to the DOM, forwards events and script-channel messages, and keeps
// focus and caret where the user left them while nodes move.
(function () {
  'use strict';
  if (window.__tv) return;

  // Ids are small increasing integers: an array is the fastest map.
  var nodes = [];
  var root = document.getElementById('tv-root');
  nodes[0] = root;
  // Portals render into this layer above the content (id -1).
  var layer = document.getElementById('tv-layer');
  if (!layer) {
    layer = document.createElement('div');
    layer.id = 'tv-layer';
    document.body.appendChild(layer);
  }
  nodes[-1] = layer;

  function post(msg) {
    var text = JSON.stringify(msg);
    if (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tv) {
      window.webkit.messageHandlers.tv.postMessage(text);
    }
  }

  // Removed subtrees are forgotten a while after the batch, off the update's
  // path: their ids are never used again, so nothing waits for this.
  var graveyard = [];
  function forgetNow(node) {
    if (node.__tv !== undefined) nodes[node.__tv] = undefined;
    for (var c = node.firstChild; c; c = c.nextSibling) forgetNow(c);
  }
  function sweep() {
    var g = graveyard;
    graveyard = [];
    for (var i = 0; i < g.length; i++) forgetNow(g[i]);
  }
  function forget(node) {
    if (graveyard.length === 0) setTimeout(sweep, 500);
    graveyard.push(node);
  }

  function build(spec) {
    var n;
    // One of many siblings, cloned from its template.
    if (spec.length === 5) return cloneFrom(templates[spec[1]], spec[0], spec[2], spec[3], spec[4]);
    if (spec.length === 2) {
      n = document.createTextNode(spec[1]);
    } else {
      n = document.createElement(spec[1]);
      var a = spec[2], i;
      for (i = 0; i < a.length; i += 2) n.setAttribute(a[i], a[i + 1]);
      var l = spec[3];
      for (i = 0; i < l.length; i += 2) listen(n, l[i], l[i + 1]);
      var p = spec[4];
      for (i = 0; i < p.length; i += 2) {
        if (p[i] === 'html') n.innerHTML = p[i + 1];
        else if (p[i] === 'text') n.textContent = p[i + 1];
        else n[p[i]] = p[i + 1];
      }
      var c = spec[5];
      for (i = 0; i < c.length; i++) n.appendChild(build(c[i]));
    }
    n.__tv = spec[0];
    nodes[spec[0]] = n;
    return n;
  }

  // Templates for repeated subtrees: built once, then cloned natively, which
  // costs far less than creating and configuring every node from script.
  var templates = [];
  function defineTemplate(spec) {
    var t = {node: null, skip: [], listeners: []};
    var index = 0;
    function make(s) {
      var at = index++;
      if (s.length === 2) return document.createTextNode(s[1]);
      var n = document.createElement(s[1]);
      var a = s[2], i;
      for (i = 0; i < a.length; i += 2) n.setAttribute(a[i], a[i + 1]);
      var l = s[3];
      for (i = 0; i < l.length; i += 2) t.listeners.push(at, l[i], l[i + 1]);
      var p = s[4];
      for (i = 0; i < p.length; i += 2) {
        // Raw markup has no ids: the clone's walk does not enter it.
        if (p[i] === 'html') {
          n.innerHTML = p[i + 1];
          t.skip[at] = true;
        } else if (p[i] === 'text') {
          n.textContent = p[i + 1];
          t.skip[at] = true;
        }
      }
      var c = s[5];
      for (i = 0; i < c.length; i++) n.appendChild(make(c[i]));
      return n;
    }
    t.node = make(spec);
    return t;
  }

  // Ids run from `base` in document order; texts fill the text nodes in order.
  function cloneFrom(t, base, texts, a, p) {
    var root = t.node.cloneNode(true);
    var skip = t.skip;
    var n = root, i = 0, k = 0, j;
    for (;;) {
      n.__tv = base + i;
      nodes[base + i] = n;
      if (n.nodeType === 3) n.data = texts[k++];
      var down = skip[i] ? null : n.firstChild;
      i++;
      if (down) {
        n = down;
        continue;
      }
      while (n !== root && !n.nextSibling) n = n.parentNode;
      if (n === root) break;
      n = n.nextSibling;
    }
    for (j = 0; j < a.length; j += 3) nodes[base + a[j]].setAttribute(a[j + 1], a[j + 2]);
    for (j = 0; j < p.length; j += 3) nodes[base + p[j]][p[j + 1]] = p[j + 2];
    var l = t.listeners;
    for (j = 0; j < l.length; j += 3) listen(nodes[base + l[j]], l[j + 1], l[j + 2]);
    return root;
  }

  var listened = Object.create(null);

  // Events that do not bubble in the DOM reach only their target.
  var nonBubbling = {mouseenter: 1, mouseleave: 1, pointerenter: 1, pointerleave: 1, focus: 1,
                     blur: 1, load: 1, error: 1, scroll: 1, abort: 1};

  // The next node up in the program's tree: portal content belongs to its owner.
  function up(n) {
    return n.__tvo || n.parentNode;
  }

  function eventData(ev) {
    var t = ev.target;
    var d = {};
    if (t && t.value !== undefined && typeof t.value === 'string') d.value = t.value;
    if (t && (t.type === 'checkbox' || t.type === 'radio')) {
      d.checked = !!t.checked;
      d.value = t.checked ? 'true' : 'false';
    }
    if (ev.key !== undefined) d.key = ev.key;
    if (ev.shiftKey !== undefined) {
      d.shift = ev.shiftKey;
      d.ctrl = ev.ctrlKey;
      d.meta = ev.metaKey;
      d.alt = ev.altKey;
    }
    if (ev.clientX !== undefined) {
      d.x = ev.clientX;
      d.y = ev.clientY;
      d.button = ev.button;
      d.buttons = ev.buttons;
    }
    if (ev.deltaY !== undefined) {
      d.dx = ev.deltaX;
      d.dy = ev.deltaY;
      d.dz = ev.deltaZ;
      d.dmode = ev.deltaMode;
    }
    return d;
  }

  // Drop and paste carry text and files. Images up to the limit are read and
  // sent in pieces well under the page-message cap before the event itself;
  // a larger image is named and refused without being read.
  var MAX_IMAGE = 40 * 1024 * 1024;
  var PIECE = 384 * 1024;
  var nextFile = 1;
  function base64(bytes) {
    var s = '';
    for (var i = 0; i < bytes.length; i += 8192)
      s += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    return btoa(s);
  }
  function sendFile(file) {
    var entry = {name: file.name || '', type: file.type || '', size: file.size};
    if (!/^image\//.test(entry.type)) return Promise.resolve(entry);
    if (file.size > MAX_IMAGE) {
      entry.refused = true;
      return Promise.resolve(entry);
    }
    var fid = nextFile++;
    entry.fid = fid;
    return file.arrayBuffer().then(function (buf) {
      var bytes = new Uint8Array(buf);
      for (var off = 0; off < bytes.length; off += PIECE)
        post({kind: '__file', fid: fid, data: base64(bytes.subarray(off, off + PIECE))});
      return entry;
    });
  }
  function transferOf(ev) {
    return ev.type === 'paste' ? ev.clipboardData : ev.type === 'drop' ? ev.dataTransfer : null;
  }
  // Posts `msg` once the files of its event (if any) have gone ahead of it.
  function postWithFiles(ev, msg) {
    var dt = transferOf(ev);
    if (!dt) {
      post(msg);
      return;
    }
    try {
      msg.data.text = dt.getData('text/plain') || '';
    } catch (e) {}
    var files = [];
    if (dt.files) for (var i = 0; i < dt.files.length; i++) files.push(dt.files[i]);
    if (!files.length && dt.items) {
      for (var j = 0; j < dt.items.length; j++) {
        if (dt.items[j].kind !== 'file') continue;
        var f = dt.items[j].getAsFile();
        if (f) files.push(f);
      }
    }
    if (!files.length) {
      post(msg);
      return;
    }
    Promise.all(files.map(sendFile)).then(function (entries) {
      msg.data.files = entries;
      post(msg);
    }, function (e) {
      console.error(e);
      post(msg);
    });
  }

  // One capturing listener per event type on the document; the program does
  // the bubbling over its own tree, so each native event is sent once.
  function onEvent(ev) {
    var el = ev.target;
    while (el && el.__tv === undefined) el = el.parentNode;
    if (!el) return;
    var wanted = false, prevent = false, rects = null;
    var bubbles = !nonBubbling[ev.type];
    if (!bubbles && el !== ev.target) return;  // it concerns an element the program did not make
    for (var n = el; n; n = up(n)) {
      var l = n.__tvl;
      if (l && l[ev.type] !== undefined) {
        wanted = true;
        if (l[ev.type] & 1) prevent = true;
        if (ev.clientX !== undefined && n.getBoundingClientRect) {
          var r = n.getBoundingClientRect();
          if (!rects) rects = {};
          rects[n.__tv] = [r.left, r.top];
        }
      }
      if (!bubbles) break;
    }
    if (!wanted) return;
    if (prevent) ev.preventDefault();
    var data = eventData(ev);
    if (rects) data.rects = rects;
    postWithFiles(ev, {kind: '__ev', id: el.__tv, type: ev.type, data: data});
  }

  function listen(el, type, flags) {
    if (!el.__tvl) el.__tvl = Object.create(null);
    el.__tvl[type] = flags;
    if (!listened[type]) {
      listened[type] = true;
      document.addEventListener(type, onEvent, true);
    }
  }

  // Window and document events the program listens to, by type: their flags
  // and the listener in place.
  var docListeners = Object.create(null);
  function docTarget(type) {
    return type === 'resize' ? window : document;
  }
  function docListen(type, flags) {
    var entry = docListeners[type];
    if (!entry) {
      entry = docListeners[type] = {flags: flags, fn: null, over: null};
      entry.fn = function (ev) {
        if (entry.flags & 1) ev.preventDefault();
        var data = eventData(ev);
        if (type === 'resize') {
          data.width = window.innerWidth;
          data.height = window.innerHeight;
        }
        if (type === 'visibilitychange') data.value = document.visibilityState;
        postWithFiles(ev, {kind: '__doc', type: type, data: data});
      };
      docTarget(type).addEventListener(type, entry.fn);
      if (type === 'drop') {
        // A drop happens only where dragging over was allowed.
        entry.over = function (ev) { ev.preventDefault(); };
        document.addEventListener('dragover', entry.over);
      }
    }
    entry.flags = flags;
  }
  function docUnlisten(type) {
    var entry = docListeners[type];
    if (!entry) return;
    docTarget(type).removeEventListener(type, entry.fn);
    if (entry.over) document.removeEventListener('dragover', entry.over);
    delete docListeners[type];
  }

  function apply(batch) {
    // Moving a focused node blurs it; remember where the user was.
    var active = document.activeElement;
    var selStart = null, selEnd = null, selDir = null;
    if (active && active !== document.body) {
      try {
        selStart = active.selectionStart;
        selEnd = active.selectionEnd;
        selDir = active.selectionDirection;
      } catch (e) {}
    }
    for (var i = 0; i < batch.length; i++) {
      var op = batch[i];
      var n;
      switch (op[0]) {
        case 1:
          n = document.createElement(op[2]);
          n.__tv = op[1];
          nodes[op[1]] = n;
          break;
        case 2:
          n = document.createTextNode(op[2]);
          n.__tv = op[1];
          nodes[op[1]] = n;
          break;
        case 3:
          nodes[op[1]].setAttribute(op[2], op[3]);
          break;
        case 4:
          nodes[op[1]].removeAttribute(op[2]);
          break;
        case 5:
          n = nodes[op[1]];
          if (n[op[2]] !== op[3]) n[op[2]] = op[3];
          break;
        case 6:
          nodes[op[1]].data = op[2];
          break;
        case 7:
          n = nodes[op[1]];
          for (var c = n.firstChild; c; c = c.nextSibling) forget(c);
          n.innerHTML = op[2];
          break;
        case 8:
          nodes[op[1]].insertBefore(nodes[op[2]], op[3] ? nodes[op[3]] : null);
          break;
        case 9:
          n = nodes[op[1]];
          if (n) {
            forget(n);
            if (n.parentNode) n.parentNode.removeChild(n);
          }
          break;
        case 10:
          listen(nodes[op[1]], op[2], op[3]);
          break;
        case 11:
          n = nodes[op[1]];
          if (n.__tvl) delete n.__tvl[op[2]];
          break;
        case 12:
          nodes[op[1]].textContent = op[2];
          break;
        case 13:
          n = nodes[op[1]];
          for (var k = n.firstChild; k; k = k.nextSibling) forget(k);
          n.textContent = '';
          break;
        case 14:
          nodes[op[1]].insertBefore(build(op[3]), op[2] ? nodes[op[2]] : null);
          break;
        case 15:
          templates[op[1]] = defineTemplate(op[2]);
          break;
        case 16:
          nodes[op[1]].insertBefore(cloneFrom(templates[op[3]], op[4], op[5], op[6], op[7]), op[2] ? nodes[op[2]] : null);
          break;
        case 17:
          templates = [];
          break;
        case 18:
          nodes[op[1]].__tvo = nodes[op[2]];
          break;
        case 19:
          docListen(op[2], op[3]);
          break;
        case 20:
          docUnlisten(op[2]);
          break;
      }
    }
    if (active && active !== document.body && active.isConnected && document.activeElement !== active) {
      active.focus();
      if (selStart !== null) {
        try {
          active.setSelectionRange(selStart, selEnd, selDir || 'none');
        } catch (e) {}
      }
    }
  }

  // Scripts with a channel: `send(v)` to the program, `await recv()` from it.
  var evals = new Map();
  function evalRun(eid, fn) {
    var ch = {queue: [], waiters: []};
    evals.set(eid, ch);
    var send = function (v) {
      if (evals.has(eid)) post({kind: '__eval', eid: eid, data: v === undefined ? null : v});
    };
    var recv = function () {
      if (ch.queue.length) return Promise.resolve(ch.queue.shift());
      return new Promise(function (resolve) { ch.waiters.push(resolve); });
    };
    var done = function () {
      evals.delete(eid);
      post({kind: '__eval_done', eid: eid});
    };
    var p;
    try {
      p = fn(send, recv);
    } catch (e) {
      console.error(e);
      done();
      return;
    }
    Promise.resolve(p).then(done, function (e) {
      console.error(e);
      done();
    });
  }
  function evalIn(eid, v) {
    var ch = evals.get(eid);
    if (!ch) return;
    if (ch.waiters.length)
      ch.waiters.shift()(v);
    else
      ch.queue.push(v);
  }

  // Brings an element into view by scrolling only the nearest panel that
  // scrolls on its own. The browser's own scrollIntoView moves every
  // scrollable ancestor, the page's body included (hidden overflow still
  // scrolls by script), which slides the whole frame out of the window.
  // block: 'center' puts the element in the middle of the panel, 'nearest'
  // moves the panel only as far as the element needs.
  function scrollingPanelOf(el) {
    for (var p = el.parentElement; p && p !== document.body && p !== document.documentElement;
         p = p.parentElement) {
      var style = getComputedStyle(p);
      if (/auto|scroll|overlay/.test(style.overflowY + ' ' + style.overflowX)) return p;
    }
    return null;
  }
  function offsetFor(start, size, viewStart, viewSize, block) {
    if (block === 'center') return start - (viewSize - size) / 2;
    if (start < viewStart || size > viewSize) return start;
    if (start + size > viewStart + viewSize) return start + size - viewSize;
    return viewStart;
  }
  function reveal(el, block, behavior) {
    if (!el || !el.isConnected) return;
    var panel = scrollingPanelOf(el);
    if (!panel) return;
    var box = el.getBoundingClientRect();
    var view = panel.getBoundingClientRect();
    // The element's place in the panel's scrolled content.
    var top = box.top - view.top - panel.clientTop + panel.scrollTop;
    var left = box.left - view.left - panel.clientLeft + panel.scrollLeft;
    panel.scrollTo({
      top: offsetFor(top, box.height, panel.scrollTop, panel.clientHeight, block),
      left: offsetFor(left, box.width, panel.scrollLeft, panel.clientWidth, 'nearest'),
      behavior: behavior || 'auto'});
  }

  // What refs ask of an element.
  function command(id, what) {
    var n = nodes[id];
    if (!n) return;
    if (what === 'scrollIntoView') reveal(n, 'nearest');
    else if (typeof n[what] === 'function') n[what]();
  }
  function measure(id, what) {
    var n = nodes[id];
    if (!n || !n.isConnected) return null;
    if (what === 'rect') {
      var r = n.getBoundingClientRect();
      return [r.left, r.top, r.width, r.height];
    }
    if (what === 'scroll') return [n.scrollLeft, n.scrollTop, n.scrollWidth, n.scrollHeight];
    return null;
  }

  window.__tv = {apply: apply, post: post, evalRun: evalRun, evalIn: evalIn, command: command,
                 measure: measure, reveal: reveal, panelOf: scrollingPanelOf, node: function (id) { return nodes[id]; }};
  post({kind: '__ready'});
})();
