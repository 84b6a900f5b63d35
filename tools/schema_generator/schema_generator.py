#!/usr/bin/env python3
"""Generates the compatible schema's C++ code from the definition files.

    schema_generator.py --out-dir DIR --group NAME [--import FILE ...] FILE ...

Every FILE (and every --import FILE) is read and checked together; code is written only for the
FILEs: one header DIR/schema/gen/NAME/<file>.h per FILE with the types of its areas (it includes
the headers of the files whose types it uses), the umbrella header DIR/schema/gen/NAME.h with
every area header and the group's registration and lists, one unit DIR/schema/gen/NAME_<file>.cpp
per FILE with its descriptors, object operations and registration, and
DIR/schema/gen/NAME_table.cpp with the data table for the tests. An imported group's header is
included as schema/gen/<import-group>.h.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import schema_model as sm  # noqa: E402
from schema_model import Enum, Struct  # noqa: E402

NS = sm.NAMESPACE


# ---------------------------------------------------------------------------------------------
# Descriptor records of a field


def field_record(t):
    """(type word, flags, size, extension expression) of a field of type t."""
    if t.kind == "prim":
        p = t.arg
        if p.key == "blob":
            return p.code, "zul::field_flags::KindPrimitiveVector", 32, accessor("std::uint8_t")
        if p.key == "any_struct":
            return 1, "zul::field_flags::KindAnyStruct", 24, "nullptr"
        flags = "zul::field_flags::KindSigned" if p.signed else "zul::field_flags::KindPrimitive"
        return p.code, flags, p.size, "nullptr"
    if t.kind == "vector":
        e = t.arg
        cpp = sm.cpp_type(e)
        if e.kind == "prim":
            if e.arg.key == "any_struct":
                return 1, "zul::field_flags::KindAnyStructVector", 32, accessor(cpp)
            return e.arg.code, "zul::field_flags::KindPrimitiveVector", 32, accessor(cpp)
        if e.is_enum():
            return 18, "zul::field_flags::KindPrimitiveVector", 32, accessor(cpp)
        return e.target.serid, "zul::field_flags::KindStructVector", 32, accessor(cpp)
    if t.kind == "policy":
        return t.target.serid, "zul::field_flags::KindNested", 0, "&%s::kNestedExtension" % traits(sm.cpp_type(t))
    if t.is_enum():
        return 18, "zul::field_flags::KindPrimitive", 4, "nullptr"
    return t.target.serid, "zul::field_flags::KindNested", 0, "&%s::kNestedExtension" % traits(t.target.cpp)


def accessor(cpp):
    return "COMPAT_SCHEMA_CONTAINER_ACCESSOR(%s)" % cpp


def traits(cpp):
    return "::%s::SchemaTraits<%s>" % (NS, cpp)


def flag_value(expr):
    values = {
        "zul::field_flags::KindPrimitive": 0,
        "zul::field_flags::KindSigned": 0x1000,
        "zul::field_flags::KindPrimitiveVector": 0x2000,
        "zul::field_flags::KindStructVector": 0x12000,
        "zul::field_flags::KindAnyStruct": 0x30000,
        "zul::field_flags::KindAnyStructVector": 0x32000,
        "zul::field_flags::KindNested": 0x20010000,
        "zul::field_flags::KindBase": 0x20040080,
    }
    return values[expr]


# ---------------------------------------------------------------------------------------------
# C++ spellings of defaults


def c_string(text, wide):
    out = []
    for ch in text:
        o = ord(ch)
        if ch == '"':
            out.append('\\"')
        elif ch == "\\":
            out.append("\\\\")
        elif ch == "\n":
            out.append("\\n")
        elif o < 0x20 or o == 0x7F:
            out.append("\\x%02x\"\"" % o)
        elif o < 0x80:
            out.append(ch)
        elif wide:
            out.append("\\u%04x" % o if o < 0x10000 else "\\U%08x" % o)
        else:
            out.append("".join("\\x%02x\"\"" % b for b in ch.encode("utf-8")))
    return ('u"' if wide else '"') + "".join(out) + '"'


def signed_literal(value, bits):
    """A signed constant every compiler reads: the minimum is written as -(maximum) - 1, since
    its digits alone do not fit the type the minus sign would then apply to."""
    macro = "INT%d_C" % bits
    if value == -(1 << (bits - 1)):
        return "(-%s(%d) - 1)" % (macro, (1 << (bits - 1)) - 1)
    return "%s(%d)" % (macro, value)


def int_literal(value, prim_key):
    if prim_key in ("uint64", "datetime"):
        return "%dULL" % value if value < 10 else "0x%xULL" % value
    if prim_key == "int64":
        return signed_literal(value, 64)
    if prim_key == "int32":
        return signed_literal(value, 32)
    if value > 0x7FFFFFFF:
        return "0x%xU" % value
    return "%dU" % value if prim_key in ("uint32", "uint16", "uint8") else str(value)


def value_expr(t, lit):
    """A C++ expression of the value type t (PolicyValue included) holding the literal."""
    if t.kind == "policy":
        return "%s{%s}" % (sm.cpp_type(t), value_expr(t.arg, lit))
    if t.kind == "vector":
        cpp = sm.cpp_type(t)
        lines = ["[] {", "%s v;" % cpp]
        for item in lit[1]:
            lines.append("v.push_back(%s);" % value_expr(t.arg, item))
        lines.append("return v;")
        lines.append("}()")
        return " ".join(lines)
    if t.is_enum():
        if lit[0] == "name":
            return "%s::%s" % (t.target.cpp, lit[1])
        return "static_cast<%s>(%s)" % (t.target.cpp, int_literal(lit[1], "uint32"))
    if t.is_struct():
        s = t.target
        fields = sm.all_fields(s)
        lines = ["[] {", "%s e{};" % s.cpp]
        for name, value in lit[1]:
            lines.append("e.%s = %s;" % (name, value_expr(fields[name].type, value)))
        lines.append("return e;")
        lines.append("}()")
        return " ".join(lines)
    p = t.arg.key
    if p == "bool":
        return "true" if lit[1] else "false"
    if p in ("string8", "string16"):
        return "::%s::schema_detail::MakeText%s(%s)" % (NS, "16" if p == "string16" else "8", c_string(lit[1], p == "string16"))
    if p == "datetime":
        v = lit[1]
        return "::%s::datetime_t{0x%xU, 0x%xU}" % (NS, v & 0xFFFFFFFF, v >> 32)
    return int_literal(lit[1], p)


def member_initializer(f):
    if f.default is None:
        return "{}"
    t = f.type
    if t.kind == "policy":
        return "{%s}" % value_expr(t.arg, f.default)
    return "{%s}" % value_expr(t, f.default)


# ---------------------------------------------------------------------------------------------
# Probes of the non-zero defaults for the test table


def probes_of(schema, t, lit, steps, out):
    """Flattens a default literal of type t at the byte path steps into probe rows."""
    if t.kind == "policy":
        return probes_of(schema, t.arg, lit, steps, out)  # the value is at offset 0
    if t.kind == "vector":
        elem_size, _ = schema.size_align(t.arg)
        out.append((steps, "Count", len(lit[1]), elem_size))
        for i, item in enumerate(lit[1]):
            probes_of(schema, t.arg, item, element_path(steps, i, elem_size), out)
        return
    if t.is_enum():
        value = t.target.value_of(lit[1]) if lit[0] == "name" else lit[1]
        out.append((steps, "U32", value, None))
        return
    if t.is_struct():
        named = dict(lit[1])
        struct_probes(schema, t.target, steps, out, skip=set(named))
        fields = sm.all_fields(t.target)
        for name, value in lit[1]:
            probes_of(schema, fields[name].type, value, add_offset(steps, fields[name].offset), out)
        return
    p = t.arg.key
    kinds = {"bool": "Bool", "uint8": "U8", "uint16": "U16", "uint32": "U32", "uint64": "U64",
             "int32": "I32", "int64": "I64", "datetime": "U64", "string8": "Str8", "string16": "Str16"}
    if p in ("string8", "string16"):
        out.append((steps, kinds[p], 0, lit[1]))
    elif p == "bool":
        out.append((steps, "Bool", 1 if lit[1] else 0, None))
    else:
        out.append((steps, kinds[p], lit[1] & 0xFFFFFFFFFFFFFFFF, None))


def add_offset(steps, offset):
    """The path to a member at offset inside the object that steps lead to."""
    steps = list(steps)
    if steps and steps[-1][1] < 0:
        o, _, _ = steps[-1]
        steps[-1] = (o + offset, -1, 0)
    else:
        steps.append((offset, -1, 0))
    return steps


def element_path(steps, index, size):
    """The path to element index of the vector that steps lead to."""
    steps = list(steps)
    if steps and steps[-1][1] < 0:
        steps[-1] = (steps[-1][0], index, size)
    else:
        steps.append((0, index, size))
    return steps


def struct_probes(schema, s, steps, out, skip=frozenset()):
    """Probes of every explicit default of s, its base and nested structures included."""
    b = s.base_struct()
    if b is not None:
        struct_probes(schema, b, steps, out, skip)
    for f in s.fields:
        if f.name in skip:
            continue
        here = add_offset(steps, f.offset)
        if f.default is not None:
            probes_of(schema, f.type, f.default, here, out)
        elif f.type.is_struct():
            struct_probes(schema, f.type.target, here, out)
        elif f.type.kind == "policy" and f.type.arg.is_struct():
            struct_probes(schema, f.type.arg.target, here, out)


# ---------------------------------------------------------------------------------------------
# Emission


class Writer:
    def __init__(self):
        self.lines = []

    def __call__(self, text=""):
        self.lines.append(text)

    def text(self):
        return "\n".join(self.lines) + "\n"


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


HEADER_NOTE = "// Generated by tools/schema_generator from src/schema/definitions. Do not edit."


def open_namespaces(w, area):
    w("namespace %s {" % NS)
    if area:
        w("namespace %s {" % area)


def close_namespaces(w, area):
    if area:
        w("}  // namespace %s" % area)
    w("}  // namespace %s" % NS)


def group_items(schema, units):
    """The enums, structures (in dependency order) and instances defined by the group's units."""
    mine = set(id(u) for u in units)
    return ([e for e in schema.enums if id(e.unit) in mine],
            [s for s in schema.ordered if id(s.unit) in mine],
            [i for i in schema.instances if id(i.unit) in mine])


def type_units(t, out):
    """Adds to out the units that define what the type t names (structures, enums, instances)."""
    if t.kind == "named":
        out.append(t.target.unit)
    elif t.kind == "vector":
        type_units(t.arg, out)
    elif t.kind == "policy":
        out.append(t.target.unit)
        type_units(t.arg, out)


def unit_dependencies(schema, unit):
    """The other units whose types the unit's structures and instances use, in reading order."""
    used = []
    for s in schema.ordered:
        if s.unit is not unit:
            continue
        if s.base is not None:
            used.append(s.base.target.unit)
        for f in s.fields:
            type_units(f.type, used)
    for inst in unit.instances:
        type_units(inst.value, used)
    seen = set(id(u) for u in used)
    return [u for u in schema.units if id(u) in seen and u is not unit]


def area_header_name(group, unit):
    return "%s/%s.h" % (group, unit.stem)


def emit_types(w, enums, structs, instances):
    """The C++ types of the given items, with their traits and field lists."""
    for e in enums:
        open_namespaces(w, e.area)
        w("enum class %s : std::uint32_t {" % e.name)
        for name, value in e.values:
            w("    %s = 0x%xU," % (name, value))
        w("};")
        close_namespaces(w, e.area)
        w()
    for s in structs:
        open_namespaces(w, s.area)
        w("// serid 0x%08x%s" % (s.serid, ", descriptor from the host" if s.host_root else ""))
        base = " : public %s" % s.base.target.cpp if s.base is not None else ""
        w("struct %s%s {" % (s.name, base))
        w("    static constexpr ::zul::types::serid_t eIID = 0x%08xU;" % s.serid)
        if s.base_padding:
            w("    // Keeps the first member behind the base's tail padding, where the base's size ends.")
            w("    std::uint8_t m_basePadding[%d]{};" % s.base_padding)
        for f in s.fields:
            w("    %s %s%s;" % (sm.cpp_type(f.type), f.name, member_initializer(f)))
        w("};")
        close_namespaces(w, s.area)
        w()
    w("namespace %s {" % NS)
    w()
    for s in structs:
        emit_traits(w, s.cpp, s.serid, s.descriptor_name, s.host_root, len(s.extra_serids))
        emit_fields(w, s)
    for inst in instances:
        emit_traits(w, inst.cpp, inst.serid, inst.descriptor_name, False)
    w("}  // namespace %s" % NS)


def emit_area_header(schema, group, imports, unit):
    """The header of one definition file: the types of its areas and what they stand on."""
    w = Writer()
    w("#pragma once")
    w(HEADER_NOTE)
    w("// The types of %s." % os.path.basename(unit.path))
    w("#include <cstdint>")
    w()
    w('#include "schema/schema_support.h"')
    deps = unit_dependencies(schema, unit)
    if any(getattr(u, "imported", False) for u in deps):
        for imp in imports:
            w('#include "schema/gen/%s.h"' % imp)
    for u in deps:
        if not getattr(u, "imported", False):
            w('#include "schema/gen/%s"' % area_header_name(group, u))
    w()
    enums, structs, instances = group_items(schema, [unit])
    emit_types(w, enums, structs, instances)
    return w.text()


def emit_umbrella_header(schema, group, imports, units):
    """Every area header of the group, its registration and its lists, for the few that need all."""
    w = Writer()
    w("#pragma once")
    w(HEADER_NOTE)
    w("// Every area of the group; a user of one area includes schema/gen/%s/<file>.h instead." % group)
    w('#include "schema/schema_support.h"')
    for imp in imports:
        w('#include "schema/gen/%s.h"' % imp)
    for u in units:
        w('#include "schema/gen/%s"' % area_header_name(group, u))
    w()
    emit_group_declarations(w, group)
    return w.text()


def emit_group_declarations(w, group):
    w("namespace %s {" % NS)
    w()
    w("// Registers the descriptors of every unit of this group; safe to run again.")
    w("void Register%sDescriptors();" % camel(group))
    w()
    w("// The descriptors of the group: every one, and the roots whose descriptors the host registers.")
    w("schema_detail::DescriptorList %sDescriptors();" % camel(group))
    w("schema_detail::DescriptorList %sHostRootDescriptors();" % camel(group))
    w()
    w("namespace schema_table {")
    w("struct Group;")
    w("}  // namespace schema_table")
    w("// The data table of the group, for the tests.")
    w("const schema_table::Group& %sTable();" % camel(group))
    w()
    w("}  // namespace %s" % NS)


def camel(group):
    return "".join(part[:1].upper() + part[1:] for part in group.replace("-", "_").split("_"))


def emit_traits(w, cpp, serid, name, host_root, extra_ids=0):
    w("template <>")
    w("struct SchemaTraits<%s> {" % cpp)
    w("    using type = %s;" % cpp)
    w("    static constexpr ::zul::types::serid_t kSerid = 0x%08xU;" % serid)
    w('    static constexpr char kName[] = "%s";' % name)
    w("    static constexpr bool kHostRoot = %s;" % ("true" if host_root else "false"))
    w("    // Written once at load with &descriptor%s." % (" by the host, never by the library" if host_root else ""))
    w("    static ::zul::DescriptorSlot slot;")
    w("    static const ::zul::StructDescriptor descriptor;")
    for k in range(extra_ids):
        w("    static const ::zul::StructDescriptor kAlsoServes%d;" % k)
    w("    static constexpr ::zul::TypeExtension kNestedExtension{2, ::zul::field_flags::KindNested, 2, sizeof(type), 0, &slot, 0};")
    w("    static constexpr ::zul::TypeExtension kBaseExtension{2, ::zul::field_flags::KindBase, 2, sizeof(type), 0, &slot, 0};")
    w("};")
    w()


def emit_fields(w, s):
    items = []
    if s.base is not None:
        items.append("schema_detail::BaseOf<%s>" % s.base.target.cpp)
    for f in s.fields:
        items.append("schema_detail::Member<&%s::%s>" % (s.cpp, f.name))
    w("template <>")
    w("struct SchemaFields<%s> {" % s.cpp)
    w("    using type = schema_detail::FieldList<%s>;" % ", ".join(items))
    w("};")
    w()


def field_rows(schema, s_or_inst):
    """(key, type word, flags expr, offset expr, offset value, size, extension expr) per record."""
    rows = []
    if isinstance(s_or_inst, Struct):
        s = s_or_inst
        if s.base is not None:
            b = s.base.target
            rows.append((None, b.serid, "zul::field_flags::KindBase", "0", 0, 0,
                         "&%s::kBaseExtension" % traits(b.cpp)))
        for f in s.fields:
            code, flags, size, ext = field_record(f.type)
            rows.append((f.name, code, flags, "offsetof(%s, %s)" % (s.cpp, f.name), f.offset, size, ext))
    else:
        inst = s_or_inst
        code, flags, size, ext = field_record(inst.value)
        vsize, _ = schema.size_align(inst.value)
        rows.append(("ZRPRSS_Val", code, flags, "offsetof(%s, value)" % inst.cpp, 0, size, ext))
        rows.append(("ZRPRSS_Mnd", 38, "zul::field_flags::KindPrimitive", "offsetof(%s, mandatory)" % inst.cpp, vsize, 1, "nullptr"))
        rows.append(("ZRPRSS_ValLck", 38, "zul::field_flags::KindPrimitive", "offsetof(%s, locked)" % inst.cpp, vsize + 1, 1, "nullptr"))
    return rows


def emit_unit(schema, group, unit):
    w = Writer()
    w(HEADER_NOTE)
    w("// Descriptors, object operations and registration of %s." % os.path.basename(unit.path))
    w("#include <cstddef>")
    w()
    w('#include "schema/gen/%s.h"' % group)
    w('#include "schema/typed_operations.h"')
    w()
    w("// Field offsets of derived structures are taken with offsetof; both compilers lay them out alike.")
    w('#pragma GCC diagnostic ignored "-Winvalid-offsetof"')
    w()
    w("namespace %s {" % NS)
    w("namespace {")
    w()
    items = [s for s in schema.ordered if s.unit is unit] + unit.instances
    for n, item in enumerate(items):
        cpp = item.cpp
        w("// %s" % item.descriptor_name)
        w("static_assert(sizeof(%s) == %d);" % (cpp, item.size))
        w("static_assert(alignof(%s) == %d);" % (cpp, item.align))
        rows = field_rows(schema, item)
        w("constexpr ::zul::FieldDescriptor kFields%d[] = {" % n)
        for key, code, flags, off_expr, off, size, ext in rows:
            name = '"%s"' % key if key else "nullptr"
            w("    {0x%xU, 0, %s, %s, %s, %d, 0, 0, %s, 0}," % (code, name, flags, off_expr, size, ext))
        w("    ::zul::kEndField,")
        w("};")
        for key, code, flags, off_expr, off, size, ext in rows:
            if key is not None:
                w("static_assert(%s == %d);" % (off_expr, off))
        w("constinit const schema_detail::TypedObjectOperations<%s> kOperations%d{};" % (cpp, n))
        w()
    w("}  // namespace")
    w()
    for n, item in enumerate(items):
        t = traits(item.cpp)
        t = "SchemaTraits<%s>" % item.cpp
        w("constinit ::zul::DescriptorSlot %s::slot = nullptr;" % t)
        w("constinit const ::zul::StructDescriptor %s::descriptor{%s::kSerid, %s::kName, sizeof(%s), kFields%d, &kOperations%d};"
          % (t, t, t, item.cpp, n, n))
        for k, extra in enumerate(getattr(item, "extra_serids", [])):
            # The same layout under a further settings id; only the host's meta-info knows it.
            w("constinit const ::zul::StructDescriptor %s::kAlsoServes%d{0x%08xU, %s::kName, sizeof(%s), kFields%d, &kOperations%d};"
              % (t, k, extra, t, item.cpp, n, n))
    w()
    w("namespace schema_units {")
    w("// Stores this unit's descriptors in their slots; running it again stores the same addresses.")
    w("void Register_%s_%s() {" % (group, unit.stem))
    for item in items:
        if isinstance(item, Struct) and item.host_root:
            continue
        t = traits(item.cpp)
        w("    %s::slot = &%s::descriptor;" % (t, t))
    w("}")
    w("}  // namespace schema_units")
    w()
    w("namespace {")
    w("// The unit's registration initializer.")
    w("[[maybe_unused]] const bool g_registered = (schema_units::Register_%s_%s(), true);" % (group, unit.stem))
    w("}  // namespace")
    w()
    w("}  // namespace %s" % NS)
    return w.text()


def emit_table(schema, group, units):
    _, structs, instances = group_items(schema, units)
    w = Writer()
    w(HEADER_NOTE)
    w("// What the generator computed for every structure of the group, for the tests to hold the")
    w("// compiled descriptors and objects against.")
    w('#include "schema/gen/%s.h"' % group)
    w('#include "schema/schema_table.h"')
    w('#include "schema/schema_sample.h"')
    w()
    w("namespace %s {" % NS)
    w()
    w("namespace schema_units {")
    for u in units:
        w("void Register_%s_%s();" % (group, u.stem))
    w("}  // namespace schema_units")
    w()
    w("void Register%sDescriptors() {" % camel(group))
    for u in units:
        w("    schema_units::Register_%s_%s();" % (group, u.stem))
    w("}")
    w()
    w("namespace schema_table {")
    w("namespace {")
    w()
    entries = []
    for n, item in enumerate(structs + instances):
        rows = field_rows(schema, item)
        w("constexpr FieldRow kRows%d[] = {" % n)
        for key, code, flags, off_expr, off, size, ext in rows:
            nested = 0
            w("    {%s, 0x%xU, 0x%xU, %d, %d}," % ('"%s"' % key if key else "nullptr", code, flag_value(flags), off, size))
        w("};")
        probes = []
        if isinstance(item, Struct):
            struct_probes(schema, item, [], probes)
        w("constexpr Probe kProbes%d[] = {" % n)
        for steps, kind, bits, text in probes:
            if len(steps) > 6:
                raise sm.SchemaError("%s: error: a default lies deeper than the test table follows" % item.where)
            st = ", ".join("{%d, %d, %d}" % s for s in steps)
            t8 = sm_c(text, False) if kind == "Str8" else "nullptr"
            t16 = sm_c(text, True) if kind == "Str16" else "nullptr"
            size = text if kind == "Count" else 0
            w("    {{%s}, %d, ProbeKind::%s, 0x%xULL, %d, %s, %s}," % (st, len(steps), kind, bits, size, t8, t16))
        w("    {{}, 0, ProbeKind::End, 0, 0, nullptr, nullptr},")
        w("};")
        entries.append((item, n, len(rows), len(probes)))
        w()
    w("}  // namespace")
    w()
    w("const Entry kEntries[] = {")
    for item, n, nrows, nprobes in entries:
        is_struct = isinstance(item, Struct)
        t = traits(item.cpp)
        w('    {0x%08xU, "%s", %d, %s, %s, &%s::descriptor, &%s::slot, kRows%d, %d, kProbes%d, %d, &schema_detail::FillSampleErased<%s>, &schema_detail::SameValueErased<%s>},'
          % (item.serid, item.descriptor_name, item.size, "true" if is_struct and item.host_root else "false",
             "false" if is_struct else "true", t, t, n, nrows, n, nprobes, item.cpp, item.cpp))
    w("};")
    w()
    w("}  // namespace schema_table")
    w()
    w("const schema_table::Group& %sTable() {" % camel(group))
    w("    static const schema_table::Group group{schema_table::kEntries, sizeof(schema_table::kEntries) / sizeof(schema_table::kEntries[0]), &Register%sDescriptors};" % camel(group))
    w("    return group;")
    w("}")
    w()
    w("}  // namespace %s" % NS)
    return w.text()


def emit_lists(schema, group, units):
    _, structs, instances = group_items(schema, units)
    everything = structs + instances
    roots = [s for s in structs if s.host_root]
    root_refs = []
    for s in roots:
        root_refs.append("&%s::descriptor" % traits(s.cpp))
        root_refs += ["&%s::kAlsoServes%d" % (traits(s.cpp), k) for k in range(len(s.extra_serids))]
    w = Writer()
    w(HEADER_NOTE)
    w('#include "schema/gen/%s.h"' % group)
    w()
    w("namespace %s {" % NS)
    w("namespace {")
    all_refs = ["&%s::descriptor" % traits(item.cpp) for item in everything]
    for name, refs in (("kAll", all_refs), ("kHostRoots", root_refs)):
        w("const ::zul::StructDescriptor* const %s[] = {" % name)
        for ref in refs:
            w("    %s," % ref)
        if not refs:
            w("    nullptr,")
        w("};")
    w("}  // namespace")
    w()
    w("schema_detail::DescriptorList %sDescriptors() { return {kAll, %d}; }" % (camel(group), len(everything)))
    w("schema_detail::DescriptorList %sHostRootDescriptors() { return {kHostRoots, %d}; }" % (camel(group), len(root_refs)))
    w()
    w("}  // namespace %s" % NS)
    return w.text()


def sm_c(text, wide):
    return c_string(text, wide)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out-dir", required=True)
    ap.add_argument("--group", required=True)
    ap.add_argument("--import", dest="imports", action="append", default=[], metavar="FILE")
    ap.add_argument("--import-group", dest="import_groups", action="append", default=[])
    ap.add_argument("--strict-instances", choices=("on", "off"), default="on",
                    help="fail on an instance that no field uses (default on)")
    ap.add_argument("files", nargs="+")
    args = ap.parse_args(argv)

    def warn(text):
        print(text, file=sys.stderr)

    try:
        schema = sm.Schema()
        for p in args.imports:
            schema.read(p)
            schema.units[-1].imported = True
        for p in args.files:
            schema.read(p)
        schema.resolve(strict_instances=args.strict_instances == "on", warn=warn)
    except sm.SchemaError as e:
        print(e, file=sys.stderr)
        return 1
    except RecursionError:
        # The depth limits should come first; a definition that still gets here is refused too.
        print("schema_generator: error: the definitions nest too deeply to read", file=sys.stderr)
        return 1
    units = [u for u in schema.units if u.path in args.files]
    try:
        outputs = {args.group + ".h": emit_umbrella_header(schema, args.group, args.import_groups, units)}
        for u in units:
            outputs[area_header_name(args.group, u)] = emit_area_header(schema, args.group, args.import_groups, u)
        for u in units:
            outputs["%s_%s.cpp" % (args.group, u.stem)] = emit_unit(schema, args.group, u)
        outputs[args.group + "_table.cpp"] = emit_table(schema, args.group, units)
        outputs[args.group + "_lists.cpp"] = emit_lists(schema, args.group, units)
    except sm.SchemaError as e:
        print(e, file=sys.stderr)
        return 1
    out = os.path.join(args.out_dir, "schema", "gen")
    try:
        os.makedirs(out, exist_ok=True)
        for name, text in outputs.items():
            path = os.path.join(out, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            write_if_changed(path, text)
    except OSError as e:
        print("%s: error: cannot write the generated code (%s)" % (e.filename or out, e.strerror or e), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
