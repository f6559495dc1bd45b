#!/usr/bin/env python3
"""Places the keyboard picture's 126 key buttons like a full-size keyboard.

The buttons follow the keyboard's 6 x 21 LED grid (key_N is row N // 21, column
N % 21); this table gives each grid cell its place on a real board in key units:
(column, x, width[, height]). Cells without a key stay in the layout, hidden, so
every LED keeps its button. Run after changing the panel's size:

    python3 tools/skin/keyboard_layout.py resources/skin/XML/DeviceXml/keyboarddevice.xml
"""
import re
import sys

# Key units of a full-size board: main block 15, navigation from 15.25, numpad from 18.5.
ROWS = [
    [(0, 0, 1), (2, 2, 1), (3, 3, 1), (4, 4, 1), (5, 5, 1), (6, 6.5, 1), (7, 7.5, 1), (8, 8.5, 1), (9, 9.5, 1),
     (10, 11, 1), (11, 12, 1), (12, 13, 1), (13, 14, 1), (14, 15.25, 1), (15, 16.25, 1), (16, 17.25, 1)],
    [(c, c, 1) for c in range(13)] + [(13, 13, 2), (14, 15.25, 1), (15, 16.25, 1), (16, 17.25, 1),
                                      (17, 18.5, 1), (18, 19.5, 1), (19, 20.5, 1), (20, 21.5, 1)],
    [(0, 0, 1.5)] + [(c, 0.5 + c, 1) for c in range(1, 13)] + [(13, 13.5, 1.5), (14, 15.25, 1), (15, 16.25, 1),
                                                                (16, 17.25, 1), (17, 18.5, 1), (18, 19.5, 1),
                                                                (19, 20.5, 1), (20, 21.5, 1, 2)],
    [(0, 0, 1.75)] + [(c, 0.75 + c, 1) for c in range(1, 12)] + [(13, 12.75, 2.25), (17, 18.5, 1), (18, 19.5, 1),
                                                                 (19, 20.5, 1)],
    [(0, 0, 2.25)] + [(c, 0.25 + c, 1) for c in range(2, 12)] + [(13, 12.25, 2.75), (15, 16.25, 1), (17, 18.5, 1),
                                                                 (18, 19.5, 1), (19, 20.5, 1), (20, 21.5, 1, 2)],
    [(0, 0, 1.25), (1, 1.25, 1.25), (2, 2.5, 1.25), (6, 3.75, 6.25), (10, 10, 1.25), (11, 11.25, 1.25),
     (12, 12.5, 1.25), (13, 13.75, 1.25), (14, 15.25, 1), (15, 16.25, 1), (16, 17.25, 1), (17, 18.5, 2),
     (19, 20.5, 1)],
]

PANEL_W, PANEL_H = 540, 588  # the SelectPanel's size in the window
UNIT_X, UNIT_Y = 23.5, 34  # key pitch in pixels
GAP = 2  # between two keys
ROW_GAP = 12  # below the function row
BOARD_W = 22.5 * UNIT_X
BOARD_H = 6 * UNIT_Y + ROW_GAP
X0 = round((PANEL_W - BOARD_W) / 2)
Y0 = round((PANEL_H - BOARD_H) / 2)


def place():
    out = {}
    for r, row in enumerate(ROWS):
        top = Y0 + r * UNIT_Y + (ROW_GAP if r > 0 else 0)
        for cell in row:
            col, x, w = cell[:3]
            h = cell[3] if len(cell) > 3 else 1
            left = X0 + round(x * UNIT_X)
            right = X0 + round((x + w) * UNIT_X) - GAP
            bottom = top + round(h * UNIT_Y) - GAP
            out[r * 21 + col] = (left, top, right, bottom)
    return out


def main(path):
    text = open(path, encoding="utf-8").read()
    places = place()

    def key(m):
        n = int(m.group(1))
        attrs = re.sub(r'\s+visible="[^"]*"', "", m.group(2))
        if n in places:
            attrs = re.sub(r'pos="[^"]*"', 'pos="%d,%d,%d,%d"' % places[n], attrs)
        else:
            attrs += ' visible="false"'
        return '<DeviceKeyButton name="key_%d"%s/>' % (n, attrs)

    text = re.sub(r'<DeviceKeyButton name="key_(\d+)"([^>]*?)\s*/>', key, text)
    # The board's frame, a few pixels round the keys and inside the panel.
    outline = (max(2, X0 - 5), Y0 - 12, min(PANEL_W - 2, X0 + round(BOARD_W) + 3), Y0 + BOARD_H + 9)
    text = re.sub(r'(<Control name="keyboard_outline"[^>]*pos=")[^"]*"', r'\g<1>%d,%d,%d,%d"' % outline, text)
    open(path, "w", encoding="utf-8").write(text)


if __name__ == "__main__":
    main(sys.argv[1])
