"""The installed program: `cmake --install` into a temporary prefix, a run of
the installed binary on the installed example, the manual page, and the
Debian package's contents."""

import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from run_cases import run_cases  # noqa: E402

# The build tree, its version, and the cmake and cpack of the CMake that
# configured it (not whichever PATH names first).
BUILD_DIR = PROJECT_VERSION = CMAKE = CPACK = None
# The words that run the installed program: those of the emulator in the
# arm64 build (--emulator WORD... -- on the command line), else none.
EMULATOR = []


def run(*command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, **kwargs)


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="velk-install-")
        cls.prefix = os.path.join(cls.tmp, "prefix")
        run(CMAKE, "--install", BUILD_DIR, "--prefix", cls.prefix)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def test_layout(self):
        for path in ("bin/velk", "share/man/man1/velk.1.gz",
                     "share/doc/velk/1Fault_Source_Data.txt", "share/doc/velk/README.md",
                     "share/doc/velk/CHANGELOG.md", "share/doc/velk/copyright",
                     "share/doc/velk/changelog.gz"):
            with self.subTest(path=path):
                self.assertTrue(os.path.isfile(os.path.join(self.prefix, path)))
        self.assertTrue(os.access(os.path.join(self.prefix, "bin/velk"), os.X_OK))
        # lintian's override is the package's alone.
        self.assertFalse(os.path.exists(os.path.join(self.prefix, "share/lintian")))

    def test_changelog_points_to_files_that_are_installed(self):
        with gzip.open(os.path.join(self.prefix, "share/doc/velk/changelog.gz"), "rt") as changelog:
            text = changelog.read()
        self.assertIn("(%s)" % PROJECT_VERSION, text.split("\n", 1)[0])
        for name in ("CHANGELOG.md", "README.md"):
            with self.subTest(name=name):
                self.assertIn(name + " ", text.replace("\n", " "))
                self.assertTrue(os.path.isfile(os.path.join(self.prefix, "share/doc/velk", name)))
        with open(os.path.join(self.prefix, "share/doc/velk/CHANGELOG.md")) as changes:
            self.assertIn("\n## %s - " % PROJECT_VERSION, changes.read())

    def test_installed_binary_runs_on_installed_example(self):
        work = tempfile.mkdtemp(dir=self.tmp)
        shutil.copy(os.path.join(self.prefix, "share/doc/velk/1Fault_Source_Data.txt"), work)
        result = subprocess.run(EMULATOR + [os.path.join(self.prefix, "bin/velk")], input=b"1\n\n",
                                cwd=work, capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        with open(os.path.join(work, "VELK_RESULT.txt"), "rb") as f:
            report = f.read()
        self.assertTrue(report.startswith(b" 1)  BOORE :\r\n"))
        self.assertEqual(report.count(b" Fault"), 12)

    def test_manual_page_has_no_warnings_and_the_project_version(self):
        # Compressed without a name or time stamp, as Debian asks.
        with open(os.path.join(self.prefix, "share/man/man1/velk.1.gz"), "rb") as page:
            compressed = page.read()
        self.assertEqual(compressed[3:8], b"\0\0\0\0\0")  # no name flag, no time
        source = gzip.decompress(compressed)
        self.assertTrue(source.startswith(b'.TH VELK 1 "'), source[:80])
        self.assertIn(b'"VELK %s"' % PROJECT_VERSION.encode("ascii"), source.split(b"\n", 1)[0])
        result = subprocess.run(["groff", "-man", "-ww", "-z"], input=source, capture_output=True)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, b"")


class Package(unittest.TestCase):
    def test_debian_package_contents_and_metadata(self):
        with tempfile.TemporaryDirectory(prefix="velk-package-") as out:
            run(CPACK, "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"), "-B", out)
            debs = [name for name in os.listdir(out) if name.endswith(".deb")]
            self.assertEqual(len(debs), 1, os.listdir(out))
            deb = os.path.join(out, debs[0])
            contents = run("dpkg-deb", "--contents", deb).stdout.decode()
            for path in ("./usr/bin/velk", "./usr/share/man/man1/velk.1.gz",
                         "./usr/share/doc/velk/1Fault_Source_Data.txt",
                         "./usr/share/doc/velk/CHANGELOG.md", "./usr/share/doc/velk/copyright",
                         "./usr/share/doc/velk/changelog.gz",
                         "./usr/share/lintian/overrides/velk"):
                with self.subTest(path=path):
                    self.assertIn(path, contents)
            fields = run("dpkg-deb", "--field", deb, "Package", "Version", "Section", "Architecture",
                         "Depends").stdout.decode()
            self.assertIn("Package: velk", fields)
            self.assertIn("Version: %s" % PROJECT_VERSION, fields)
            self.assertIn("Section: science", fields)
            # The architecture the program is built for (arm64 in the cross
            # build), and the C library of that architecture, by its name
            # there (never a cross package's), among the run-times that a
            # sanitizer build adds.
            architecture = os.environ.get("VELK_PACKAGE_ARCHITECTURE") or run(
                "dpkg", "--print-architecture").stdout.decode().strip()
            self.assertIn("Architecture: %s\n" % architecture, fields)
            if os.environ.get("VELK_STATIC_PROGRAM"):
                # The portable build's velk needs no library of the system.
                self.assertNotIn("Depends:", fields)
            else:
                self.assertRegex(fields, r"\nDepends: ([^\n]*, )?libc6 \(>= [0-9.]+\)(,[^\n]*)?\n")
            self.assertEqual(debs[0], "velk_%s_%s.deb" % (PROJECT_VERSION, architecture))


if __name__ == "__main__":
    BUILD_DIR, PROJECT_VERSION, CMAKE, CPACK = sys.argv[1:5]
    del sys.argv[1:5]
    if len(sys.argv) > 1 and sys.argv[1] == "--emulator":
        end = sys.argv.index("--")
        EMULATOR = sys.argv[2:end]
        del sys.argv[1:end + 1]
    run_cases()
