#!/usr/bin/env python3
"""Fails when a library file includes a folder above its own layer.

Layers, lowest first: platform, zul, meta, schema, bridge, product (on bridge), storage,
manager, converters, module. A file may include its own folder and the folders below it;
nothing in the library includes host/, tools/ or tests/.

Usage: check_include_layers.py [repository root]   (default: the parent of tools/)
"""
import pathlib
import re
import sys

# Rank of each library folder; a file may include a folder of lower or equal rank.
LAYERS = {
    "platform": 0,
    "zul": 1,
    "meta": 2,
    "schema": 3,
    "bridge": 4,
    "product": 5,
    "storage": 6,
    "manager": 7,
    "converters": 8,
    "module": 9,
}
# Above the library: never included from it.
OUTSIDE = {"host", "tools", "tests"}

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".inc", ".def"}


def layer_of(root: pathlib.Path, path: pathlib.Path):
    """The layer a library file belongs to, or None outside the library."""
    parts = path.relative_to(root).parts
    if parts[0] in ("platform", "product"):
        return parts[0]
    if parts[0] == "src" and len(parts) > 2 and parts[1] in LAYERS:
        return parts[1]
    return None


def included_folder(root: pathlib.Path, path: pathlib.Path, target: str):
    """The top folder an include names: spelled from the include root, or relative to the file."""
    if target.startswith("."):
        resolved = (path.parent / target).resolve()
        try:
            parts = resolved.relative_to(root.resolve()).parts
        except ValueError:
            return None
        if parts and parts[0] == "src" and len(parts) > 1:
            return parts[1]
        return parts[0] if parts else None
    first = target.split("/", 1)[0]
    if "/" not in target:
        return None
    return first


def check(root: pathlib.Path):
    problems = []
    folders = [root / "platform", root / "product", root / "src"]
    for folder in folders:
        if not folder.is_dir():
            continue
        for path in sorted(folder.rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            layer = layer_of(root, path)
            if layer is None:
                continue
            for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(1)
                folder_name = included_folder(root, path, target)
                where = f"{path.relative_to(root)}:{number}"
                if folder_name in OUTSIDE:
                    problems.append(f"{where}: {layer} includes {target} (outside the library)")
                elif folder_name in LAYERS and LAYERS[folder_name] > LAYERS[layer]:
                    problems.append(f"{where}: {layer} includes {target} (a higher layer)")
    return problems


# --- System headers: only platform/ includes the operating system's headers, and only its
# Windows sources (a windows/ folder) include the Windows ones.
SYSTEM_HEADER = re.compile(
    r"^(windows\.h|winsock2\.h|ws2tcpip\.h|bcrypt\.h|sddl\.h|aclapi\.h|dbghelp\.h|winternl\.h|"
    r"unistd\.h|fcntl\.h|dlfcn\.h|link\.h|execinfo\.h|langinfo\.h|spawn\.h|dirent\.h|pthread\.h|"
    r"sys/.*|arpa/.*|netinet/.*|openssl/.*)$")
WINDOWS_HEADER = re.compile(r"^(windows\.h|winsock2\.h|ws2tcpip\.h|bcrypt\.h|sddl\.h|aclapi\.h|dbghelp\.h|winternl\.h)$")


def check_system_headers(root: pathlib.Path):
    problems = []
    # bench/ and fuzz/ are built for Linux only.
    for top in ("platform", "product", "src", "host", "tools", "tests"):
        folder = root / top
        if not folder.is_dir():
            continue
        for path in sorted(folder.rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            relative = path.relative_to(root)
            in_platform = relative.parts[0] == "platform"
            windows_source = in_platform and "windows" in relative.parts[1:-1]
            for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(1)
                where = f"{relative}:{number}"
                if WINDOWS_HEADER.match(target) and not windows_source:
                    problems.append(f"{where}: includes {target} outside platform/'s Windows sources")
                elif SYSTEM_HEADER.match(target) and not in_platform:
                    problems.append(f"{where}: includes the system header {target} outside platform/")
    return problems


def main(argv):
    root = pathlib.Path(argv[1]) if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    problems = check(root)
    problems += check_system_headers(root)
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"include layers: {len(problems)} include(s) climb a layer", file=sys.stderr)
        return 1
    print("include layers: every include stays at or below its layer")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
