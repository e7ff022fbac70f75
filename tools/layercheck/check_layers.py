#!/usr/bin/env python3
"""Checks the project's library graph: one library a folder, no cycle, no lower layer reaching
up into the window, the widgets or the renderer, and the editor side in its order.

    check_layers.py --dot FILE        reads a graph written by `cmake --graphviz=FILE`
    check_layers.py --source DIR      configures DIR in a scratch folder and reads its graph

Exit status 0 for a sound graph, 1 with one line per fault otherwise, 2 for unusable input.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

# What each folder library may reach, directly or through others. A folder not named here may
# reach anything below shell; shell is the top and may reach everything.
ALLOWED = {
    "orvex_assets": set(),
    "orvex_base": {"orvex_assets"},
    "orvex_gl": {"orvex_base", "orvex_assets"},
}
# The editor side, from the bottom up: the editor-state framework, the export job, the views, the
# timeline widgets, the player, and above it the editing states once they arrive (states/, which
# registers them with the framework's factory). Each may reach those before it, never one after it.
EDITOR_SIDE = ["orvex_editor", "orvex_export", "orvex_views", "orvex_seekbar", "orvex_player", "orvex_states"]
# The layers under the editor side, which must reach none of it (the gallery opens media in the
# editor through the open request, never by calling it).
BELOW_EDITOR = ["orvex_assets", "orvex_base", "orvex_gl", "orvex_stitch", "orvex_media", "orvex_render",
                "orvex_ui", "orvex_timeline", "orvex_camera", "orvex_gallery", "orvex_cameraui", "orvex_tracker", "QMZ.Windows"]
# Libraries that must never reach the window, the widgets or the renderer.
HEADLESS = ["orvex_stitch", "orvex_media", "orvex_timeline", "orvex_camera", "orvex_tracker", "QMZ.Windows"]
UPPER = ["orvex_ui", "orvex_render", "orvex_shell"]
# The tracking library ships on its own: the ground and nothing else of ours.
TRACKER = {"orvex_tracker": {"orvex_base", "orvex_assets"}, "QMZ.Windows": {"orvex_base", "orvex_assets", "orvex_tracker"}}

NODE = re.compile(r'^\s*"(node\d+)"\s*\[\s*label\s*=\s*"([^"]*)"\s*,\s*shape\s*=\s*(\w+)')
EDGE = re.compile(r'^\s*"(node\d+)"\s*->\s*"(node\d+)"')


def parse_dot(text):
    """The graph of the project's own libraries: {name: set of direct dependencies}. Programs
    (the build-time tools among them) are left out: a library may wait for a tool to run without
    linking it."""
    names = {}
    edges = []
    for line in text.splitlines():
        m = NODE.match(line)
        if m:
            if m.group(3) != "egg":
                names[m.group(1)] = m.group(2)
            continue
        m = EDGE.match(line)
        if m:
            edges.append((m.group(1), m.group(2)))
    ours = lambda n: n.startswith("orvex_") or n == "QMZ.Windows"
    graph = {name: set() for name in names.values() if ours(name)}
    for a, b in edges:
        na, nb = names.get(a), names.get(b)
        if na in graph and nb in graph and na != nb:
            graph[na].add(nb)
    return graph


def find_cycle(graph):
    """One cycle as a list of names, or None."""
    state = {}
    stack = []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for dep in sorted(graph.get(node, ())):
            if state.get(dep) == 1:
                return stack[stack.index(dep):] + [dep]
            if dep not in state:
                found = visit(dep)
                if found:
                    return found
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def reach(graph, start):
    seen = set()
    pending = list(graph.get(start, ()))
    while pending:
        node = pending.pop()
        if node in seen:
            continue
        seen.add(node)
        pending.extend(graph.get(node, ()))
    return seen


def check(graph):
    """The faults of the graph, one text each."""
    faults = []
    cycle = find_cycle(graph)
    if cycle:
        faults.append("cycle: " + " -> ".join(cycle))
    for lib in sorted(graph):
        reached = reach(graph, lib)
        if lib in ALLOWED:
            for bad in sorted(reached - ALLOWED[lib] - {lib}):
                faults.append("%s reaches %s" % (lib, bad))
        if lib in HEADLESS:
            for bad in UPPER:
                if bad in reached:
                    faults.append("%s reaches %s" % (lib, bad))
        if lib in EDITOR_SIDE:
            for bad in EDITOR_SIDE[EDITOR_SIDE.index(lib) + 1:]:
                if bad in reached:
                    faults.append("%s reaches %s" % (lib, bad))
        if lib in BELOW_EDITOR:
            for bad in EDITOR_SIDE:
                if bad in reached:
                    faults.append("%s reaches %s" % (lib, bad))
        if lib in TRACKER:
            for bad in sorted(reached - TRACKER[lib] - {lib}):
                faults.append("%s reaches %s" % (lib, bad))
    return sorted(set(faults))


def graph_of_source(source):
    with tempfile.TemporaryDirectory(prefix="orvex-layers-") as scratch:
        dot = os.path.join(scratch, "graph.dot")
        result = subprocess.run(
            ["cmake", "-S", source, "-B", os.path.join(scratch, "build"), "-G", "Ninja",
             "-DORVEX_TESTS=OFF", "--graphviz=" + dot],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if result.returncode != 0:
            sys.stderr.write(result.stderr)
            raise SystemExit("check_layers: configuring %s failed" % source)
        with open(dot, encoding="utf-8") as f:
            return f.read()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--dot")
    group.add_argument("--source")
    args = parser.parse_args()
    if args.dot:
        try:
            with open(args.dot, encoding="utf-8") as f:
                text = f.read()
        except OSError as error:
            print("check_layers: %s" % error, file=sys.stderr)
            return 2
    else:
        text = graph_of_source(args.source)
    graph = parse_dot(text)
    if not graph:
        print("check_layers: no library of the project in the graph", file=sys.stderr)
        return 2
    faults = check(graph)
    for lib in sorted(graph):
        print("%s -> %s" % (lib, ", ".join(sorted(graph[lib])) or "(nothing)"))
    if faults:
        for fault in faults:
            print("layer fault: " + fault)
        return 1
    print("layers: %d libraries, a tree" % len(graph))
    return 0


if __name__ == "__main__":
    sys.exit(main())
