#!/usr/bin/env python3
"""Fails when a library file includes what its place in the tree does not allow.

Rules, each checked on every include of every library file:
- layers: a file may include its own folder and the folders of lower layers, lowest first:
  platform, zul, meta, schema, bridge, product (on bridge), host_contract (what the host implements
  or exchanges with the library), storage, kinds (the contract the converters build on),
  converters, manager (what drives the converters), module; nothing in the library includes
  host/, tools/ or tests/.
- converter families: a file of one converter family (a folder under src/converters/) includes
  no other family; the toolkit every family uses (src/converters/common/) includes no family.
- host contract: a file of host/ or tools/ includes of the library's upper layers (storage,
  kinds, converters, manager, module) only the module's public headers (PUBLIC_MODULE_HEADERS);
  the lower layers (platform to host_contract) are the framework, records and interfaces the
  host shares, and every interface the host implements or calls lies in host_contract/.

A rule is a function of the including file and the include's target, both as Include; adding a
rule is one function and one entry of RULES.

Usage: check_include_layers.py [repository root]   (default: the parent of tools/)
"""
import dataclasses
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
    "host_contract": 6,
    "storage": 7,
    "kinds": 8,
    "converters": 9,
    "manager": 10,
    "module": 11,
}
# Above the library: never included from it.
OUTSIDE = {"host", "tools", "tests"}
# The converters' folder that every family may include and that includes no family itself.
CONVERTER_TOOLKIT = "common"

# The host contract's folder (src/host_contract/): the interfaces the host implements (its
# services, scheduler, IOC data, policy state, list targets, secure desktop, trace permission,
# the container profiles' state update, the module's interface and class ids), and the forms it
# exchanges with the library (task header and settings, the schedule user data's descriptor,
# settings storage, secret envelope).
# It lies below the upper layers, so the host reaches it as it reaches the lower layers.
HOST_CONTRACT_FOLDER = "host_contract"
# The upper library layers, above the contract, whose insides the host must not reach.
HOST_GUARDED = {name for name, rank in LAYERS.items() if rank > LAYERS[HOST_CONTRACT_FOLDER]}
# What the module publishes to its host: task information, the kinds table and the settings
# information layout (the interface and class ids are in the contract's folder).
PUBLIC_MODULE_HEADERS = {
    "module/task_info.h",
    "kinds/settings_kinds.def",
    "kinds/supported_settings_entry.h",
}
# The folders above the library whose includes the host rule checks.
HOST_FOLDERS = ("host", "tools")

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".inc", ".def"}


@dataclasses.dataclass(frozen=True)
class Include:
    """One include: the including file (its path from the include root, e.g. converters/tasks/x.h,
    and its layer) and the target as spelled from the include root."""

    file: tuple        # the including file's parts below src/ (or below the root for platform/, product/,
                       # host/, tools/)
    layer: str         # the including file's layer, or its top folder above the library
    target: tuple      # the target's parts from the include root; empty when it names no folder
    spelled: str       # the include as written


def layer_of(root: pathlib.Path, path: pathlib.Path):
    """The layer a library file belongs to, or None outside the library."""
    parts = path.relative_to(root).parts
    if parts[0] in ("platform", "product"):
        return parts[0]
    if parts[0] == "src" and len(parts) > 2 and parts[1] in LAYERS:
        return parts[1]
    return None


def include_parts(root: pathlib.Path, path: pathlib.Path):
    """A library file's parts from the include root (src/ for the layers under it)."""
    parts = path.relative_to(root).parts
    return parts[1:] if parts[0] == "src" else parts


def target_parts(root: pathlib.Path, path: pathlib.Path, target: str):
    """The parts an include names from the include root: spelled from it, or relative to the file.
    A bare name (a system header, or a file of the same folder) names no folder: empty."""
    if target.startswith("."):
        resolved = (path.parent / target).resolve()
        try:
            parts = resolved.relative_to(root.resolve()).parts
        except ValueError:
            return ()
        return parts[1:] if parts and parts[0] == "src" else parts
    if "/" not in target:
        return ()
    return tuple(target.split("/"))


def rule_layers(include: Include):
    """An include of a higher layer, or of anything above the library."""
    folder = include.target[0] if include.target else None
    if folder in OUTSIDE:
        return f"{include.layer} includes {include.spelled} (outside the library)"
    if folder in LAYERS and LAYERS[folder] > LAYERS[include.layer]:
        return f"{include.layer} includes {include.spelled} (a higher layer)"
    return None


def converter_family(parts):
    """The converter family a path below the include root lies in (its folder under converters/),
    the toolkit's name for the toolkit, or None for the converters' own top-level files."""
    if len(parts) > 2 and parts[0] == "converters":
        return parts[1]
    return None


def rule_converter_families(include: Include):
    """An include from one converter family into another, or from the toolkit into a family."""
    own = converter_family(include.file)
    other = converter_family(include.target)
    if own is None or other is None or other == own or other == CONVERTER_TOOLKIT:
        return None
    if own == CONVERTER_TOOLKIT:
        return f"the converter toolkit includes {include.spelled} (a converter family)"
    return f"converter family {own} includes {include.spelled} (another family)"


def rule_host_contract(include: Include):
    """An include from host/ or tools/ into the library's insides beyond the host contract."""
    if include.layer not in HOST_FOLDERS or not include.target or include.target[0] not in HOST_GUARDED:
        return None
    name = "/".join(include.target)
    if name in PUBLIC_MODULE_HEADERS:
        return None
    return f"{include.layer} includes {include.spelled} (library internals beyond the host contract)"


# Library rules, for the files of the library's layers; host rules, for host/ and tools/.
RULES = (rule_layers, rule_converter_families)
HOST_RULES = (rule_host_contract,)


def check_file(root: pathlib.Path, path: pathlib.Path, layer: str, rules, problems):
    file = include_parts(root, path)
    for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
        match = INCLUDE.match(line)
        if not match:
            continue
        spelled = match.group(1)
        include = Include(file, layer, target_parts(root, path, spelled), spelled)
        for rule in rules:
            problem = rule(include)
            if problem:
                problems.append(f"{path.relative_to(root)}:{number}: {problem}")


def source_files(folder: pathlib.Path):
    if not folder.is_dir():
        return []
    return [p for p in sorted(folder.rglob("*")) if p.suffix in SOURCE_SUFFIXES and p.is_file()]


def check(root: pathlib.Path):
    problems = []
    for folder in ("platform", "product", "src"):
        for path in source_files(root / folder):
            layer = layer_of(root, path)
            if layer is not None:
                check_file(root, path, layer, RULES, problems)
    for folder in HOST_FOLDERS:
        for path in source_files(root / folder):
            check_file(root, path, folder, HOST_RULES, problems)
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
        print(f"include layers: {len(problems)} include(s) break a rule", file=sys.stderr)
        return 1
    print("include layers: every include stays at or below its layer, inside its converter family, "
          "and the host includes only its contract")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
