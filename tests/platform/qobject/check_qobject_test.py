#!/usr/bin/env python3
"""The QObject macro check on small sources: what it must list and what it
must leave alone. Each case is a set of files written into a folder of its
own; the check runs over that folder with the Qt headers of the machine."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts", "check-qobject")

# (name, {file: text}, the classes the check must list)
CASES = [
    ("plain QObject without the macro", {"a.cpp": "class Slot : public QObject\n{\npublic:\n    int x = 0;\n};\n"}, ["Slot"]),
    ("plain QObject with the macro", {"a.cpp": "class Slot : public QObject\n{\n    Q_OBJECT\npublic:\n};\n"}, []),
    ("a Qt widget class, through Qt's own bases",
     {"a.cpp": "class Box : public QDialog {\npublic:\n};\nclass Spin : public QSpinBox {\n    Q_OBJECT\n};\n"}, ["Box"]),
    ("Qt classes that are no QObject",
     {"a.h": "class Filter : public QAbstractNativeEventFilter {};\nclass Job : public QRunnable {};\n"
             "struct Text : QString {};\nclass List : public std::vector<int> {};\n"}, []),
    ("a class of ours in between, across files",
     {"base.h": "class TBase : public QFrame\n{\n    Q_OBJECT\n};\n",
      "derived.cpp": "#include \"base.h\"\nclass TDerived final : public TBase\n{\n};\nclass TPlain : public TOther {};\n"},
     ["TDerived"]),
    ("export macro, access, virtual, several bases and scopes",
     {"a.h": "class ZARN_EXPORT Panel final : protected Mixin, public virtual ::QTimer\n{\n};\n"
             "struct Watch : Mixin, std::enable_shared_from_this<Watch>, QObject {};\n"},
     ["Panel", "Watch"]),
    ("a template base of Qt", {"a.cpp": "class Waiter : public QFutureWatcher<QPair<int, int>> {};\n"}, ["Waiter"]),
    ("templates and local classes, which moc cannot take",
     {"a.cpp": "template <class T>\nclass Holder : public QObject\n{\n    T value;\n};\n"
               "void f()\n{\n    struct Local : QObject {\n    };\n    Local l;\n}\n"}, []),
    ("declarations, friends and enums are no definitions",
     {"a.h": "class TLater;\nclass QWidget;\nstruct Kind;\nenum class Colour : quint8 { Red };\n"
             "class Owner\n{\n    friend class TLater;\n    QObject* child = nullptr;\n};\n"}, []),
    ("the macro in a comment or a string does not count",
     {"a.cpp": "class Quiet : public QObject\n{\n    // Q_OBJECT\n    const char* text = \"Q_OBJECT {\";\n    char brace = '{';\n};\n"
               "/* class Hidden : public QObject { }; */\n"}, ["Quiet"]),
    ("nested classes each need their own",
     {"a.h": "class Outer : public QObject\n{\n    Q_OBJECT\n    class Inner : public QWidget\n    {\n    };\n};\n"
             "class Shell\n{\n    class Core : public QObject\n    {\n        Q_OBJECT\n    };\n};\n"
             "class Host : public QObject\n{\n    class Guest : public QObject\n    {\n        Q_OBJECT\n    };\n};\n"},
     ["Host", "Inner"]),
    ("classes in namespaces, anonymous or named",
     {"a.cpp": "namespace {\nclass Hidden : public QIODevice\n{\n};\n}\nnamespace zarn::io {\nclass Named : public QIODevice {};\n}\n"
               "extern \"C\" {\nstruct Plain {};\n}\n"}, ["Hidden", "Named"]),
]


def write_case(folder, files):
    os.makedirs(folder, exist_ok=True)
    for name, text in files.items():
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write(text)


def run_check(*paths, qt_include=None):
    command = [sys.executable, CHECK] + (["--qt-include", qt_include] if qt_include else []) + list(paths)
    return subprocess.run(command, capture_output=True, text=True, timeout=120)


def run_on(files):
    with tempfile.TemporaryDirectory() as folder:
        write_case(folder, files)
        return run_check(folder)


class CheckQObject(unittest.TestCase):
    def test_cases(self):
        # One run over every case, each in a folder of its own: reading
        # Qt's class graph is most of a run's time.
        with tempfile.TemporaryDirectory() as root:
            for index, (_, files, _) in enumerate(CASES):
                write_case(os.path.join(root, str(index)), files)
            done = run_check(root)
        listed = {}
        for line in done.stdout.splitlines():
            place, finding = line.split(": ", 1)
            case = os.path.relpath(place, root).split(os.sep)[0]
            listed.setdefault(int(case), []).append(finding.split(" ", 1)[0])
        for index, (name, _, expected) in enumerate(CASES):
            with self.subTest(name):
                self.assertEqual(sorted(listed.get(index, [])), sorted(expected), done.stdout + done.stderr)
        self.assertEqual(done.returncode, 1, done.stderr)

    def test_a_clean_tree_passes_quietly(self):
        with tempfile.TemporaryDirectory() as root:
            for index, (_, files, expected) in enumerate(CASES):
                if not expected:
                    write_case(os.path.join(root, str(index)), files)
            done = run_check(root)
        self.assertEqual((done.returncode, done.stdout), (0, ""), done.stderr)

    def test_a_finding_names_file_line_and_base(self):
        done = run_on({"slot.cpp": "\n\nclass Slot : public QTreeView\n{\n};\n"})
        self.assertEqual(done.returncode, 1)
        self.assertRegex(done.stdout, r"slot\.cpp:3: Slot \(base QTreeView\) is a QObject class without Q_OBJECT\n")

    def test_without_qt_headers_it_fails_and_says_why(self):
        with tempfile.TemporaryDirectory() as empty:
            done = run_check(empty, qt_include=empty)
        self.assertEqual(done.returncode, 2)
        self.assertIn("no Qt headers", done.stderr)


if __name__ == "__main__":
    unittest.main()
