#!/usr/bin/env python3
"""Writes the reference pages of the built-in classes (resources/docs/refpages/vek-ref) from the
texts written for them (scripts/refpages/*.txt) and the class registry of a start-up.

usage: refpages.py <registry.json> [--check]

The registry is written by the docs test binary: VEK_DOCS_DUMP=registry.json
build/asan/tests/vek_docs_tests --gtest_filter=DocsDump.*. Only the mechanical part comes from
it: each attribute's type, label, category, range and default, and the argument types of each
message. Every sentence comes from the texts. A class whose attribute or message has no text, or
a text for a name the class does not have, stops the run with the list of them. --check writes
nothing and fails when a page would change.

The texts: a block per class opened by "== name"; in it, lines "digest: ...", "description:
...", "alias: other" (the page of another name of the class "other"), "arg NAME TYPE
[optional]: ...", "in N TYPE: ...", "out N TYPE: ...", "msg SELECTOR [ARG[:TYPE] ...]: ..." and
"attr NAME: ...". A line that begins with blanks continues the one before; "#" starts a comment.
The block "== *box" holds the texts of the attributes every box has.
"""
import json
import os
import re
import sys
from xml.sax.saxutils import escape, quoteattr

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TEXTS = os.path.join(ROOT, "scripts", "refpages")
PAGES = os.path.join(ROOT, "resources", "docs", "refpages", "vek-ref")
QLOOKUP = os.path.join(ROOT, "resources", "interfaces", "obj-qlookup.json")
SHARED = "*box"

# Messages every box answers for the patcher, and those made only by code: never listed.
SYSTEM = {"sendbox", "assist", "preset", "userconnect", "enable", "stdargs", "message", "help",
          "reference", "openquery", "subpatcher", "understands", "bfixwidth"}
# The selectors numbered inlets send to their object: described with the inlets instead.
INLET_SELECTOR = re.compile(r"^(in|ft|sm)[1-9]$")
TYPES = {"1": "int", "2": "float", "3": "symbol", "4": "object", "5": "int", "6": "float",
         "7": "symbol", "8": "list", "14": "list"}
OPTIONAL = {"5", "6", "7"}


class Block:
    def __init__(self, name):
        self.name = name
        self.fields = {}
        self.args, self.inlets, self.outlets = [], [], []
        self.messages, self.attributes = {}, {}


def parse_line(block, line, where):
    # The text starts after the first colon that ends a word, so "name:type" stays whole.
    parts = re.split(r":(?:\s|$)", line, maxsplit=1)
    head, text = parts[0], parts[1] if len(parts) > 1 else None
    words = head.split()
    if text is None or not words:
        sys.exit(f"{where}: expected 'key: text'")
    key, text = words[0], text.strip()
    if key in ("digest", "description", "alias"):
        block.fields[key] = text
        return lambda more: block.fields.__setitem__(key, block.fields[key] + " " + more)
    if key in ("arg", "in", "out") and len(words) >= 3:
        entry = {"name": words[1], "type": words[2], "optional": "optional" in words[3:],
                 "text": text}
        {"arg": block.args, "in": block.inlets, "out": block.outlets}[key].append(entry)
    elif key == "msg" and len(words) >= 2:
        entry = {"args": words[2:], "text": text}
        block.messages[words[1]] = entry
    elif key == "attr" and len(words) == 2:
        entry = {"text": text}
        block.attributes[words[1]] = entry
    else:
        sys.exit(f"{where}: cannot read '{head}'")
    return lambda more: entry.__setitem__("text", entry["text"] + " " + more)


def read_texts():
    blocks, block, more = {}, None, None
    for file in sorted(os.listdir(TEXTS)):
        for number, line in enumerate(open(os.path.join(TEXTS, file), encoding="utf-8"), 1):
            where = f"{file}:{number}"
            stripped = line.strip()
            if not stripped or stripped.startswith("#"):
                continue
            if line.startswith("== "):
                block = blocks.setdefault(stripped[3:], Block(stripped[3:]))
                more = None
            elif line[0] in " \t" and more:
                more(stripped)
            elif block:
                more = parse_line(block, stripped, where)
            else:
                sys.exit(f"{where}: text before the first block")
    return blocks


def unquote(text):
    return text[1:-1] if len(text) > 1 and text[0] == text[-1] == '"' else text


def attr_range(attrs):
    if attrs.get("enumvals"):
        values = re.findall(r'"[^"]*"|\S+', attrs["enumvals"])
        return "one of " + ", ".join(unquote(v) for v in values)
    if attrs.get("style") == "onoff":
        return "0 or 1"
    low, high = attrs.get("min", ""), attrs.get("max", "")
    if low and high:
        return f"{low} to {high}"
    if low:
        return f"{low} or more"
    if high:
        return f"up to {high}"
    return ""


def message_args(selector, types, written, where, problems):
    codes = types.split() if types is not None else []
    # A whole argument list named word by word: each word is one atom of it.
    spread = codes in (["8"], ["14"]) and len(written) > 1
    args = []
    for i, word in enumerate(written):
        name, _, kind = word.partition(":")
        code = codes[i] if i < len(codes) else ""
        default = "atom" if spread else TYPES.get(code, "list")
        args.append({"name": name, "type": kind or default,
                     "optional": code in OPTIONAL or kind.endswith("?")})
    fixed = [c for c in codes if c not in ("8", "14")]
    if types is not None and len(fixed) > len(written):
        problems.append(f"{where}: message {selector} takes {len(fixed)} arguments, "
                        f"{len(written)} named")
    for a in args:
        a["type"] = a["type"].rstrip("?")
    return args


def element(tag, attrs, text, indent):
    pairs = "".join(f" {k}={quoteattr(str(v))}" for k, v in attrs if v != "")
    return f"{indent}<{tag}{pairs}>{escape(text)}</{tag}>\n"


def page_xml(name, block, registry, shared, qlookup, problems):
    entry = qlookup.get(name, {})
    digest = block.fields.get("digest") or entry.get("digest", "")
    description = block.fields.get("description", "")
    if not digest or not description:
        problems.append(f"{name}: no digest or description")
    out = '<?xml version="1.0" encoding="utf-8" standalone="yes"?>\n'
    out += f"<kvoobject name={quoteattr(name)}>\n"
    out += element("digest", [], digest, "\t")
    out += element("description", [], description, "\t")
    out += "\t<metadatalist>\n"
    for category in entry.get("category", []):
        out += element("metadata", [("name", "tag")], category, "\t\t")
    out += "\t</metadatalist>\n"
    out += "\t<arguments>\n"
    for a in block.args:
        out += element("argument", [("name", a["name"]), ("type", a["type"]),
                                    ("optional", 1 if a["optional"] else 0)], a["text"], "\t\t")
    out += "\t</arguments>\n"
    for tag, items in (("inlet", block.inlets), ("outlet", block.outlets)):
        out += f"\t<{tag}s>\n"
        for i in items:
            out += element(tag, [("index", i["name"]), ("type", i["type"])], i["text"], "\t\t")
        out += f"\t</{tag}s>\n"
    out += messages_xml(name, block, registry, problems)
    out += attributes_xml(name, block, registry, shared, problems)
    return out + "</kvoobject>\n"


def messages_xml(name, block, registry, problems):
    methods = registry.get("methods", {}) if registry else {}
    listed = [s for s in methods if s not in SYSTEM and not INLET_SELECTOR.match(s)]
    for s in listed:
        if s not in block.messages:
            problems.append(f"{name}: message {s} has no text")
    for s in block.messages:
        if registry and registry.get("class") and s not in methods:
            problems.append(f"{name}: message {s} is not the class's")
    out = "\t<messages>\n"
    for selector in sorted(block.messages, key=lambda s: (s not in listed, listed.index(s)
                                                          if s in listed else 0, s)):
        m = block.messages[selector]
        out += f"\t\t<message name={quoteattr(selector)}>\n"
        for a in message_args(selector, methods.get(selector), m["args"], name, problems):
            out += (f"\t\t\t<arg name={quoteattr(a['name'])} type={quoteattr(a['type'])} "
                    f"optional=\"{1 if a['optional'] else 0}\"/>\n")
        out += element("description", [], m["text"], "\t\t\t")
        out += "\t\t</message>\n"
    return out + "\t</messages>\n"


def attributes_xml(name, block, registry, shared, problems):
    attributes = registry.get("attributes", {}) if registry else {}
    for a in block.attributes:
        if a not in attributes:
            problems.append(f"{name}: attribute {a} is not the class's")
    out = "\t<attributes>\n"
    for attr in sorted(attributes):
        info = attributes[attr]
        attrs = info.get("attrs", {})
        text = (block.attributes.get(attr) or shared.attributes.get(attr) or {}).get("text")
        if not text:
            problems.append(f"{name}: attribute {attr} has no text")
            continue
        fields = [("name", attr), ("type", info.get("type", "")),
                  ("range", attr_range(attrs)), ("default", attrs.get("default", "")),
                  ("label", unquote(attrs.get("label", ""))),
                  ("category", attrs.get("category", ""))]
        if attrs.get("alias"):
            fields.append(("alias", attrs["alias"]))
        if attrs.get("invisible") == "1":
            fields.append(("invisible", 1))
        pairs = "".join(f" {k}={quoteattr(str(v))}" for k, v in fields if v != "")
        out += f"\t\t<attribute{pairs}>\n"
        out += element("description", [], text, "\t\t\t")
        out += "\t\t</attribute>\n"
    return out + "\t</attributes>\n"


def resolve_alias(name, blocks):
    block = blocks[name]
    other = block.fields.get("alias")
    if not other:
        return block
    if other not in blocks:
        sys.exit(f"{name}: alias of {other}, which has no block")
    base = blocks[other]
    copy = Block(name)
    copy.__dict__.update({k: v for k, v in base.__dict__.items() if k != "name"})
    copy.fields = dict(base.fields)
    copy.fields["description"] = (f"{name} makes an object of the class {other}. "
                                  + base.fields.get("description", ""))
    return copy


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    registry = json.load(open(sys.argv[1], encoding="utf-8"))
    check = "--check" in sys.argv[2:]
    blocks = read_texts()
    shared = blocks.pop(SHARED, Block(SHARED))
    qlookup = json.load(open(QLOOKUP, encoding="utf-8"))
    problems = [f"{n}: registered, no block" for n in registry if n not in blocks]
    problems += [f"{n}: a block, not registered" for n in blocks if n not in registry]
    pages = {}
    for name in sorted(set(registry) & set(blocks)):
        pages[name] = page_xml(name, resolve_alias(name, blocks), registry[name], shared,
                               qlookup, problems)
    if problems:
        sys.exit("\n".join(problems))
    changed = write_pages(pages, check)
    if check and changed:
        sys.exit("pages that would change: " + " ".join(changed))


def page_filename(name):
    """A help name as a file name: "%" and "/", which a file name cannot hold, as "%25" and "%2F"."""
    return name.replace("%", "%25").replace("/", "%2F") + ".vekref.xml"


def write_if_changed(path, text, check):
    """Whether the file differs from text; writes it then, unless only checking."""
    old = open(path, encoding="utf-8").read() if os.path.exists(path) else None
    if old == text:
        return False
    if not check:
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
    return True


def write_pages(pages, check):
    os.makedirs(PAGES, exist_ok=True)
    return [name for name, text in pages.items()
            if write_if_changed(os.path.join(PAGES, page_filename(name)), text, check)]


if __name__ == "__main__":
    main()
