#!/usr/bin/env python3
"""Guards the layering of the filter module's sources.

The folders of src/ form a stack; a file may include and call only files of
its own folder or of a folder lower in the stack, and no files may include
or call each other in a loop.  Includes come from the sources' #include
lines; calls from the module core's object files, an undefined symbol of one
object that another object defines being a call of that object's file.

    check_layers.py SRC_DIR [--objects LIST] [--nm NM]
    check_layers.py --self-test --cxx CXX [--nm NM]

LIST names one object file a line (the build writes it).  Exits 1 and names
every offending edge, or 0 when there is none.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

# Bottom first.  Folders on one line are side by side: neither may use the
# other.  Files directly in src/ (the shared module) sit above them all.
LAYERS = [
    ["stream"],
    ["notebook"],
    ["sheet", "chartdecode"],
    ["chartdata"],
    ["chartsetup"],
    ["chartdraw"],
    ["filter"],
]
TOP = "(src/)"

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")


def folder_of(rel):
    return rel.split("/", 1)[0] if "/" in rel else TOP


def level_of(folder):
    for i, row in enumerate(LAYERS):
        if folder in row:
            return i
    return len(LAYERS) if folder == TOP else None


def stack_text():
    return "  ".join(f"{i}: {' '.join(row)}" for i, row in enumerate(LAYERS)) + f"  {len(LAYERS)}: files in src/"


def edge_problem(a, b):
    """Why file `a` may not use file `b`, or None."""
    fa, fb = folder_of(a), folder_of(b)
    if fa == fb:
        return None
    la, lb = level_of(fa), level_of(fb)
    if la is None or lb is None:
        return None  # reported once per folder
    if lb > la:
        return f"{fa} (layer {la}) may not use {fb} (layer {lb}), which lies above it"
    if lb == la:
        return f"{fa} and {fb} lie side by side (layer {la}); neither may use the other"
    return None


def loops(graph):
    """Strongly connected components of more than one node (or a node on
    itself), each as a list of nodes in a cycle order."""
    index, low, on, stack, out = {}, {}, set(), [], []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in sorted(graph.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1 or v in graph.get(v, ()):
                out.append(cycle_in(graph, set(comp)))

    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return out


def cycle_in(graph, comp):
    """One cycle through the component's smallest node."""
    start = min(comp)
    path, seen = [start], {start}
    # Depth-first search for a way back to start, inside the component.
    def walk(v):
        for w in sorted(graph.get(v, ())):
            if w == start:
                return True
            if w in comp and w not in seen:
                seen.add(w)
                path.append(w)
                if walk(w):
                    return True
                path.pop()
        return False
    walk(start)
    return path + [start]


def source_files(src):
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for f in sorted(files):
            if f.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(root, f), src).replace(os.sep, "/")


def include_graph(src):
    graph = {}
    for rel in source_files(src):
        graph.setdefault(rel, set())
        with open(os.path.join(src, rel), encoding="utf-8", errors="replace") as f:
            for line in f:
                m = INCLUDE.match(line)
                if not m:
                    continue
                name = m.group(1)
                here = os.path.dirname(rel)
                for cand in (name, os.path.normpath(os.path.join(here, name)).replace(os.sep, "/")):
                    if os.path.isfile(os.path.join(src, cand)):
                        graph[rel].add(cand)
                        break
    return graph


def object_source(path):
    """sheet/cells.cpp for .../qpwfilter_core.dir/sheet/cells.cpp.o (or
    .../qpwfilter_core.dir/./sheet/cells.cpp.o)"""
    p = path.replace(os.sep, "/")
    m = re.search(r"\.dir/(.+?)\.o(bj)?$", p)
    rel = m.group(1) if m else os.path.basename(p)
    return os.path.normpath(rel).replace(os.sep, "/")


def nm_symbols(nm, obj):
    """The object's strong global definitions and its undefined symbols,
    by mangled name (POSIX format: name, type letter, value, size)."""
    out = subprocess.run([nm, "-P", obj], check=True, capture_output=True, text=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 2:
            continue
        name, kind = parts[0], parts[1]
        if kind == "U":
            undefined.add(name)
        elif kind in "TDBRGSC":  # weak (W, V) definitions: every user has its own copy
            defined.add(name)
    return defined, undefined


def demangled(names):
    try:
        out = subprocess.run(["c++filt"], input="\n".join(names), check=True, capture_output=True, text=True).stdout
        return out.splitlines()
    except (OSError, subprocess.CalledProcessError):
        return list(names)


def call_graph(nm, objects):
    provider, wants = {}, {}
    for obj in objects:
        src = object_source(obj)
        defined, undefined = nm_symbols(nm, obj)
        for s in defined:
            provider.setdefault(s, src)
        wants[src] = undefined
    graph, why = {}, {}
    for src, undefined in wants.items():
        graph.setdefault(src, set())
        for s in undefined:
            to = provider.get(s)
            if to is not None and to != src:
                graph[src].add(to)
                why.setdefault((src, to), []).append(s)
    return graph, why


def check(src, objects, nm):
    problems = []
    folders = sorted({folder_of(r) for r in source_files(src)})
    for f in folders:
        if level_of(f) is None:
            problems.append(f"folder src/{f} is in no layer; add it to LAYERS in {os.path.basename(__file__)}")

    inc = include_graph(src)
    for a in sorted(inc):
        for b in sorted(inc[a]):
            why = edge_problem(a, b)
            if why:
                problems.append(f"upward include: src/{a} includes {b}: {why}")
    for cyc in loops(inc):
        problems.append("include loop: " + " -> ".join(cyc))

    if objects:
        calls, why_calls = call_graph(nm, objects)
        for src_file in sorted(calls):
            if not os.path.isfile(os.path.join(src, src_file)):
                problems.append(f"object file of {src_file} matches no source file in src/")
        for a in sorted(calls):
            for b in sorted(calls[a]):
                why = edge_problem(a, b)
                if why:
                    names = ", ".join(demangled(sorted(why_calls[(a, b)])[:4]))
                    problems.append(f"upward call: src/{a} calls src/{b} ({names}): {why}")
        for cyc in loops(calls):
            steps = []
            for x, y in zip(cyc, cyc[1:]):
                steps.append(f"{x} -> {y} ({', '.join(demangled(sorted(why_calls[(x, y)])[:2]))})")
            problems.append("call loop: " + "; ".join(steps))
    return problems


def report(problems, what):
    if problems:
        print(f"{len(problems)} layering problem(s) in {what}; the stack, bottom first: {stack_text()}")
        for p in problems:
            print("  " + p)
        return 1
    print(f"no layering problem in {what}; the stack, bottom first: {stack_text()}")
    return 0


def self_test(cxx, nm):
    """The check finds each kind of fault in a small tree made for it, and
    none in a tree without faults."""
    failures = []

    def write(root, rel, text):
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    def build(root, rels):
        objs = []
        for rel in rels:
            obj_dir = os.path.join(root, "obj", "core.dir", ".", os.path.dirname(rel))
            os.makedirs(obj_dir, exist_ok=True)
            obj = os.path.join(obj_dir, os.path.basename(rel) + ".o")
            subprocess.run([cxx, "-c", "-I", os.path.join(root, "src"), os.path.join(root, "src", rel), "-o", obj],
                           check=True)
            objs.append(obj)
        return objs

    with tempfile.TemporaryDirectory() as good:
        src = os.path.join(good, "src")
        write(src, "stream/low.h", "#pragma once\nint Low();\n")
        write(src, "stream/low.cpp", '#include "stream/low.h"\nint Low() { return 1; }\n')
        write(src, "sheet/mid.cpp", '#include "stream/low.h"\nint Mid() { return Low() + 1; }\n')
        write(src, "filter/top.cpp", '#include "stream/low.h"\nint Mid();\nint Top() { return Mid() + Low(); }\n')
        objs = build(good, ["stream/low.cpp", "sheet/mid.cpp", "filter/top.cpp"])
        got = check(src, objs, nm)
        if got:
            failures.append(f"a tree without faults gave: {got}")

    with tempfile.TemporaryDirectory() as bad:
        src = os.path.join(bad, "src")
        write(src, "stream/low.h", '#pragma once\n#include "chartdraw/high.h"\n')
        write(src, "chartdraw/high.h", "#pragma once\n")
        write(src, "sheet/a.h", '#pragma once\n#include "sheet/b.h"\n')
        write(src, "sheet/b.h", '#pragma once\n#include "a.h"\n')
        write(src, "sheet/x.cpp", '#include "chartdecode/y.h"\n')
        write(src, "chartdecode/y.h", "#pragma once\n")
        write(src, "odd/z.h", "#pragma once\n")
        write(src, "stream/calls.cpp", "int High();\nint Low() { return High(); }\n")
        write(src, "chartdraw/high.cpp", "int High() { return 2; }\n")
        write(src, "notebook/p.cpp", "int Q();\nint P(int n) { return n ? Q() : 0; }\n")
        write(src, "notebook/q.cpp", "int P(int);\nint Q() { return P(0); }\n")
        objs = build(bad, ["stream/calls.cpp", "chartdraw/high.cpp", "notebook/p.cpp", "notebook/q.cpp"])
        os.remove(os.path.join(src, "chartdraw/high.cpp"))
        got = "\n".join(check(src, objs, nm))
        expected = [
            "upward include: src/stream/low.h includes chartdraw/high.h",
            "include loop: sheet/a.h -> sheet/b.h -> sheet/a.h",
            "upward include: src/sheet/x.cpp includes chartdecode/y.h: sheet and chartdecode lie side by side",
            "folder src/odd is in no layer",
            "upward call: src/stream/calls.cpp calls src/chartdraw/high.cpp (High())",
            "call loop: notebook/p.cpp -> notebook/q.cpp (Q()); notebook/q.cpp -> notebook/p.cpp (P(int))",
            "object file of chartdraw/high.cpp matches no source file in src/",
        ]
        for e in expected:
            if e not in got:
                failures.append(f"missing {e!r} in:\n{got}")

    for f in failures:
        print("self-test: " + f)
    print("self-test " + ("failed" if failures else "passed"))
    return 1 if failures else 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("src", nargs="?")
    ap.add_argument("--objects", help="file naming the module core's object files, one a line")
    ap.add_argument("--nm", default="nm")
    ap.add_argument("--self-test", action="store_true")
    ap.add_argument("--cxx", default="c++")
    a = ap.parse_args()
    if a.self_test:
        return self_test(a.cxx, a.nm)
    if not a.src:
        ap.error("SRC_DIR is needed")
    objects = []
    if a.objects:
        with open(a.objects) as f:
            objects = [l.strip() for l in f if l.strip()]
    return report(check(a.src, objects, a.nm), a.src + (" and its objects" if objects else ""))


if __name__ == "__main__":
    sys.exit(main())
