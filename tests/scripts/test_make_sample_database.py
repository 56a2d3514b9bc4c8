#!/usr/bin/env python3
"""The sample database builder, run on a small manual of two pages.

The viewer shows one stored page at a time: a table-of-contents key scrolls to the
element whose id is the key lower-cased with every space made a hyphen, and a link can
only lead within the page or out to the web.
"""

import base64
import json
import os
import sqlite3
import subprocess
import sys
import tempfile
import unittest
from html.parser import HTMLParser

HERE = os.path.dirname(os.path.abspath(__file__))
BUILDER = os.path.join(HERE, "..", "..", "scripts", "make_sample_database.py")
MANUAL = "/usr/share/doc/postgresql-doc-15/html"


# Attributes by which a page names another file: a link, or something to load.
REFERENCES = ("href", "xlink:href", "src", "srcset", "data", "poster", "background", "action",
              "formaction")
# Elements the viewer never loads from a data: address.
FRAMES = ("object", "embed", "iframe")
# The manual's pages with figures, and the pictures they show.
FIGURES = {"62.2. Genetic Algorithms": "genetic-algorithm.svg",
           "70.4. Implementation": "gin.svg",
           "73.6. Database Page Layout": "pagelayout.svg"}


def derived_id(key):
    return key.lower().replace(" ", "-")


def page(title, body, up=None, next_page=None):
    nav = ""
    if up:
        nav += '<a accesskey="u" href="%s">Up</a>' % up
    if next_page:
        nav += '<a accesskey="n" href="%s">Next</a>' % next_page
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<html xmlns="http://www.w3.org/1999/xhtml">'
            "<head><title>%s</title></head><body>"
            '<div class="navheader" id="NAV-TOP">%s<a href="index.html">Home</a></div>\n%s\n'
            '<div class="navfooter"><a href="index.html">Home</a></div></body></html>'
            % (title, nav, body))


INDEX = page("The Manual", '<div class="book"><h1 class="title">The Manual</h1></div>',
             next_page="guide.html")

# A part page whose table of contents lists a section of another page.
GUIDE = page("Part I. Guide", """
<div class="part" id="GUIDE"><div class="titlepage"><h1 class="title">Part I. Guide</h1></div>
<p>Read <a class="xref" href="chapter.html" title="1. The “Chapter”">1. The “Chapter”</a> next,
or <a href="https://www.postgresql.org/docs/">the web edition</a>.</p>
<div class="toc"><dl class="toc">
<dt><span class="chapter"><a href="chapter.html">1. The “Chapter”</a></span></dt>
<dd><dl><dt><span class="sect1"><a href="chapter.html#CH-SYNTAX">1.1. Syntax &amp; Use</a></span></dt></dl></dd>
</dl></div></div>""", next_page="chapter.html")

# A chapter whose sections are in the page itself, with the titles that trip a naive
# derivation: dots, quotes, non-ASCII letters, a repeated title, a title whose id the
# page already uses, and one without a link.
CHAPTER = page("1. The “Chapter”", """
<div class="chapter" id="CHAPTER"><div class="titlepage"><h2 class="title">1. The “Chapter”</h2></div>
<div class="toc"><dl class="toc">
<dt><span class="sect1"><a href="chapter.html#CH-SYNTAX">1.1. Syntax &amp; Use</a></span></dt>
<dd><dl>
<dt><span class="sect2"><a href="#CH-QUOTE">1.1.1. The "Quoted" Ärger's Case</a></span></dt>
<dt><span class="sect2"><a href="chapter.html#CH-EX1">Examples</a></span></dt>
<dt><span class="sect2"><a href="chapter.html#CH-EX2">Examples</a></span></dt>
</dl></dd>
<dt><span class="sect1"><a href="chapter.html#notes">Notes</a></span></dt>
<dt><span class="sect1">Unlinked Section</span></dt>
<dt><span class="sect1"><a href="chapter.html#GONE">1.9. Moved Away</a></span></dt>
</dl></div>
<div class="sect1" id="CH-SYNTAX"><h2 class="title">1.1. Syntax &amp; Use</h2>
<div class="sect2" id="CH-QUOTE"><h3 class="title">1.1.1. The "Quoted" Ärger's Case</h3></div>
<div class="sect2" id="CH-EX1"><h3 class="title">Examples</h3><p>one</p></div>
<div class="sect2" id="CH-EX2"><h3 class="title">Examples</h3><p>two</p></div>
</div>
<div class="sect1" id="notes"><h2 class="title">Notes</h2>
<p>
<a href="https://www.postgresql.org/">link-web</a>
<a href="HTTP://EXAMPLE.ORG/upper">link-web-upper</a>
<a href="#CH-SYNTAX">link-here</a>
<a href="chapter.html#CH-EX2">link-here-by-name</a>
<a href="guide.html#CH-QUOTE">link-target-here</a>
<a href="guide.html">link-other-page</a>
<a href="guide.html#GUIDE">link-other-section</a>
<a href="chapter.html">link-own-file</a>
<a href="#NOWHERE">link-missing-id</a>
<a href="#NAV-TOP">link-into-navigation</a>
<a href="../outside.html">link-parent-folder</a>
<a href="/etc/passwd">link-absolute-path</a>
<a href="file:///etc/passwd">link-file</a>
<a href="mailto:docs@example.org">link-mail</a>
<a href="ftp://ftp.example.org/">link-ftp</a>
<a href="javascript:alert(1)">link-script</a>
<a href="data:text/html,hi">link-data</a>
<a id="KEEP" href="guide.html">link-with-id</a>
</p>
<object type="image/svg+xml" data="picture.svg" width="100%"></object>
<object type="image/svg+xml" data="../picture.svg"></object>
<img src="photo.png" alt="photo" />
<object type="image/svg+xml" data="data:image/svg+xml,%3Csvg%3E%3C/svg%3E" width="40"
 title="Drawn"><p id="FIG-TEXT">A drawing &amp; <b>its</b> text<script>hidden()</script></p>
<object data="picture.svg"><span id="INNER">inner-fallback</span></object></object>
<a href="#FIG-TEXT">link-into-figure</a> <a href="#INNER">link-into-inner-figure</a>
<embed type="image/svg+xml" src="picture.svg" height="20%" />
<object data="data:text/html,%3Cscript%3Ealert(1)%3C/script%3E">page-fallback</object>
<embed src="data:text/html,hi" /><iframe src="data:image/svg+xml,%3Csvg%3E%3C/svg%3E"></iframe>
</div></div>""", up="guide.html")

PICTURE = '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>'
PICTURE_ADDRESS = "data:image/svg+xml;base64," + base64.b64encode(PICTURE.encode()).decode()

# Where each link leads in the stored page: its address, or None for plain text.
LINKS = {
    "link-web": "https://www.postgresql.org/",
    "link-web-upper": "HTTP://EXAMPLE.ORG/upper",
    "link-here": "#CH-SYNTAX",
    "link-here-by-name": "#CH-EX2",
    "link-target-here": "#CH-QUOTE",
    "link-other-page": None,
    "link-other-section": None,
    "link-own-file": None,
    "link-missing-id": None,
    "link-into-navigation": None,
    "link-parent-folder": None,
    "link-absolute-path": None,
    "link-file": None,
    "link-mail": None,
    "link-ftp": None,
    "link-script": None,
    "link-data": None,
    "link-with-id": None,
    "link-into-figure": "#FIG-TEXT",
    "link-into-inner-figure": "#INNER",
}


class StoredPage(HTMLParser):
    """What a stored page holds: ids, references, the element of each id, link texts."""

    def __init__(self, content):
        super().__init__()
        self.ids = []
        self.tag_of_id = {}
        self.references = []  # (tag, attribute, value)
        self.images = []  # the attributes of each <img>
        self.link_of_text = {}
        self.open_link = None
        self.feed(content)
        self.close()

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if a.get("id") is not None:
            self.ids.append(a["id"])
            self.tag_of_id[a["id"]] = tag
        for key in REFERENCES:
            if a.get(key) is not None:
                self.references.append((tag, key, a[key]))
        if tag == "a":
            self.open_link = a.get("href")
        elif tag == "img":
            self.images.append(a)

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag == "a":
            self.open_link = None

    def handle_endtag(self, tag):
        if tag == "a":
            self.open_link = None

    def handle_data(self, data):
        for word in data.split():
            self.link_of_text.setdefault(word, self.open_link)


def build(source, out):
    subprocess.run([sys.executable, BUILDER, "--source", source, "--out", out],
                   check=True, stdout=subprocess.DEVNULL)
    db = sqlite3.connect(out)
    try:
        return {name: (content, json.loads(toc) if toc else None)
                for name, content, toc in db.execute(
                    "SELECT name, content, tableofcontents FROM objects")}
    finally:
        db.close()


class SampleDatabaseTest(unittest.TestCase):
    def assertViewable(self, name, content, toc):
        """Every key scrolls to an element of the page; no link leaves the page but to the web."""
        stored = StoredPage(content)
        self.assertEqual(len(stored.ids), len(set(stored.ids)), "%s: ids repeat" % name)
        for key, sections in (toc or {}).items():
            for title in [key] + sections:
                self.assertIn(derived_id(title), stored.ids, "%s: %r" % (name, title))
        for tag, attribute, value in stored.references:
            if tag in FRAMES:
                self.assertFalse(value.strip().lower().startswith("data:"),
                                 "%s: an <%s> shows a data: address" % (name, tag))
            if value.startswith("#"):
                self.assertIn(value[1:], stored.ids, "%s: %s" % (name, value))
            elif tag == "a":
                self.assertRegex(value.lower(), r"^https?:", name)
            else:
                self.assertRegex(value.lower(), r"^(data|https?):", "%s: %s" % (name, attribute))
        return stored

    def test_sections_and_links_work_in_each_stored_page(self):
        with tempfile.TemporaryDirectory() as tmp:
            source = os.path.join(tmp, "html")
            os.mkdir(source)
            files = {"index.html": INDEX, "guide.html": GUIDE, "chapter.html": CHAPTER,
                     "picture.svg": PICTURE}
            for file_name, text in files.items():
                with open(os.path.join(source, file_name), "w", encoding="utf-8") as f:
                    f.write(text)
            with open(os.path.join(tmp, "picture.svg"), "w") as f:
                f.write(PICTURE)
            pages = build(source, os.path.join(tmp, "sample.sqlite"))

        self.assertEqual(sorted(pages), ["1. The “Chapter”", "Part I. Guide"])
        guide_content, guide_toc = pages["Part I. Guide"]
        chapter_content, chapter_toc = pages["1. The “Chapter”"]
        self.assertEqual(guide_toc, {"1. The “Chapter”": ["1.1. Syntax & Use"]})
        self.assertEqual(chapter_toc, {
            "1.1. Syntax & Use": ["1.1.1. The \"Quoted\" Ärger's Case", "Examples",
                                  "Examples (2)"],
            "Notes (2)": [],  # the page's own id "notes" is taken
            "Unlinked Section": [],
            "1.9. Moved Away": [],
        })

        guide = self.assertViewable("guide", guide_content, guide_toc)
        chapter = self.assertViewable("chapter", chapter_content, chapter_toc)

        # Sections of the page itself: the id is on their heading, in order.
        headings = {
            "1.1.-syntax-&-use": "h2",
            "1.1.1.-the-\"quoted\"-ärger's-case": "h3",
            "examples": "h3",
            "examples-(2)": "h3",
            "notes-(2)": "h2",
        }
        for ident, tag in headings.items():
            self.assertEqual(chapter.tag_of_id.get(ident), tag, ident)
        self.assertLess(chapter_content.index('id="examples"'), chapter_content.index(">one<"))
        self.assertLess(chapter_content.index(">one<"), chapter_content.index('id="examples-(2)"'))
        # A section of another page is found at its entry in this page's list.
        self.assertIn("1.-the-“chapter”", guide.ids)
        self.assertNotIn("NAV-TOP", chapter.ids)

        for text, address in LINKS.items():
            self.assertIn(text, chapter.link_of_text, text)
            self.assertEqual(chapter.link_of_text[text], address, text)
        self.assertEqual(guide.link_of_text["web"], "https://www.postgresql.org/docs/")
        self.assertIsNone(guide.link_of_text["“Chapter”"])
        self.assertIn("KEEP", chapter.ids)

        # The pictures are images, sized in pixels where the manual says so; the fallback
        # content of an object goes with it, but for its text, now the alt text, and its ids.
        self.assertEqual([a for a in chapter.images if "src" in a], [
            {"src": PICTURE_ADDRESS, "alt": "", "class": "img-fluid"},
            {"src": "data:image/svg+xml,%3Csvg%3E%3C/svg%3E", "alt": "A drawing & its text "
             "inner-fallback", "title": "Drawn", "width": "40", "class": "img-fluid"},
            {"src": PICTURE_ADDRESS, "alt": "", "class": "img-fluid"},
        ])
        self.assertNotIn("photo.png", chapter_content)
        self.assertNotIn("hidden()", chapter_content)
        self.assertEqual(chapter.tag_of_id.get("FIG-TEXT"), "span")
        self.assertEqual(chapter.tag_of_id.get("INNER"), "span")
        self.assertIn("page-fallback", chapter.link_of_text)

    def test_malformed_pages_still_give_viewable_pages(self):
        # Elements left open, end tags without their element, and deep nesting: read in
        # one pass, nothing searched again for every tag.
        depth = 20000
        nested = "".join('<div id="D%d"><h3>Level %d</h3>' % (i, i) for i in range(depth))
        pages = {
            "Unclosed": ('<div class="toc"><dl><dt><a href="#D7">Seventh</a></dt>'
                         '<dt><a href="#D19999">Deepest</a></dt></dl></div>' + nested),
            "Stray": ('<div class="toc"><dl><dt><a href="#S">Stray Ends</a></dt></dl></div>'
                      '<div id="S"><h2>Stray Ends</h2>' + "</p></span></a>" * depth +
                      '<a href="elsewhere.html">away<p>unclosed link</div>'),
            # A browser goes on showing what follows an early end of the body.
            "Early": ('<p>first</p></body><p><a href="elsewhere.html">beyond</a> '
                      '<a href="#E">here</a><span id="E">end</span></p>'),
            # A navigation bar never closed takes the rest of the page with it.
            "Open": ('<p>kept</p><div class="navheader"><a href="elsewhere.html">bar</a>'
                     '<p><a href="other.html">inside</a></p>'),
            "Loads": ('<img srcset="small.png 1x, big.png 2x" alt="set"/>'
                      '<video poster="still.png"></video><table background="ground.png"></table>'
                      '<form action="sent.html"><button formaction="pressed.html">b</button>'
                      '</form><svg><a xlink:href="drawn.html">drawn</a></svg>'
                      '<img srcset="https://example.org/web.png 1x" alt="web"/>'
                      '<img srcset="https://example.org/w.png 1x, near.png 2x" alt="mixed"/>'),
        }
        with tempfile.TemporaryDirectory() as tmp:
            source = os.path.join(tmp, "html")
            os.mkdir(source)
            chain = ["index.html"] + ["%s.html" % name for name in pages] + [None]
            texts = {"index.html": page("Index", "", next_page=chain[1])}
            for i, (name, body) in enumerate(pages.items()):
                texts[chain[i + 1]] = page(name, '<h1 class="title">%s</h1>%s' % (name, body),
                                           next_page=chain[i + 2])
            for file_name, text in texts.items():
                with open(os.path.join(source, file_name), "w", encoding="utf-8") as f:
                    f.write(text)
            stored = build(source, os.path.join(tmp, "sample.sqlite"))

        self.assertEqual(sorted(stored), sorted(pages))
        unclosed = self.assertViewable("Unclosed", *stored["Unclosed"])
        self.assertEqual(unclosed.tag_of_id["seventh"], "h3")
        self.assertEqual(unclosed.tag_of_id["deepest"], "h3")
        stray = self.assertViewable("Stray", *stored["Stray"])
        self.assertEqual(stray.tag_of_id["stray-ends"], "h2")
        self.assertIsNone(stray.link_of_text["away"])
        early = self.assertViewable("Early", *stored["Early"])
        self.assertIsNone(early.link_of_text["beyond"])
        self.assertEqual(early.link_of_text["here"], "#E")
        loads = self.assertViewable("Loads", *stored["Loads"])
        self.assertIn(("img", "srcset", "https://example.org/web.png 1x"), loads.references)
        self.assertIsNone(loads.link_of_text["drawn"])
        self.assertNotIn("near.png", stored["Loads"][0])
        open_bar = self.assertViewable("Open", *stored["Open"])
        self.assertIn("kept", open_bar.link_of_text)
        self.assertNotIn("inside", open_bar.link_of_text)

    @unittest.skipUnless(os.path.isdir(MANUAL), "the PostgreSQL manual is not installed")
    def test_every_page_of_the_manual(self):
        with tempfile.TemporaryDirectory() as tmp:
            pages = build(MANUAL, os.path.join(tmp, "sample.sqlite"))
        self.assertGreater(len(pages), 1000)
        for name, (content, toc) in pages.items():
            self.assertViewable(name, content, toc)
        for name, file_name in FIGURES.items():
            with open(os.path.join(MANUAL, file_name), "rb") as f:
                address = "data:image/svg+xml;base64," + base64.b64encode(f.read()).decode()
            images = StoredPage(pages[name][0]).images
            self.assertEqual([a.get("src") for a in images], [address], name)


if __name__ == "__main__":
    unittest.main()
