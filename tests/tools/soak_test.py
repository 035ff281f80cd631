#!/usr/bin/env python3
"""tools/soak's menu table against the form's own captions, and its pass rule."""
import importlib.machinery
import importlib.util
import os
import re
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def load_soak():
    path = os.path.join(ROOT, "tools", "soak")
    loader = importlib.machinery.SourceFileLoader("soak", path)
    spec = importlib.util.spec_from_loader("soak", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


soak = load_soak()


def form_captions():
    """The popup menu's captions in the order Vizo_f.cpp adds them."""
    with open(os.path.join(ROOT, "src", "ui", "Vizo_f.h"), encoding="utf-8") as f:
        constants = dict(re.findall(r'constexpr const char\* (\w+) = "([^"]*)";', f.read()))
    with open(os.path.join(ROOT, "src", "ui", "Vizo_f.cpp"), encoding="utf-8") as f:
        source = f.read()
    captions = []
    for literal, name in re.findall(r'AddItem\(PopupMenu1, this, (?:"([^"]*)"|(\w+)),', source):
        captions.append(constants[name] if name else literal)
    return captions


class MenuTable(unittest.TestCase):
    def test_the_captions_are_the_forms_in_its_order(self):
        captions = form_captions()
        self.assertGreater(len(captions), 10)
        self.assertEqual([c for c, _ in soak.MENU], captions)

    def test_the_down_key_skips_separators(self):
        self.assertEqual(soak.ZOOM_ENTRIES, (1, 2, 3))
        self.assertEqual(soak.IDLE_ENTRY, 4)
        self.assertEqual(soak.DRIVER_ENTRIES, (4, 5))
        self.assertEqual(soak.TOGGLE_ENTRIES, (6, 7, 8, 9, 10, 11))
        with self.assertRaises(KeyError):
            soak.menu_steps("-")


def run(rss, counts=None, seconds=10.0, step=5.0):
    """Samples every step seconds: rss(i) KiB and counts(i) for sample i."""
    return [(i * step, rss(i), counts(i) if counts else {}) for i in range(int(seconds / step) + 1)]


class Judge(unittest.TestCase):
    duration = 300.0  # warm-up 60 s, then 49 samples 5 s apart

    def failures(self, samples, names=("fds",)):
        failures, _ = soak.judge(samples, list(names), self.duration)
        return failures

    def test_cases(self):
        n = self.duration
        cases = [
            ("flat", run(lambda i: 50000, lambda i: {"fds": 12}, n), []),
            ("memory within 4 MiB and 5 %", run(lambda i: 50000 + 30 * i, lambda i: {"fds": 12}, n), []),
            ("memory creeping beyond", run(lambda i: 50000 + 400 * i, lambda i: {"fds": 12}, n),
             ["resident memory grew"]),
            ("growth in the warm-up only", run(lambda i: 80000 if i >= 12 else 10000 + 5000 * i,
                                               lambda i: {"fds": 40 if i >= 12 else i}, n), []),
            ("a count that comes and goes", run(lambda i: 50000, lambda i: {"fds": 12 + i % 3}, n), []),
            ("a count that climbs", run(lambda i: 50000, lambda i: {"fds": 12 + i // 10}, n), ["fds grew"]),
            ("a missing count reads as 0", run(lambda i: 50000, lambda i: {} if i < 40 else {"fds": 1}, n),
             ["fds grew from at most 0 to at least 1"]),
        ]
        for name, samples, expected in cases:
            with self.subTest(name):
                got = self.failures(samples)
                self.assertEqual(len(got), len(expected), got)
                for g, e in zip(got, expected):
                    self.assertTrue(g.startswith(e), (g, e))

    def test_too_few_samples_after_the_warm_up(self):
        samples = run(lambda i: 50000, lambda i: {"fds": 12}, 90.0, 5.0)  # 7 after 60 s
        self.assertEqual(self.failures(samples), ["too few samples after the warm-up to judge"])

    def test_the_figures_are_told(self):
        _, lines = soak.judge(run(lambda i: 50000, lambda i: {"fds": 12}, self.duration), ["fds"], self.duration)
        self.assertTrue(lines[0].startswith("resident memory: start 50000 KiB"), lines)
        self.assertTrue(lines[1].startswith("fds: start 12"), lines)


if __name__ == "__main__":
    unittest.main()
