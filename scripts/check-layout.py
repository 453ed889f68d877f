#!/usr/bin/env python3
"""The layout gate: every include of another component's header names that component's folder, and no
include runs from a lower layer to a higher one.

The table below is the layout: each component folder, the name its headers are included by and its
layer. docs/layout.md shows the same table for readers; a change to one is a change to both.

    scripts/check-layout.py            check the tree and docs/layout.md, exit 1 on a violation
    scripts/check-layout.py --graph    print which component includes which (for the docs' table)
"""
import os
import re
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))

# Layers, lowest first. A component may include its own layer and the layers listed after its own one
# here; the features' order among themselves is the order of this list.
LAYERS = [
    "foundation",   # errors and the log, text, versions: what every other component reports with
    "ipc",          # threads, locks, timers, shared memory
    "share",        # the platform-neutral models over the foundation and ipc
    "windows",      # the Windows foundation and shared services
    "scrub",        # the security baselines
    "au",           # the auto-update component
    "ui-engine",    # the HTML page engine
    "flows",        # the flows shared by installers (src/windows/wrappers/common)
    "ui-dialogs",   # the installer's HTML dialogs, over the engine and the flows' records
    "online",       # the online installer
]

# (folder, public folder, include name, layer). The public folder is the one a consumer's include
# names (`name/Header.h`); a component's other subfolders are private to it. A name shared by two
# folders is one subsystem split between its platform-neutral and its Windows half: an include
# `name/Header.h` must then match exactly one of them.
COMPONENTS = [
    ("src/common/share/errors", None, "errors", "foundation"),
    ("src/common/share/log", None, "log", "foundation"),
    ("src/common/share/tstrings", None, "tstrings", "foundation"),
    ("src/common/share/version", None, "version", "foundation"),
    ("src/common/share/address", None, "address", "foundation"),
    ("src/common/share/http", None, "http", "foundation"),
    ("src/windows/common/errors", None, "errors", "foundation"),
    ("src/ipc", "src/ipc/include/ipc", "ipc", "ipc"),
    ("src/common/share/progress", None, "progress", "share"),
    ("src/common/share/settings", None, "settings", "share"),
    ("src/common/share/inventory", None, "inventory", "share"),
    ("src/common/share/productcodes", None, "productcodes", "share"),
    ("src/common/share/partner", None, "partner", "share"),
    ("src/common/share/msi", None, "msi", "share"),
    ("src/windows/common/browsers", None, "browsers", "windows"),
    ("src/windows/common/crypto", None, "crypto", "windows"),
    ("src/windows/common/deploy", None, "deploy", "windows"),
    ("src/windows/common/files", None, "files", "windows"),
    ("src/windows/common/inventory", None, "inventory", "windows"),
    ("src/windows/common/lzma", None, "lzma", "windows"),
    ("src/windows/common/msi", None, "msi", "windows"),
    ("src/windows/common/net", None, "net", "windows"),
    ("src/windows/common/process", None, "process", "windows"),
    ("src/windows/common/registry", None, "registry", "windows"),
    ("src/windows/common/settings", None, "settings", "windows"),
    ("src/windows/common/sysinfo", None, "sysinfo", "windows"),
    ("src/windows/common/text", None, "text", "windows"),
    ("src/windows/common/unzip", None, "unzip", "windows"),
    ("src/windows/common/xml", None, "xml", "windows"),
    ("resources/include/resources", None, "resources", "windows"),
    ("src/QuillScrub", None, "QuillScrub", "scrub"),
    ("src/windows/au", None, "au", "au"),
    ("src/windows/html_ui/engine", None, "html_ui/engine", "ui-engine"),
    ("src/windows/wrappers/common/completion", None, "completion", "flows"),
    ("src/windows/wrappers/common/installflag", None, "installflag", "flows"),
    ("src/windows/wrappers/common/partner", None, "partner", "flows"),
    ("src/windows/wrappers/common/pings", None, "pings", "flows"),
    ("src/windows/wrappers/common/progress", None, "progress", "flows"),
    ("src/windows/wrappers/common/removal", None, "removal", "flows"),
    ("src/windows/wrappers/common/removalreport", None, "removalreport", "flows"),
    ("src/windows/wrappers/common/state", None, "state", "flows"),
    ("src/windows/html_ui/wrappers", None, "html_ui/wrappers", "ui-dialogs"),
    ("installer/online", None, "online", "online"),
    ("installer/online/dialogs", None, "online/dialogs", "online"),
    ("installer/online/downloader", None, "online/downloader", "online"),
    ("installer/online/files", None, "online/files", "online"),
    ("installer/online/install", None, "online/install", "online"),
    ("installer/online/adapters/autoupdate", None, "online/adapters/autoupdate", "online"),
    ("installer/online/adapters/completion", None, "online/adapters/completion", "online"),
    ("installer/online/adapters/install", None, "online/adapters/install", "online"),
    ("installer/online/adapters/inventory", None, "online/adapters/inventory", "online"),
    ("installer/online/adapters/net", None, "online/adapters/net", "online"),
    ("installer/online/adapters/options", None, "online/adapters/options", "online"),
    ("installer/online/adapters/partner", None, "online/adapters/partner", "online"),
    ("installer/online/adapters/pings", None, "online/adapters/pings", "online"),
    ("installer/online/adapters/platform", None, "online/adapters/platform", "online"),
    ("installer/online/adapters/removal", None, "online/adapters/removal", "online"),
    ("installer/online/adapters/screens", None, "online/adapters/screens", "online"),
    ("installer/online/adapters/state", None, "online/adapters/state", "online"),
]

# Headers the configure step writes into the build tree, by base name: the name they are included by.
GENERATED = {"BrowserSettings.h": "browsers/BrowserSettings.h"}

SCANNED = ["src", "installer", "tests", "fuzz", "bench", "testworld"]
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


class Component:
    def __init__(self, folder, public, name, layer):
        self.folder = folder
        self.public = public or folder
        self.name = name
        self.layer = layer
        self.rank = LAYERS.index(layer)

    def __repr__(self):
        return self.folder


class Layout:
    def __init__(self, root=ROOT):
        self.root = root
        self.components = [Component(*row) for row in COMPONENTS]
        # Longest folder first: a component's subfolder that is a component of its own wins.
        self.by_depth = sorted(self.components, key=lambda c: -len(c.folder))
        self.headers = {}  # base name -> [repository paths]
        for top in ["src", "installer", "resources"]:
            for path in self.walk(top):
                if path.endswith((".h", ".hpp")):
                    self.headers.setdefault(os.path.basename(path), []).append(path)

    def walk(self, top):
        base = os.path.join(self.root, top)
        for folder, dirs, files in os.walk(base):
            # npm packages installed beside a test are not ours.
            dirs[:] = sorted(d for d in dirs if d != "node_modules")
            for name in sorted(files):
                yield os.path.relpath(os.path.join(folder, name), self.root).replace(os.sep, "/")

    def sources(self):
        for top in SCANNED:
            for path in self.walk(top):
                if path.endswith(SOURCE_SUFFIXES):
                    yield path

    def exists(self, path):
        return os.path.isfile(os.path.join(self.root, path))

    def component_of(self, path):
        for component in self.by_depth:
            if path.startswith(component.folder + "/"):
                return component
        return None

    def by_name(self, include):
        """The headers an include names through a component's name."""
        found = []
        for component in self.components:
            prefix = component.name + "/"
            if include.startswith(prefix):
                candidate = component.public + "/" + include[len(prefix):]
                if self.exists(candidate) and candidate not in found:
                    found.append(candidate)
        return found

    def qualified(self, header):
        """The name a header is included by from another component, or None when it is private."""
        component = self.component_of(header)
        if component is None or not header.startswith(component.public + "/"):
            return None
        return component.name + "/" + header[len(component.public) + 1:]

    def resolve(self, source, include):
        """(header, how) for an include, how being 'folder' (next to the source or below it), 'name'
        (through a component's name), 'bare' (found only by its base name) or None (not found)."""
        beside = os.path.normpath(os.path.join(os.path.dirname(source), include)).replace(os.sep, "/")
        if self.exists(beside):
            return beside, "folder"
        named = self.by_name(include)
        if len(named) == 1:
            return named[0], "name"
        if len(named) > 1:
            return named, "ambiguous"
        candidates = [h for h in self.headers.get(os.path.basename(include), [])
                      if h.endswith("/" + include)]
        if not candidates:
            return None, None
        own = self.component_of(source)
        mine = [h for h in candidates if own is not None and self.component_of(h) is own]
        if len(mine) == 1:
            return mine[0], "bare"
        if len(candidates) == 1:
            return candidates[0], "bare"
        return candidates, "ambiguous"

    def includes(self, source):
        with open(os.path.join(self.root, source), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for match in INCLUDE.finditer(text):
            line = text.count("\n", 0, match.start()) + 1
            yield line, match.group(1)


def check(layout):
    problems = []
    for top in ["src", "installer", "resources"]:
        for path in layout.walk(top):
            if path.endswith((".h", ".hpp")) and layout.component_of(path) is None:
                problems.append(f"{path}: its folder is in no row of the layout table (COMPONENTS here "
                                f"and docs/layout.md)")
    for source in layout.sources():
        own = layout.component_of(source)
        for line, include in layout.includes(source):
            where = f"{source}:{line}: \"{include}\""
            generated = GENERATED.get(os.path.basename(include))
            if generated is not None:
                if include != generated:
                    problems.append(f"{where} names a generated header by a bare name: write \"{generated}\"")
                continue
            header, how = layout.resolve(source, include)
            if how == "ambiguous":
                problems.append(f"{where} matches more than one header: {', '.join(header)}")
                continue
            if header is None:
                # A generated header or one of a library outside the tree (the LZMA decoder's).
                continue
            target = layout.component_of(header)
            if target is None or target is own:
                # Test support, or the component's own header: the component's folders are its own.
                continue
            name = layout.qualified(header)
            if name is None:
                problems.append(f"{where} reaches {header}, a private header of {target.folder}")
            elif include != name:
                problems.append(f"{where} names another component's header by a bare name: "
                                f"write \"{name}\"")
            if own is not None and target.rank > own.rank:
                problems.append(f"{where} runs upward: {own.folder} ({own.layer}) may not include "
                                f"{target.folder} ({target.layer})")
    return problems


def check_docs(layout):
    """docs/layout.md shows the same layers and components as the tables above."""
    path = os.path.join(layout.root, "docs", "layout.md")
    if not os.path.isfile(path):
        return ["docs/layout.md is missing: it shows readers the layout table"]
    text = open(path, encoding="utf-8").read()
    layers = [m.group(1) for m in re.finditer(r"^\| \d+ \| `([^`]+)` \|", text, re.M)]
    rows = [(m.group(1), m.group(2), m.group(3))
            for m in re.finditer(r"^\| `([^`]+)` \| `([^`]+)` \| ([\w-]+) \|", text, re.M)]
    problems = []
    if layers != LAYERS:
        problems.append(f"docs/layout.md lists the layers {layers}, the gate {LAYERS}")
    table = [(c.folder, c.name, c.layer) for c in layout.components]
    for row in sorted(set(table) - set(rows)):
        problems.append(f"docs/layout.md lacks the component row {row}")
    for row in sorted(set(rows) - set(table)):
        problems.append(f"docs/layout.md has a component row the gate does not: {row}")
    return problems


def graph(layout):
    edges = {}
    for source in layout.sources():
        own = layout.component_of(source)
        if own is None:
            continue
        for _, include in layout.includes(source):
            header, how = layout.resolve(source, include)
            if how in (None, "ambiguous"):
                continue
            target = layout.component_of(header)
            if target is not None and target is not own:
                edges.setdefault(own.folder, set()).add(target.folder)
    for folder in sorted(edges):
        print(folder + " -> " + ", ".join(sorted(edges[folder])))


def main(argv):
    layout = Layout()
    if "--graph" in argv:
        graph(layout)
        return 0
    problems = check(layout) + check_docs(layout)
    for problem in problems:
        print(problem)
    if problems:
        print(f"check-layout: {len(problems)} problem(s) with the layout (docs/layout.md)")
        return 1
    print("check-layout: every include names its folder and runs downward")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
