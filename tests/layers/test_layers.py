"""Includes go only downward between the layers of the product:

    runtime  <  faults, report  <  gmpe  <  velk

A file may include headers of its own layer and of any lower layer; faults
and report, side by side, do not include each other.  Every include of a
project header is written from the top of the repository ("runtime/...").
Every folder of a layer is walked, its sub-folders too.

Inside runtime/, the platform code sits behind runtime/platform/platform.h:
the shared files of runtime/ include no header of a platform folder
(runtime/platform/posix/, runtime/platform/windows/), and a platform folder
includes only the headers of runtime/platform/ itself and its own folder's.

    python3 test_layers.py SOURCE_DIR
"""

import os
import re
import sys
import unittest

RANKS = {"runtime": 0, "faults": 1, "report": 1, "gmpe": 2, "velk": 3}
PLATFORM_FOLDERS = ("runtime/platform/posix", "runtime/platform/windows")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCE_DIR = None


def platform_of(folder):
    """The platform folder that `folder` lies in (or is), or None."""
    return next((p for p in PLATFORM_FOLDERS if folder == p or folder.startswith(p + "/")), None)


def crosses_the_platform_seam(folder, header):
    """True when `header`, included by a file of `folder` (a folder of
    runtime/), reaches across the seam between the shared runtime and the
    platform folders."""
    header_folder = os.path.dirname(header)
    if platform_of(folder) is None:
        return platform_of(header_folder) is not None
    return header_folder not in ("runtime/platform", folder)


def wrong_includes(folder, text):
    """The quoted includes in `text`, a file of `folder` (a layer, or a
    folder inside one, as "runtime/platform/posix"), that break the rules."""
    layer = folder.split("/", 1)[0]
    wrong = []
    for header in INCLUDE.findall(text):
        target = header.split("/", 1)[0] if "/" in header else None
        if target == layer:
            if crosses_the_platform_seam(folder, header):
                wrong.append(header)
            continue
        if target not in RANKS or RANKS[target] >= RANKS[layer]:
            wrong.append(header)
    return wrong


class Layers(unittest.TestCase):
    def test_the_rule_flags_upward_sideways_and_unrooted_includes(self):
        cases = [
            ("faults", '#include "runtime/channels/channel.h"\n#include "faults/free_read.h"\n', []),
            ("velk", '#include "gmpe/boore.h"\n#include "faults/run_state.h"\n', []),
            ("gmpe", '#include "report/fields.h"\n#include "faults/fault_table.h"\n', []),
            ("runtime", '#include "faults/free_read.h"\n', ["faults/free_read.h"]),
            ("faults", '#include "report/fields.h"\n', ["report/fields.h"]),
            ("report", '  #  include "gmpe/boore.h"\n', ["gmpe/boore.h"]),
            ("gmpe", '#include "velk/velk.h"\n', ["velk/velk.h"]),
            ("faults", '#include "free_read.h"\n', ["free_read.h"]),
            ("report", '#include "tests/support/observed_failure.h"\n', ["tests/support/observed_failure.h"]),
            ("runtime", "#include <unistd.h>\n", []),
            ("runtime/platform/posix", '#include "faults/free_read.h"\n', ["faults/free_read.h"]),
            ("runtime/platform/posix", '#include "descriptor_wait.h"\n', ["descriptor_wait.h"]),
        ]
        for folder, text, expected in cases:
            with self.subTest(folder=folder, text=text):
                self.assertEqual(wrong_includes(folder, text), expected)

    def test_the_rule_keeps_the_platform_seam(self):
        cases = [
            ("runtime", '#include "runtime/platform/platform.h"\n#include "runtime/channels/channel.h"\n', []),
            ("runtime", '#include "runtime/platform/posix/descriptor_wait.h"\n', ["runtime/platform/posix/descriptor_wait.h"]),
            ("runtime", '#include "runtime/platform/windows/handles.h"\n', ["runtime/platform/windows/handles.h"]),
            ("runtime/platform/posix", '#include "runtime/platform/platform.h"\n#include "runtime/platform/posix/descriptor_wait.h"\n', []),
            ("runtime/platform/windows", '#include "runtime/platform/windows/handles.h"\n', []),
            ("runtime/platform/posix", '#include "runtime/platform/windows/handles.h"\n', ["runtime/platform/windows/handles.h"]),
            ("runtime/platform/windows", '#include "runtime/platform/posix/descriptor_wait.h"\n',
             ["runtime/platform/posix/descriptor_wait.h"]),
            ("runtime/platform/posix", '#include "runtime/platform/posix/deeper/x.h"\n', ["runtime/platform/posix/deeper/x.h"]),
            ("runtime", '#include "runtime/platform/posix/deeper/x.h"\n', ["runtime/platform/posix/deeper/x.h"]),
            ("runtime/platform/posix/deeper", '#include "runtime/platform/windows/handles.h"\n', ["runtime/platform/windows/handles.h"]),
            ("runtime/platform/posix/deeper", '#include "runtime/platform/platform.h"\n', []),
        ]
        for folder, text, expected in cases:
            with self.subTest(folder=folder, text=text):
                self.assertEqual(wrong_includes(folder, text), expected)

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
        # The walk reached the platform folders, where the seam is checked.
        self.assertTrue(set(PLATFORM_FOLDERS) <= walked, sorted(walked))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: %s SOURCE_DIR [unittest options]" % sys.argv[0])
    SOURCE_DIR = os.path.abspath(sys.argv.pop(1))
    unittest.main()
