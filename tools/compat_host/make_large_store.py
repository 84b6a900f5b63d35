#!/usr/bin/env python3
"""Writes a profile store with large lists, to measure compat-host on stores of real size.

Starts from a store (the bundled sample by default) and replaces, in the profile tree and in the
policies, the trusted zone's scan exclusions and trusted applications with ENTRIES entries (half
each, every one distinct) and device control's trusted devices with DEVICES devices, each
cloned from the store's first entry of its list. The result loads in compat-host as it stands;
the first apply that saves it writes every field of every entry (the file then grows to its
canonical size).

    tools/compat_host/make_large_store.py --trusted-zone 100000 -o /tmp/large_store.json
    tools/compat_host/make_large_store.py --trusted-devices 100000 -o /tmp/devices_store.json
"""
import argparse
import copy
import json
import os
import sys

SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sample_store.json")


def profiles(tree):
    """Every profile record of the tree, depth first."""
    for child in tree.get("m_childProfiles", {}).get("m_children", []):
        value = child["value"]
        yield value
        yield from profiles(value)


def settings_records(store, component_type):
    """The settings records of that component type: each profile's and the policy's."""
    found = []
    for profile in profiles(store["profiles"]):
        if profile.get("m_componentType") == component_type:
            held = profile.get("m_data", {}).get("m_settings")
            if held:
                found.append(held["value"])
    policy = store.get("policies", {}).get(component_type)
    if policy:
        held = policy.get("m_data", {}).get("m_settings")
        if held:
            found.append(held["value"])
    return found


def replicate(records, key, count, vary):
    for record in records:
        entries = record.get(key)
        if not entries:
            sys.exit("make_large_store: a %s list is empty; nothing to clone" % key)
        first = entries[0]
        fresh = []
        for i in range(count):
            entry = copy.deepcopy(first)
            vary(entry, i)
            fresh.append(entry)
        record[key] = fresh


def vary_exclusion(entry, i):
    entry.setdefault("m_objectMask", {})["m_objectPath"] = "C:\\data\\folder%d\\*.tmp" % i
    entry["m_comment"] = "exclusion %d" % i


def vary_application(entry, i):
    entry["m_filePath"] = "C:\\Programs\\app%d.exe" % i


def vary_device(entry, i):
    entry["m_strFriendlyName"] = "Device %d" % i
    entry["m_strHardwareId"] = "USBSTOR\\DISK&VEN_BENCH&PROD_%d" % i
    entry["m_strComment"] = "trusted device %d" % i


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--store", default=SAMPLE, help="the store to start from (default: the bundled sample)")
    parser.add_argument("--trusted-zone", type=int, default=0, metavar="ENTRIES",
                        help="scan exclusions plus trusted applications in the trusted zone")
    parser.add_argument("--trusted-devices", type=int, default=0, metavar="DEVICES",
                        help="trusted devices in device control")
    parser.add_argument("-o", "--output", required=True, help="the store file to write")
    args = parser.parse_args()
    if args.trusted_zone < 0 or args.trusted_devices < 0:
        sys.exit("make_large_store: counts are not negative")

    with open(args.store, encoding="utf-8") as f:
        store = json.load(f)
    if args.trusted_zone:
        zone = settings_records(store, "trusted_zone_task")
        replicate(zone, "m_scanExclusions", args.trusted_zone // 2, vary_exclusion)
        replicate(zone, "m_trustedApplications", args.trusted_zone - args.trusted_zone // 2, vary_application)
    if args.trusted_devices:
        replicate(settings_records(store, "devctl"), "m_vecTrustedDevices", args.trusted_devices, vary_device)
    with open(args.output, "w", encoding="utf-8") as f:
        json.dump(store, f, indent=2, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main()
