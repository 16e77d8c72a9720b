#!/usr/bin/env python3
"""The figure conversion check on small sources: what it must list, what it
must leave alone, and its allow-list. Each case is a set of files written
into a tree of its own; the check runs over that tree."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts", "check-figures")

# (name, {file: text}, allow-list text, the (file, line, conversion) the check must list)
CASES = [
    ("toDouble of a text and of a variant",
     {"src/a.cpp": "double f(const QString& t)\n{\n    return t.toDouble();\n}\n"
                   "double g(const QVariant& v) { bool ok; return v . toDouble(&ok); }\n"},
     "", [("src/a.cpp", 3, "toDouble()"), ("src/a.cpp", 5, "toDouble()")]),
    ("toFloat and the C readers",
     {"src/a.cpp": "float f(const QByteArray& b) { return b.toFloat(); }\n"
                   "double g(const char* s) { return std::strtod(s, nullptr) + atof(s) + std::stod(s); }\n"},
     "", [("src/a.cpp", 1, "toFloat()"), ("src/a.cpp", 2, "std::strtod()"), ("src/a.cpp", 2, "atof()"),
          ("src/a.cpp", 2, "std::stod()")]),
    ("QString::number of a double: a format, a floating literal, a cast",
     {"src/a.cpp": "QString a(double x) { return QString::number(x, 'g', 12); }\n"
                   "QString b(double x) { return QString::number(x,'f'); }\n"
                   "QString c() { return QString::number(2.5); }\n"
                   "QString d(qint64 n) { return QString::number(double(n) / 1024); }\n"
                   "QString e(int n) { return QString::number(n) + QString::number(n, 16); }\n"},
     "", [("src/a.cpp", 1, "QString::number(double)"), ("src/a.cpp", 2, "QString::number(double)"),
          ("src/a.cpp", 3, "QString::number(double)"), ("src/a.cpp", 4, "QString::number(double)")]),
    ("the format overloads of QLocale::toString and QString::arg",
     {"src/a.cpp": "QString a(double x) { return QLocale().toString(x, 'f', 2); }\n"
                   "QString b(double x) { return QStringLiteral(\"%1\").arg(x, 0, 'f', 2); }\n"
                   "QString c(const QString& s) { return QStringLiteral(\"%1\").arg(s, 8, QLatin1Char(' ')); }\n"
                   "QString d(const QString& s) { return QStringLiteral(\"%1\").arg(s, -8, ' '); }\n"
                   "QString e(const QDate& d) { return d.toString(QStringLiteral(\"yyyy\")); }\n"},
     "", [("src/a.cpp", 1, "toString(double, format)"), ("src/a.cpp", 2, "arg(double, width, format)")]),
    ("a name declared double, in the file or its header",
     {"src/a.cpp": "QString a() { double amount = 1, rate; return QString::number(amount) + QString::number(rate); }\n"
                   "QString b(const Row& row) { return QString::number(row.sum) + QStringLiteral(\"%1\").arg(p->total); }\n"
                   "QString c(QString& s, float f) { s.setNum(f); return QLocale().toString(f) + s; }\n"
                   "QString d(int n, const QString& t) { return QString::number(n) + QStringLiteral(\"%1\").arg(t); }\n"
                   "QString e(const Row& row) { return QString::number(row.count) + QLocale().toString(row.count); }\n"
                   "QString f(const Row& r, int n) { return QString::number(n * r.sum + 1) + QString::number(qRound(r.sum)); }\n"
                   "QString g(const Row& r) { return QString::number(int(r.total)) + QString::number(f(r.sum, 2)); }\n",
      "src/a.h": "struct Row { double sum; qreal total; int count; };\n"},
     "", [("src/a.cpp", 1, "QString::number(double)"), ("src/a.cpp", 1, "QString::number(double)"),
          ("src/a.cpp", 2, "QString::number(double)"), ("src/a.cpp", 2, "arg(double)"),
          ("src/a.cpp", 3, "setNum(double)"), ("src/a.cpp", 3, "toString(double)"),
          ("src/a.cpp", 6, "QString::number(double)")]),
    ("comments and literals are no code",
     {"src/a.cpp": "// t.toDouble() once read it\n/* QString::number(x, 'g', 12) */\n"
                   "const char* s = \"v.toDouble()\";\nconst char* r = R\"(QString::number(1.5))\";\n"},
     "", []),
    ("the reader and writer themselves",
     {"src/platform/figures/Figure.cpp": "double f(const QString& t) { return t.toDouble(); }\n",
      "src/platform/workbook/NumberText.cpp": "QString f(double x) { return QString::number(x, 'f', 2); }\n"},
     "", []),
    ("the allow-list, by file and by fragment, with its reasons",
     {"src/sizes.cpp": "QString f(double mb) { return QString::number(mb, 'f', 1); }\n",
      "src/mixed.cpp": "double seconds(const QString& t) { return t.toDouble(); }\n"
                       "double amount(const QString& t) { return t.toDouble(); }\n"},
     "src/sizes.cpp  # sizes in MB\nsrc/mixed.cpp: seconds(  # a duration\n",
     [("src/mixed.cpp", 2, "toDouble()")]),
]


def write_tree(root, files, allow):
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    allow_path = os.path.join(root, "allow")
    with open(allow_path, "w", encoding="utf-8") as f:
        f.write(allow)
    return allow_path


def run_check(root, allow_path, *paths):
    command = [sys.executable, CHECK, "--root", root, "--allow", allow_path] + list(paths)
    return subprocess.run(command, capture_output=True, text=True, timeout=120)


def findings(output):
    listed = []
    for line in output.splitlines():
        place, rest = line.split(": ", 1)
        name, number = place.rsplit(":", 1)
        listed.append((name, int(number), rest.split(" outside", 1)[0]))
    return listed


class CheckFigures(unittest.TestCase):
    def test_cases(self):
        for name, files, allow, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                allow_path = write_tree(root, files, allow)
                done = run_check(root, allow_path, os.path.join(root, "src"))
                self.assertEqual(sorted(findings(done.stdout)), sorted(expected), done.stdout + done.stderr)
                self.assertEqual(done.returncode, 1 if expected else 0, done.stderr)

    def test_a_finding_says_what_to_do(self):
        with tempfile.TemporaryDirectory() as root:
            allow_path = write_tree(root, {"src/a.cpp": "double f(QString t) { return t.toDouble(); }\n"}, "")
            done = run_check(root, allow_path, os.path.join(root, "src"))
        self.assertRegex(done.stdout, r"src/a\.cpp:1: toDouble\(\) outside Figure: read and write figures with "
                                      r"Figure, or name a number that is no figure in allow\n")

    def test_an_allow_entry_that_allows_nothing_is_stale(self):
        with tempfile.TemporaryDirectory() as root:
            allow_path = write_tree(root, {"src/a.cpp": "int f() { return 1; }\n"}, "src/gone.cpp  # removed\n")
            done = run_check(root, allow_path)
        self.assertEqual(done.returncode, 1)
        self.assertIn("src/gone.cpp allows nothing; remove it", done.stdout)

    def test_an_allow_entry_needs_its_reason(self):
        with tempfile.TemporaryDirectory() as root:
            allow_path = write_tree(root, {"src/a.cpp": "double f(QString t) { return t.toDouble(); }\n"},
                                    "src/a.cpp\n")
            done = run_check(root, allow_path)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("needs its reason", done.stdout + done.stderr)


if __name__ == "__main__":
    unittest.main()
