"""What velk ought to write, worked out independently of the program.

The field rules, the PGA relationship and the record layouts are rebuilt here
from their definitions: 32-bit floats are made with struct, the arithmetic
is Python's double precision, and FIXED rounding works on the exact value of
the stored float with fractions.Fraction.

Run as a script to (re)write the golden files of the shipped example:
    python3 velk_expected.py EXAMPLE_FILE GOLDEN_DIR
"""

import collections
import fractions
import math
import os
import struct
import sys

CRLF = b"\r\n"

FAULT_FILE = "1Fault_Source_Data.txt"
RESULT_FILE = "VELK_RESULT.txt"

# ---- 32-bit floats -------------------------------------------------------


def f32(value):
    """The nearest 32-bit float to `value` (ties to even), as a Python float.

    Values that round beyond the largest finite float become infinities, as
    storing a double into a float does.
    """
    if math.isnan(value) or math.isinf(value):
        return value
    try:
        return struct.unpack("<f", struct.pack("<f", value))[0]
    except OverflowError:
        return math.copysign(math.inf, value)


def f32_of_decimal(text):
    """The 32-bit float nearest to the decimal `text`, rounded once from its
    exact value (ties to even), as a reader of that text stores it."""
    exact = fractions.Fraction(text.lower().replace("d", "e").replace("q", "e"))
    near = f32(float(exact))
    if math.isinf(near):
        return near
    bits = struct.unpack("<i", struct.pack("<f", near))[0]
    candidates = [struct.unpack("<f", struct.pack("<i", b))[0] for b in (bits - 1, bits, bits + 1)]
    candidates = [c for c in candidates if not math.isinf(c) and not math.isnan(c)]

    def distance_then_odd(candidate):
        odd = struct.unpack("<i", struct.pack("<f", candidate))[0] & 1
        return abs(fractions.Fraction(candidate) - exact), odd

    return min(candidates, key=distance_then_odd)


SMALLEST_NORMAL_F32 = 2.0 ** -126

# ---- Output fields -------------------------------------------------------


def text_field(text, width):
    """TEXT(w): right-justified, cut to its first w characters."""
    return text[:width].rjust(width)


def int_field(value, width):
    """INT(w): right-justified decimal, asterisks when it does not fit."""
    digits = str(abs(value))
    needed = len(digits) + (1 if value < 0 else 0)
    if needed > width:
        return "*" * width
    return (("-" if value < 0 else "") + digits).rjust(width)


def fixed_field(value, width=5, decimals=3):
    """FIXED(w,d) of a stored 32-bit float."""
    if math.isnan(value):
        return "*" * width if width < 4 else " NaN".ljust(width)
    if math.isinf(value):
        text = " -Infinity" if value < 0 else " Infinity"
        return "*" * width if len(text) > width else text.ljust(width)
    if value != 0.0 and abs(value) < SMALLEST_NORMAL_F32:
        # Subnormals take an exponent form of at least d + 5 columns; no
        # field of the program is that wide.
        return "*" * width
    scaled = fractions.Fraction(abs(value)) * 10 ** decimals
    rounded = round(scaled)  # Fraction rounds halves to even
    negative = value < 0 and rounded != 0
    whole, part = divmod(rounded, 10 ** decimals)
    whole_digits = str(whole) if whole > 0 else ""
    needed = len(whole_digits) + 1 + decimals + (1 if negative else 0)
    if needed > width:
        return "*" * width
    if not whole_digits and needed < width:
        whole_digits = "0"
    text = ("-" if negative else "") + whole_digits + "." + str(part).zfill(decimals)
    return text.rjust(width)


def blanks(count):
    return " " * count


# ---- The relationship ----------------------------------------------------

_BASE = f32(10.0)
_REFERENCE_MAGNITUDE = f32(6.0)
_MAGNITUDE_COEFFICIENT = f32(0.216)
_CONSTANT_TERM = f32(0.038)
_DISTANCE_COEFFICIENT = f32(0.777)
_SQUARED_DEPTH = f32(30.0304)


def pga(magnitude, distance):
    """The stored PGA in g of one fault, from its stored magnitude and distance."""
    m = f32(magnitude)
    d = f32(distance)
    r2 = d * d + _SQUARED_DEPTH
    r = math.sqrt(r2)
    log_term = _DISTANCE_COEFFICIENT * math.log10(r)
    exponent = ((m - _REFERENCE_MAGNITUDE) * _MAGNITUDE_COEFFICIENT - _CONSTANT_TERM) - log_term
    try:
        value = math.pow(_BASE, exponent)
    except OverflowError:
        value = math.inf
    return f32(value)


# ---- Records -------------------------------------------------------------

Fault = collections.namedtuple("Fault", "fault_id magnitude distance")


def free(text=""):
    """A free-format record: one blank, the text, CR LF."""
    return b" " + text.encode("ascii") + CRLF


def laid_out(*fields):
    return "".join(fields).encode("ascii") + CRLF


BANNER = laid_out(text_field("VELK PROGRAM", 40)) + laid_out(text_field("DESIGN BY: MORVATENBLIX", 46))

MENU = (free() + free() + free("   SELECT ONE OF THE BELOW ATTENUATION RELATIONSHIPS:") + free()
        + free("   1 == BOORE") + free("   2 == ZARE(1999)") + free(" **********************"))

ZARE_NOTICE = free("   ZARE(1999) IS NOT AVAILABLE: SELECT 1")
OFF_MENU_NOTICE = free("   NOT ON THE MENU: SELECT 1")

CLOSING_RULE = " " + "#" * 51


def boore_blocks(faults, pga_max=0.0):
    """The console bytes and the result-file bytes of one BOORE call."""
    console = [laid_out(text_field("BOORE:", 6))]
    result = [free("1)  BOORE :"), free("-" * 31)]
    for fault in faults:
        value = pga(fault.magnitude, fault.distance)
        result.append(laid_out(text_field("Fault", 6), int_field(fault.fault_id, 3), blanks(15),
                               fixed_field(value), text_field("g", 3)))
        console.append(laid_out(text_field("Fault", 8), int_field(fault.fault_id, 2), blanks(7),
                                fixed_field(value), text_field("g", 2)))
        if value > pga_max:
            pga_max = value
    result.append(free())
    result.append(laid_out(text_field("Max PGA =  ", 12), fixed_field(pga_max), text_field("g", 3)))
    console.append(laid_out(text_field("Max PGA =  ", 38), fixed_field(pga_max), text_field("g", 2)))
    result.append(free(CLOSING_RULE))
    console.append(free(CLOSING_RULE))
    console.append(free())
    return b"".join(console), b"".join(result)


def choice_one_run(faults, notices=()):
    """Console and result file of a run that ends up choosing 1.

    `notices` are the notice records of earlier answers other than 1; each is
    followed by the menu again.
    """
    console, result = boore_blocks(faults)
    before = BANNER + MENU + b"".join(notice + MENU for notice in notices)
    return before + free() + console, result


# ---- Input files ---------------------------------------------------------


def fault_row(fault):
    """One eight-value row.  The unused columns hold distinct values, so a
    reader that takes the wrong column shows in the result."""
    return "%d  11.5  12.5  0.3  13.5  %r  14.5  %r\n" % (fault.fault_id, float(fault.magnitude),
                                                       float(fault.distance))


def fault_file(faults, count=None):
    """A fault source file: count (as given, or the number of faults), three
    skipped records, one row per fault."""
    lines = ["%s\n" % (len(faults) if count is None else count),
             "FAULT TABLE\n", "ID  A  B  AUX  C  MAG  E  DIST\n", "--\n"]
    lines += [fault_row(fault) for fault in faults]
    return "".join(lines).encode("ascii")


def read_simple_fault_file(data):
    """The faults of a file that uses only blanks, tabs and commas as
    separators and plain numbers (what the shipped example holds)."""
    records = data.decode("ascii").split("\n")
    records = [record[:-1] if record.endswith("\r") else record for record in records]
    if records and records[-1] == "":
        records.pop()
    position = 0

    def values_of(record):
        for mark in "/*'\"()":
            if mark in record:
                raise ValueError("not a simple fault file: %r" % record)
        return record.replace(",", " ").split()

    while not values_of(records[position]):
        position += 1
    count = _integer(values_of(records[position])[0])
    position += 4
    faults = []
    for _ in range(max(count, 0)):
        values = []
        while len(values) < 8:
            values += values_of(records[position])
            position += 1
        faults.append(Fault(_integer(values[0]), f32_of_decimal(values[5]), f32_of_decimal(values[7])))
    return faults


def _integer(text):
    if any(mark in text for mark in ".eEdDqQ"):
        return int(float(text.lower().replace("d", "e").replace("q", "e")))
    return int(text)


def write_golden(example_path, golden_dir):
    with open(example_path, "rb") as example:
        faults = read_simple_fault_file(example.read())
    console, result = choice_one_run(faults)
    with open(os.path.join(golden_dir, "example_stdout.txt"), "wb") as out:
        out.write(console)
    with open(os.path.join(golden_dir, "example_result.txt"), "wb") as out:
        out.write(result)


if __name__ == "__main__":
    write_golden(sys.argv[1], sys.argv[2])
