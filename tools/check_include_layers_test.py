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
            # The host contract stands on the lower layers; storage and above use it.
            "src/host_contract/h.h": '#include "product/tessel/r.h"\n#include "bridge/tessel/task_manager.h"\n',
            "src/storage/t.h": '#include "host_contract/task_header.h"\n',
            "src/module/m.cpp": '#include "converters/c.h"\n#include "manager/m.h"\n',
            # The manager drives the converters from above; both stand on the kinds.
            "src/manager/d.cpp": '#include "converters/settings_dispatch.h"\n#include "kinds/settings_kinds.h"\n',
            "src/converters/c.cpp": '#include "kinds/converter_traits.h"\n#include "storage/settings_storage.h"\n',
        }), [])

    def test_an_include_that_climbs_fails_with_its_place(self):
        cases = [
            ("src/zul/a.h", '#include "meta/descriptors.h"\n'),
            ("src/bridge/b.h", '\n  #  include "product/tessel/x.def.h"\n'),
            ("src/bridge/messages/m.cpp", '#include "storage/security_context.h"\n'),
            ("platform/p.cpp", '#include "zul/checks.h"\n'),
            ("product/tessel/r.h", '#include "storage/x.h"\n'),
            ("src/converters/k.cpp", '#include <manager/settings_manager.h>\n'),
            ("src/kinds/k.h", '#include "converters/converter_support.h"\n'),
            ("src/storage/s.h", '#include "kinds/settings_kinds.h"\n'),
            ("src/host_contract/c.h", '#include "storage/legacy_settings_facade.h"\n'),
            ("product/tessel/p.h", '#include "host_contract/host_services.h"\n'),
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

    def test_a_converter_family_uses_its_own_folder_the_toolkit_and_the_converters_top(self):
        self.assertEqual(self.problems({
            "src/converters/threat/a.cpp": '#include "converters/threat/a.h"\n#include "converters/common/field_flags.h"\n'
                                           '#include "converters/converter_support.h"\n#include "kinds/m.h"\n',
            "src/converters/app/trusted_zone/z.cpp": '#include "converters/app/trusted_zone/y.h"\n',
            "src/converters/common/t.h": '#include "converters/common/u.h"\n#include "converters/converter_support.h"\n',
            # The dispatch over every kind sits above the families.
            "src/converters/settings_dispatch.cpp": '#include "converters/threat/a.h"\n#include "converters/tasks/b.h"\n',
        }), [])

    def test_an_include_between_converter_families_fails_with_its_place(self):
        cases = [
            ("src/converters/tasks/objects_scan.cpp", '#include "converters/threat/scan_rules.h"\n', "another family"),
            ("src/converters/app/trusted_zone/z.cpp", '#include "converters/control/c.h"\n', "another family"),
            ("src/converters/hips/h.cpp", '#include "../detection/d.h"\n', "another family"),
            ("src/converters/common/t.h", '#include "converters/threat/a.h"\n', "a converter family"),
        ]
        for name, text, reason in cases:
            with self.subTest(name=name):
                problems = self.problems({name: text})
                self.assertEqual(len(problems), 1)
                self.assertIn(reason, problems[0])
                self.assertTrue(problems[0].startswith(name + ":"))

    def test_files_above_the_library_are_not_checked_for_layers(self):
        # The host contract lies in a high layer; the host may include it and the lower layers.
        self.assertEqual(self.problems({
            "host/h.cpp": '#include "host_contract/host_services.h"\n#include "bridge/tessel/record.h"\n',
            "host/scheduler/s.cpp": '#include "host_contract/task_settings.h"\n'
                                    '#include "host_contract/schedule_user_data_descriptor.h"\n',
            "host/manager/p.h": '#include "host_contract/trace_permission.h"\n',
            "tools/compat_host/c.cpp": '#include "module/task_info.h"\n#include "product/tessel/r.h"\n',
            "tests/zul/t.cpp": '#include "host/tracer.h"\n#include "storage/legacy_settings_facade.h"\n',
        }), [])

    def test_the_host_and_tools_include_no_library_internals_beyond_the_contract(self):
        cases = [
            ("host/storage/s.cpp", '#include "storage/legacy_settings_facade.h"\n'),
            ("host/h.h", '#include "converters/threat/wim_settings_converter.h"\n'),
            ("tools/compat_host/c.cpp", '#include "kinds/restricted_settings_storage.h"\n'),
            ("tools/compat_host/m.cpp", '#include "module/settings_compatibility_facade_impl.h"\n'),
            ("host/tessel/t.cpp", '#include "../../src/storage/profile_hooks/profile_hooks.h"\n'),
            # What the host implements lies in the contract, not beside the code that calls it.
            ("host/manager/p.h", '#include "manager/settings_manager.h"\n'),
            ("host/storage/c.cpp", '#include "storage/container_profiles_helpers.h"\n'),
            ("host/scheduler/z.cpp", '#include "storage/schedule_user_data.h"\n'),
        ]
        for name, text in cases:
            with self.subTest(name=name):
                problems = self.problems({name: text})
                self.assertEqual(len(problems), 1)
                self.assertIn("beyond the host contract", problems[0])
                self.assertTrue(problems[0].startswith(name + ":"))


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
