#!/usr/bin/env python3
"""Line-breaking rules of tools/gen_passages.py, without the scripture text.

usage: tests/gen_passages_test.py [SOURCE_DIR]
"""

import importlib.util
import os
import sys
import unittest

SOURCE = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
spec = importlib.util.spec_from_file_location(
    "gen_passages", os.path.join(SOURCE, "tools", "gen_passages.py"))
gen = importlib.util.module_from_spec(spec)
spec.loader.exec_module(gen)


class LineLength(unittest.TestCase):
    def test_lines_of_75_pass_and_longer_ones_are_refused(self):
        cases = [
            # (line, is_header, refused)
            ("x" * 75, False, False),
            ("x" * 76, False, True),
            ("x" * 200, False, True),
            ("Matthew " + "1" * 67, True, False),
            ("Matthew " + "1" * 68, True, True),
        ]
        for line, is_header, refused in cases:
            with self.subTest(length=len(line), header=is_header):
                if refused:
                    with self.assertRaisesRegex(gen.GenError, f"{len(line)} characters"):
                        gen.check_passage_line(1, line, is_header)
                else:
                    gen.check_passage_line(1, line, is_header)

    def test_wrapped_verses_end_by_column_75(self):
        cases = [
            # (number, words): breaks fall at, just before and just after the limit
            (1, " ".join(["abcd"] * 60)),
            (12, " ".join(["a" * n for n in range(1, 20)] * 4)),
            (7, "x" * 73),  # "7 " + 73 letters: exactly 75
            (123, "word " * 14 + "y" * 71),  # a long word alone on an indented line
        ]
        for number, words in cases:
            with self.subTest(number=number, words=words[:20]):
                lines = gen.wrap_verse(number, words)
                self.assertTrue(all(len(line) <= 75 for line in lines), lines)
                # No line could have taken the next line's first word.
                for line, following in zip(lines, lines[1:]):
                    self.assertGreater(len(line) + 1 + len(following.split()[0]), 75, (line, following))
                self.assertEqual(" ".join(" ".join(lines).split()[1:]), " ".join(words.split()))

    def test_a_word_too_long_for_a_line_is_refused(self):
        with self.assertRaisesRegex(gen.GenError, "too long"):
            gen.wrap_verse(3, "short " + "z" * 74)


if __name__ == "__main__":
    unittest.main()
