"""The README and the scripts of examples/ tell the same walkthroughs: every script is named in
the README and every name is a script; a command block followed by "Run by examples/..." has
each of its options, subcommands and file names in those scripts; the study file shown is
examples/study.toml.

    VIRURAZ_SOURCE_DIR=. python3 -m unittest discover -s tests/examples -p 'test_*.py'
"""

import glob
import os
import re
import shlex
import unittest

SOURCE = os.environ.get("VIRURAZ_SOURCE_DIR",
                        os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
EXAMPLES = os.path.join(SOURCE, "examples")
SCRIPT_NAME = re.compile(r"examples/([a-z0-9-]+\.sh)")
def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def blocks(text):
    """(the lines of each fenced block, its language, the prose after it up to the next)."""
    parts = re.split(r"^```(\w*)\n(.*?)^```\n", text, flags=re.M | re.S)
    # parts: prose, language, block, prose, language, block, prose ...
    return [(parts[k + 1].splitlines(), parts[k], parts[k + 2])
            for k in range(1, len(parts) - 2, 3)]


def commands(lines):
    """The shell commands of a block: continuation lines joined, output lines and comments
    left out, each split into words."""
    out, pending = [], ""
    for line in lines:
        line = pending + line.split("  #")[0]
        if line.rstrip().endswith("\\"):
            pending = line.rstrip()[:-1] + " "
            continue
        pending = ""
        words = shlex.split(line)
        if words and not words[0].endswith(":"):  # "viruraz-batch: 30000 steps ..." is output
            out.append(words)
    return out


def expected(words):
    """What a script running this command must hold: (option, value) pairs of the runner's
    options (value None for a flag), and patterns for the rest (the sweep's subcommand, the
    options after --, any other program and the scripts it runs)."""
    program = os.path.basename(words[0])
    if program == "mkdir":
        return [], [re.escape(" ".join(words))]
    if not program.startswith("viruraz"):
        return [], [re.escape(w) for w in [words[0]] + [os.path.basename(w) for w in words
                                                          if w.endswith(".py")]]
    options, patterns = [], []
    k = 1
    if program == "viruraz-sweep" and len(words) > 1 and not words[1].startswith("-"):
        patterns.append(rf"\b{words[1]} ")  # the subcommand
        k = 2
    while k < len(words):
        if words[k] == "--":
            patterns.append(re.escape("-- " + " ".join(words[k + 1:])))
            break
        value = words[k + 1] if k + 1 < len(words) and not words[k + 1].startswith("--") else None
        options.append((words[k], value))
        k += 1 if value is None else 2
    return options, patterns


def runs_with(text, option, value):
    """Whether a script gives the option this value: as written, or through a variable whose
    first assignment (the full mode's; the quick mode sets it again) is this value."""
    if value is None:
        return re.search(re.escape(option) + r"(\s|$)", text) is not None
    if re.search(rf"{re.escape(option)} {re.escape(value)}(\s|$)", text):
        return True
    for name in re.findall(rf"{re.escape(option)} \"?\$\{{?(\w+)", text):
        first = re.search(rf"(^|\s){name}=(\S+)", text, re.M)
        if first and first.group(2) == value:
            return True
    return False


class ReadmeAndExamples(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.readme = read(os.path.join(SOURCE, "README.md"))
        cls.scripts = {os.path.basename(p) for p in glob.glob(os.path.join(EXAMPLES, "*.sh"))}
        cls.scripts.discard("common.sh")

    def test_every_example_is_named_and_every_name_is_an_example(self):
        named = set(SCRIPT_NAME.findall(self.readme))
        self.assertEqual(named - self.scripts, set(), "named in the README, not in examples/")
        self.assertEqual(self.scripts - named, set(), "in examples/, not in the README")

    def test_each_command_shown_is_run_by_its_example(self):
        checked = 0
        for lines, language, after in blocks(self.readme):
            run_by = re.match(r"\s*Run by (.*?)(?:\n\n|$)", after, re.S)
            if language or not run_by:
                continue
            names = SCRIPT_NAME.findall(run_by.group(1))
            scripts = [read(os.path.join(EXAMPLES, n)) for n in names if n in self.scripts]
            for words in commands(lines):
                options, patterns = expected(words)
                with self.subTest(command=" ".join(words)):
                    for option, value in options:
                        self.assertTrue(any(runs_with(t, option, value) for t in scripts),
                                        f"{option} {value or ''} is not run by "
                                        f"{', '.join(names)}")
                    for pattern in patterns:
                        self.assertTrue(any(re.search(pattern, t) for t in scripts),
                                        f"{pattern} is not in {', '.join(names)}")
                checked += 1
        self.assertGreater(checked, 0, "no block of the README is followed by 'Run by'")

    def test_study_file_shown_is_the_examples(self):
        toml = [lines for lines, language, _ in blocks(self.readme) if language == "toml"]
        self.assertEqual(len(toml), 1)
        ours = [l for l in read(os.path.join(EXAMPLES, "study.toml")).splitlines()
                if not l.startswith("#")]
        self.assertEqual(ours, toml[0])


if __name__ == "__main__":
    unittest.main()
