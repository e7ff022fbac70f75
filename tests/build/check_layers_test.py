#!/usr/bin/env python3
"""The layer check on small graphs written as cmake --graphviz writes them."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ.get("ORVEX_SOURCE_DIR", "."), "tools", "layercheck"))
import check_layers  # noqa: E402


def dot(edges, programs=()):
    names = sorted({n for e in edges for n in e} | set(programs))
    ids = {n: "node%d" % i for i, n in enumerate(names)}
    lines = ["digraph \"Orvex\" {"]
    for n in names:
        shape = "egg" if n in programs else "octagon"
        lines.append('    "%s" [ label = "%s", shape = %s ];' % (ids[n], n, shape))
    for a, b in edges:
        lines.append('    "%s" -> "%s"  // %s -> %s' % (ids[a], ids[b], a, b))
    lines.append("}")
    return "\n".join(lines)


TREE = [("orvex_base", "orvex_assets"), ("orvex_gl", "orvex_base"), ("orvex_stitch", "orvex_gl"),
        ("orvex_media", "orvex_stitch"), ("orvex_render", "orvex_stitch"), ("orvex_ui", "orvex_render"),
        ("orvex_timeline", "orvex_media"), ("orvex_shell", "orvex_ui"), ("orvex_shell", "orvex_timeline"),
        ("QMZ.Windows", "orvex_base"), ("orvex_shell", "QMZ.Windows"),
        ("orvex_editor", "orvex_ui"), ("orvex_editor", "orvex_timeline"), ("orvex_export", "orvex_ui"),
        ("orvex_views", "orvex_editor"), ("orvex_views", "orvex_export"), ("orvex_seekbar", "orvex_views"),
        ("orvex_player", "orvex_seekbar"), ("orvex_shell", "orvex_player")]


class CheckLayersTest(unittest.TestCase):
    def faults(self, edges, programs=()):
        return check_layers.check(check_layers.parse_dot(dot(edges, programs)))

    def test_cases(self):
        cases = [
            ("the project's tree", TREE, [], []),
            ("a build-time program is no link", TREE + [("orvex_assets", "orvex_rasterize")], ["orvex_rasterize"], []),
            ("a cycle", TREE + [("orvex_base", "orvex_shell")], [],
             ["cycle", "orvex_base reaches orvex_shell", "orvex_stitch reaches orvex_shell"]),
            ("stitch reaching the widgets", TREE + [("orvex_stitch", "orvex_ui")], [],
             ["cycle", "orvex_stitch reaches orvex_ui"]),
            ("media reaching the renderer", TREE + [("orvex_media", "orvex_render")], [],
             ["orvex_media reaches orvex_render"]),
            ("timeline reaching the widgets", TREE + [("orvex_timeline", "orvex_ui")], [],
             ["orvex_timeline reaches orvex_ui"]),
            ("the tracking library linking stitch", TREE + [("QMZ.Windows", "orvex_stitch")], [],
             ["QMZ.Windows reaches orvex_stitch"]),
            ("base reaching stitch", TREE + [("orvex_base", "orvex_stitch")], [], ["cycle"]),
            ("the state framework reaching the player", TREE + [("orvex_editor", "orvex_player")], [],
             ["cycle", "orvex_editor reaches orvex_player"]),
            ("the export job reaching the views", TREE + [("orvex_export", "orvex_views")], [],
             ["cycle", "orvex_export reaches orvex_views"]),
            ("the views reaching the seek bar", TREE + [("orvex_views", "orvex_seekbar")], [],
             ["orvex_views reaches orvex_seekbar"]),
            ("the player reaching the editing states", TREE + [("orvex_states", "orvex_player"),
                                                               ("orvex_player", "orvex_states")], [],
             ["orvex_player reaches orvex_states"]),
            ("the key-frame model reaching a timeline widget", TREE + [("orvex_timeline", "orvex_seekbar")], [],
             ["orvex_timeline reaches orvex_seekbar"]),
            ("states above the player", TREE + [("orvex_states", "orvex_player"), ("orvex_shell", "orvex_states")],
             [], []),
        ]
        for name, edges, programs, expected in cases:
            with self.subTest(name):
                found = self.faults(edges, programs)
                for text in expected:
                    self.assertTrue(any(f.startswith(text) for f in found), "%s not in %s" % (text, found))
                if not expected:
                    self.assertEqual(found, [])

    def test_cycle_is_named_in_order(self):
        graph = {"a": {"b"}, "b": {"c"}, "c": {"a"}}
        self.assertEqual(check_layers.find_cycle(graph), ["a", "b", "c", "a"])


if __name__ == "__main__":
    unittest.main()
