"""Checks of the include-layer check over small made-up trees."""
import pathlib
import tempfile
import unittest

import check_include_layers


class IncludeLayersTest(unittest.TestCase):
    def problems(self, files):
        with tempfile.TemporaryDirectory() as root:
            base = pathlib.Path(root)
            for name, text in files.items():
                path = base / name
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(text)
            return check_include_layers.check(base)

    def test_includes_of_the_own_and_lower_layers_pass(self):
        self.assertEqual(self.problems({
            "src/zul/a.h": '#include "platform/sync.h"\n#include "zul/b.h"\n#include <vector>\n',
            "src/storage/s.cpp": '#include "bridge/x.h"\n#include "product/tessel/r.h"\n#include "schema/gen/schema/basic.h"\n',
            "product/tessel/r.h": '#include "bridge/tessel/record_definition.h"\n',
            "src/module/m.cpp": '#include "converters/c.h"\n#include "manager/m.h"\n',
        }), [])

    def test_an_include_that_climbs_fails_with_its_place(self):
        cases = [
            ("src/zul/a.h", '#include "meta/descriptors.h"\n'),
            ("src/bridge/b.h", '\n  #  include "product/tessel/x.def.h"\n'),
            ("src/bridge/messages/m.cpp", '#include "storage/security_context.h"\n'),
            ("platform/p.cpp", '#include "zul/checks.h"\n'),
            ("product/tessel/r.h", '#include "storage/x.h"\n'),
            ("src/manager/k.cpp", '#include <converters/threat/c.h>\n'),
            ("src/zul/text/t.cpp", '#include "../../meta/any_ptr.h"\n'),
        ]
        for name, text in cases:
            with self.subTest(name=name):
                problems = self.problems({name: text})
                self.assertEqual(len(problems), 1)
                self.assertIn("a higher layer", problems[0])
                self.assertTrue(problems[0].startswith(name + ":"))

    def test_the_library_never_includes_host_tools_or_tests(self):
        for target in ("host/tracer.h", "tools/x.h", "tests/support/raw_bytes.h"):
            with self.subTest(target=target):
                problems = self.problems({"src/module/m.cpp": f'#include "{target}"\n'})
                self.assertEqual(len(problems), 1)
                self.assertIn("outside the library", problems[0])

    def test_files_above_the_library_are_not_checked(self):
        self.assertEqual(self.problems({
            "host/h.cpp": '#include "storage/x.h"\n',
            "tests/zul/t.cpp": '#include "host/tracer.h"\n',
        }), [])


# --- System headers.
class SystemHeadersTest(unittest.TestCase):
    def problems(self, files):
        with tempfile.TemporaryDirectory() as root:
            base = pathlib.Path(root)
            for name, text in files.items():
                path = base / name
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(text)
            return check_include_layers.check_system_headers(base)

    def test_platform_sources_may_include_their_system(self):
        self.assertEqual(self.problems({
            "platform/linux/loader.cpp": "#include <dlfcn.h>\n#include <sys/stat.h>\n",
            "platform/windows/loader.cpp": "#include <windows.h>\n",
            "platform/crypto/windows/c.cpp": "#include <bcrypt.h>\n",
            "host/h.cpp": "#include <vector>\n#include <json/json.h>\n",
        }), [])

    def test_system_headers_elsewhere_fail_with_their_place(self):
        cases = [
            ("src/bridge/address.cpp", "#include <arpa/inet.h>\n", "outside platform/"),
            ("host/store/s.cpp", "\n#include <unistd.h>\n", "outside platform/"),
            ("tests/zul/t.cpp", "#include <sys/stat.h>\n", "outside platform/"),
            ("platform/sync.cpp", "#include <windows.h>\n", "Windows sources"),
            ("platform/linux/x.cpp", "#include <winsock2.h>\n", "Windows sources"),
            ("host/w.cpp", "#include <windows.h>\n", "Windows sources"),
        ]
        for name, text, words in cases:
            with self.subTest(name=name):
                problems = self.problems({name: text})
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(name, problems[0])
                self.assertIn(words, problems[0])


if __name__ == "__main__":
    unittest.main()
