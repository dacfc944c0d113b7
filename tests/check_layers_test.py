#!/usr/bin/env python3
"""The layer check on a small made-up tree: each rule finds its fault, and a clean tree has none."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402


def make_tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


PLATFORM_LIST = "add_subdirectory(fs)\nadd_subdirectory(window)\nadd_subdirectory(d3d9)\n"


class CheckLayersTest(unittest.TestCase):
    def faults(self, files):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {"platform/CMakeLists.txt": PLATFORM_LIST, **files})
            return check_layers.check(root)

    def test_a_clean_tree_has_no_faults(self):
        self.assertEqual(self.faults({
            "platform/d3d9/d.cpp": '#include "platform/window/w.h"\n#include <SDL.h>\n',
            "engine/render/r.cpp": '#include "engine/foundation/f.h"\n#include "platform/d3d9/d.h"\n#include <vector>\n',
            "game/app/root.cpp": '#include "game/minigames/g.h"\n#include "capture/c.h"\n',
        }), [])

    def test_each_rule_finds_its_fault(self):
        cases = [
            ("engine/foundation/f.cpp", '#include "engine/render/r.h"\n', "foundation may not use render"),
            ("engine/render/r.cpp", '#include "capture/c.h"\n', "render may not use capture"),
            ("game/shell/s.cpp", '#include "game/app/composition_root.h"\n', "shell may not use app"),
            ("platform/window/w.cpp", '#include "platform/d3d9/d.h"\n', "listed after it"),
            ("platform/fs/p.cpp", '#include "platform/audio/a.h"\n', "not a listed layer"),
            ("platform/fs/p.cpp", '#include "engine/foundation/f.h"\n', "platform may not use foundation"),
            ("engine/render/r.cpp", "#include <SDL_video.h>\n", "only under platform/"),
            ("capture/c.cpp", "#include <gst/gst.h>\n", "only under platform/"),
            ("engine/render/r.cpp", "#include <GL/gl.h>\n", "only under platform/"),
            ("engine/render/text/t.cpp", '#include "../../objects/o.h"\n', "render may not use objects"),
        ]
        for rel, text, expected in cases:
            with self.subTest(rel=rel, text=text):
                faults = self.faults({rel: text})
                self.assertEqual(len(faults), 1, faults)
                self.assertIn(expected, faults[0])


if __name__ == "__main__":
    unittest.main()
