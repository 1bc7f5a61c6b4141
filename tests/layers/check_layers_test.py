#!/usr/bin/env python3
"""The layer check (scripts/check-layers.py) against small source trees made here: each case is a
tree of a few files and whether the check must pass it, and which include it must name if not."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).resolve().parent.parent.parent / "scripts" / "check-layers.py"

# Headers every tree has, so that an include resolves as it would in the repository.
BASE = {
    "audiofile/WavReader.hpp": "",
    "engine/Worker.hpp": '#include "audiofile/WavReader.hpp"\n',
    "plugin/StatusQueries.hpp": '#include "engine/Worker.hpp"\n',
    "plugin/SampleAccess.hpp": "",
    "plugin/VelmoraPlugin.hpp": '#include "engine/Worker.hpp"\n',
    "plugin/Preview.hpp": "",
    "cli/main.cpp": '#include "engine/Worker.hpp"\n',
}

# (what the case shows, the files it adds, the include the check must refuse or None)
CASES = [
    ("the editor reads the plug-in's status queries",
     {"ui/Editor.hpp": '#include "plugin/StatusQueries.hpp"\n'}, None),
    ("the editor reads the samples, found on the plug-in's include path",
     {"ui/VelmoraUI.cpp": '#include "SampleAccess.hpp"\n'}, None),
    ("the editor may not include the plug-in class",
     {"ui/Editor.cpp": '#include "plugin/StatusQueries.hpp"\n#include "plugin/VelmoraPlugin.hpp"\n'},
     "ui/Editor.cpp -> plugin/VelmoraPlugin.hpp"),
    ("nor another plug-in header through the include path",
     {"ui/VelmoraUI.cpp": '#include "Preview.hpp"\n'}, "ui/VelmoraUI.cpp -> Preview.hpp"),
    ("the engine may not include a front end",
     {"engine/Jobs.cpp": '#include "plugin/StatusQueries.hpp"\n'}, "engine/Jobs.cpp -> plugin/StatusQueries.hpp"),
    ("the file layer may not include the engine",
     {"audiofile/WavWriter.cpp": '#include "engine/Worker.hpp"\n'}, "audiofile/WavWriter.cpp -> engine/Worker.hpp"),
    ("the command line may not include the plug-in",
     {"cli/Render.cpp": '#include "plugin/SampleAccess.hpp"\n'}, "cli/Render.cpp -> plugin/SampleAccess.hpp"),
]


def run_check(files):
    with tempfile.TemporaryDirectory() as root:
        for name, text in {**BASE, **files}.items():
            path = pathlib.Path(root) / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        result = subprocess.run([sys.executable, str(CHECK), root], capture_output=True, text=True)
        return result.returncode, result.stdout


class LayerCheck(unittest.TestCase):
    def test_cases(self):
        for what, files, refused in CASES:
            with self.subTest(what):
                code, output = run_check(files)
                if refused is None:
                    self.assertEqual(code, 0, output)
                    self.assertIn("layers: one-way, no cycle", output)
                else:
                    self.assertEqual(code, 1, output)
                    self.assertIn("  " + refused + "\n", output)

    def test_names_only_the_refused_include_of_an_allowed_edge(self):
        code, output = run_check({
            "ui/Editor.hpp": '#include "plugin/StatusQueries.hpp"\n',
            "ui/Editor.cpp": '#include "plugin/VelmoraPlugin.hpp"\n',
        })
        self.assertEqual(code, 1, output)
        self.assertIn("ui -> plugin: 2 include(s)  1 NOT ALLOWED", output)
        self.assertNotIn("-> plugin/StatusQueries.hpp\n", output)


if __name__ == "__main__":
    unittest.main()
