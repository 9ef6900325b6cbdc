"""Includes go only downward between the layers of the product:

    runtime  <  faults, report  <  gmpe  <  velk

and between the rooms of runtime/, its sub-folders by concern:

    runtime/platform  <  runtime/failure  <  runtime/traceback, runtime/channels  <  runtime/run

A file may include headers of its own layer (room) and of any lower one;
faults and report, side by side, do not include each other, nor do
traceback and channels.  Every include of a project header is written from
the top of the repository ("runtime/...").  Every folder of a layer is
walked, its sub-folders too; a file of runtime/ lies in a room, and so does
every header of runtime/ that is included.

Inside runtime/platform/, the platform code sits behind its shared headers
(platform.h): no file outside a platform folder (runtime/platform/posix/,
runtime/platform/windows/) includes a header of one, and a platform folder
includes only the shared headers of runtime/platform/ and its own folder's.

    python3 test_layers.py SOURCE_DIR
"""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from run_cases import run_cases  # noqa: E402

RANKS = {"runtime": 0, "faults": 1, "report": 1, "gmpe": 2, "velk": 3}
ROOMS = {"platform": 0, "failure": 1, "traceback": 2, "channels": 2, "run": 3}
PLATFORM_FOLDERS = ("runtime/platform/posix", "runtime/platform/windows")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCE_DIR = None


def platform_of(folder):
    """The platform folder that `folder` lies in (or is), or None."""
    return next((p for p in PLATFORM_FOLDERS if folder == p or folder.startswith(p + "/")), None)


def room_of(path):
    """The room of runtime/ that `path` (a folder, or a header as included)
    lies in, or None when it lies in none."""
    parts = path.split("/")
    return parts[1] if len(parts) > 2 and parts[1] in ROOMS else None


def crosses_the_platform_seam(folder, header):
    """True when `header`, included by a file of `folder` (a folder of
    runtime/), reaches across the seam between the shared code and the
    platform folders."""
    header_folder = os.path.dirname(header)
    if platform_of(folder) is None:
        return platform_of(header_folder) is not None
    return header_folder not in ("runtime/platform", folder)


def breaks_the_rooms(folder, header):
    """True when `header` of runtime/, included by a file of `folder` (a
    folder of runtime/), lies in no room, or in a room that is not below
    the folder's own (nor the same)."""
    room, target = room_of(folder + "/x"), room_of(header)
    if room is None or target is None:
        return True
    return target != room and ROOMS[target] >= ROOMS[room]


def wrong_includes(folder, text):
    """The quoted includes in `text`, a file of `folder` (a layer, or a
    folder inside one, as "runtime/platform/posix"), that break the rules."""
    layer = folder.split("/", 1)[0]
    wrong = []
    for header in INCLUDE.findall(text):
        target = header.split("/", 1)[0] if "/" in header else None
        if target == layer:
            if layer == "runtime" and (breaks_the_rooms(folder, header) or crosses_the_platform_seam(folder, header)):
                wrong.append(header)
            continue
        if target not in RANKS or RANKS[target] >= RANKS[layer]:
            wrong.append(header)
        elif target == "runtime" and room_of(header) is None:
            wrong.append(header)
    return wrong


class Layers(unittest.TestCase):
    def check(self, cases):
        """Each case: a folder, a file's text there, the includes it breaks."""
        for folder, text, expected in cases:
            with self.subTest(folder=folder, text=text):
                self.assertEqual(wrong_includes(folder, text), expected)

    def test_the_rule_flags_upward_sideways_and_unrooted_includes(self):
        cases = [
            ("faults", '#include "runtime/channels/channel.h"\n#include "faults/free_read.h"\n', []),
            ("velk", '#include "gmpe/boore.h"\n#include "faults/run_state.h"\n', []),
            ("gmpe", '#include "report/fields.h"\n#include "faults/fault_table.h"\n', []),
            ("runtime/run", '#include "faults/free_read.h"\n', ["faults/free_read.h"]),
            ("faults", '#include "report/fields.h"\n', ["report/fields.h"]),
            ("report", '  #  include "gmpe/boore.h"\n', ["gmpe/boore.h"]),
            ("gmpe", '#include "velk/velk.h"\n', ["velk/velk.h"]),
            ("faults", '#include "free_read.h"\n', ["free_read.h"]),
            ("report", '#include "tests/support/observed_failure.h"\n', ["tests/support/observed_failure.h"]),
            ("runtime/channels", "#include <unistd.h>\n", []),
            ("runtime/platform/posix", '#include "faults/free_read.h"\n', ["faults/free_read.h"]),
            ("runtime/platform/posix", '#include "descriptor_wait.h"\n', ["descriptor_wait.h"]),
        ]
        self.check(cases)

    def test_the_rule_keeps_the_order_of_the_rooms(self):
        cases = [
            ("runtime/run", '#include "runtime/channels/channel.h"\n#include "runtime/traceback/traceback.h"\n', []),
            ("runtime/channels", '#include "runtime/failure/report_condition.h"\n', []),
            ("runtime/traceback", '#include "runtime/failure/bounded_text.h"\n', []),
            ("runtime/failure", '#include "runtime/platform/platform.h"\n#include "runtime/failure/x.h"\n', []),
            ("runtime/channels", '#include "runtime/run/end_claim.h"\n', ["runtime/run/end_claim.h"]),
            ("runtime/failure", '#include "runtime/channels/channel.h"\n', ["runtime/channels/channel.h"]),
            ("runtime/channels", '#include "runtime/traceback/traceback.h"\n', ["runtime/traceback/traceback.h"]),
            ("runtime/traceback", '#include "runtime/channels/channel.h"\n', ["runtime/channels/channel.h"]),
            ("runtime/platform", '#include "runtime/failure/message_line.h"\n', ["runtime/failure/message_line.h"]),
            ("runtime/platform/posix", '#include "runtime/failure/message_line.h"\n',
             ["runtime/failure/message_line.h"]),
            # A file or a header of runtime/ outside every room.
            ("runtime", '#include "runtime/channels/channel.h"\n', ["runtime/channels/channel.h"]),
            ("runtime/run", '#include "runtime/channel.h"\n', ["runtime/channel.h"]),
            ("runtime/run", '#include "runtime/lobby/x.h"\n', ["runtime/lobby/x.h"]),
            ("faults", '#include "runtime/channel.h"\n', ["runtime/channel.h"]),
        ]
        self.check(cases)

    def test_the_rule_keeps_the_platform_seam(self):
        posix = "runtime/platform/posix"
        windows = "runtime/platform/windows"
        cases = [
            ("runtime/run", '#include "runtime/platform/platform.h"\n', []),
            ("runtime/run", '#include "%s/descriptor_wait.h"\n' % posix, ["%s/descriptor_wait.h" % posix]),
            ("runtime/channels", '#include "%s/handles.h"\n' % windows, ["%s/handles.h" % windows]),
            ("runtime/platform", '#include "%s/handles.h"\n' % windows, ["%s/handles.h" % windows]),
            (posix, '#include "runtime/platform/platform.h"\n#include "%s/descriptor_wait.h"\n' % posix, []),
            (windows, '#include "%s/handles.h"\n' % windows, []),
            (posix, '#include "%s/handles.h"\n' % windows, ["%s/handles.h" % windows]),
            (windows, '#include "%s/descriptor_wait.h"\n' % posix, ["%s/descriptor_wait.h" % posix]),
            (posix, '#include "%s/deeper/x.h"\n' % posix, ["%s/deeper/x.h" % posix]),
            ("runtime/run", '#include "%s/deeper/x.h"\n' % posix, ["%s/deeper/x.h" % posix]),
            (posix + "/deeper", '#include "%s/handles.h"\n' % windows, ["%s/handles.h" % windows]),
            (posix + "/deeper", '#include "runtime/platform/platform.h"\n', []),
        ]
        self.check(cases)

    def test_every_product_file_in_every_folder_keeps_the_rules(self):
        wrong = []
        walked = set()
        for layer in RANKS:
            for directory, folders, names in os.walk(os.path.join(SOURCE_DIR, layer)):
                folders.sort()
                folder = os.path.relpath(directory, SOURCE_DIR).replace(os.sep, "/")
                walked.add(folder)
                for name in sorted(names):
                    if not name.endswith((".h", ".cc")):
                        continue
                    with open(os.path.join(directory, name), encoding="utf-8") as source:
                        for header in wrong_includes(folder, source.read()):
                            wrong.append("%s/%s includes %s" % (folder, name, header))
        self.assertEqual(wrong, [])
        # The walk reached every room and the platform folders, where the
        # seam is checked.
        rooms = {"runtime/" + room for room in ROOMS}
        self.assertTrue(rooms | set(PLATFORM_FOLDERS) <= walked, sorted(walked))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: %s SOURCE_DIR [unittest options]" % sys.argv[0])
    SOURCE_DIR = os.path.abspath(sys.argv.pop(1))
    run_cases()
