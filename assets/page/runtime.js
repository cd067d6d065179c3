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

  // Removed subtrees are forgotten after the batch, off the update's path.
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
    if (graveyard.length === 0) setTimeout(sweep, 0);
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
