#!/usr/bin/python3
"""Draws the default web root's images: the logo (logo.jpg, 100 x 50, shown
in every page's header), the browser's icon drawn like it (favicon.ico: 16,
32 and 48 pixels, which browsers ask for at /favicon.ico on every visit) and
the cover placeholder in the four formats the router may be asked for
(empty.jpg/.png/.gif/.bmp, 148 x 240: the search page shows it at 74 x 120,
the detail page at 150 x 245).

Run from the checkout: /usr/bin/python3 tools/www/make-images.py [placeholder]
Needs Debian's python3-pil (scripts/deps installs it). The images are
committed; run this only to change them.
"""
import os
from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
WWW = os.path.join(HERE, "..", "..", "www")

INK = (23, 50, 77)        # the style sheet's --ink
ACCENT = (0, 95, 115)     # the style sheet's --accent
PAPER = (247, 244, 236)   # the style sheet's --paper
RULE = (196, 190, 176)


def font(size):
    for path in ("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",):
        if os.path.exists(path):
            return ImageFont.truetype(path, size)
    return ImageFont.load_default()


def centred(draw, box, text, fnt, fill):
    left, top, right, bottom = draw.textbbox((0, 0), text, font=fnt)
    x = box[0] + (box[2] - box[0] - (right - left)) / 2 - left
    y = box[1] + (box[3] - box[1] - (bottom - top)) / 2 - top
    draw.text((x, y), text, font=fnt, fill=fill)


def logo():
    img = Image.new("RGB", (100, 50), ACCENT)
    d = ImageDraw.Draw(img)
    # An open book under the letters.
    d.polygon([(14, 40), (50, 34), (86, 40), (86, 44), (50, 38), (14, 44)], fill=PAPER)
    centred(d, (0, 2, 100, 34), "QX", font(26), PAPER)
    img.save(os.path.join(WWW, "logo.jpg"), quality=92)


def icon(size):
    """The logo on a square: the letters over the open book, drawn four
    times larger and scaled down, so the small sizes stay smooth."""
    big = size * 4
    img = Image.new("RGB", (big, big), ACCENT)
    d = ImageDraw.Draw(img)
    u = big / 100
    d.polygon([(8 * u, 78 * u), (50 * u, 70 * u), (92 * u, 78 * u), (92 * u, 88 * u),
               (50 * u, 80 * u), (8 * u, 88 * u)], fill=PAPER)
    centred(d, (0, 4 * u, big, 68 * u), "QX", font(round(46 * u)), PAPER)
    return img.resize((size, size), Image.LANCZOS)


def favicon():
    sizes = [16, 32, 48]
    images = [icon(s) for s in sizes]
    images[-1].save(os.path.join(WWW, "favicon.ico"), sizes=[(s, s) for s in sizes],
                    append_images=images[:-1])


def placeholder():
    w, h = 148, 240
    img = Image.new("RGB", (w, h), PAPER)
    d = ImageDraw.Draw(img)
    d.rectangle([0, 0, w - 1, h - 1], outline=RULE, width=2)
    d.rectangle([12, 0, 16, h - 1], fill=RULE)  # the spine
    # A closed book, drawn in outline.
    d.rectangle([44, 70, 112, 150], outline=INK, width=3)
    d.line([(52, 90), (104, 90)], fill=INK, width=3)
    d.line([(52, 102), (96, 102)], fill=INK, width=2)
    # No words: the page says "No cover" in the reader's language (the
    # image's text alternative); a picture cannot follow the language.
    img.save(os.path.join(WWW, "empty.jpg"), quality=90)
    img.save(os.path.join(WWW, "empty.png"), optimize=True)
    img.convert("P", palette=Image.ADAPTIVE, colors=16).save(os.path.join(WWW, "empty.gif"))
    img.convert("P", palette=Image.ADAPTIVE, colors=16).save(os.path.join(WWW, "empty.bmp"))


if __name__ == "__main__":
    import sys
    # "placeholder" alone redraws only the cover placeholders.
    if sys.argv[1:] != ["placeholder"]:
        logo()
        favicon()
    placeholder()
