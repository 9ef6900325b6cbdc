#!/bin/sh
# Writes FOLDER, in the working directory, as the gzip'd tar ARCHIVE with
# the same bytes for the same files wherever and whenever it runs: entries
# in name order, owned by root, every file readable by all and writable by
# its owner alone (programs and folders searchable by all), the time of
# every entry SOURCE_DATE_EPOCH when set, and no name or time in the gzip
# header.
#
#   reproducible_tar.sh ARCHIVE FOLDER
set -eu
archive=$1 folder=$2
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  set -- "--mtime=@$SOURCE_DATE_EPOCH"
else
  set --
fi
tar --create --format=gnu --sort=name --owner=0 --group=0 --numeric-owner \
  --mode=u+rw,go+r,go-w,a+X "$@" --file="$archive.tar" "$folder"
gzip -n -9 <"$archive.tar" >"$archive.partial"
rm "$archive.tar"
mv "$archive.partial" "$archive"
