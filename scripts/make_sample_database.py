#!/usr/bin/env python3
"""Build a sample documentation database from the PostgreSQL HTML manual.

The input is the DocBook-generated HTML shipped by Debian's postgresql-doc-15
package; the output is the single-table SQLite layout the viewer reads:

    objects(id, name, content, parent, tableofcontents)

With --pages the real tree is replicated (and ids shuffled) to produce a
large database for exercising the viewer on realistic but bigger data.
"""

import argparse
import json
import os
import random
import sqlite3
import sys
import time
from html.parser import HTMLParser

DEFAULT_SOURCE = "/usr/share/doc/postgresql-doc-15/html"
ROOT_PAGE = "index.html"
SHUFFLE_SEED = 42

SCHEMA = ("CREATE TABLE objects (id INTEGER PRIMARY KEY, name TEXT, "
          "content TEXT, parent INTEGER, tableofcontents TEXT)")


def collapse(text):
    return " ".join(text.split())


def local_target(href):
    """Map a link to the page file it names, or None for external links."""
    if not href or "://" in href or href.startswith("mailto:"):
        return None
    href = href.split("#", 1)[0].split("?", 1)[0]
    return os.path.basename(href) or None


class PageParser(HTMLParser):
    """One pass over a page, collecting what the database needs.

    The body is not re-serialised: we record source offsets and slice the
    original text, so the stored fragment is byte-for-byte the page's markup.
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

        # Table of contents: a tree of {"title", "children"} built from the
        # nested <dl>/<dt>/<dd> lists of the first div class="toc".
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
        elif tag == "a":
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
        elif tag == "body":
            self.body_start = self.abs_pos() + len(self.get_starttag_text())
        elif tag == "div":
            self.div_depth += 1
            if self.skip_depth is None and any(c in self.SKIPPED_DIVS for c in classes):
                self.skip_depth = self.div_depth
                self.skip_start = self.abs_pos()
            elif (self.toc_state == "before" and self.skip_depth is None
                  and "toc" in classes):
                self.toc_state = "inside"
                self.toc_div_depth = self.div_depth
        elif tag in ("h1", "h2") and "title" in classes:
            if not self.heading_done and self.skip_depth is None:
                self.heading_tag = tag
        elif self.toc_state == "inside":
            self.toc_start(tag)

    def handle_startendtag(self, tag, attrs):
        # <link .../> and <hr /> arrive here; only links matter.
        if tag in ("link", "a"):
            self.handle_starttag(tag, attrs)
            if tag == "a":
                self.handle_endtag(tag)

    def handle_endtag(self, tag):
        if tag == "title":
            self.in_title = False
        elif tag == "body":
            self.body_end = self.abs_pos()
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

    def toc_start(self, tag):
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
            self.toc_entry = {"title": "", "children": []}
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

    def content(self):
        if self.body_start is None:
            return ""
        end = self.body_end if self.body_end is not None else len(self.source)
        parts = []
        pos = self.body_start
        for start, stop in self.cut_ranges:
            if start < pos or stop > end:
                continue
            parts.append(self.source[pos:start])
            pos = stop
        parts.append(self.source[pos:end])
        return "".join(parts).strip()

    def table_of_contents(self):
        if not self.toc_root:
            return ""
        toc = {}
        for entry in self.toc_root:
            title = collapse(entry["title"])
            subs = [collapse(c["title"]) for c in entry["children"]]
            # Duplicate first-level titles would collapse in a JSON object;
            # merge their sub-sections rather than losing them.
            toc.setdefault(title, []).extend(subs)
        return json.dumps(toc, ensure_ascii=False)


def read_page(path):
    with open(path, "rb") as f:
        raw = f.read()
    text = raw.decode("utf-8", errors="replace")
    parser = PageParser(text)
    parser.feed(text)
    parser.close()
    name = collapse(parser.heading) or collapse(parser.title)
    return {
        "name": name,
        "content": parser.content(),
        "up": parser.up,
        "next": parser.next,
        "toc": parser.table_of_contents(),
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
