#!/usr/bin/python3
# Saves the whole X screen ($DISPLAY) as a PNG, through GDK: the end-to-end scripts' screenshots.
# Usage: screenshot.py FILE.png
import sys

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402

root = Gdk.get_default_root_window()
if root is None:
    sys.exit("screenshot.py: no X display")
picture = Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height())
if picture is None:
    sys.exit("screenshot.py: the screen could not be read")
picture.savev(sys.argv[1], "png", [], [])
