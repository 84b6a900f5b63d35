"""Reads the schema definition files into a checked model.

The format is described in src/schema/definitions/README.md. Every error carries the file and
line it comes from, so a broken definition points at itself.
"""

import os
import re

NAMESPACE = "pex_settings_compatibility"

# Names that cannot be C++ identifiers of the generated code.
CPP_KEYWORDS = frozenset("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
co_return co_yield decltype default delete do double dynamic_cast else enum explicit export
extern false float for friend goto if inline int long mutable namespace new noexcept not not_eq
nullptr operator or or_eq private protected public register reinterpret_cast requires return
short signed sizeof static static_assert static_cast struct switch template this thread_local
throw true try typedef typeid typename union unsigned using virtual void volatile wchar_t while
xor xor_eq
""".split())
RESERVED_MEMBERS = frozenset(("eIID", "m_basePadding"))

# Macros of the C and C++ standard headers (and the platform's error codes), which the
# preprocessor would put in place of a name of the generated code.
STANDARD_MACROS = frozenset("""
NULL EOF WEOF errno assert offsetof stdin stdout stderr EXIT_SUCCESS EXIT_FAILURE RAND_MAX
MB_CUR_MAX MB_LEN_MAX BUFSIZ FILENAME_MAX FOPEN_MAX L_tmpnam TMP_MAX SEEK_SET SEEK_CUR SEEK_END
CLOCKS_PER_SEC TIME_UTC CHAR_BIT CHAR_MAX CHAR_MIN SCHAR_MAX SCHAR_MIN UCHAR_MAX SHRT_MAX SHRT_MIN
USHRT_MAX INT_MAX INT_MIN UINT_MAX LONG_MAX LONG_MIN ULONG_MAX LLONG_MAX LLONG_MIN ULLONG_MAX
INT8_MIN INT16_MIN INT32_MIN INT64_MIN INT8_MAX INT16_MAX INT32_MAX INT64_MAX UINT8_MAX UINT16_MAX
UINT32_MAX UINT64_MAX INTPTR_MIN INTPTR_MAX UINTPTR_MAX INTMAX_MIN INTMAX_MAX UINTMAX_MAX
PTRDIFF_MIN PTRDIFF_MAX SIZE_MAX SIG_ATOMIC_MIN SIG_ATOMIC_MAX WCHAR_MIN WCHAR_MAX WINT_MIN WINT_MAX
INT8_C INT16_C INT32_C INT64_C UINT8_C UINT16_C UINT32_C UINT64_C INTMAX_C UINTMAX_C
HUGE_VAL HUGE_VALF HUGE_VALL INFINITY NAN FP_NAN FP_INFINITE FP_ZERO FP_SUBNORMAL FP_NORMAL
MATH_ERRNO MATH_ERREXCEPT math_errhandling SIGABRT SIGFPE SIGILL SIGINT SIGSEGV SIGTERM SIG_DFL
SIG_ERR SIG_IGN LC_ALL LC_COLLATE LC_CTYPE LC_MONETARY LC_NUMERIC LC_TIME va_arg va_copy va_end
va_start setjmp
E2BIG EACCES EADDRINUSE EADDRNOTAVAIL EADV EAFNOSUPPORT EAGAIN EALREADY EBADE EBADF EBADFD EBADMSG
EBADR EBADRQC EBADSLT EBFONT EBUSY ECANCELED ECHILD ECHRNG ECOMM ECONNABORTED ECONNREFUSED
ECONNRESET EDEADLK EDEADLOCK EDESTADDRREQ EDOM EDOTDOT EDQUOT EEXIST EFAULT EFBIG EHOSTDOWN
EHOSTUNREACH EIDRM EILSEQ EINPROGRESS EINTR EINVAL EIO EISCONN EISDIR EISNAM EKEYEXPIRED
EKEYREJECTED EKEYREVOKED EL2HLT EL2NSYNC EL3HLT EL3RST ELIBACC ELIBBAD ELIBEXEC ELIBMAX ELIBSCN
ELNRNG ELOOP EMEDIUMTYPE EMFILE EMLINK EMSGSIZE EMULTIHOP ENAMETOOLONG ENAVAIL ENETDOWN ENETRESET
ENETUNREACH ENFILE ENOANO ENOBUFS ENOCSI ENODATA ENODEV ENOENT ENOEXEC ENOKEY ENOLCK ENOLINK
ENOMEDIUM ENOMEM ENOMSG ENONET ENOPKG ENOPROTOOPT ENOSPC ENOSR ENOSTR ENOSYS ENOTBLK ENOTCONN
ENOTDIR ENOTEMPTY ENOTNAM ENOTRECOVERABLE ENOTSOCK ENOTSUP ENOTTY ENOTUNIQ ENXIO EOPNOTSUPP
EOVERFLOW EOWNERDEAD EPERM EPFNOSUPPORT EPIPE EPROTO EPROTONOSUPPORT EPROTOTYPE ERANGE EREMCHG
EREMOTE EREMOTEIO ERESTART ERFKILL EROFS ESHUTDOWN ESOCKTNOSUPPORT ESPIPE ESRCH ESRMNT ESTALE
ESTRPIPE ETIME ETIMEDOUT ETOOMANYREFS ETXTBSY EUCLEAN EUNATCH EUSERS EWOULDBLOCK EXDEV EXFULL
""".split())

# Namespaces and names that the generated code refers to without full qualification; a type or
# an area of the same name would take their place inside the generated namespaces.
GENERATED_CODE_NAMES = frozenset((
    "std", "zul", NAMESPACE, "schema_table", "schema_units", "schema_detail",
    "PolicyValue", "SchemaTraits", "SchemaFields", "bool_t", "datetime_t",
))

# Deepest nesting of a default, of a type, and of structures through bases and members.
MAX_DEPTH = 64
# Longest number the format reads (more than any 64-bit value needs).
MAX_NUMBER_DIGITS = 24

IDENTIFIER_RE = r"[A-Za-z_][A-Za-z0-9_]*"


def check_identifier(name, where, what):
    if name in CPP_KEYWORDS:
        fail(where, "the %s name %s is a C++ keyword" % (what, name))
    if name in STANDARD_MACROS:
        fail(where, "the %s name %s is a standard C or C++ macro" % (what, name))
    if "__" in name or re.match(r"_[A-Z]", name):
        fail(where, "the %s name %s is reserved to the compiler (a leading _ and capital, or __)" % (what, name))
    if what in ("type", "area") and name in GENERATED_CODE_NAMES:
        fail(where, "the %s name %s is taken by the generated code" % (what, name))


def read_number(text, where):
    """A decimal or hexadecimal number, optionally negative; a leading zero is refused."""
    digits = text.lstrip("-")
    if len(digits) > MAX_NUMBER_DIGITS:
        fail(where, "the number %s... is too long" % text[:MAX_NUMBER_DIGITS])
    if re.fullmatch(r"0[0-9]+", digits):
        fail(where, "the number %s has a leading zero: numbers are decimal or hexadecimal (0x...)" % text)
    return int(text, 0)


class SchemaError(Exception):
    pass


def fail(where, text):
    raise SchemaError("%s: error: %s" % (where, text))


# ---------------------------------------------------------------------------------------------
# Types


class Prim:
    """A primitive member type: its spellings, layout and descriptor code."""

    def __init__(self, key, cpp, spelling, code, size, signed=False, container=False):
        self.key = key
        self.cpp = cpp
        self.spelling = spelling  # as the descriptor names spell it
        self.code = code
        self.size = size
        self.align = min(size, 8)
        self.signed = signed
        self.container = container  # blob
        if key in ("string8", "string16", "blob", "any_struct"):
            self.align = 8

    def __repr__(self):
        return self.key


PRIMS = {
    "bool": Prim("bool", "bool_t", "bool_t", 38, 1),
    "uint8": Prim("uint8", "std::uint8_t", "uint8_t", 15, 1),
    "uint16": Prim("uint16", "std::uint16_t", "uint16_t", 17, 2),
    "uint32": Prim("uint32", "std::uint32_t", "uint32_t", 18, 4),
    "int32": Prim("int32", "std::int32_t", "int32_t", 18, 4, signed=True),
    "uint64": Prim("uint64", "std::uint64_t", "uint64_t", 19, 8),
    "int64": Prim("int64", "std::int64_t", "int64_t", 19, 8, signed=True),
    "datetime": Prim("datetime", "datetime_t", "datetime_t", 39, 8),
    "string8": Prim("string8", "zul::string8_t", "zul::string8_t", 33, 48),
    "string16": Prim("string16", "zul::string16_t", "zul::string16_t", 64, 48),
    "blob": Prim("blob", "zul::blob_t", "zul::blob_t", 15, 32, container=True),
    "any_struct": Prim("any_struct", "zul::any_struct_t", "zul::any_struct_t", 1, 24),
}

PRIM_ALIASES = {
    "bool_t": "bool",
    "uint8_t": "uint8",
    "uint16_t": "uint16",
    "uint32_t": "uint32",
    "int32_t": "int32",
    "uint64_t": "uint64",
    "int64_t": "int64",
    "datetime_t": "datetime",
    "zul::string8_t": "string8",
    "zul::string16_t": "string16",
    "zul::blob_t": "blob",
    "zul::any_struct_t": "any_struct",
}

VECTOR_PRIM_ELEMENTS = ("uint32", "string8", "string16", "any_struct")


class TypeRef:
    """A type as written, resolved later: kind is prim, vector, policy or named."""

    def __init__(self, kind, arg, where):
        self.kind = kind
        self.arg = arg  # Prim / TypeRef / name text
        self.where = where
        self.target = None  # for named: Struct or Enum; for policy: Instance

    def text(self):
        if self.kind == "prim":
            return self.arg.key
        if self.kind == "vector":
            return "vector<%s>" % self.arg.text()
        if self.kind == "policy":
            return "PolicyValue<%s>" % self.arg.text()
        if self.target is not None:
            return self.target.qualified
        return self.arg

    # Identity of the resolved type, for instances and shared records.
    def key(self):
        if self.kind == "prim":
            return ("prim", self.arg.key)
        if self.kind == "vector":
            return ("vector", self.arg.key())
        if self.kind == "policy":
            return ("policy", self.arg.key())
        return ("named", self.target.qualified)

    def is_struct(self):
        return self.kind == "named" and isinstance(self.target, Struct)

    def is_enum(self):
        return self.kind == "named" and isinstance(self.target, Enum)


def parse_type(text, where, depth=0):
    if depth > MAX_DEPTH:
        fail(where, "the type nests deeper than %d levels" % MAX_DEPTH)
    text = text.strip()
    m = re.fullmatch(r"(PolicyValue|vector|zul::vector_t)\s*<(.*)>", text)
    if m:
        inner = parse_type(m.group(2), where, depth + 1)
        kind = "policy" if m.group(1) == "PolicyValue" else "vector"
        return TypeRef(kind, inner, where)
    name = PRIM_ALIASES.get(text, text)
    if name in PRIMS:
        return TypeRef("prim", PRIMS[name], where)
    if text.startswith(NAMESPACE + "::"):
        text = text[len(NAMESPACE) + 2 :]
    if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)?", text):
        fail(where, "cannot read the type '%s'" % text)
    return TypeRef("named", text, where)


# ---------------------------------------------------------------------------------------------
# Definitions


class Named:
    """A type of the schema named by area and name: its spellings in the code and in descriptors."""

    @property
    def qualified(self):
        return "%s::%s" % (self.area, self.name) if self.area else self.name

    @property
    def cpp(self):
        return "::%s::%s" % (NAMESPACE, self.qualified)

    @property
    def spelling(self):
        return "%s::%s" % (NAMESPACE, self.qualified)


class Enum(Named):
    def __init__(self, area, name, where, unit):
        self.area = area
        self.name = name
        self.where = where
        self.unit = unit
        self.values = []  # (name, number)

    def value_of(self, name):
        for n, v in self.values:
            if n == name:
                return v
        return None


class Field:
    def __init__(self, name, type_ref, default, where):
        self.name = name
        self.type = type_ref
        self.default = default  # literal tree or None
        self.where = where
        # filled by layout
        self.offset = None


class Struct(Named):
    def __init__(self, area, name, serid, base, where, unit, host_root):
        self.area = area
        self.name = name
        self.serid = serid
        self.base = base  # TypeRef or None
        self.where = where
        self.unit = unit
        self.host_root = host_root
        self.extra_serids = []
        self.fields = []
        # filled by layout
        self.size = None
        self.align = None
        self.data_end = None
        self.base_padding = 0
        self.index = None

    @property
    def descriptor_name(self):
        if self.area:
            return "%s__%s__%s" % (NAMESPACE, self.area, self.name)
        return "%s__%s" % (NAMESPACE, self.name)

    def base_struct(self):
        return self.base.target if self.base is not None else None


class Instance:
    def __init__(self, type_ref, serid, where, unit):
        self.type = type_ref  # the PolicyValue TypeRef
        self.serid = serid
        self.where = where
        self.unit = unit
        self.used = False
        self.size = None
        self.align = None
        self.index = None

    @property
    def value(self):
        return self.type.arg

    @property
    def cpp(self):
        return "::%s::PolicyValue<%s>" % (NAMESPACE, cpp_type(self.value))

    @property
    def descriptor_name(self):
        return "%s::PolicyValue<%s>" % (NAMESPACE, spelling(self.value))

    @property
    def qualified(self):
        return "PolicyValue<%s>" % self.value.text()


class Unit:
    def __init__(self, path):
        self.path = path
        self.stem = os.path.splitext(os.path.basename(path))[0]
        self.structs = []
        self.instances = []
        self.enums = []


def cpp_type(t):
    if t.kind == "prim":
        return t.arg.cpp
    if t.kind == "vector":
        return "zul::types::vector_t<%s>" % cpp_type(t.arg)
    if t.kind == "policy":
        return "::%s::PolicyValue<%s>" % (NAMESPACE, cpp_type(t.arg))
    return t.target.cpp


def spelling(t):
    if t.kind == "prim":
        return t.arg.spelling
    if t.kind == "vector":
        return "zul::vector_t<%s>" % spelling(t.arg)
    if t.kind == "policy":
        return "%s::PolicyValue<%s>" % (NAMESPACE, spelling(t.arg))
    return t.target.spelling


# ---------------------------------------------------------------------------------------------
# Default literals: ("int", n) ("bool", b) ("str", s) ("name", id) ("list", [..]) ("obj", [(k, v)])


class LiteralReader:
    def __init__(self, text, where):
        self.text = text
        self.pos = 0
        self.where = where

    def skip(self):
        while self.pos < len(self.text) and self.text[self.pos] in " \t\r\n":
            self.pos += 1

    def peek(self):
        self.skip()
        return self.text[self.pos] if self.pos < len(self.text) else ""

    def expect(self, ch):
        if self.peek() != ch:
            fail(self.where, "expected '%s' in the default at '%s'" % (ch, self.text[self.pos :].strip()[:30]))
        self.pos += 1

    def value(self, depth=0):
        if depth > MAX_DEPTH:
            fail(self.where, "the default nests deeper than %d levels" % MAX_DEPTH)
        ch = self.peek()
        if ch == "[":
            self.pos += 1
            items = []
            while self.peek() != "]":
                items.append(self.value(depth + 1))
                if self.peek() == ",":
                    self.pos += 1
                elif self.peek() != "]":
                    fail(self.where, "expected ',' or ']' in a list default")
            self.pos += 1
            return ("list", items)
        if ch == "{":
            self.pos += 1
            members = []
            while self.peek() != "}":
                m = re.match(r"[A-Za-z_][A-Za-z0-9_]*", self.text[self.pos :])
                if not m:
                    fail(self.where, "expected a field name in a structure default")
                self.pos += len(m.group(0))
                self.expect("=")
                members.append((m.group(0), self.value(depth + 1)))
                if self.peek() == ",":
                    self.pos += 1
                elif self.peek() != "}":
                    fail(self.where, "expected ',' or '}' in a structure default")
            self.pos += 1
            return ("obj", members)
        if ch == '"':
            self.pos += 1
            out = []
            while True:
                if self.pos >= len(self.text):
                    fail(self.where, "unterminated string")
                c = self.text[self.pos]
                self.pos += 1
                if c == '"':
                    break
                if c == "\\":
                    e = self.text[self.pos : self.pos + 1]
                    self.pos += 1
                    if e == "n":
                        out.append("\n")
                    elif e in ('"', "\\"):
                        out.append(e)
                    else:
                        fail(self.where, "unknown escape \\%s" % e)
                else:
                    out.append(c)
            return ("str", "".join(out))
        m = re.match(r"-?(0[xX][0-9a-fA-F]+|[0-9]+)", self.text[self.pos :])
        if m:
            self.pos += len(m.group(0))
            return ("int", read_number(m.group(0), self.where))
        m = re.match(r"[A-Za-z_][A-Za-z0-9_]*", self.text[self.pos :])
        if m:
            self.pos += len(m.group(0))
            word = m.group(0)
            if word in ("true", "false"):
                return ("bool", word == "true")
            return ("name", word)
        fail(self.where, "cannot read the default '%s'" % self.text[self.pos :].strip())

    def whole(self):
        v = self.value()
        if self.peek() != "":
            fail(self.where, "unexpected text after the default: '%s'" % self.text[self.pos :].strip())
        return v


# ---------------------------------------------------------------------------------------------
# Reading the files


def strip_comment(line):
    out = []
    in_str = False
    i = 0
    while i < len(line):
        c = line[i]
        if in_str:
            out.append(c)
            if c == "\\" and i + 1 < len(line):
                out.append(line[i + 1])
                i += 1
            elif c == '"':
                in_str = False
        elif c == '"':
            in_str = True
            out.append(c)
        elif c == "#":
            break
        else:
            out.append(c)
        i += 1
    return "".join(out).rstrip()


def bracket_depth(text):
    depth = 0
    in_str = False
    i = 0
    while i < len(text):
        c = text[i]
        if in_str:
            if c == "\\":
                i += 1
            elif c == '"':
                in_str = False
        elif c == '"':
            in_str = True
        elif c in "[{":
            depth += 1
        elif c in "]}":
            depth -= 1
        i += 1
    return depth


def read_text(path):
    """The file's text; a file that cannot be read, or is not UTF-8, is refused."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        fail(path, "cannot read the definition file (%s)" % (e.strerror or e))
    if data.startswith(b"\xef\xbb\xbf"):
        fail("%s:1" % path, "the file starts with a byte-order mark: save it as UTF-8 without one")
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError as e:
        line = data.count(b"\n", 0, e.start) + 1
        fail("%s:%d" % (path, line), "the file is not UTF-8 (byte 0x%02x cannot be read)" % data[e.start])


def logical_lines(path):
    """Yields (line number, indented, text); a default with open brackets joins following lines."""
    raw = read_text(path).split("\n")
    i = 0
    while i < len(raw):
        number = i + 1
        text = strip_comment(raw[i])
        i += 1
        if not text.strip():
            continue
        indented = text[0] in " \t"
        while bracket_depth(text) > 0 and i < len(raw):
            text += "\n" + strip_comment(raw[i])
            i += 1
        if bracket_depth(text) != 0:
            fail("%s:%d" % (path, number), "unbalanced brackets")
        yield number, indented, text.strip()


SERID_RE = r"(0[xX][0-9a-fA-F]{1,8})"
NAME_RE = r"([A-Za-z_][A-Za-z0-9_]*)"


def parse_serid(text, where):
    value = int(text, 16)
    if value < 66:
        fail(where, "serid %s is below the first structure code (66)" % text)
    return value


def check_file_stem(stem, path):
    # The stem names the generated file and its registration function.
    if not re.fullmatch(IDENTIFIER_RE, stem) or "__" in stem:
        fail(path, "the file name '%s' must be an identifier (letters, digits and single _, not first a digit)"
             % stem)


class Schema:
    def __init__(self):
        self.units = []
        self.structs = []
        self.instances = []
        self.enums = []
        self.areas = {}  # area name -> unit
        self.names = {}  # qualified name -> Struct / Enum

    # -- reading ---------------------------------------------------------------------------

    def read(self, path):
        unit = Unit(path)
        check_file_stem(unit.stem, path)
        if any(u.stem == unit.stem for u in self.units):
            fail(path, "two definition files named '%s'" % unit.stem)
        self.units.append(unit)
        area = None
        area_set = False
        block = None  # Struct or Enum receiving indented lines
        for number, indented, text in logical_lines(path):
            where = "%s:%d" % (path, number)
            if indented:
                if block is None:
                    fail(where, "an indented line outside a struct, root or enum block")
                if isinstance(block, Enum):
                    self._enum_value(block, text, where)
                else:
                    self._field(block, text, where)
                continue
            block = None
            m = re.fullmatch(r"area\s+(-|%s)" % NAME_RE, text)
            if m:
                area = None if m.group(1) == "-" else m.group(1)
                area_set = True
                if area is not None:
                    check_identifier(area, where, "area")
                    owner = self.areas.get(area)
                    if owner is not None and owner is not unit:
                        fail(where, "area %s is already defined in %s" % (area, owner.path))
                    self.areas[area] = unit
                continue
            if not area_set:
                fail(where, "the file must start with an 'area' line")
            m = re.fullmatch(r"(struct|root)\s+%s\s+%s((?:\s+%s)*)(\s*:\s*(\S+))?" % (NAME_RE, SERID_RE, SERID_RE), text)
            if m:
                # Every generated structure has these members, and a member cannot take its
                # class's name.
                if m.group(2) in RESERVED_MEMBERS:
                    fail(where, "the %s name %s is reserved for the generated code" % (m.group(1), m.group(2)))
                base = parse_type(m.group(7), where) if m.group(7) else None
                if base is not None and base.kind != "named":
                    fail(where, "the base of %s must be a structure" % m.group(2))
                block = Struct(area, m.group(2), parse_serid(m.group(3), where), base, where, unit, m.group(1) == "root")
                # A host root may serve further settings ids with the same layout.
                block.extra_serids = [parse_serid(x, where) for x in m.group(4).split()]
                if block.extra_serids and not block.host_root:
                    fail(where, "only a root may carry more than one serid")
                self._define(block, where)
                self.structs.append(block)
                unit.structs.append(block)
                continue
            m = re.fullmatch(r"enum\s+%s" % NAME_RE, text)
            if m:
                if area is None:
                    fail(where, "an enum belongs to an area")
                block = Enum(area, m.group(1), where, unit)
                self._define(block, where)
                self.enums.append(block)
                unit.enums.append(block)
                continue
            m = re.fullmatch(r"instance\s+(PolicyValue\s*<.*>)\s+%s" % SERID_RE, text)
            if m:
                t = parse_type(m.group(1), where)
                inst = Instance(t, parse_serid(m.group(2), where), where, unit)
                inst.area = area
                self.instances.append(inst)
                unit.instances.append(inst)
                continue
            fail(where, "cannot read the line '%s'" % text)

    def _define(self, item, where):
        check_identifier(item.name, where, "type")
        if item.area is not None:
            check_identifier(item.area, where, "area")
        q = item.qualified
        if q in self.names:
            fail(where, "%s is defined twice (first at %s)" % (q, self.names[q].where))
        self.names[q] = item

    def _enum_value(self, enum, text, where):
        m = re.fullmatch(r"%s(\s*=\s*(-?(0[xX][0-9a-fA-F]+|[0-9]+)))?" % NAME_RE, text)
        if not m:
            fail(where, "cannot read the enum value '%s'" % text)
        if m.group(3) is not None:
            value = read_number(m.group(3), where)
        else:
            value = enum.values[-1][1] + 1 if enum.values else 0
        if not 0 <= value <= 0xFFFFFFFF:
            fail(where, "enum value %d does not fit 32 unsigned bits" % value)
        check_identifier(m.group(1), where, "enum value")
        if enum.value_of(m.group(1)) is not None:
            fail(where, "enum value %s is defined twice" % m.group(1))
        enum.values.append((m.group(1), value))

    def _field(self, struct, text, where):
        m = re.fullmatch(r"%s\s+([^=]+?)(\s*=\s*(.*))?" % NAME_RE, text, re.S)
        if not m:
            fail(where, "cannot read the field '%s'" % text)
        name = m.group(1)
        if any(f.name == name for f in struct.fields):
            fail(where, "field %s is defined twice in %s" % (name, struct.name))
        if name in RESERVED_MEMBERS:
            fail(where, "the field name %s is reserved for the generated code" % name)
        check_identifier(name, where, "field")
        if name == struct.name:
            fail(where, "the field %s has the name of its structure" % name)
        t = parse_type(m.group(2), where)
        default = LiteralReader(m.group(4), where).whole() if m.group(3) else None
        struct.fields.append(Field(name, t, default, where))

    # -- resolving and checking ------------------------------------------------------------

    def resolve(self, strict_instances=True, warn=None):
        seen = {}
        for item in self.structs + self.instances:
            for serid in [item.serid] + list(getattr(item, "extra_serids", [])):
                if serid in seen:
                    fail(item.where, "serid 0x%08x is used twice (first by %s at %s)" % (
                        serid, seen[serid].qualified, seen[serid].where))
                seen[serid] = item
        self.instance_by_key = {}
        for inst in self.instances:
            self._resolve_type(inst.type, inst.area, for_instance=True)
            k = inst.type.key()
            if k in self.instance_by_key:
                fail(inst.where, "%s has two instances (first at %s)" % (inst.qualified, self.instance_by_key[k].where))
            self.instance_by_key[k] = inst
        for s in self.structs:
            if s.base is not None:
                self._resolve_type(s.base, s.area)
                if not s.base.is_struct():
                    fail(s.where, "the base of %s is not a structure" % s.name)
            for f in s.fields:
                self._resolve_type(f.type, s.area)
        for inst in self.instances:
            # Instances over instance-less types are not possible: the value is never a PolicyValue.
            pass
        # Instances of imported files are checked where they are generated.
        unused = [i for i in self.instances if not i.used and not getattr(i.unit, "imported", False)]
        for inst in unused:
            text = "%s (0x%08x) is used by no field" % (inst.qualified, inst.serid)
            if strict_instances:
                fail(inst.where, text)
            elif warn is not None:
                warn("%s: warning: %s" % (inst.where, text))
        self._order()
        for s in self.ordered:
            self._layout(s)
        for inst in self.instances:
            size, align = self.size_align(inst.type)
            inst.size, inst.align = size, align
        for s in self.ordered:
            for f in s.fields:
                if f.default is not None:
                    self.check_default(f.type, f.default, f.where)
        self._check_elements()
        for n, s in enumerate(self.ordered):
            s.index = n
        for n, inst in enumerate(self.instances):
            inst.index = n

    # A vector builds new elements with their default constructor, which must neither fail nor
    # allocate: an element type cannot default a string or vector to something non-empty.
    def _check_elements(self):
        def element_types(t):
            if t.kind == "vector" and t.arg.is_struct():
                yield t.arg.target
            if t.kind in ("vector", "policy"):
                yield from element_types(t.arg)

        def allocating(s, seen):
            b = s.base_struct()
            if b is not None:
                found = allocating(b, seen)
                if found:
                    return found
            for f in s.fields:
                t = f.type.arg if f.type.kind == "policy" else f.type
                if f.default is not None and (t.kind == "vector" or (t.kind == "prim" and t.arg.key in ("string8", "string16"))):
                    return f
                if t.is_struct() and id(t.target) not in seen:
                    seen.add(id(t.target))
                    found = allocating(t.target, seen)
                    if found:
                        return found
            return None

        for s in self.structs:
            for f in s.fields:
                for e in element_types(f.type):
                    bad = allocating(e, set())
                    if bad is not None:
                        fail(bad.where, "%s is a vector element (%s.%s), so its default cannot need storage"
                             % (e.qualified, s.qualified, f.name))

    def _lookup(self, name, area, where):
        if "::" not in name and area is not None:
            found = self.names.get("%s::%s" % (area, name))
            if found is not None:
                return found
        found = self.names.get(name)
        if found is None:
            fail(where, "unknown type %s" % name)
        return found

    def _resolve_type(self, t, area, for_instance=False, inside=None):
        if t.kind == "prim":
            if inside == "vector":
                if t.arg.key not in VECTOR_PRIM_ELEMENTS:
                    fail(t.where, "vector<%s> is not a schema type (write blob for bytes)" % t.arg.key)
            return
        if t.kind == "named":
            t.target = self._lookup(t.arg, area, t.where)
            return
        if t.kind == "vector":
            if inside == "vector":
                fail(t.where, "a vector of vectors is not a schema type")
            self._resolve_type(t.arg, area, inside="vector")
            return
        # policy
        if inside is not None:
            fail(t.where, "a PolicyValue cannot be nested in %s" % inside)
        self._resolve_type(t.arg, area, inside="policy")
        if t.arg.kind == "prim" and t.arg.arg.key == "any_struct":
            fail(t.where, "PolicyValue<any_struct> is not a schema type")
        if for_instance:
            return
        inst = self.instance_by_key.get(t.key())
        if inst is None:
            fail(t.where, "%s is used but has no instance" % t.text())
        inst.used = True
        t.target = inst

    # Structures in an order in which every structure follows what it holds by value, its base
    # and its vector elements.
    def _order(self):
        self.ordered = []
        state = {}
        depth = {}

        def deps(s):
            out = []
            if s.base is not None:
                out.append(s.base.target)
            for f in s.fields:
                out.extend(struct_deps(f.type))
            return out

        def struct_deps(t):
            if t.kind == "named":
                return [t.target] if isinstance(t.target, Struct) else []
            if t.kind in ("vector", "policy"):
                return struct_deps(t.arg)
            return []

        def visit(s, chain):
            st = state.get(id(s))
            if st == "done":
                return
            if st == "busy":
                fail(s.where, "structure cycle: %s" % " -> ".join(x.qualified for x in chain + [s]))
            if len(chain) >= MAX_DEPTH:
                fail(s.where, "%s nests deeper than %d levels through bases and members" % (chain[0].qualified, MAX_DEPTH))
            state[id(s)] = "busy"
            for d in deps(s):
                visit(d, chain + [s])
            # Counted over finished structures, so a deep chain fails however its files order it.
            depth[id(s)] = 1 + max((depth[id(d)] for d in deps(s)), default=0)
            if depth[id(s)] > MAX_DEPTH:
                fail(s.where, "%s nests deeper than %d levels through bases and members" % (s.qualified, MAX_DEPTH))
            state[id(s)] = "done"
            self.ordered.append(s)

        for s in self.structs:
            visit(s, [])

    def size_align(self, t):
        if t.kind == "prim":
            return t.arg.size, t.arg.align
        if t.kind == "vector":
            return 32, 8
        if t.kind == "policy":
            size, align = self.size_align(t.arg)
            return round_up(size + 2, align), align
        if isinstance(t.target, Enum):
            return 4, 4
        return t.target.size, t.target.align

    # The layout that both compilers give once no member reuses its base's tail padding: the
    # generator inserts m_basePadding where the Itanium rules would otherwise pack a member there.
    def _layout(self, s):
        offset = 0
        align = 1
        data_end = 0
        base = s.base_struct()
        if base is not None:
            align = base.align
            if base.data_end == 0:
                offset = 0  # an empty base takes no room
            else:
                offset = base.size
                data_end = base.data_end
                first = s.fields[0] if s.fields else None
                if first is not None:
                    _, a = self.size_align(first.type)
                    if round_up(base.data_end, a) < base.size:
                        s.base_padding = base.size - base.data_end
        for f in s.fields:
            size, a = self.size_align(f.type)
            offset = round_up(offset, a)
            f.offset = offset
            offset += size
            data_end = offset
            align = max(align, a)
        s.align = align
        s.data_end = data_end
        s.size = max(1, round_up(offset, align))

    def check_default(self, t, lit, where):
        kind = lit[0]
        if t.kind == "policy":
            return self.check_default(t.arg, lit, where)
        if t.kind == "vector":
            if kind != "list":
                fail(where, "the default of a vector is a list [...]")
            for item in lit[1]:
                self.check_default(t.arg, item, where)
            return
        if t.kind == "named" and isinstance(t.target, Enum):
            if kind == "int":
                if not 0 <= lit[1] <= 0xFFFFFFFF:
                    fail(where, "default %d does not fit the enum" % lit[1])
                return
            if kind == "name" and t.target.value_of(lit[1]) is not None:
                return
            fail(where, "the default of %s is a number or one of its value names" % t.target.qualified)
        if t.kind == "named":
            if kind != "obj":
                fail(where, "the default of the structure %s is {field = value, ...}" % t.target.qualified)
            fields = all_fields(t.target)
            for name, value in lit[1]:
                f = fields.get(name)
                if f is None:
                    fail(where, "%s has no field %s" % (t.target.qualified, name))
                self.check_default(f.type, value, where)
            return
        p = t.arg.key
        if p == "bool":
            if kind != "bool":
                fail(where, "the default of a bool is true or false")
        elif p in ("uint8", "uint16", "uint32", "uint64", "int32", "int64", "datetime"):
            if kind != "int":
                fail(where, "the default of %s is a number" % p)
            bits = {"uint8": 8, "uint16": 16, "uint32": 32, "uint64": 64, "datetime": 64}.get(p)
            v = lit[1]
            if bits is not None and not 0 <= v < (1 << bits):
                fail(where, "default %d does not fit %s" % (v, p))
            if p == "int32" and not -(1 << 31) <= v < (1 << 31):
                fail(where, "default %d does not fit int32" % v)
            if p == "int64" and not -(1 << 63) <= v < (1 << 63):
                fail(where, "default %d does not fit int64" % v)
        elif p in ("string8", "string16"):
            if kind != "str":
                fail(where, "the default of a string is \"text\"")
        else:
            fail(where, "%s takes no default" % p)


def all_fields(s):
    """Fields by name, the base's included."""
    out = {}
    b = s.base_struct()
    if b is not None:
        out.update(all_fields(b))
    for f in s.fields:
        out[f.name] = f
    return out


def round_up(value, align):
    return (value + align - 1) // align * align


def load(paths, strict_instances=True, warn=None):
    schema = Schema()
    for p in paths:
        schema.read(p)
    schema.resolve(strict_instances=strict_instances, warn=warn)
    return schema
