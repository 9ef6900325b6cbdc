"""Includes go only downward between the layers of the product:

    runtime  <  faults, report  <  gmpe  <  velk

A file may include headers of its own folder and of any lower layer; faults
and report, side by side, do not include each other.  Every include of a
project header is written from the top of the repository ("runtime/...").

    python3 test_layers.py SOURCE_DIR
"""

import os
import re
import sys
import unittest

RANKS = {"runtime": 0, "faults": 1, "report": 1, "gmpe": 2, "velk": 3}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCE_DIR = None


def wrong_includes(folder, text):
    """The quoted includes in `text`, a file of `folder`, that break the rule."""
    wrong = []
    for header in INCLUDE.findall(text):
        target = header.split("/", 1)[0] if "/" in header else None
        if target == folder:
            continue
        if target not in RANKS or RANKS[target] >= RANKS[folder]:
            wrong.append(header)
    return wrong


class Layers(unittest.TestCase):
    def test_the_rule_flags_upward_sideways_and_unrooted_includes(self):
        cases = [
            ("faults", '#include "runtime/channel.h"\n#include "faults/free_read.h"\n', []),
            ("velk", '#include "gmpe/boore.h"\n#include "faults/run_state.h"\n', []),
            ("gmpe", '#include "report/fields.h"\n#include "faults/fault_table.h"\n', []),
            ("runtime", '#include "faults/free_read.h"\n', ["faults/free_read.h"]),
            ("faults", '#include "report/fields.h"\n', ["report/fields.h"]),
            ("report", '  #  include "gmpe/boore.h"\n', ["gmpe/boore.h"]),
            ("gmpe", '#include "velk/velk.h"\n', ["velk/velk.h"]),
            ("faults", '#include "free_read.h"\n', ["free_read.h"]),
            ("report", '#include "tests/support/observed_failure.h"\n', ["tests/support/observed_failure.h"]),
            ("runtime", "#include <unistd.h>\n", []),
        ]
        for folder, text, expected in cases:
            with self.subTest(folder=folder, text=text):
                self.assertEqual(wrong_includes(folder, text), expected)

    def test_every_product_file_includes_only_downward(self):
        wrong = []
        for folder in RANKS:
            directory = os.path.join(SOURCE_DIR, folder)
            for name in sorted(os.listdir(directory)):
                if not name.endswith((".h", ".cc")):
                    continue
                with open(os.path.join(directory, name), encoding="utf-8") as source:
                    for header in wrong_includes(folder, source.read()):
                        wrong.append("%s/%s includes %s" % (folder, name, header))
        self.assertEqual(wrong, [])


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: %s SOURCE_DIR [unittest options]" % sys.argv[0])
    SOURCE_DIR = os.path.abspath(sys.argv.pop(1))
    unittest.main()
