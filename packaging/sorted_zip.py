#!/usr/bin/env python3
"""Writes a zip again with its entries in name order and without the
builder's user and group ids, which CPack's archive writer records, so that
two builds of one commit give the same bytes.  Each entry keeps its data,
mode and time stamp (CPack's, SOURCE_DATE_EPOCH when set).

    sorted_zip.py ZIP
"""

import os
import sys
import zipfile


def main(path):
    with zipfile.ZipFile(path) as source:
        entries = [(info, source.read(info)) for info in source.infolist()]
    entries.sort(key=lambda entry: entry[0].filename)
    partial = path + ".sorted"
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as target:
        for old, data in entries:
            info = zipfile.ZipInfo(old.filename, old.date_time)
            info.external_attr = old.external_attr
            info.create_system = 3  # Unix: the mode in external_attr counts
            info.compress_type = zipfile.ZIP_DEFLATED
            target.writestr(info, data)
    os.replace(partial, path)


if __name__ == "__main__":
    main(sys.argv[1])
