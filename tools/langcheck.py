#!/usr/bin/env python3
"""Checks the launcher's language files and common configuration files.

The English file is the reference: every other language file must define the same keys, in the
same order and under the same section headings, with real translations that keep the English
placeholders. The common configuration files must parse and point only at the game's own sites.

Usage: tools/langcheck.py [--resources DIR] [--list-images]
Prints every problem as "file:line: message" and exits with 1 when there is any.
"""

import argparse
import json
import re
import sys
from pathlib import Path

# Table order of the interface languages; each names resources/lang/<code>.ini.
LANGUAGE_CODES = ["en", "zh_CN", "ja", "ko", "zh_TW", "vi", "fr", "id", "it", "es", "tr",
                  "th", "pt_BR", "ar", "ru", "de", "pl", "ms"]

# Texts that stay as in English in every language: the game's name, and the unit label of the
# speed fields, which must match the "KB"/"M"/"G" and "/S" the launcher prints next to it.
# Texts that may read as in English: the title, a range of numbers, and the link bar's
# loanwords ("Forum", "Chat", "Videos" are the words of several languages too).
KEPT_AS_ENGLISH = {"STRING_GAME_TITLE", "STRING_DOWNLOAD_LIMIT_SPEED_RANGE", "STRING_A11Y_LINK_FORUM",
                   "STRING_A11Y_LINK_CHAT", "STRING_A11Y_LINK_VIDEO"}
# Language names are written in the language itself, identically in every file.
LANGUAGE_NAME_PREFIX = "STRING_LANG_"

PLACEHOLDER = re.compile(r"%ls|%s|\{p[1-9]\}")
ENTRY = re.compile(r"^(STRING_[A-Z0-9_]+) = (\S(?:.*\S)?)$")

CHANNELS = ["", "_CHANNEL_CN", "_CHANNEL_JP", "_CHANNEL_KR", "_CHANNEL_TW", "_CHANNEL_VN"]
# These two channel files are kept with a trailing comma, which the launcher's reader accepts.
TRAILING_COMMA_CHANNELS = {"_CHANNEL_JP", "_CHANNEL_VN"}
PER_LANGUAGE_MEMBERS = ["Titles", "Privacy", "Service", "Forum"]
KNOWN_MEMBERS = {"OverwriteStrings", "FAQ", *PER_LANGUAGE_MEMBERS}
FORUM_FIELDS = ["name", "url", "NormalImage", "HotImage", "Tooltips"]
OWN_SITE = re.compile(r"^https://([a-z0-9-]+\.)*varnholt\.example/\S*$")
MENU_IMAGE = re.compile(r"^\.\./menu/[a-z0-9_]+\.png$")


class Report:
    """Collects problems so that one run shows all of them."""

    def __init__(self):
        self.problems = []

    def add(self, path, line, message):
        where = f"{path}:{line}" if line else str(path)
        self.problems.append(f"{where}: {message}")


def read_language_file(path, report):
    """Returns the file's layout: a list of (line, "section"|"key", name, text)."""
    raw = path.read_bytes()
    if raw.startswith(b"\xef\xbb\xbf"):
        report.add(path, 1, "starts with a byte-order mark")
        raw = raw[3:]
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as error:
        report.add(path, 0, f"not UTF-8: {error}")
        return []
    if "\r" in text:
        report.add(path, 0, "contains carriage returns")
    layout = []
    for number, line in enumerate(text.split("\n"), 1):
        if not line:
            continue
        if line.startswith(";"):
            layout.append((number, "section", line[1:].strip(), ""))
            continue
        match = ENTRY.match(line)
        if not match:
            report.add(path, number, f"not a 'KEY = text' line: {line!r}")
            continue
        layout.append((number, "key", match.group(1), match.group(2)))
    return layout


def check_layout(path, layout, reference, report):
    """Same sections and keys in the same order as the English file, no key twice."""
    seen = {}
    for number, kind, name, _ in layout:
        if kind == "key":
            if name in seen:
                report.add(path, number, f"{name} already defined on line {seen[name]}")
            seen[name] = number
    shape = [(kind, name) for _, kind, name, _ in layout]
    expected = [(kind, name) for _, kind, name, _ in reference]
    if shape == expected:
        return
    missing = {name for kind, name in expected if kind == "key"} - set(seen)
    extra = set(seen) - {name for kind, name in expected if kind == "key"}
    for name in sorted(missing):
        report.add(path, 0, f"missing key {name}")
    for name in sorted(extra):
        report.add(path, seen[name], f"key {name} is not in en.ini")
    for (number, kind, name, _), want in zip(layout, expected):
        if (kind, name) != want:
            report.add(path, number, f"expected {want[0]} {want[1]!r} here, found {kind} {name!r}")
            break
    if not missing and not extra and len(shape) != len(expected):
        report.add(path, 0, f"{len(shape)} sections and keys, en.ini has {len(expected)}")


def check_texts(path, layout, english, report):
    """Placeholders as in English, stray format characters, untranslated texts."""
    for number, kind, key, text in layout:
        if kind != "key" or key not in english:
            continue
        source = english[key]
        if PLACEHOLDER.findall(text) != PLACEHOLDER.findall(source):
            report.add(path, number, f"{key}: placeholders {PLACEHOLDER.findall(text)} "
                                     f"differ from English {PLACEHOLDER.findall(source)}")
        leftover = PLACEHOLDER.sub("", text)
        if "%" in leftover or "{p" in leftover:
            report.add(path, number, f"{key}: stray '%' or '{{p' outside a placeholder")
        if key.startswith(LANGUAGE_NAME_PREFIX):
            if text != source:
                report.add(path, number, f"{key}: language name {text!r} differs from en.ini {source!r}")
        elif text == source and key not in KEPT_AS_ENGLISH:
            report.add(path, number, f"{key}: left in English")


def check_language_files(lang_dir, report):
    """Checks all language files; returns the English keys (empty when en.ini is unusable)."""
    reference = read_language_file(lang_dir / "en.ini", report)
    english = {name: text for _, kind, name, text in reference if kind == "key"}
    check_layout(lang_dir / "en.ini", reference, reference, report)
    for code in LANGUAGE_CODES[1:]:
        path = lang_dir / f"{code}.ini"
        if not path.is_file():
            report.add(path, 0, "missing")
            continue
        layout = read_language_file(path, report)
        check_layout(path, layout, reference, report)
        check_texts(path, layout, english, report)
    for path in sorted(lang_dir.glob("*.ini")):
        if path.stem not in LANGUAGE_CODES:
            report.add(path, 0, "not a language of the launcher")
    return set(english)


def strip_trailing_commas(text):
    """Removes commas standing right before a closing bracket; returns (text, how many)."""
    out, removed, in_string, escaped = [], 0, False, False
    for index, char in enumerate(text):
        if in_string:
            if escaped:
                escaped = False
            elif char == "\\":
                escaped = True
            elif char == '"':
                in_string = False
        elif char == '"':
            in_string = True
        elif char == "," and text[index + 1:].lstrip()[:1] in ("]", "}"):
            removed += 1
            continue
        out.append(char)
    return "".join(out), removed


def parse_config(path, needs_trailing_comma, report):
    text = path.read_text(encoding="utf-8")
    if needs_trailing_comma:
        text, removed = strip_trailing_commas(text)
        if removed == 0:
            report.add(path, 0, "expected to keep a trailing comma before a closing bracket")
    try:
        return json.loads(text)
    except json.JSONDecodeError as error:
        report.add(path, error.lineno, f"not valid JSON: {error.msg}")
        return None


def check_link(path, where, url, report):
    if not isinstance(url, str) or not OWN_SITE.match(url):
        report.add(path, 0, f"{where}: {url!r} is not a link to the game's own site")


def check_tooltip(path, where, tooltip, keys, report):
    if not isinstance(tooltip, str) or (tooltip and tooltip not in keys):
        report.add(path, 0, f"{where}: tooltip {tooltip!r} is neither empty nor a language key")


def check_image(path, where, image, report):
    if not isinstance(image, str) or not MENU_IMAGE.match(image):
        report.add(path, 0, f"{where}: image {image!r} is not a .png under ../menu/")


def check_per_language(path, config, keys, report):
    for member in PER_LANGUAGE_MEMBERS:
        table = config.get(member)
        if table is None:
            continue
        if not isinstance(table, dict) or "en" not in table:
            report.add(path, 0, f"{member}: needs an object with an 'en' entry to fall back on")
            continue
        for code, value in table.items():
            where = f"{member}.{code}"
            if code not in LANGUAGE_CODES:
                report.add(path, 0, f"{where}: unknown language code")
            if member == "Titles":
                if not isinstance(value, dict) or not all(
                        isinstance(value.get(line), str) and value[line]
                        for line in ("title_main", "title_sub")):
                    report.add(path, 0, f"{where}: needs title_main and title_sub texts")
            elif member == "Forum":
                check_forum(path, where, value, keys, report)
            else:
                check_link(path, where, value, report)


def check_forum(path, where, entries, keys, report):
    if not isinstance(entries, list) or not entries:
        report.add(path, 0, f"{where}: needs a non-empty list of entries")
        return
    names = [entry.get("name") for entry in entries if isinstance(entry, dict)]
    if len(set(names)) != len(entries) or not all(names):
        report.add(path, 0, f"{where}: every entry needs its own non-empty name")
    for entry in entries:
        if not isinstance(entry, dict) or sorted(entry) != sorted(FORUM_FIELDS):
            report.add(path, 0, f"{where}: an entry needs exactly {FORUM_FIELDS}")
            continue
        check_link(path, f"{where}.{entry['name']}", entry["url"], report)
        check_image(path, f"{where}.{entry['name']}", entry["NormalImage"], report)
        check_image(path, f"{where}.{entry['name']}", entry["HotImage"], report)
        check_tooltip(path, f"{where}.{entry['name']}", entry["Tooltips"], keys, report)


def check_faq(path, faq, keys, report):
    if not isinstance(faq, dict) or "en" not in faq:
        report.add(path, 0, "FAQ: needs images and an 'en' entry to fall back on")
        return
    for code, value in faq.items():
        if code in ("NormalImage", "HotImage"):
            check_image(path, f"FAQ.{code}", value, report)
        elif code not in LANGUAGE_CODES:
            report.add(path, 0, f"FAQ.{code}: unknown language code")
        elif not isinstance(value, dict):
            report.add(path, 0, f"FAQ.{code}: needs url and Tooltips")
        else:
            check_link(path, f"FAQ.{code}", value.get("url"), report)
            check_tooltip(path, f"FAQ.{code}", value.get("Tooltips"), keys, report)


def check_overwrites(path, overwrites, keys, report):
    if not isinstance(overwrites, list):
        report.add(path, 0, "OverwriteStrings: needs a list")
        return
    for item in overwrites:
        if not (isinstance(item, dict) and item.get("key") in keys
                and isinstance(item.get("value"), str) and item["value"]):
            report.add(path, 0, f"OverwriteStrings: {item!r} needs a known key and a text")


def menu_images(config):
    images = set()
    for entries in (config.get("Forum") or {}).values():
        for entry in entries if isinstance(entries, list) else []:
            if isinstance(entry, dict):
                images.update(entry.get(side) for side in ("NormalImage", "HotImage"))
    faq = config.get("FAQ") or {}
    images.update(faq.get(side) for side in ("NormalImage", "HotImage"))
    return {image for image in images if isinstance(image, str)}


def check_configs(theme_dir, keys, report):
    """Checks the common configuration and its channel variants; returns the menu images used."""
    images = set()
    for channel in CHANNELS:
        path = theme_dir / f"common_config{channel}.json"
        if not path.is_file():
            report.add(path, 0, "missing")
            continue
        config = parse_config(path, channel in TRAILING_COMMA_CHANNELS, report)
        if config is None:
            continue
        if not isinstance(config, dict):
            report.add(path, 0, "top level must be an object")
            continue
        for member in sorted(set(config) - KNOWN_MEMBERS):
            report.add(path, 0, f"unknown member {member!r}")
        check_per_language(path, config, keys, report)
        if "FAQ" in config:
            check_faq(path, config["FAQ"], keys, report)
        if "OverwriteStrings" in config:
            check_overwrites(path, config["OverwriteStrings"], keys, report)
        images |= menu_images(config)
    return images


def main():
    default_resources = Path(__file__).resolve().parent.parent / "resources"
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--resources", type=Path, default=default_resources,
                        help="the resources folder holding lang/ and themes/default/")
    parser.add_argument("--list-images", action="store_true",
                        help="also print the menu images the configuration files name")
    args = parser.parse_args()

    report = Report()
    keys = check_language_files(args.resources / "lang", report)
    images = check_configs(args.resources / "themes" / "default", keys, report)
    if args.list_images:
        print("\n".join(sorted(images)))
    for problem in report.problems:
        print(problem, file=sys.stderr)
    if report.problems:
        print(f"langcheck: {len(report.problems)} problem(s)", file=sys.stderr)
        return 1
    print(f"langcheck: {len(LANGUAGE_CODES)} language files with {len(keys)} keys "
          f"and {len(CHANNELS)} configuration files are consistent")
    return 0


if __name__ == "__main__":
    sys.exit(main())
