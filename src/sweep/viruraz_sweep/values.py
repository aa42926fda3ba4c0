"""Values of a study's axes: numbers as exact decimals, ranges with both ends included
(40:200:20), lists (61,121) and texts; and the runner's option for each key of a study."""

import decimal
import math

# The most values one range or one axis may give: a study that large is a typing error.
MAX_VALUES = 100000
# Numbers are kept between 1e-100 and 1e+100: beyond them the plain text of a number would be
# as long as its exponent, and no option of the runner takes one.
MAX_EXPONENT = 100


class StudyError(Exception):
    """A study, a study folder or an option the tool refuses; the message names what is wrong,
    in one line."""


def number_text(d):
    """A decimal as plain text: 40, 0.01, 1.0627 (no exponent, no trailing zeros)."""
    d = d.normalize()
    text = format(d, "f")
    return "0" if text in ("-0", "+0") else text


def as_decimal(text):
    """The number a text is, or None when it is none (or one beyond ±1e100)."""
    try:
        d = decimal.Decimal(text)
    except (decimal.InvalidOperation, ValueError):
        return None
    if not d.is_finite():
        return None
    if d and abs(d.adjusted()) > MAX_EXPONENT:
        return None
    return d


def expand_range(item, where):
    """a:b:step, both ends included when the steps meet them."""
    parts = item.split(":")
    if len(parts) != 3:
        raise StudyError(f"{where}: a range is start:stop:step (it is \"{item}\")")
    a, b, step = (as_decimal(p.strip()) for p in parts)
    if a is None or b is None or step is None:
        raise StudyError(f"{where}: a range needs three numbers (it is \"{item}\")")
    if step == 0 or (b - a) * step < 0:
        raise StudyError(f"{where}: the step of \"{item}\" does not lead from {number_text(a)} "
                         f"to {number_text(b)}")
    count = int((b - a) / step) + 1
    if count > MAX_VALUES:
        raise StudyError(f"{where}: \"{item}\" gives {count} values (at most {MAX_VALUES})")
    return [number_text(a + k * step) for k in range(count)]


def parse_values(value, where):
    """The values an axis takes: text as typed on the command line ("40:200:20,50"), a number,
    or a list of either (from a study file). Numbers come back as plain text, sorted, each
    once; other values in the order given, each once."""
    items = []
    for v in value if isinstance(value, list) else [value]:
        if isinstance(v, bool) or not isinstance(v, (int, float, str)):
            raise StudyError(f"{where}: values are numbers or text (it has {short(repr(v))})")
        if isinstance(v, (int, float)):
            if isinstance(v, float) and not math.isfinite(v):
                raise StudyError(f"{where}: {v} is not a finite number")
            if as_decimal(repr(v)) is None:
                raise StudyError(f"{where}: {short(repr(v))} is beyond the numbers of the runner")
            items.append(repr(v))
            continue
        for item in v.split(","):
            item = item.strip()
            if not item:
                raise StudyError(f"{where}: an empty value in \"{short(v)}\"")
            items.extend(expand_range(item, where) if ":" in item else [item])
            if len(items) > MAX_VALUES:
                raise StudyError(f"{where}: more than {MAX_VALUES} values")
    if not items:
        raise StudyError(f"{where}: no values")
    numbers = [as_decimal(t) for t in items]
    if all(n is not None for n in numbers):
        seen = {}
        for n in numbers:
            seen.setdefault(n, number_text(n))
        return [seen[n] for n in sorted(seen)]
    return list(dict.fromkeys(items))


def short(text, width=60):
    """A text cut to fit a message of one line."""
    text = " ".join(str(text).split())
    return text if len(text) <= width else text[:width - 1] + "…"


def option_of(name):
    """The runner's option for a study key: re → --re, until_steady → --until-steady."""
    return "--" + name.lstrip("-").replace("_", "-")


def key_of(name):
    return name.lstrip("-").replace("_", "-")
