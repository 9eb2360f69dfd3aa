#!/usr/bin/env python3
"""What a screen reader sees of a running application, over AT-SPI (pyatspi).

  atspi_probe.py tree APP              prints the application's windows as JSON: each
                                       node's role, name, states, value and actions
  atspi_probe.py press APP WINDOW NAME runs the first action of the node called NAME in
                                       the window called WINDOW (exit 3 when not found)

APP is the application's name on the bus (the executable's name for a Qt program).
Exit 2 when the application is not (yet) registered.
"""
import json
import sys

import pyatspi

MAX_DEPTH = 40


def find_application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        if application is not None and application.name == name:
            return application
    return None


def describe(node, depth=0):
    described = {
        "role": node.getRoleName(),
        "name": node.name,
        "states": sorted(pyatspi.stateToString(s) for s in node.getState().getStates()),
        "children": [],
    }
    try:
        described["value"] = node.queryValue().currentValue
    except NotImplementedError:
        pass
    try:
        action = node.queryAction()
        described["actions"] = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        pass
    if depth < MAX_DEPTH:
        for index in range(node.childCount):
            child = node.getChildAtIndex(index)
            if child is not None:
                described["children"].append(describe(child, depth + 1))
    return described


def find_named(node, name, depth=0):
    if node.name == name and depth > 0:
        return node
    if depth >= MAX_DEPTH:
        return None
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        found = child is not None and find_named(child, name, depth + 1)
        if found:
            return found
    return None


def main(argv):
    if len(argv) < 3 or argv[1] not in ("tree", "press"):
        print(__doc__, file=sys.stderr)
        return 64
    application = find_application(argv[2])
    if application is None:
        return 2
    windows = [application.getChildAtIndex(i) for i in range(application.childCount)]
    windows = [w for w in windows if w is not None]
    if argv[1] == "tree":
        print(json.dumps([describe(w) for w in windows], ensure_ascii=False))
        return 0
    if len(argv) != 5:
        return 64
    for window in windows:
        if window.name != argv[3]:
            continue
        target = find_named(window, argv[4])
        if target is None:
            continue
        target.queryAction().doAction(0)
        return 0
    return 3


if __name__ == "__main__":
    sys.exit(main(sys.argv))
