#!/usr/bin/env python3
"""Writes the seed corpora of the three harnesses into fuzz/corpus/.

The seeds are the reader's and the writers' test cases, and the example
fault file, in each harness's input layout.  Run again after changing the
cases; the files are named by content, so unchanged seeds stay as they are.
"""
import hashlib
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent

# (records, target kinds): 'i' integer, 'r' real.  From the reader's tests.
READS = [
    ("1 2\n", "ii"), ("1,2\n", "ii"), ("1 ,  2\n", "ii"), ("1\t2\n", "ii"),
    ("1,,2\n", "iii"), ("1, ,2\n", "iii"), (",2\n", "ii"), ("  ,2\n", "ii"),
    ("1,\n2\n", "ii"), ("1\n,2\n", "iii"), ("1,2,\n3\n", "iii"), ("1,,,2\n", "iiii"),
    ("1,, ,2\n", "iiii"), ("3*7\n", "iii"), ("2*\n", "ii"), ("2*,5\n", "iii"),
    ("2* 5\n", "iii"), ("2*,,5\n", "iiii"), ("2*7\n9\n", "iii"), ("0*7 8\n", "ii"),
    ("-3*7 8\n", "ii"), ("-2147483648*7 8\n", "ii"), ("2*1.5\n", "ir"), ("2*T\n", "ir"),
    ("1 / 5\n", "iii"), ("1 2/3\n", "iii"), ("2*/ 5\n", "ii"), ("/\n", "i"), (",\n", "i"),
    ("\n\n   \n\t\n7\n", "i"), ("1 2 3\n4 5 6 7 8\n", "iiiiiiii"), ("5) junk\n", "i"),
    ("T F t f\n", "iiii"), (".TRUE. .false. Fault True\n", "rrrr"), ("T,5\n", "ii"),
    ("Tx*9/5\n", "ii"), ("Fa)\n", "i"), ("(1.5,2)\n", "r"), ("( 1.5 ,\n -2 ) 7\n", "ri"),
    ("2*(1,2),3\n", "rrr"), ("abc\n", "i"), ("1..2\n", "r"), ("--1\n", "i"), ("1E+\n", "r"),
    ("1+\n", "r"), ("+\n", "i"), (".\n", "r"), ("E5\n", "r"), ("1-E5\n", "r"),
    ("1.5E5.5\n", "r"), ("1E5E\n", "r"), ("1D2q3\n", "r"), ("\xef\xbb\xbf5\n", "i"),
    ("5\r", "i"), ("5\r\r\n", "i"), (")\n", "i"), ("*5\n", "i"), ("2*3*4\n", "i"),
    ("'12'\n", "i"), ("\"12\"\n", "r"), ("'it''s'\n", "i"), ("'over\ntwo records'\n", "i"),
    ("2*'x'\n", "r"), ("'never closed\n\n", "i"), ("(1,2)\n", "i"), ("((1,2),3)\n", "r"),
    ("(1,2\n", "r"), ("2.5*7\n", "i"), ("1E1*7\n", "i"), ("2147483648*1\n", "i"),
    ("", ""), ("\n\n", "i"), ("1,\n", "ii"), ("\x1a\n", ""), ("\x1a\r\n", "i"), ("\x1a", "i"),
    ("0\n", "i"), ("2147483647\n", "i"), ("-2147483648\n", "i"), ("3.7\n", "i"), ("3e9\n", "i"),
    ("9.2E18\n", "i"), ("1E19\n", "i"), ("0.99999999999999999\n", "i"), ("1E00005\n", "r"),
    ("1.5-3\n", "r"), ("-2.5d-3\n", "r"), ("1+2\n", "r"), ("16777217\n", "r"),
    ("3.4028235E38\n", "r"), ("1.17549435E-38\n", "r"), ("1E-45\n", "r"), ("-1E-50\n", "r"),
    ("1E39\n", "r"), ("1.000000059604644775390625\n", "r"), ("0E999999999999\n", "r"),
    ("1E-99999999999999999999\n", "r"), ("1E400\n", "i"), (".-5\n", "r"), ("1-2-3\n", "r"),
]

# Several reads of one input, as the fault file makes them.
MULTI = [
    ("3\nhead\nhead\nhead\n1 2 3 4 5 6 7 8\n", ["i", "", "", "", "irrrrrrr"]),
    ("1 2\n3 4\n5\n", ["i", "ii", "r"]),
    ("'a\nb'\n7\n", ["r", "i"]),
]

# (kind, width, decimals, value): kind 0 text, 1 integer, 2 fixed.
FIELDS = [
    (0, 6, 0, b"Fault"), (0, 3, 0, b"g"), (0, 6, 0, b"BOORE:"), (0, 4, 0, b"Fault"),
    (0, 40, 0, b"VELK PROGRAM"), (0, 1, 0, b""),
    (1, 3, 0, 7), (1, 3, 0, 0), (1, 3, 0, -12), (1, 3, 0, 1000), (1, 2, 0, -10),
    (1, 11, 0, -2147483648), (1, 10, 0, -2147483648), (1, 20, 0, 2147483647),
]
FIXED = [
    (5, 3, 0.227349), (5, 3, 0.0625), (5, 3, 0.1875), (5, 3, 1.0625), (5, 3, 0.0005),
    (5, 3, 0.0025), (5, 3, -0.0004), (5, 3, -0.0006), (5, 3, -0.123), (5, 3, 0.9996),
    (5, 3, 9.9996), (5, 3, 21.48), (5, 3, -0.9996), (4, 3, 0.227), (6, 3, -0.123),
    (8, 3, 123.4567), (5, 3, 0.0), (5, 3, -0.0), (9, 3, float("inf")), (10, 3, float("-inf")),
    (5, 3, float("nan")), (3, 3, float("nan")), (5, 3, 1e-45), (12, 3, -1e-45),
    (5, 3, 1.1754943508222875e-38), (60, 40, 3.4028234663852886e38), (5, 0, 12.0),
    (1, 0, 0.4), (45, 30, 1.0),
]


def float_bits(value):
    return struct.pack("<f", value)


def read_input(records, plans):
    head = bytes([len(plans) - 1])
    for kinds in plans:
        mask = sum(1 << i for i, k in enumerate(kinds) if k == "r")
        head += bytes([len(kinds), mask & 0xFF, mask >> 8])
    return head + records.encode("latin-1")


def write_corpus(name, inputs):
    folder = HERE / "corpus" / name
    folder.mkdir(parents=True, exist_ok=True)
    for data in inputs:
        (folder / hashlib.sha1(data).hexdigest()).write_bytes(data)


def main():
    write_corpus("free_read", [read_input(r, [k]) for r, k in READS]
                 + [read_input(r, p) for r, p in MULTI])

    example = (ROOT / "examples" / "1Fault_Source_Data.txt").read_bytes()
    faults = [
        example,
        example.replace(b"\n", b"\r\n"),
        b"\n3\na\nb\nc\n1 0 0 4 0 6 0 8\n2,0,0,4,0,6,0,8\n3 0 0 4 0 6 0\n8 9\n",
        b"0\n\n\n\n",
        b"-2\nx\ny\nz\n",
        b"T\n1\n2\n3\n",
        b"3.0\nh\nh\nh\nF 1 2 3 4 5 6 7\nTrue 1 2 3 4 5 6 7\n7 8*1\n",
        b"2\nh\nh\nh\n1 2 3 / 5\n2 1 2 3 4 5 6 7 8 9\n",
        b"1\nh\nh\nh\n1 2 3 4 5 6 7",
        b"2\nh\nh\nh\n1 2 3 4 5 6 7 8\n",
        b"1\nh\nh\nh\nabc 2 3 4 5 6 7 8\n",
        b"1\nh\nh\n",
        b"",
    ]
    write_corpus("fault_file", faults)
    # The check reads the same tables, and the slips it warns of.
    write_corpus("table_check", faults + [
        b"\xef\xbb\xbf2\nh\nh\nh\n1 2 3 4 5 6 7 8\n",
        b"2\rh\rh\rh\r1 2 3 4 5 6 7 8\r",
        b"2\nh\nh\nh\n1 2 3 4 5 6,5 7 8\n1 2 3 4 5 6 7 8 9\n",
        b"2\n\nh\nh\n1 2 3 4 5 6 7 8\n1 2 3 4 5 6 7\n200\n",
        b"2.7\nh\n1 2\nh\n100 2 3 4 5 6 7 -8\n100 2 3 4 5 60 7 90\n1 1 1 1 1 1 1 1\n",
        b"x\nh\nh\nh\n1 2 3 4 5 6 7 8\n\x1a\n",
    ])

    fields = []
    for kind, width, decimals, value in FIELDS:
        payload = value if isinstance(value, bytes) else struct.pack("<i", value)
        fields.append(bytes([kind, width - 1, decimals]) + payload)
    for width, decimals, value in FIXED:
        fields.append(bytes([2, width - 1, decimals]) + float_bits(value))
    write_corpus("fields", fields)


if __name__ == "__main__":
    main()
