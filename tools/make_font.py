#!/usr/bin/python3
"""Makes assets/font/velmora-text.ttf, the game's text font: the glyphs the game
draws, cut from Debian's IPA Gothic font (fonts-ipafont-gothic) with fontTools
(python3-fonttools), renamed as its licence requires of a derived font.

    /usr/bin/python3 tools/make_font.py [ORIGINAL_TTF [OUTPUT_TTF]]

Run it again after adding a character to the game's texts (the texts test
names any character the font lacks), and commit the result. The same input
gives the same bytes.
"""
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

ORIGINAL = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"
OUTPUT = "assets/font/velmora-text.ttf"

# Printable ASCII (every number and format the game prints) and every other
# character of its texts.
CHARACTERS = "".join(chr(c) for c in range(0x20, 0x7F)) + "リトライ回数座標配列■"

FAMILY = "Velmora Text"
POSTSCRIPT = "VelmoraText-Regular"
DERIVED = ("Derived for the game Velmora: a subset of the characters the game draws, "
           "renamed; licensed under the IPA Font License Agreement v1.0.")


def main():
    original = sys.argv[1] if len(sys.argv) > 1 else ORIGINAL
    output = sys.argv[2] if len(sys.argv) > 2 else OUTPUT
    font = TTFont(original, recalcTimestamp=False)
    options = subset.Options()
    options.hinting = True  # the same pixels as the original at 16 pixels
    options.notdef_outline = True
    options.glyph_names = False
    options.name_IDs = [0, 2, 5, 7, 8, 9, 13, 14]  # the copyright, the version and the licence stay
    options.name_languages = ["*"]
    options.layout_features = []
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=[ord(c) for c in CHARACTERS])
    subsetter.subset(font)

    # A derived font may not use the original's name as its font or file name.
    name = font["name"]
    platforms = {(r.platformID, r.platEncID, r.langID) for r in name.names}
    for platform, encoding, language in sorted(platforms):
        for name_id, text in ((1, FAMILY), (3, POSTSCRIPT + " " + name.getDebugName(5)),
                              (4, FAMILY), (6, POSTSCRIPT), (10, DERIVED)):
            name.setName(text, name_id, platform, encoding, language)
    for record in name.names:
        if record.nameID in (1, 3, 4, 6) and "IPA" in record.toUnicode():
            raise SystemExit("the original's name is left in name %d" % record.nameID)
    font.save(output)


if __name__ == "__main__":
    main()
