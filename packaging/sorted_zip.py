#!/usr/bin/env python3
"""Writes a zip again with its entries in name order and without the
builder's user and group ids, which CPack's archive writer records, so that
two builds of one commit give the same bytes.  Each entry keeps its data
and mode; its time is SOURCE_DATE_EPOCH in UTC when that is set (CPack
writes local time), else CPack's.

    sorted_zip.py ZIP
"""

import os
import sys
import time
import zipfile


def main(path):
    with zipfile.ZipFile(path) as source:
        entries = [(info, source.read(info)) for info in source.infolist()]
    entries.sort(key=lambda entry: entry[0].filename)
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    fixed_time = time.gmtime(int(epoch))[:6] if epoch else None
    partial = path + ".sorted"
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as target:
        for old, data in entries:
            info = zipfile.ZipInfo(old.filename, fixed_time or old.date_time)
            info.external_attr = old.external_attr
            info.create_system = 3  # Unix: the mode in external_attr counts
            info.compress_type = zipfile.ZIP_DEFLATED
            target.writestr(info, data)
    os.replace(partial, path)


if __name__ == "__main__":
    main(sys.argv[1])
