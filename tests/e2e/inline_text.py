"""Sentences laid out as flex or grid items: each text run and inline element
of such a container becomes an item of its own, which drops the spaces at
its ends ("click" glued to a bold "Create clip") and puts the container's gap
where no space was written (one before a full stop). A sentence with inline
parts belongs in one inner element."""

# Every flex or grid container in the page whose items split a sentence: two
# neighbouring pieces (text runs, or inline elements holding only text) with
# a space written between them, which the items lose, or the second opening
# with a punctuation mark, which the gap moves away. A label beside its
# caret or badge is no sentence: nothing is written between them.
SPLIT_SENTENCES = """
const inline = new Set(['SPAN', 'STRONG', 'EM', 'B', 'I', 'A', 'CODE', 'SMALL']);
const found = [];
for (const e of document.querySelectorAll('body *')) {
  if (!/flex|grid/.test(getComputedStyle(e).display)) continue;
  const pieces = [];
  for (const n of e.childNodes) {
    const text = n.nodeType === Node.TEXT_NODE ? n.textContent
        : n.nodeType === Node.ELEMENT_NODE && inline.has(n.tagName) && n.children.length === 0 &&
          getComputedStyle(n).position !== 'absolute' ? n.textContent : null;
    if (text === null || !text.trim()) {
      pieces.push(null);
      continue;
    }
    pieces.push(text);
  }
  for (let i = 0; i + 1 < pieces.length; i++) {
    const [a, b] = [pieces[i], pieces[i + 1]];
    if (a !== null && b !== null && (/\\s$/.test(a) || /^\\s/.test(b) || /^[.,;:!?]/.test(b))) {
      found.push(e.tagName.toLowerCase() + '.' + [...e.classList].join('.') + ': ' + JSON.stringify(e.textContent));
      break;
    }
  }
}
return found;
"""


def split_sentences(driver):
    """The page's flex and grid containers that split a sentence into items."""
    return driver.execute_script(SPLIT_SENTENCES)


def inner_text(driver, selector):
    """The text the page shows for the first element `selector` finds, as
    laid out (innerText, without the line break WebKit ends a flex item's
    text with); None when there is none."""
    found = driver.find_elements("css selector", selector)
    return found[0].get_property("innerText").strip() if found else None
