"""Corpus: real resource scripts, the project's own and the corpus folder's."""

import os

from .harness import FIXTURES, FUZZ, Folder
from .model import MAX_VALUE, characters, model_values, records


class Corpus(Folder):
    """Real resource scripts: the project's own, and the corpus folder's
    when it is there."""

    LABELS = ("scan",)

    def scripts(self, folder):
        names = sorted(n for n in os.listdir(folder) if n.endswith(".rc"))
        self.assertTrue(names, f"no resource scripts in {folder}")
        for name in names:
            with open(os.path.join(folder, name), "rb") as f:
                yield name, f.read()

    def need_corpus(self):
        if not os.path.isdir(self.program.corpus):
            self.skipTest(f"no corpus folder at {self.program.corpus}: its extra scripts "
                          "are skipped")

    def check_lf_and_crlf(self, folder):
        for name, data in self.scripts(folder):
            if characters(data) is not data:
                continue  # UTF-16: the Utf16 group's
            with self.subTest(name=name):
                lf = data.replace(b"\r\n", b"\n")
                crlf = lf.replace(b"\n", b"\r\n")
                expected = records(model_values(lf))
                self.assertGreater(len(expected), 0)
                self.assertEqual(self.convert(data), expected)
                self.assertEqual(self.convert(lf), expected)
                self.assertEqual(self.convert(crlf), expected)

    def test_own_scripts_lf_and_crlf_give_the_same_number_file(self):
        self.check_lf_and_crlf(FIXTURES)

    def test_corpus_lf_and_crlf_give_the_same_number_file(self):
        self.need_corpus()
        self.check_lf_and_crlf(self.program.corpus)

    def test_version_block(self):
        # Commas, dots, hexadecimal and the text "\0" all fall away; the
        # build date is over the limit.
        self.assertEqual(self.convert(self.fixture("version.rc")), records([
            1, 270118, 2700, 3, 0, 32, 2, 409040, 0, 0, 2701180, 201920260,
            270, MAX_VALUE, 4091200]))

    def test_utf8_string_tables(self):
        # The byte order mark and every letter outside ASCII are skipped, and
        # so are fullwidth digits.
        english = [1000, 1001, 10020, MAX_VALUE]
        self.assertEqual(self.convert(self.fixture("strings-utf8.rc")), records(
            [8, 65001] + english + english + [1000, 1001, 1000, 1001, 10020,
                                              1003]))

    def test_menus_and_accelerators(self):
        # CRLF line ends; "Zoom to &100%", 40022 joins into one number.
        written = self.convert(self.fixture("menus.rc"))
        self.assertEqual(written[:12], records([100, 101, 40001]))
        self.assertEqual(written[-16:], records([10040022, 20040023, 3, 70]))

    def test_fuzz_inputs(self):
        # The fuzzer's saved inputs, the awkward ones of every kind, through
        # the built program (and so through each copy, and under wine).
        for folder in ("seeds", "regressions"):
            folder = os.path.join(FUZZ, folder)
            for name in sorted(os.listdir(folder)):
                if name == "README.md":
                    continue
                with open(os.path.join(folder, name), "rb") as f:
                    data = f.read()
                with self.subTest(name=name):
                    self.assertEqual(self.convert(data), records(model_values(data)))

    def test_first_records_of_pageant(self):
        self.need_corpus()
        with open(os.path.join(self.program.corpus, "pageant.rc"), "rb") as f:
            data = f.read()
        # 200 ICON / 201 ICON / 210 DIALOG DISCARDABLE 0, 0, 140, 60
        self.assertEqual(self.convert(data)[:12],
                         records([200, 201, 2100014060]))
