"""Checks of the schema generator: what it refuses, and the layouts and records it computes."""

import contextlib
import io
import os
import sys
import tempfile
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import schema_generator  # noqa: E402
import schema_model as sm  # noqa: E402

BASIC = """
area -
instance PolicyValue<bool> 0xa0fc73cf
instance PolicyValue<uint32> 0xa211699a
instance PolicyValue<vector<any_struct>> 0x84d0076e
"""


class Files:
    def __init__(self, *texts):
        self.dir = tempfile.TemporaryDirectory()
        self.paths = []
        for n, text in enumerate(texts):
            path = os.path.join(self.dir.name, "unit%d.schema" % n)
            with open(path, "w", encoding="utf-8") as f:
                f.write(textwrap.dedent(text))
            self.paths.append(path)

    def load(self, strict=False):
        warnings = []
        schema = sm.load(self.paths, strict_instances=strict, warn=warnings.append)
        return schema, warnings


def load(*texts, strict=False):
    files = Files(*texts)
    try:
        return files.load(strict)
    finally:
        files.dir.cleanup()


def struct(schema, qualified):
    return schema.names[qualified]


class Refusals(unittest.TestCase):
    CASES = [
        ("serid used twice", ["area A\nstruct X 0x100\nstruct Y 0x100\n"], "serid 0x00000100 is used twice"),
        ("serid shared with an instance", [BASIC, "area A\nstruct X 0xa0fc73cf\n  f PolicyValue<bool>\n"], "used twice"),
        ("instance missing", ["area A\nstruct X 0x100\n  f PolicyValue<uint16>\n"], "PolicyValue<uint16> is used but has no instance"),
        ("two instances of one type", [BASIC, "area A\ninstance PolicyValue<bool> 0x200\n"], "has two instances"),
        ("unknown type", ["area A\nstruct X 0x100\n  f Other\n"], "unknown type Other"),
        ("unknown base", ["area A\nstruct X 0x100 : Nowhere\n"], "unknown type Nowhere"),
        ("enum as a base", ["area A\nenum E\nstruct X 0x100 : E\n"], "is not a structure"),
        ("name twice", ["area A\nstruct X 0x100\nstruct X 0x101\n"], "A::X is defined twice"),
        ("area split over files", ["area A\nstruct X 0x100\n", "area A\nstruct Y 0x101\n"], "area A is already defined"),
        ("field twice", ["area A\nstruct X 0x100\n  f bool\n  f bool\n"], "field f is defined twice"),
        ("keyword as a field", ["area A\nstruct X 0x100\n  delete bool\n"], "C++ keyword"),
        ("reserved member", ["area A\nstruct X 0x100\n  eIID uint32\n"], "reserved"),
        ("default of the wrong kind", ["area A\nstruct X 0x100\n  f bool = 3\n"], "true or false"),
        ("number out of range", ["area A\nstruct X 0x100\n  f uint8 = 256\n"], "does not fit uint8"),
        ("negative unsigned", ["area A\nstruct X 0x100\n  f uint32 = -1\n"], "does not fit uint32"),
        ("unknown enum value", ["area A\nenum E\n  One\nstruct X 0x100\n  f E = Two\n"], "value names"),
        ("unknown field in a structure default", ["area A\nstruct I 0x101\n  a bool\nstruct X 0x100\n  f vector<I> = [{b = true}]\n"], "has no field b"),
        ("vector of bytes", ["area A\nstruct X 0x100\n  f vector<uint8>\n"], "write blob"),
        ("vector of vectors", ["area A\nstruct X 0x100\n  f vector<vector<uint32>>\n"], "vector of vectors"),
        ("nested PolicyValue", [BASIC, "area A\nstruct X 0x100\n  f vector<PolicyValue<bool>>\n"], "cannot be nested"),
        ("cycle", ["area A\nstruct X 0x100\n  y Y\nstruct Y 0x101\n  x vector<X>\n"], "structure cycle"),
        ("serid too small", ["area A\nstruct X 0x41\n"], "below the first structure code"),
        ("indented line first", ["area A\n  f bool\n"], "outside a struct"),
        ("no area line", ["struct X 0x100\n"], "must start with an 'area' line"),
        ("unbalanced default", ["area A\nstruct X 0x100\n  f vector<uint32> = [1, 2\n"], "unbalanced"),
        ("enum outside an area", ["area -\nenum E\n"], "belongs to an area"),
        ("allocating element default", ["area A\nstruct I 0x101\n  s string8 = \"text\"\nstruct X 0x100\n  v vector<I>\n"],
         "is a vector element (A::X.v)"),
        # Numbers are decimal or hexadecimal: a leading zero would read as octal in C++.
        ("leading zero in a default", ["area A\nstruct X 0x100\n  f uint32 = 0777\n"], "0777 has a leading zero"),
        ("leading zero in an enum value", ["area A\nenum E\n  One = 010\n"], "010 has a leading zero"),
        ("negative leading zero", ["area A\nstruct X 0x100\n  f int32 = -07\n"], "-07 has a leading zero"),
        ("number of thousands of digits", ["area A\nstruct X 0x100\n  f uint64 = %s\n" % ("9" * 5000)], "is too long"),
        # Depth limits instead of the interpreter's recursion limit.
        ("default nested a thousand deep",
         ["area A\nstruct X 0x100\n  f vector<uint32> = %s%s\n" % ("[" * 1000, "]" * 1000)], "the default nests deeper"),
        ("type nested a thousand deep",
         ["area A\nstruct X 0x100\n  f %suint32%s\n" % ("vector<" * 1000, ">" * 1000)], "the type nests deeper"),
        ("base chain of 1,200, each after its base",
         ["area A\nstruct B0 0x100\n" + "".join("struct B%d 0x%x : B%d\n" % (n, 0x100 + n, n - 1) for n in range(1, 1200))],
         "nests deeper than 64 levels"),
        ("base chain of 1,200, each before its base",
         ["area A\n" + "".join("struct B%d 0x%x : B%d\n" % (n, 0x100 + n, n - 1) for n in range(1199, 0, -1))
          + "struct B0 0x100\n"], "nests deeper than 64 levels"),
        ("members nested 200 deep",
         ["area A\nstruct M0 0x100\n  f bool\n" + "".join("struct M%d 0x%x\n  m M%d\n" % (n, 0x100 + n, n - 1)
                                                          for n in range(1, 200))], "nests deeper than 64 levels"),
        # Names the compiler would read as something else.
        ("enum value NULL", ["area A\nenum E\n  NULL\n"], "NULL is a standard C or C++ macro"),
        ("enum value EOF", ["area A\nenum E\n  EOF = 1\n"], "EOF is a standard C or C++ macro"),
        ("field errno", ["area A\nstruct X 0x100\n  errno int32\n"], "errno is a standard C or C++ macro"),
        ("type named like an error code", ["area A\nstruct EINVAL 0x100\n"], "standard C or C++ macro"),
        ("area std", ["area std\nstruct X 0x100\n"], "area name std is taken by the generated code"),
        ("area zul", ["area zul\nenum E\n"], "area name zul is taken by the generated code"),
        ("area of no types", ["area NULL\n"], "standard C or C++ macro"),
        ("type zul", ["area -\nstruct zul 0x100\n"], "type name zul is taken by the generated code"),
        ("type PolicyValue", ["area A\nstruct PolicyValue 0x100\n"], "taken by the generated code"),
        ("double underscore", ["area A\nstruct X 0x100\n  a__b bool\n"], "reserved to the compiler"),
        ("underscore and capital", ["area A\nenum E\n  _Value\n"], "reserved to the compiler"),
        ("field named as its structure", ["area A\nstruct X 0x100\n  X bool\n"], "has the name of its structure"),
        # Names of the members that the generator gives every structure.
        ("struct eIID", ["area A\nstruct eIID 0x100\n"], "unit0.schema:2: error: the struct name eIID is reserved"),
        ("root eIID", ["area A\nstruct X 0x100\nroot eIID 0x101\n  f bool\n"],
         "unit0.schema:3: error: the root name eIID is reserved"),
        ("struct eIID outside any area", ["area -\nstruct eIID 0x100 : X\nstruct X 0x101\n  f bool\n"],
         "unit0.schema:2: error: the struct name eIID is reserved"),
        ("struct m_basePadding", ["area A\nstruct m_basePadding 0x100\n"], "the struct name m_basePadding is reserved"),
    ]

    def test_refusals(self):
        for what, texts, message in self.CASES:
            with self.subTest(what):
                with self.assertRaises(sm.SchemaError) as caught:
                    load(*texts)
                self.assertIn(message, str(caught.exception))
                self.assertRegex(str(caught.exception), r"unit\d\.schema:\d+: error: ")

    def test_files_that_cannot_be_read(self):
        with tempfile.TemporaryDirectory() as d:
            def write(name, data):
                path = os.path.join(d, name)
                with open(path, "wb") as f:
                    f.write(data)
                return path

            cases = [
                ("byte-order mark", write("bom.schema", b"\xef\xbb\xbfarea A\n"), r"bom\.schema:1: error: .*byte-order mark"),
                ("not UTF-8", write("latin.schema", b"area A\nstruct X 0x100\n  f string8 = \"caf\xe9\"\n"),
                 r"latin\.schema:3: error: the file is not UTF-8 \(byte 0xe9"),
                ("stem not an identifier", write("two-words.schema", b"area A\n"),
                 r"two-words\.schema: error: the file name 'two-words' must be an identifier"),
                ("stem starting with a digit", write("1st.schema", b"area A\n"), r"the file name '1st'"),
                ("missing file", os.path.join(d, "absent.schema"), r"absent\.schema: error: cannot read the definition file"),
                ("directory", os.path.join(d, "folder"), r"folder: error: cannot read the definition file"),
            ]
            os.mkdir(os.path.join(d, "folder"))
            for what, path, pattern in cases:
                with self.subTest(what):
                    with self.assertRaises(sm.SchemaError) as caught:
                        sm.load([path])
                    self.assertRegex(str(caught.exception), pattern)
                    # The command prints that one line and fails, with no traceback.
                    with tempfile.TemporaryDirectory() as out:
                        err = io.StringIO()
                        with contextlib.redirect_stderr(err):
                            rc = schema_generator.main(["--out-dir", out, "--group", "g", path])
                    self.assertEqual(rc, 1)
                    self.assertEqual(err.getvalue().count("\n"), 1, err.getvalue())
                    self.assertRegex(err.getvalue(), pattern)

    def test_unused_instance_fails_only_when_strict(self):
        files = Files(BASIC, "area A\nstruct X 0x100\n  f PolicyValue<bool>\n")
        self.addCleanup(files.dir.cleanup)
        _, warnings = files.load(strict=False)
        self.assertEqual(len(warnings), 2)
        self.assertTrue(all("is used by no field" in w for w in warnings))
        with self.assertRaises(sm.SchemaError) as caught:
            files.load(strict=True)
        self.assertIn("PolicyValue<uint32> (0xa211699a) is used by no field", str(caught.exception))


class Layouts(unittest.TestCase):
    def test_sizes_offsets_and_padding(self):
        schema, _ = load(BASIC, """
            area A
            struct Base 0x100
              number uint32
              flag bool
            struct Derived 0x101 : Base
              extra bool
            struct Empty 0x102
            struct OnEmpty 0x103 : Empty
              n uint16
            struct Wide 0x104
              b bool
              s string16
              v vector<uint32>
              a any_struct
              p PolicyValue<bool>
              w PolicyValue<uint32>
            """)
        base, derived = struct(schema, "A::Base"), struct(schema, "A::Derived")
        self.assertEqual((base.size, base.align, base.data_end), (8, 4, 5))
        self.assertEqual(derived.base_padding, 3)
        self.assertEqual([f.offset for f in derived.fields], [8])
        self.assertEqual(derived.size, 12)
        self.assertEqual(struct(schema, "A::Empty").size, 1)
        self.assertEqual(struct(schema, "A::OnEmpty").fields[0].offset, 0)
        wide = struct(schema, "A::Wide")
        self.assertEqual([f.offset for f in wide.fields], [0, 8, 56, 88, 112, 116])
        self.assertEqual(wide.size, 128)

    def test_instance_sizes(self):
        schema, _ = load(BASIC)
        sizes = {i.qualified: i.size for i in schema.instances}
        self.assertEqual(sizes, {"PolicyValue<bool>": 3, "PolicyValue<uint32>": 8, "PolicyValue<vector<any_struct>>": 40})


class Records(unittest.TestCase):
    def test_field_kinds(self):
        schema, _ = load(BASIC, """
            area A
            enum E
            struct N 0x100
            struct X 0x101 : N
              i int32
              e E
              b blob
              ve vector<E>
              vs vector<N>
              va vector<any_struct>
              a any_struct
              n N
              p PolicyValue<bool>
            """)
        rows = schema_generator.field_rows(schema, struct(schema, "A::X"))
        got = [(key, code, schema_generator.flag_value(flags), size) for key, code, flags, _, _, size, _ in rows]
        self.assertEqual(got, [
            (None, 0x100, 0x20040080, 0),
            ("i", 18, 0x1000, 4),
            ("e", 18, 0, 4),
            ("b", 15, 0x2000, 32),
            ("ve", 18, 0x2000, 32),
            ("vs", 0x100, 0x12000, 32),
            ("va", 1, 0x32000, 32),
            ("a", 1, 0x30000, 24),
            ("n", 0x100, 0x20010000, 0),
            ("p", 0xa0fc73cf, 0x20010000, 0),
        ])

    def test_descriptor_names(self):
        schema, _ = load(BASIC, """
            area Hips
            struct Privilege 0x100
            enum Mode
            instance PolicyValue<vector<Hips::Privilege>> 0x200
            instance PolicyValue<Mode> 0x201
            instance PolicyValue<vector<Mode>> 0x202
            area -
            struct IpAddress 0x300
            instance PolicyValue<vector<IpAddress>> 0x301
            """)
        names = {i.qualified: i.descriptor_name for i in schema.instances}
        self.assertEqual(names["PolicyValue<vector<Hips::Privilege>>"],
                         "pex_settings_compatibility::PolicyValue<zul::vector_t<pex_settings_compatibility::Hips::Privilege>>")
        self.assertEqual(names["PolicyValue<Hips::Mode>"], "pex_settings_compatibility::PolicyValue<pex_settings_compatibility::Hips::Mode>")
        self.assertEqual(names["PolicyValue<vector<any_struct>>"], "pex_settings_compatibility::PolicyValue<zul::vector_t<zul::any_struct_t>>")
        self.assertEqual(names["PolicyValue<vector<IpAddress>>"],
                         "pex_settings_compatibility::PolicyValue<zul::vector_t<pex_settings_compatibility::IpAddress>>")
        self.assertEqual(struct(schema, "Hips::Privilege").descriptor_name, "pex_settings_compatibility__Hips__Privilege")
        self.assertEqual(struct(schema, "IpAddress").descriptor_name, "pex_settings_compatibility__IpAddress")


class Defaults(unittest.TestCase):
    def test_probes_follow_nesting_and_vectors(self):
        schema, _ = load(BASIC, """
            area A
            enum E
              One = 1
            struct Inner 0x100
              pad bool
              port uint32 = 443
            struct Outer 0x101
              flag PolicyValue<bool> = true
              inner Inner
              list vector<Inner> = [{pad = true}, {port = 7}]
              mode E = One
            """)
        probes = []
        schema_generator.struct_probes(schema, struct(schema, "A::Outer"), [], probes)
        got = [(steps, kind, bits) for steps, kind, bits, _ in probes]
        self.assertEqual(got, [
            ([(0, -1, 0)], "Bool", 1),
            ([(8, -1, 0)], "U32", 443),            # inner.port
            ([(16, -1, 0)], "Count", 2),
            ([(16, 0, 8), (4, -1, 0)], "U32", 443),  # list[0].port keeps its own default
            ([(16, 0, 8), (0, -1, 0)], "Bool", 1),
            ([(16, 1, 8), (4, -1, 0)], "U32", 7),
            ([(48, -1, 0)], "U32", 1),
        ])

    def test_multiline_defaults_and_comments(self):
        schema, _ = load("""
            area A
            struct X 0x100   # a comment
              names vector<string16> = [
                  "a # not a comment",   # but this is
                  "b \\"quoted\\"",
              ]
            """)
        f = struct(schema, "A::X").fields[0]
        self.assertEqual(f.default, ("list", [("str", "a # not a comment"), ("str", 'b "quoted"')]))


class Literals(unittest.TestCase):
    def test_signed_minimums_are_written_as_an_expression(self):
        # "-9223372036854775808" is a minus applied to a literal too large for any signed type.
        self.assertEqual(schema_generator.int_literal(-(1 << 63), "int64"), "(-INT64_C(9223372036854775807) - 1)")
        self.assertEqual(schema_generator.int_literal(-(1 << 31), "int32"), "(-INT32_C(2147483647) - 1)")
        self.assertEqual(schema_generator.int_literal(-(1 << 63) + 1, "int64"), "INT64_C(-9223372036854775807)")
        self.assertEqual(schema_generator.int_literal((1 << 63) - 1, "int64"), "INT64_C(9223372036854775807)")

    def test_an_int64_minimum_default_is_accepted(self):
        schema, _ = load("area A\nstruct X 0x100\n  f int64 = -9223372036854775808\n  g int32 = -2147483648\n")
        fields = struct(schema, "A::X").fields
        self.assertEqual([f.default for f in fields], [("int", -(1 << 63)), ("int", -(1 << 31))])


class Output(unittest.TestCase):
    def test_generation_writes_the_group(self):
        files = Files(BASIC, "area A\nstruct X 0x100\n  f PolicyValue<bool>\n")
        self.addCleanup(files.dir.cleanup)
        with tempfile.TemporaryDirectory() as out:
            rc = schema_generator.main(["--out-dir", out, "--group", "g", "--strict-instances", "off"] + files.paths)
            self.assertEqual(rc, 0)
            names = sorted(os.listdir(os.path.join(out, "schema", "gen")))
            self.assertEqual(names, ["g", "g.h", "g_lists.cpp", "g_table.cpp", "g_unit0.cpp", "g_unit1.cpp"])
            self.assertEqual(sorted(os.listdir(os.path.join(out, "schema", "gen", "g"))), ["unit0.h", "unit1.h"])
            with open(os.path.join(out, "schema", "gen", "g", "unit1.h"), encoding="utf-8") as f:
                area = f.read()
            # The area header stands on the header of the file whose types it uses, not on all.
            self.assertIn('#include "schema/gen/g/unit0.h"', area)
            self.assertNotIn('#include "schema/gen/g.h"', area)

    def test_a_refused_definition_fails_the_run(self):
        files = Files("area A\nstruct X 0x100\nstruct Y 0x100\n")
        self.addCleanup(files.dir.cleanup)
        with tempfile.TemporaryDirectory() as out:
            self.assertEqual(schema_generator.main(["--out-dir", out, "--group", "g"] + files.paths), 1)


if __name__ == "__main__":
    unittest.main()
