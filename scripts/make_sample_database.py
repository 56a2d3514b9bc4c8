#!/usr/bin/env python3
"""Build a sample documentation database from the PostgreSQL HTML manual.

The input is the DocBook-generated HTML shipped by Debian's postgresql-doc-15
package; the output is the single-table SQLite layout the viewer reads:

    objects(id, name, content, parent, tableofcontents)

With --pages the real tree is replicated (and ids shuffled) to produce a
large database for exercising the viewer on realistic but bigger data.
"""

import argparse
import base64
import collections
import html
import json
import os
import random
import re
import sqlite3
import sys
import time
from html.parser import HTMLParser
from urllib.parse import quote, unquote

DEFAULT_SOURCE = "/usr/share/doc/postgresql-doc-15/html"
ROOT_PAGE = "index.html"
SHUFFLE_SEED = 42

SCHEMA = ("CREATE TABLE objects (id INTEGER PRIMARY KEY, name TEXT, "
          "content TEXT, parent INTEGER, tableofcontents TEXT)")


def collapse(text):
    return " ".join(text.split())


def section_id(title):
    """The id the viewer scrolls to for a table-of-contents key: the key lower-cased,
    every space a hyphen, nothing else changed."""
    return title.lower().replace(" ", "-")


def local_target(href):
    """Map a link to the page file it names, or None for external links."""
    if not href or "://" in href or href.startswith("mailto:"):
        return None
    href = href.split("#", 1)[0].split("?", 1)[0]
    return os.path.basename(href) or None


SCHEME = re.compile(r"\s*([A-Za-z][A-Za-z0-9+.-]*):")
VOID_TAGS = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link",
             "meta", "param", "source", "track", "wbr"}
HEADINGS = {"h1", "h2", "h3", "h4", "h5", "h6"}
# Attributes that make the viewer fetch another file: a link (LINK_ATTRS), or something to
# load or send to.
LINK_ATTRS = ("href", "xlink:href")
REFERENCE_ATTRS = LINK_ATTRS + ("src", "srcset", "data", "poster", "background", "action",
                                "formaction")
# Pictures the manual shows from files beside its pages are embedded up to this size.
MAX_EMBEDDED_PICTURE = 1 << 20
# Elements that show another document in the page. The viewer loads none of them from a
# data: address, so a picture they show becomes an <img>, and any other such address goes.
FRAMES = ("object", "embed", "iframe")
# The attribute naming what a picture element shows.
PICTURE_ATTRS = {"object": "data", "embed": "src"}


def scheme_of(url):
    m = SCHEME.match(url)
    return m.group(1).lower() if m else ""


def is_web_address(url):
    # The viewer hands these to the desktop's browser; every other link would replace
    # the page with an error page.
    return scheme_of(url) in ("http", "https")


def is_web_reference(key, value):
    if key != "srcset":
        return is_web_address(value)
    # A list of "address [size]" candidates: each must be on the web.
    return all(is_web_address(c.strip()) for c in value.split(",") if c.strip())


class Tag:
    """A start tag of the page's body, with where it and its end tag are in the source."""

    __slots__ = ("name", "attrs", "start", "end", "self_closing", "cut", "close",
                 "first_heading", "is_open")

    def __init__(self, name, attrs, start, end, self_closing, cut):
        self.name = name
        self.attrs = list(attrs)
        self.start = start
        self.end = end
        self.self_closing = self_closing
        self.cut = cut
        self.close = None  # (start, end) of the end tag
        self.first_heading = None  # index of the first h1..h6 inside the element
        self.is_open = False

    def attr(self, name):
        for key, value in self.attrs:
            if key == name:
                return value
        return None


def start_tag_text(name, attrs, self_closing):
    parts = ["<", name]
    for key, value in attrs:
        if value is None:
            parts.append(" " + key)
        else:
            parts.append(' %s="%s"' % (key, html.escape(value, quote=True)))
    parts.append(" />" if self_closing else ">")
    return "".join(parts)


def empty_anchor(ident):
    return '<span id="%s"></span>' % html.escape(ident, quote=True)


class PageParser(HTMLParser):
    """One pass over a page, collecting what the database needs.

    The body is not re-serialised: we record source offsets and slice the
    original text, so the stored fragment is the page's markup but for the
    tags that rewrite() changes.
    """

    SKIPPED_DIVS = ("navheader", "navfooter")

    def __init__(self, source):
        super().__init__(convert_charrefs=True)
        self.source = source
        self.line_starts = [0]
        for i, ch in enumerate(source):
            if ch == "\n":
                self.line_starts.append(i + 1)

        self.title = ""
        self.heading = ""
        self.up = None
        self.next = None

        self.body_start = None
        self.body_end = None
        self.cut_ranges = []  # (start, end) of navheader/navfooter

        self.div_depth = 0
        self.skip_depth = None  # div depth at which a nav div opened
        self.skip_start = None

        self.in_title = False
        self.heading_tag = None  # set while inside the first class="title" h1/h2
        self.heading_done = False

        # Every start tag of the body, and the elements open at the current point.
        self.tags = []
        self.open_elements = []
        self.open_counts = collections.Counter()
        self.awaiting_heading = []  # open elements with an id and no heading yet

        # Table of contents: a tree of {"title", "children", "dt", "link"} built
        # from the nested <dl>/<dt>/<dd> lists of the first div class="toc"; "dt"
        # and "link" are indexes into self.tags.
        self.toc_state = "before"  # before -> inside -> done
        self.toc_div_depth = None
        self.toc_root = []
        self.toc_stack = []
        self.toc_entry = None  # entry whose title is being captured
        self.toc_in_link = False
        self.toc_link_seen = False

    def abs_pos(self):
        line, col = self.getpos()
        return self.line_starts[line - 1] + col

    def handle_starttag(self, tag, attrs):
        self.start_tag(tag, attrs, False)

    def handle_startendtag(self, tag, attrs):
        # <link .../>, <hr /> and empty anchors arrive here.
        self.start_tag(tag, attrs, True)
        if tag == "a":
            self.toc_end("a")

    def start_tag(self, tag, attrs, self_closing):
        a = dict(attrs)
        classes = (a.get("class") or "").split()

        if tag == "title" and self.body_start is None:
            self.in_title = True
        elif tag == "link":
            rel = (a.get("rel") or "").lower()
            if rel == "up" and self.up is None:
                self.up = local_target(a.get("href"))
            elif rel == "next" and self.next is None:
                self.next = local_target(a.get("href"))
        elif tag == "body":
            self.body_start = self.abs_pos() + len(self.get_starttag_text())
            return
        elif tag == "div" and not self_closing:
            self.div_depth += 1
            if self.skip_depth is None and any(c in self.SKIPPED_DIVS for c in classes):
                self.skip_depth = self.div_depth
                self.skip_start = self.abs_pos()
            elif (self.toc_state == "before" and self.skip_depth is None
                  and "toc" in classes):
                self.toc_state = "inside"
                self.toc_div_depth = self.div_depth
        elif tag in ("h1", "h2") and "title" in classes and not self_closing:
            if not self.heading_done and self.skip_depth is None:
                self.heading_tag = tag

        index = self.record(tag, attrs, self_closing)

        if tag == "a":
            # The head has no rel="up" link in these pages; the navheader's
            # accesskey links carry the hierarchy instead.
            key = a.get("accesskey")
            if key == "u" and self.up is None:
                self.up = local_target(a.get("href"))
            elif key == "n" and self.next is None:
                self.next = local_target(a.get("href"))
            if self.toc_entry is not None:
                self.toc_in_link = True
                if not self.toc_link_seen:
                    self.toc_link_seen = True
                    self.toc_entry["title"] = ""
                    self.toc_entry["link"] = index
        elif self.toc_state == "inside" and tag != "div":
            self.toc_start(tag, index)

    def record(self, tag, attrs, self_closing):
        """Keeps a start tag of the body; answers its index, or None outside the body.

        A browser goes on showing what follows an early </body>: the tags there are kept
        too, up to the last one.
        """
        if self.body_start is None:
            return None
        start = self.abs_pos()
        index = len(self.tags)
        self.tags.append(Tag(tag, attrs, start, start + len(self.get_starttag_text()),
                             self_closing, self.skip_depth is not None))
        if tag in HEADINGS:
            # The first heading inside an element with an id is that section's title.
            for waiting in self.awaiting_heading:
                if self.tags[waiting].is_open:
                    self.tags[waiting].first_heading = index
            self.awaiting_heading = []
        if not self_closing and tag not in VOID_TAGS:
            self.open_elements.append(index)
            self.open_counts[tag] += 1
            self.tags[index].is_open = True
            if self.tags[index].attr("id") is not None:
                self.awaiting_heading.append(index)
        return index

    def close_element(self, tag):
        # An end tag without its element open is passed over at once, so that a page of
        # stray end tags costs no search of the open elements each.
        if not self.open_counts[tag]:
            return
        while self.open_elements:
            element = self.tags[self.open_elements.pop()]
            self.open_counts[element.name] -= 1
            element.is_open = False
            if element.name == tag:
                start = self.abs_pos()
                element.close = (start, self.source.find(">", start) + 1)
                return

    def handle_endtag(self, tag):
        if self.body_start is not None:
            self.close_element(tag)
        if tag == "title":
            self.in_title = False
        elif tag == "body":
            self.body_end = self.abs_pos()  # the last one: what follows an early one is shown
        elif tag == "div":
            if self.skip_depth == self.div_depth:
                end = self.source.find(">", self.abs_pos()) + 1
                self.cut_ranges.append((self.skip_start, end))
                self.skip_depth = None
            if self.toc_state == "inside" and self.toc_div_depth == self.div_depth:
                self.toc_state = "done"
                self.toc_entry = None
            self.div_depth -= 1
        elif tag == self.heading_tag:
            self.heading_tag = None
            self.heading_done = True
        elif self.toc_state == "inside":
            self.toc_end(tag)

    def handle_data(self, data):
        if self.in_title:
            self.title += data
        if self.heading_tag is not None:
            self.heading += data
        if self.toc_entry is not None and (self.toc_in_link or not self.toc_link_seen):
            self.toc_entry["title"] += data

    def toc_start(self, tag, index):
        if tag == "dl":
            if not self.toc_stack:
                target = self.toc_root
            else:
                parent = self.toc_stack[-1]
                # A nested list belongs to the entry that precedes it; an
                # orphan list (no preceding dt) is kept but unreachable.
                target = parent[-1]["children"] if parent else []
            self.toc_stack.append(target)
        elif tag == "dt" and self.toc_stack:
            self.toc_entry = {"title": "", "children": [], "dt": index, "link": None}
            self.toc_stack[-1].append(self.toc_entry)
            self.toc_in_link = False
            self.toc_link_seen = False

    def toc_end(self, tag):
        if tag == "dl" and self.toc_stack:
            self.toc_stack.pop()
        elif tag == "dt":
            self.toc_entry = None
        elif tag == "a":
            self.toc_in_link = False

    def rewrite(self, source_dir):
        """The page body as the viewer shows it, and its table of contents.

        The viewer shows one page at a time and scrolls to the id it derives from a
        table-of-contents key (section_id). So every key's derived id is put on the
        section's heading (or, for a section on another page, on its entry in this
        page's list), keys whose ids would clash are told apart, links within the page
        become #id links, links to other pages plain text; web links stay.
        """
        if self.body_start is None:
            return "", self.table_of_contents({})
        ids = {}
        for index, tag in enumerate(self.tags):
            ident = tag.attr("id")
            if not tag.cut and ident is not None:
                ids.setdefault(ident, index)
        added = {}  # tag index -> derived ids to put there
        toc = self.place_sections(ids, added)

        end = self.body_end if self.body_end is not None else len(self.source)
        cuts = list(self.cut_ranges)
        if self.skip_depth is not None:
            cuts.append((self.skip_start, end))  # a navigation bar never closed
        # Its tags are not rewritten, so a cut reaching past the body is cut at its edges.
        edits = [(max(start, self.body_start), min(stop, end), "") for start, stop in cuts]
        hidden_until = self.body_start  # the end of a picture's fallback content, left out
        for index, tag in enumerate(self.tags):
            if tag.cut or tag.start < hidden_until:
                continue
            picture = self.picture_of(tag, source_dir)
            if picture is None:
                edits.extend(self.tag_edits(tag, ids, added.get(index, []), source_dir))
                continue
            edits.extend(self.picture_edits(index, picture, ids, added))
            if tag.close is not None:
                hidden_until = tag.close[1]
        edits.sort(key=lambda e: e[0])

        parts = []
        pos = self.body_start
        for start, stop, text in edits:
            if stop > end:
                continue
            if start < pos:
                if not text:
                    pos = max(pos, stop)  # two parts left out that overlap: both go
                continue
            parts.append(self.source[pos:start])
            parts.append(text)
            pos = stop
        parts.append(self.source[pos:end])
        return "".join(parts).strip(), toc

    def place_sections(self, ids, added):
        used = set(ids)

        def place(entry):
            title = collapse(entry["title"])
            if not title:
                return None
            # Duplicate titles, or a title whose id the page already uses, are
            # told apart so that every key scrolls to its own section.
            unique, n = title, 2
            while section_id(unique) in used:
                unique, n = "%s (%d)" % (title, n), n + 1
            used.add(section_id(unique))
            added.setdefault(self.section_anchor(entry, ids), []).append(section_id(unique))
            return unique

        toc = {}
        for entry in self.toc_root:
            key = place(entry)
            if key is not None:
                toc[key] = [s for s in (place(c) for c in entry["children"]) if s is not None]
        return self.table_of_contents(toc)

    def table_of_contents(self, toc):
        if not self.toc_root:
            return ""
        return json.dumps(toc, ensure_ascii=False)

    def section_anchor(self, entry, ids):
        """The tag that a table-of-contents entry's id goes on."""
        link = entry["link"]
        if link is None:
            return entry["dt"]
        target = fragment_target(self.tags[link].attr("href") or "", ids)
        if target is None:
            return link  # a section of another page: its entry in this list
        element = self.tags[ids[target]]
        if element.name in HEADINGS or element.first_heading is None:
            return ids[target]
        return element.first_heading

    def picture_of(self, tag, source_dir):
        """The data: address of the picture an <object> or <embed> shows, or None."""
        key = PICTURE_ATTRS.get(tag.name)
        value = tag.attr(key) if key else None
        if value is None or is_web_address(value):
            return None
        if scheme_of(value) == "data":
            # Shown by an <img>, even an SVG picture runs no script and loads nothing.
            return value if value.strip().lower().startswith("data:image/") else None
        return embedded_picture(value, source_dir)

    def picture_edits(self, index, address, ids, added):
        """An <object> or <embed> made an <img> of the picture at `address`.

        An object's content is what shows without the picture, so it goes with the object,
        but for its ids, which stay as empty anchors; its text is the picture's alt text.
        """
        tag = self.tags[index]
        anchors = list(added.get(index, []))
        own_id = tag.attr("id")
        if own_id is None and anchors:
            own_id = anchors.pop(0)
        alt = ""
        if tag.close is not None:
            inner = index + 1
            while inner < len(self.tags) and self.tags[inner].start < tag.close[0]:
                ident = self.tags[inner].attr("id")
                if not self.tags[inner].cut and ident is not None and ids.get(ident) == inner:
                    anchors.append(ident)
                anchors.extend(added.get(inner, []))
                inner += 1
            alt = fallback_text(self.source[tag.end:tag.close[0]])
        attrs = [("src", address), ("alt", alt)]
        if own_id is not None:
            attrs.insert(0, ("id", own_id))
        title = tag.attr("title")
        if title is not None:
            attrs.append(("title", title))
        # A size in pixels is kept; a share of the column (the manual's "100%") would
        # stretch a small picture. The class keeps a wide one within the column.
        for key in ("width", "height"):
            value = (tag.attr(key) or "").strip()
            if value.isdigit() and len(value) <= 5:
                attrs.append((key, value))
        attrs.append(("class", "img-fluid"))
        img = "".join(empty_anchor(i) for i in anchors) + start_tag_text("img", attrs, True)
        edits = [(tag.start, tag.end, img)]
        if tag.close is not None:
            edits.append((tag.end, tag.close[1], ""))
        return edits

    def tag_edits(self, tag, ids, new_ids, source_dir):
        attrs = list(tag.attrs)
        plain_text = False
        for i, (key, value) in enumerate(attrs):
            if key not in REFERENCE_ATTRS or value is None or is_web_reference(key, value):
                continue
            if scheme_of(value) == "data" and tag.name != "a":
                # A picture in the page itself; but the viewer loads no frame from there.
                if tag.name in FRAMES:
                    attrs[i] = (key, None)
                continue
            target = fragment_target(value, ids)
            if target is not None:
                attrs[i] = (key, "#" + quote(target, safe=FRAGMENT_SAFE))
            elif tag.name == "a" and key in LINK_ATTRS:
                plain_text = True
            else:
                attrs[i] = (key, embedded_picture(value, source_dir))
        attrs = [(k, v) for k, v in attrs if v is not None or k not in REFERENCE_ATTRS]
        if attrs == tag.attrs and not new_ids and not plain_text:
            return []

        new_ids = list(new_ids)
        own_id = tag.attr("id")
        if plain_text:
            own_id = own_id if own_id is not None else (new_ids.pop(0) if new_ids else None)
            before = "".join(empty_anchor(i) for i in new_ids)
            if own_id is None:
                opening, closing = "", ""
            else:
                opening = '<span id="%s">' % html.escape(own_id, quote=True)
                closing = "</span>"
            if tag.self_closing:
                return [(tag.start, tag.end, before + opening + closing)]
            edits = [(tag.start, tag.end, before + opening)]
            if tag.close is not None:
                edits.append((tag.close[0], tag.close[1], closing))
            return edits
        if own_id is None and new_ids:
            attrs.append(("id", new_ids.pop(0)))
        before = "".join(empty_anchor(i) for i in new_ids)
        return [(tag.start, tag.end, before + start_tag_text(tag.name, attrs, tag.self_closing))]


FRAGMENT_SAFE = "!$&'()*+,;=:@/?-._~"


class TextOf(HTMLParser):
    """The text of a piece of markup, without that of scripts and style sheets."""

    def __init__(self, markup):
        super().__init__(convert_charrefs=True)
        self.parts = []
        self.hidden = 0
        self.feed(markup)
        self.close()

    def handle_starttag(self, tag, attrs):
        if tag in ("script", "style"):
            self.hidden += 1

    def handle_endtag(self, tag):
        if tag in ("script", "style") and self.hidden:
            self.hidden -= 1

    def handle_data(self, data):
        if not self.hidden:
            self.parts.append(data)


def fallback_text(markup):
    return collapse("".join(TextOf(markup).parts))


def fragment_target(href, ids):
    """The id of this page that a link points at, or None."""
    if "#" not in href:
        return None
    fragment = href.split("#", 1)[1]
    for candidate in (fragment, unquote(fragment)):
        if candidate in ids:
            return candidate
    return None


def embedded_picture(reference, source_dir):
    """A picture beside the pages as a data: address, or None (the reference is dropped)."""
    name = reference.split("#", 1)[0].split("?", 1)[0]
    if not name.lower().endswith(".svg") or "/" in name or "\\" in name or name.startswith("."):
        return None
    path = os.path.join(source_dir, name)
    try:
        # A link out of the manual's folder is not the manual's picture.
        if os.path.dirname(os.path.realpath(path)) != os.path.realpath(source_dir):
            return None
        if not os.path.isfile(path) or os.path.getsize(path) > MAX_EMBEDDED_PICTURE:
            return None
        with open(path, "rb") as f:
            data = f.read(MAX_EMBEDDED_PICTURE + 1)
    except OSError:
        return None
    if len(data) > MAX_EMBEDDED_PICTURE:
        return None
    return "data:image/svg+xml;base64," + base64.b64encode(data).decode("ascii")


def read_page(path):
    with open(path, "rb") as f:
        raw = f.read()
    text = raw.decode("utf-8", errors="replace")
    parser = PageParser(text)
    parser.feed(text)
    parser.close()
    name = collapse(parser.heading) or collapse(parser.title)
    content, toc = parser.rewrite(os.path.dirname(path))
    # The page template gives the body no padding; the manual's text needs a margin.
    return {
        "name": name,
        "content": '<div class="p-3">%s</div>' % content if content else "",
        "up": parser.up,
        "next": parser.next,
        "toc": toc,
    }


def load_tree(source):
    """Return rows as dicts in book order: parents always precede children."""
    files = sorted(f for f in os.listdir(source) if f.endswith(".html"))
    if ROOT_PAGE not in files:
        sys.exit("error: %s has no %s" % (source, ROOT_PAGE))
    pages = {f: read_page(os.path.join(source, f)) for f in files}

    # Reading order comes from the "next" chain; pages off the chain
    # (e.g. the legal notice) follow in file name order.
    position = {}
    page = ROOT_PAGE
    while page in pages and page not in position:
        position[page] = len(position)
        page = pages[page]["next"]
    for f in files:
        position.setdefault(f, len(position))

    parent_of = {}
    for f, p in pages.items():
        if f == ROOT_PAGE:
            continue
        up = p["up"]
        parent_of[f] = up if up in pages and up != ROOT_PAGE and up != f else None

    # Up links should never loop, but a loop would hide pages from the tree.
    for f in parent_of:
        seen = {f}
        cur = parent_of[f]
        while cur is not None:
            if cur in seen:
                parent_of[f] = None
                break
            seen.add(cur)
            cur = parent_of[cur]

    children = {}
    for f, up in parent_of.items():
        children.setdefault(up, []).append(f)
    for kids in children.values():
        kids.sort(key=position.__getitem__)

    rows = []
    index = {}
    stack = list(reversed(children.get(None, [])))
    while stack:
        f = stack.pop()
        index[f] = len(rows)
        p = pages[f]
        up = parent_of[f]
        rows.append({
            "name": p["name"],
            "content": p["content"],
            "parent": None if up is None else index[up],
            "toc": p["toc"],
        })
        stack.extend(reversed(children.get(f, [])))
    return rows


def scale(rows, target):
    """Replicate the forest until `target` rows exist, cutting the last copy.

    Rows are in pre-order, so a prefix of a copy keeps every parent; the
    explicit check still drops orphans should that ever stop holding.
    """
    out = []
    copy = 1
    while len(out) < target:
        base = len(out)
        suffix = "" if copy == 1 else " (copy %d)" % copy
        for r in rows:
            if len(out) >= target:
                break
            parent = None if r["parent"] is None else base + r["parent"]
            if parent is not None and parent >= len(out):
                continue
            out.append({
                "name": r["name"] + suffix,
                "content": r["content"],
                "parent": parent,
                "toc": r["toc"],
            })
        copy += 1
    return out


def build(args):
    rows = load_tree(args.source)
    if not rows:
        sys.exit("error: no pages found in %s" % args.source)

    if args.pages is None:
        records = [(i + 1, r["name"], r["content"],
                    None if r["parent"] is None else r["parent"] + 1, r["toc"])
                   for i, r in enumerate(rows)]
    else:
        rows = scale(rows, args.pages)
        rng = random.Random(SHUFFLE_SEED)
        ids = list(range(1, len(rows) + 1))
        rng.shuffle(ids)
        records = [(ids[i], r["name"], r["content"],
                    None if r["parent"] is None else ids[r["parent"]], r["toc"])
                   for i, r in enumerate(rows)]
        rng.shuffle(records)

    tmp = args.out + ".tmp"
    if os.path.exists(tmp):
        os.remove(tmp)
    db = sqlite3.connect(tmp)
    try:
        # A half-written temp file is simply discarded, so durability
        # during the build buys nothing.
        db.execute("PRAGMA journal_mode=OFF")
        db.execute("PRAGMA synchronous=OFF")
        db.execute(SCHEMA)
        db.executemany("INSERT INTO objects VALUES (?, ?, ?, ?, ?)", records)
        if args.index_parent:
            db.execute("CREATE INDEX objects_parent ON objects(parent)")
        db.commit()
    finally:
        db.close()
    os.replace(tmp, args.out)

    top = sum(1 for r in records if r[3] is None)
    size = sum(len(r[2].encode("utf-8")) for r in records)
    print("wrote %s: %d pages, %d top-level, %d bytes of content"
          % (args.out, len(records), top, size))


def main():
    ap = argparse.ArgumentParser(
        description="Build a sample documentation database from the "
                    "PostgreSQL HTML manual.")
    ap.add_argument("--out", required=True, help="database file to write")
    ap.add_argument("--source", default=DEFAULT_SOURCE,
                    help="directory of HTML pages (default: %(default)s)")
    ap.add_argument("--pages", type=int, metavar="N",
                    help="replicate pages up to exactly N rows, shuffling ids "
                         "and insertion order")
    ap.add_argument("--index-parent", action="store_true",
                    help="also create an index on objects(parent)")
    args = ap.parse_args()
    if args.pages is not None and args.pages < 1:
        ap.error("--pages must be at least 1")
    if not os.path.isdir(args.source):
        ap.error("no such directory: %s" % args.source)
    build(args)


if __name__ == "__main__":
    main()
