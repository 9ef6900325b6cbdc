#!/usr/bin/env python3
"""Fetches Debian's source packages of the C library that the portable velk
links, of the exact versions, into FOLDER, with `apt-get source
--download-only` (which checks each file against the archive's signed
index), from the Debian mirror that apt already uses: each deb entry of the
system's sources for its own release, as a deb-src entry in a list of the
fetch's own.  apt's state and cache for it live in FOLDER's .apt, so the
system's sources and lists stay as they are.

    fetch_c_source.py FOLDER PACKAGE=VERSION...

Writes FOLDER/.fetched, a list of the files, when every one is there.
"""

import glob
import os
import shutil
import subprocess
import sys


def codename():
    with open("/etc/os-release") as release:
        for line in release:
            if line.startswith("VERSION_CODENAME="):
                return line.split("=", 1)[1].strip().strip('"')
    sys.exit("fetch_c_source.py: /etc/os-release names no release")


def debian_entries(release):
    """(URI, suites, components) of the system's deb entries whose suites
    are its release's own (bookworm, bookworm-updates, bookworm-security)."""
    entries = []
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        with open(path) as sources:
            for stanza in sources.read().split("\n\n"):
                fields = {}
                for line in stanza.splitlines():
                    if ":" in line and not line.startswith((" ", "#")):
                        key, value = line.split(":", 1)
                        fields[key.strip()] = value.split()
                if "deb" in fields.get("Types", []):
                    entries += [(uri, fields.get("Suites", []), fields.get("Components", []))
                                for uri in fields.get("URIs", [])]
    for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
        if os.path.exists(path):
            with open(path) as sources:
                for line in sources:
                    words = line.split("#", 1)[0].split()
                    if words and words[0] == "deb":
                        words = [word for word in words[1:] if not word.startswith("[")]
                        if len(words) >= 3:
                            entries.append((words[0], [words[1]], words[2:]))
    own = [(uri, [suite for suite in suites if suite.split("-")[0] == release], components)
           for uri, suites, components in entries]
    return [entry for entry in own if entry[1]]


def main(folder, packages):
    apt = os.path.join(folder, ".apt")
    shutil.rmtree(folder, ignore_errors=True)
    for sub in ("lists/partial", "cache/archives/partial", "sources.list.d"):
        os.makedirs(os.path.join(apt, sub))
    entries = debian_entries(codename())
    if not entries:
        sys.exit("fetch_c_source.py: apt's sources hold no Debian entry of this release")
    with open(os.path.join(apt, "sources.list.d", "c-library-source.sources"), "w") as out:
        for uri, suites, components in entries:
            out.write(f"Types: deb-src\nURIs: {uri}\nSuites: {' '.join(suites)}\n"
                      f"Components: {' '.join(components)}\n"
                      "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n\n")
    empty = os.path.join(apt, "sources.list")
    open(empty, "w").close()
    options = ["-o", f"Dir::Etc::SourceList={empty}",
               "-o", f"Dir::Etc::SourceParts={os.path.join(apt, 'sources.list.d')}",
               "-o", f"Dir::State::Lists={os.path.join(apt, 'lists')}",
               "-o", f"Dir::Cache={os.path.join(apt, 'cache')}"]
    subprocess.run(["apt-get", "-q"] + options + ["update"], check=True)
    before = set(os.listdir(folder))
    subprocess.run(["apt-get", "-q"] + options + ["source", "--download-only"] + packages, cwd=folder, check=True)
    files = sorted(set(os.listdir(folder)) - before)
    shutil.rmtree(apt)
    if not files:
        sys.exit("fetch_c_source.py: apt-get source fetched nothing")
    with open(os.path.join(folder, ".fetched"), "w") as fetched:
        fetched.write("".join(name + "\n" for name in files))


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    main(os.path.abspath(sys.argv[1]), sys.argv[2:])
