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
  function cloneOf(op) {
    var t = templates[op[3]];
    var root = t.node.cloneNode(true);
    var base = op[4], texts = op[5], skip = t.skip;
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
    var a = op[6];
    for (j = 0; j < a.length; j += 3) nodes[base + a[j]].setAttribute(a[j + 1], a[j + 2]);
    var p = op[7];
    for (j = 0; j < p.length; j += 3) nodes[base + p[j]][p[j + 1]] = p[j + 2];
    var l = t.listeners;
    for (j = 0; j < l.length; j += 3) listen(nodes[base + l[j]], l[j + 1], l[j + 2]);
    return root;
  }

  var listened = Object.create(null);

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
    }
    return d;
  }

  // One capturing listener per event type on the document; the program does
  // the bubbling over its own tree, so each native event is sent once.
  function onEvent(ev) {
    var el = ev.target;
    while (el && el.__tv === undefined) el = el.parentNode;
    if (!el) return;
    var wanted = false, prevent = false;
    for (var n = el; n; n = n.parentNode) {
      var l = n.__tvl;
      if (l && l[ev.type] !== undefined) {
        wanted = true;
        if (l[ev.type] & 1) prevent = true;
      }
    }
    if (!wanted) return;
    if (prevent) ev.preventDefault();
    post({kind: '__ev', id: el.__tv, type: ev.type, data: eventData(ev)});
  }

  function listen(el, type, flags) {
    if (!el.__tvl) el.__tvl = Object.create(null);
    el.__tvl[type] = flags;
    if (!listened[type]) {
      listened[type] = true;
      document.addEventListener(type, onEvent, true);
    }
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
          nodes[op[1]].insertBefore(cloneOf(op), op[2] ? nodes[op[2]] : null);
          break;
        case 17:
          templates = [];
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

  window.__tv = {apply: apply, post: post, evalRun: evalRun, evalIn: evalIn, node: function (id) { return nodes[id]; }};
  post({kind: '__ready'});
})();
