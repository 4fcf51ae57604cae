#!/usr/bin/env python3
"""Mutation testing of a change: small slips made on the lines the change
touched, each built and run against the tests, survivors reported.

    python3 tests/mutation/mutate.py --base main~3            # 20 mutants
    python3 tests/mutation/mutate.py --base main~3 --count 0  # every mutant
    python3 tests/mutation/mutate.py --base main~3 --list     # list, run none

Mutants are made only on lines changed since --base in app/, data/, model/
(C++) and r/R/ (R), chosen with a fixed seed so that the choice is nobody's.
Each is applied to the work tree, built incrementally in build/mutation (C++)
or installed into build/mutation/r (R), and run against the tests; the file
is restored before the next. A mutant that fails to build is "stillborn" and
counts for nothing. Survivors are printed as

    file:line: before → after   [id]

A survivor that cannot change behaviour is marked equivalent by adding its
id to tests/mutation/equivalent.txt with a one-line reason.
"""

import argparse
import hashlib
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
EQUIVALENT_FILE = os.path.join(ROOT, "tests", "mutation", "equivalent.txt")
CPP_FOLDERS = ("app/", "data/", "model/")
R_FOLDER = "r/R/"
BUILD = os.path.join(ROOT, "build", "mutation")
R_WORK = os.path.join(BUILD, "r")

# ---------------------------------------------------------------------------
# Mutation operators. Each takes the code of one line (strings and comments
# blanked out, same length) and the line itself, and yields (column, length,
# replacement, operator name) edits of the line.

RELATIONAL = {" < ": " <= ", " <= ": " < ", " > ": " >= ", " >= ": " > ", " == ": " != ", " != ": " == "}
LOGICAL = {" && ": " || ", " || ": " && "}
R_LOGICAL = {" & ": " | ", " | ": " & "}
ARITHMETIC = {" + ": " - ", " - ": " + "}
INTEGER = re.compile(r"(?<![\w.])(\d+)(L?)(?![\w.])")
CONDITION = re.compile(r"\b(if|while) \(")
CASE_FOLD_CPP = re.compile(r"\b(?:std::)?(?:lower|tolower|toupper)\(")
CASE_FOLD_R = re.compile(r"\b(?:tolower|toupper)\(")
R_BOOLEAN = {"TRUE": "FALSE", "FALSE": "TRUE"}


def blank_strings_and_comments(line, language, in_block):
    """The line with string and char literals and comments replaced by
    spaces, so that operators never touch them; and whether a C block
    comment is still open at its end."""
    out = []
    i = 0
    n = len(line)
    comment = "#" if language == "r" else "//"
    while i < n:
        if in_block:
            end = line.find("*/", i)
            if end < 0:
                out.append(" " * (n - i))
                return "".join(out), True
            out.append(" " * (end + 2 - i))
            i = end + 2
            in_block = False
            continue
        if language == "cpp" and line.startswith("/*", i):
            in_block = True
            continue
        if line.startswith(comment, i):
            out.append(" " * (n - i))
            break
        c = line[i]
        if c in "\"'":
            j = i + 1
            while j < n and line[j] != c:
                j += 2 if line[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * max(0, j - i - 2) + (c if j - i >= 2 else ""))
            i = j
            continue
        out.append(c)
        i += 1
    return "".join(out), in_block


def matching_paren(code, open_at):
    depth = 0
    for i in range(open_at, len(code)):
        if code[i] == "(":
            depth += 1
        elif code[i] == ")":
            depth -= 1
            if depth == 0:
                return i
    return -1


def table_edits(code, table, name):
    for before, after in table.items():
        for match in re.finditer(re.escape(before), code):
            yield match.start(), len(before), after, name


def condition_edits(code, true_word, false_word):
    for match in CONDITION.finditer(code):
        open_at = match.end() - 1
        close_at = matching_paren(code, open_at)
        if close_at < 0:
            continue
        yield open_at + 1, close_at - open_at - 1, true_word, "condition always true"
        yield open_at + 1, close_at - open_at - 1, false_word, "condition always false"


def negations(line, code):
    for match in CONDITION.finditer(code):
        open_at = match.end() - 1
        close_at = matching_paren(code, open_at)
        if close_at < 0:
            continue
        inner = line[open_at + 1:close_at]
        yield open_at + 1, close_at - open_at - 1, "!(" + inner + ")", "negate condition"


def integer_edits(code, line):
    for match in INTEGER.finditer(code):
        value = int(match.group(1))
        suffix = match.group(2)
        yield match.start(), len(match.group(0)), str(value + 1) + suffix, "constant + 1"
        if value > 0:
            yield match.start(), len(match.group(0)), str(value - 1) + suffix, "constant - 1"


def case_edits(code, pattern):
    for match in pattern.finditer(code):
        yield match.start(), match.end() - match.start(), "(", "case-sensitive comparison"


# A declaration, `const Type name = ...;`: removing it only fails to build.
DECLARATION = re.compile(r"^(?!return\b)(?:const\s+|static\s+|constexpr\s+)*[A-Za-z_][\w:<>,]*(?:\s*[*&]+\s*|\s+)"
                         r"[A-Za-z_]\w*(?:\[[^\]]*\])?\s*(?:=|;|\{|\()")


def statement_removal(line, code, language):
    stripped = code.strip()
    if not stripped:
        return []
    if language == "cpp":
        if not stripped.endswith(";") or stripped.startswith(("#", "}", "{")) or stripped.count("(") != stripped.count(")"):
            return []
        if DECLARATION.match(stripped):
            return []
        if stripped in (";",):
            return []
    else:
        if stripped.endswith(("{", ",", "(", "+", "-", "&", "|", "<-", "=")) or stripped.startswith(("}", "function")):
            return []
        if stripped.count("(") != stripped.count(")") or stripped.count("[") != stripped.count("]"):
            return []
        if stripped.count("{") != stripped.count("}"):
            return []
    indent = len(line) - len(line.lstrip())
    name = "return removed" if stripped.startswith("return") else "statement removed"
    replacement = ";" if language == "cpp" else "NULL"
    return [(indent, len(line.rstrip()) - indent, replacement, name)]


def line_mutants(line, code, language):
    """Every (column, length, replacement, operator) edit of one line."""
    edits = []
    edits += table_edits(code, RELATIONAL, "relational operator")
    edits += table_edits(code, LOGICAL, "logical operator")
    # + between strings joins them: a minus there only fails to build.
    if '"' not in code:
        edits += table_edits(code, ARITHMETIC, "arithmetic operator")
    edits += negations(line, code)
    edits += condition_edits(code, "true" if language == "cpp" else "TRUE", "false" if language == "cpp" else "FALSE")
    edits += integer_edits(code, line)
    if language == "cpp":
        edits += case_edits(code, CASE_FOLD_CPP)
    else:
        edits += table_edits(code, R_LOGICAL, "logical operator")
        for word, other in R_BOOLEAN.items():
            for match in re.finditer(r"\b%s\b" % word, code):
                edits.append((match.start(), len(word), other, "boolean constant"))
        edits += case_edits(code, CASE_FOLD_R)
    edits += statement_removal(line, code, language)
    return edits


class Mutant:
    def __init__(self, path, number, before, after, operator):
        self.path = path
        self.number = number  # line number, from 1
        self.before = before
        self.after = after
        self.operator = operator
        digest = hashlib.sha1("\0".join([path, before.strip(), after.strip()]).encode()).hexdigest()
        self.id = digest[:10]

    def describe(self):
        return "%s:%d: %s → %s   [%s]" % (self.path, self.number, self.before.strip(), self.after.strip(), self.id)


def mutants_of_lines(path, lines, numbers):
    language = "r" if path.endswith(".R") else "cpp"
    found = []
    in_block = False
    for index, line in enumerate(lines):
        code, in_block = blank_strings_and_comments(line, language, in_block)
        number = index + 1
        if number not in numbers:
            continue
        if language == "cpp" and code.lstrip().startswith("#"):
            continue  # includes, pragmas and macros
        seen = set()
        for start, length, replacement, operator in line_mutants(line, code, language):
            after = line[:start] + replacement + line[start + length:]
            if after == line or after in seen:
                continue
            seen.add(after)
            found.append(Mutant(path, number, line, after, operator))
    return found


# ---------------------------------------------------------------------------
# Which lines a change touched.

def git(*arguments):
    return subprocess.run(["git", "-C", ROOT] + list(arguments), check=True, capture_output=True, text=True).stdout


def changed_lines(base):
    """{path: set of line numbers} added or changed since `base`, in the
    folders mutated, the work tree's uncommitted changes included."""
    diff = git("diff", "-U0", "--no-color", base, "--", "app", "data", "model", "r/R")
    changed = {}
    path = None
    for row in diff.splitlines():
        if row.startswith("+++ "):
            target = row[4:]
            path = target[2:] if target.startswith("b/") else None
            if path and not (path.endswith((".cpp", ".h", ".R"))):
                path = None
            continue
        match = re.match(r"@@ -\d+(?:,\d+)? \+(\d+)(?:,(\d+))? @@", row)
        if match and path:
            start = int(match.group(1))
            count = int(match.group(2)) if match.group(2) is not None else 1
            changed.setdefault(path, set()).update(range(start, start + count))
    return changed


def page_ranges(base):
    """The page's scripts' changed lines as Stryker's --mutate ranges,
    file:start-end, adjacent lines joined."""
    diff = git("diff", "-U0", "--no-color", base, "--", "web/*.js")
    ranges = []
    path = None
    for row in diff.splitlines():
        if row.startswith("+++ "):
            path = row[6:] if row.startswith("+++ b/") and "/build/" not in row else None
            continue
        match = re.match(r"@@ -\d+(?:,\d+)? \+(\d+)(?:,(\d+))? @@", row)
        if match and path:
            start = int(match.group(1))
            count = int(match.group(2)) if match.group(2) is not None else 1
            if count > 0:
                ranges.append("%s:%d-%d" % (path, start, start + count - 1))
    return ranges


def run_page(base):
    """Stryker over the page's lines changed since `base`, against the
    browser-free tests (tests/mutation/web)."""
    stryker = os.path.join(ROOT, "tests", "mutation", "web", "node_modules", ".bin", "stryker")
    if not os.path.exists(stryker):
        sys.exit("Stryker is not installed: npm --prefix tests/mutation/web ci")
    ranges = page_ranges(base)
    if not ranges:
        print("no line of the page's scripts changed since %s" % base)
        return 0
    command = [stryker, "run", os.path.join("tests", "mutation", "web", "stryker.config.json"), "--mutate", ",".join(ranges)]
    return subprocess.run(command, cwd=ROOT).returncode


def all_mutants(base):
    mutants = []
    for path, numbers in sorted(changed_lines(base).items()):
        full = os.path.join(ROOT, path)
        if not os.path.exists(full):
            continue
        with open(full, encoding="utf-8") as stream:
            lines = stream.read().split("\n")
        mutants += mutants_of_lines(path, lines, numbers)
    return mutants


def equivalent_ids():
    ids = {}
    if os.path.exists(EQUIVALENT_FILE):
        with open(EQUIVALENT_FILE, encoding="utf-8") as stream:
            for row in stream:
                row = row.strip()
                if row and not row.startswith("#"):
                    ids[row.split()[0]] = row
    return ids


# ---------------------------------------------------------------------------
# Building and testing.

def run(command, timeout, cwd=ROOT, env=None):
    """Exit status of `command`, or None when it ran past `timeout`: the
    process group is killed, so a mutant that loops ends here."""
    started = subprocess.Popen(command, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    try:
        return started.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(started.pid, signal.SIGKILL)
        started.wait()
        return None
    except BaseException:
        # Stopped by hand: its tests go with it.
        os.killpg(started.pid, signal.SIGKILL)
        raise


def unit_command():
    return [os.path.join(BUILD, "tests", "unit_tests"), "--gtest_fail_fast", "--gtest_brief=1"]


def suite_command(jobs):
    return ["ctest", "--test-dir", BUILD, "-j%d" % jobs, "--stop-on-failure"]


def prepare_cpp(jobs):
    """Builds and runs the tests unmutated; returns how long the unit tests
    and the whole suite took, from which a mutant's runs get their time."""
    if not os.path.exists(os.path.join(BUILD, "CMakeCache.txt")):
        subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release", "-DNESTPROP_BENCH=OFF"],
                       check=True, stdout=subprocess.DEVNULL)
    print("building the tests once, unmutated, in build/mutation ...", flush=True)
    subprocess.run(["cmake", "--build", BUILD, "-j%d" % jobs], check=True, stdout=subprocess.DEVNULL)
    started = time.time()
    if run(unit_command(), None, cwd=os.path.join(BUILD, "tests")) != 0:
        sys.exit("the unit tests fail without any mutant: mend them first")
    unit = time.time() - started
    started = time.time()
    if run(suite_command(jobs), None) != 0:
        sys.exit("the tests fail without any mutant: mend them first (ctest --test-dir build/mutation)")
    return unit, time.time() - started


def test_cpp(jobs, timeout, baseline):
    """'killed', 'survived' or 'stillborn'. A run that takes several times
    its unmutated time is a mutant that loops: killed."""
    if run(["cmake", "--build", BUILD, "-j%d" % jobs], timeout) != 0:
        return "stillborn"
    unit, suite = baseline
    # The unit tests first, in one process and stopping at the first
    # failure: most mutants die there within seconds.
    status = run(unit_command(), max(30, 5 * unit), cwd=os.path.join(BUILD, "tests"))
    if status != 0:
        return "killed"
    status = run(suite_command(jobs) + ["--timeout", str(timeout)], max(120, 3 * suite))
    return "survived" if status == 0 else "killed"


def prepare_r():
    if shutil.which("R") is None:
        sys.exit("R is not installed: R mutants need it")
    source = os.path.join(BUILD, "r-package")
    print("building and installing the R package once, unmutated ...", flush=True)
    # The program's own version: the tests compare the table's version column.
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as stream:
        version = re.search(r"project\(nestprop VERSION ([0-9.]+)", stream.read()).group(1)
    subprocess.run(["cmake", "-DSOURCE_DIR=" + ROOT, "-DOUT_DIR=" + source, "-DVERSION=" + version,
                    "-DR_COMMAND=" + shutil.which("R"), "-P", os.path.join(ROOT, "cmake", "r_package.cmake")],
                   check=True, stdout=subprocess.DEVNULL)
    package = os.path.join(source, "nestprop")
    os.makedirs(R_WORK, exist_ok=True)
    # Installed from the folder, so that the compiled objects stay there and
    # a mutant of the R code reinstalls in seconds.
    subprocess.run(["R", "CMD", "INSTALL", "--no-docs", "--no-multiarch", "--library=" + R_WORK, package],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if test_r_package(package, None) != "survived":
        sys.exit("the R tests fail without any mutant: mend them first")
    return package


def test_r_package(package, timeout):
    script = ("library(testthat); library(nestprop, lib.loc = '%s'); "
              "r <- as.data.frame(test_dir('%s', reporter = 'silent', stop_on_failure = FALSE, package = 'nestprop', "
              "load_package = 'none')); quit(status = if (any(r$failed > 0 | r$error)) 1 else 0)"
              % (R_WORK, os.path.join(package, "tests", "testthat")))
    status = run(["Rscript", "-e", script], timeout, cwd=os.path.join(package, "tests", "testthat"))
    return "survived" if status == 0 else "killed"


def test_r(mutant, package, timeout):
    target = os.path.join(package, "R", os.path.basename(mutant.path))
    original = open(target, encoding="utf-8").read()
    try:
        write_line(target, mutant)
        status = run(["R", "CMD", "INSTALL", "--no-docs", "--no-multiarch", "--no-test-load", "--library=" + R_WORK,
                      package], timeout)
        if status != 0:
            return "stillborn"
        return test_r_package(package, timeout)
    finally:
        with open(target, "w", encoding="utf-8") as stream:
            stream.write(original)


def write_line(path, mutant):
    with open(path, encoding="utf-8") as stream:
        lines = stream.read().split("\n")
    if lines[mutant.number - 1] != mutant.before:
        raise RuntimeError("%s:%d changed while the mutant was made" % (mutant.path, mutant.number))
    lines[mutant.number - 1] = mutant.after
    with open(path, "w", encoding="utf-8") as stream:
        stream.write("\n".join(lines))


def test_cpp_mutant(mutant, jobs, timeout, baseline):
    path = os.path.join(ROOT, mutant.path)
    original = open(path, encoding="utf-8").read()
    stat = os.stat(path)
    try:
        write_line(path, mutant)
        return test_cpp(jobs, timeout, baseline)
    finally:
        with open(path, "w", encoding="utf-8") as stream:
            stream.write(original)
        # A new time, so that the next build compiles the restored file.
        os.utime(path, (stat.st_atime, time.time()))


# ---------------------------------------------------------------------------

def self_test():
    """The operators on lines of the house's shapes; run by ctest."""
    cases = [
        ('    if (a < b && c) return "x < y";', "cpp",
         {'    if (a <= b && c) return "x < y";', '    if (a < b || c) return "x < y";',
          '    if (!(a < b && c)) return "x < y";', '    if (true) return "x < y";', '    if (false) return "x < y";',
          '    ;'}),
        ("    const std::string& where = file.path;", "cpp", set()),
        ('    message = "a" + name;', "cpp", {"    ;"}),
        ("    total += n - 1;  // n - 1 < 2", "cpp",
         {"    total += n + 1;  // n - 1 < 2", "    total += n - 2;  // n - 1 < 2", "    total += n - 0;  // n - 1 < 2",
          "    ;"}),
        ("    return lower(a) == b;", "cpp",
         {"    return lower(a) != b;", "    return (a) == b;", "    ;"}),
        ("  if (is.null(x) || nrow(x) >= 2L) warn <- TRUE # 3", "r",
         {"  if (is.null(x) && nrow(x) >= 2L) warn <- TRUE # 3", "  if (is.null(x) || nrow(x) > 2L) warn <- TRUE # 3",
          "  if (!(is.null(x) || nrow(x) >= 2L)) warn <- TRUE # 3", "  if (TRUE) warn <- TRUE # 3",
          "  if (FALSE) warn <- TRUE # 3", "  if (is.null(x) || nrow(x) >= 3L) warn <- TRUE # 3",
          "  if (is.null(x) || nrow(x) >= 1L) warn <- TRUE # 3", "  if (is.null(x) || nrow(x) >= 2L) warn <- FALSE # 3",
          "  NULL"}),
    ]
    failures = 0
    for line, language, expected in cases:
        code, _ = blank_strings_and_comments(line, language, False)
        path = "x.R" if language == "r" else "x.cpp"
        got = {m.after for m in mutants_of_lines(path, [line], {1})}
        if got != expected:
            failures += 1
            print("line: %r\n  missing: %r\n  extra: %r" % (line, sorted(expected - got), sorted(got - expected)))
    print("%d passed, %d failed" % (len(cases) - failures, failures))
    return 1 if failures else 0


def stop_cleanly(signum, frame):
    # A mutated file is put back by the `finally` around its run: SIGTERM
    # (a killed job, a CI time limit) takes the same way out as Ctrl+C.
    raise KeyboardInterrupt


def main():
    signal.signal(signal.SIGTERM, stop_cleanly)
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--base", help="the commit the change is measured from")
    parser.add_argument("--count", type=int, default=20, help="mutants to sample; 0 for all (default 20)")
    parser.add_argument("--seed", type=int, default=20261213, help="the sampling seed (default fixed)")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--timeout", type=int, default=300, help="seconds for a build or a test run")
    parser.add_argument("--list", action="store_true", help="list the sampled mutants, run none")
    parser.add_argument("--self-test", action="store_true", help="check the operators on sample lines")
    parser.add_argument("--page", action="store_true", help="Stryker over the page's changed lines instead")
    parser.add_argument("--only", default="", help="mutate only files whose path starts so (e.g. r/R/ or data/)")
    arguments = parser.parse_args()
    if arguments.self_test:
        return self_test()
    if not arguments.base:
        parser.error("--base is needed: the commit the change is measured from (e.g. main~5)")
    if arguments.page:
        return run_page(arguments.base)
    mutants = [m for m in all_mutants(arguments.base) if m.path.startswith(arguments.only)]
    equivalent = equivalent_ids()
    chosen = sorted(mutants, key=lambda m: (m.path, m.number, m.after))
    if arguments.count > 0 and len(chosen) > arguments.count:
        chosen = random.Random(arguments.seed).sample(chosen, arguments.count)
        chosen.sort(key=lambda m: (m.path, m.number, m.after))
    print("%d mutants on the lines changed since %s; %d sampled (seed %d)"
          % (len(mutants), arguments.base, len(chosen), arguments.seed), flush=True)
    if arguments.list:
        for mutant in chosen:
            print(mutant.describe())
        return 0
    tally = {"killed": 0, "survived": 0, "equivalent": 0, "stillborn": 0}
    survivors = []
    baseline = None
    package = None
    started = time.time()
    for index, mutant in enumerate(chosen, 1):
        if mutant.id in equivalent:
            tally["equivalent"] += 1
            print("[%d/%d] equivalent  %s" % (index, len(chosen), mutant.describe()), flush=True)
            continue
        if mutant.path.startswith(R_FOLDER):
            if package is None:
                package = prepare_r()
            outcome = test_r(mutant, package, arguments.timeout)
        else:
            if baseline is None:
                baseline = prepare_cpp(arguments.jobs)
            outcome = test_cpp_mutant(mutant, arguments.jobs, arguments.timeout, baseline)
        tally[outcome] += 1
        if outcome == "survived":
            survivors.append(mutant)
        print("[%d/%d] %-10s %s" % (index, len(chosen), outcome, mutant.describe()), flush=True)
    if baseline is not None:
        subprocess.run(["cmake", "--build", BUILD, "-j%d" % arguments.jobs], stdout=subprocess.DEVNULL)
    minutes = (time.time() - started) / 60
    print("\nkilled %d, survived %d, equivalent %d, stillborn %d (%.1f minutes)"
          % (tally["killed"], tally["survived"], tally["equivalent"], tally["stillborn"], minutes))
    for mutant in survivors:
        print(mutant.describe())
    return 0


if __name__ == "__main__":
    sys.exit(main())
