#!/usr/bin/env python3
"""Writes a consumer program that uses every public name of an installed kafx.

The declarations come from the compiler, not from a list kept by hand: clang
parses one file that includes every header installed under <include>/kafx,
and dumps its syntax tree as JSON. From the declarations made in those
headers the program
  - takes the address of every function and member function that the headers
    declare but do not define (those must come from the shared library),
    with its exact type, so that overloads are told apart;
  - refers to every constructor, destructor and non-public member function
    the same way, through its symbol name;
  - constructs and destroys one object of every class that can be made from
    outside (not abstract, a public constructor), with value-initialised
    arguments.
Linking it against libkafx.so fails with "undefined reference" for any
public name the library does not export. A declaration that the headers
make outside namespace kafx stops the script with its name.

usage: gen_link_test.py <clang++> <include dir> <output .cpp>
"""

import json
import os
import subprocess
import sys


def main():
    clang, include, output = sys.argv[1:4]
    include = os.path.realpath(include)
    root = os.path.join(include, "kafx") + os.sep
    headers = sorted(
        os.path.relpath(os.path.join(d, f), include)
        for d, _, files in os.walk(root)
        for f in files
        if f.endswith(".h"))
    if not headers:
        sys.exit("no headers under " + root)
    source = "".join('#include "%s"\n' % h for h in headers)
    dump = subprocess.run(
        [clang, "-std=c++17", "-x", "c++", "-fsyntax-only", "-I", include, "-Xclang", "-ast-dump=json", "-"],
        input=source.encode(), stdout=subprocess.PIPE, check=True).stdout
    tree = json.loads(dump)

    walker = Walker(root)
    walker.visit_scope(tree, [], top=True)
    if walker.outside:
        sys.exit("declared outside namespace kafx: " + ", ".join(walker.outside))
    write(output, headers, walker)
    print("%s: %d functions, %d symbols, %d classes constructed, from %d headers" %
          (output, len(walker.functions), len(walker.symbols), len(walker.classes), len(headers)))


class Walker:
    def __init__(self, root):
        self.root = root
        self.file = ""  # the JSON dump names a file only when it changes
        self.functions = []  # (expression type, qualified name)
        self.symbols = []  # (mangled name, what)
        self.classes = []  # (qualified name, [parameter types])
        self.seen = set()
        self.outside = []  # "kind name" of what the headers declare at global scope

    # The file of a node, following the dump's "same file as before" rule:
    # every location printed updates the current file, in document order.
    def track(self, node):
        def see(loc):
            if not isinstance(loc, dict):
                return
            for key in ("spellingLoc", "expansionLoc"):
                if key in loc:
                    see(loc[key])
            if "file" in loc:
                self.file = loc["file"]
        loc = node.get("loc", {})
        see(loc)
        here = self.file
        if "expansionLoc" in loc and "file" in loc["expansionLoc"]:
            here = loc["expansionLoc"]["file"]
        rng = node.get("range", {})
        see(rng.get("begin"))
        see(rng.get("end"))
        return here

    def walk_rest(self, node):
        # Keeps the file tracking right through nodes we do not look at.
        for child in node.get("inner", []):
            self.track(child)
            self.walk_rest(child)

    def ours(self, file):
        return os.path.realpath(file).startswith(self.root) if file else False

    def visit_scope(self, node, scope, top=False):
        for child in node.get("inner", []):
            file = self.track(child)
            kind = child.get("kind")
            name = child.get("name", "")
            if top and self.ours(file) and kind != "UsingDirectiveDecl" \
                    and not (kind == "NamespaceDecl" and name == "kafx"):
                self.outside.append("%s %s" % (kind, name or "(unnamed)"))
            if kind == "NamespaceDecl":
                if name in ("", "detail") or name.startswith("_") or name == "std":
                    self.walk_rest(child)
                else:
                    self.visit_scope(child, scope + [name])
            elif kind == "LinkageSpecDecl":
                self.visit_scope(child, scope)
            elif kind == "FunctionDecl" and self.ours(file):
                self.function(child, scope)
                self.walk_rest(child)
            elif kind == "CXXRecordDecl" and self.ours(file) and child.get("completeDefinition") and name:
                self.record(child, scope + [name])
            else:
                self.walk_rest(child)

    @staticmethod
    def defined_here(node):
        return (node.get("inline") or node.get("constexpr") or node.get("explicitlyDeleted")
                or node.get("explicitlyDefaulted") or node.get("pure")
                or any(c.get("kind") == "CompoundStmt" for c in node.get("inner", [])))

    def function(self, node, scope):
        if self.defined_here(node) or node.get("storageClass") == "static":
            return
        mangled = node.get("mangledName")
        if not mangled or mangled in self.seen:
            return
        self.seen.add(mangled)
        qualified = "::" + "::".join(scope + [node["name"]])
        self.functions.append((pointer_type(node["type"]["qualType"], None), qualified))

    def record(self, node, scope):
        qualified = "::" + "::".join(scope)
        data = node.get("definitionData", {})
        access = "private" if node.get("tagUsed") == "class" else "public"
        constructors = []
        abstract = bool(data.get("isAbstract"))
        for child in node.get("inner", []):
            self.track(child)
            kind = child.get("kind")
            if kind == "AccessSpecDecl":
                access = child.get("access", access)
                continue
            if kind == "CXXRecordDecl" and child.get("completeDefinition") and child.get("name") \
                    and child.get("name") != scope[-1] and access == "public":
                self.record(child, scope + [child["name"]])
                continue
            if kind not in ("CXXMethodDecl", "CXXConstructorDecl", "CXXDestructorDecl", "CXXConversionDecl"):
                self.walk_rest(child)
                continue
            if kind == "CXXConstructorDecl" and access == "public" and not child.get("explicitlyDeleted"):
                params = [p["type"]["qualType"] for p in child.get("inner", []) if p.get("kind") == "ParmVarDecl"]
                # Copies and moves (also "a copy at another place") need an
                # object of the class to start with.
                own = scope[-1]
                # (Parameter types name it qualified: kafx::KaLightBulb.)
                if not any(own in [w.split("::")[-1] for w in p.replace("&", " ").replace("*", " ").split()]
                           for p in params):
                    constructors.append(params)
            self.walk_rest(child)
            if self.defined_here(child) or access == "private":
                continue
            mangled = child.get("mangledName")
            if not mangled or mangled in self.seen:
                continue
            self.seen.add(mangled)
            if kind in ("CXXMethodDecl", "CXXConversionDecl") and access == "public":
                static = child.get("storageClass") == "static"
                self.functions.append(
                    (pointer_type(child["type"]["qualType"], None if static else qualified),
                     qualified + "::" + child["name"]))
            else:
                self.symbols.append((mangled, "%s %s of %s" % (access, kind[3:-4].lower(), qualified)))
        if not abstract and constructors:
            self.classes.append((qualified, min(constructors, key=len)))
        elif not abstract and not data.get("hasUserDeclaredConstructor"):
            self.classes.append((qualified, []))  # an aggregate or implicitly constructible


def pointer_type(function_type, owner):
    """'bool (int, int) const' as 'bool (*)(int, int)' or 'bool (Owner::*)(int, int) const'."""
    depth = 0
    for i, ch in enumerate(function_type):
        if ch in "<[":
            depth += 1
        elif ch in ">]":
            depth -= 1
        elif ch == "(" and depth == 0:
            head, tail = function_type[:i].rstrip(), function_type[i:]
            return "%s (%s*)%s" % (head, owner + "::" if owner else "", tail)
    raise ValueError("not a function type: " + function_type)


def write(output, headers, walker):
    lines = [
        "// Generated by tests/install/gen_link_test.py from the installed headers; do not edit.",
        "#include <cstdio>",
        "#include <type_traits>",
        "",
    ]
    lines += ['#include "%s"' % h for h in headers]
    lines += [
        "",
        "namespace {",
        "",
        "// A value-initialised argument of any type: references bind to a kept object.",
        "template <class T>",
        "T Arg() {",
        "  static std::remove_cv_t<std::remove_reference_t<T>> value{};",
        "  return static_cast<T>(value);",
        "}",
        "",
        "}  // namespace",
        "",
    ]
    for i, (mangled, what) in enumerate(walker.symbols):
        lines.append('extern "C" void kafx_symbol_%d() __asm__("%s");  // %s' % (i, mangled, what))
    lines += ["", "int main() {", "  int taken = 0;"]
    for type_, name in walker.functions:
        lines.append("  { volatile auto address = static_cast<%s>(&%s); taken += address != nullptr; }" % (type_, name))
    for i in range(len(walker.symbols)):
        lines.append("  { void (*volatile address)() = &kafx_symbol_%d; taken += address != nullptr; }" % i)
    for name, params in walker.classes:
        args = ", ".join("Arg<%s>()" % p for p in params)
        lines.append("  { %s object%s; (void)object; }" % (name, "(" + args + ")" if args else ""))
    lines += [
        '  std::printf("link test: %%d functions and symbols linked, %d classes constructed\\n", taken);' %
        len(walker.classes),
        "  return taken == %d ? 0 : 1;" % (len(walker.functions) + len(walker.symbols)),
        "}",
        "",
    ]
    with open(output, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
