#!/usr/bin/python3
# Reads and works OwlTalk's windows from outside through AT-SPI (pyatspi), as
# a screen reader does. Run with DBUS_SESSION_BUS_ADDRESS naming the session
# bus that the program and the AT-SPI registry share. Every command waits
# (at most TIMEOUT seconds) for the window and node it names, and fails with
# status 1 and a line on standard error when they do not come.
#
#   tree WINDOW [ROWS]             the window's nodes, one a line:
#                                  indent, role|name|states|description|text|actions
#                                  (lists show their first ROWS rows, default 5)
#   wait WINDOW ROLE NAME [WHAT]   waits for the node (and, with WHAT, until
#                                  "state=STATE" holds, or "description~TEXT"
#                                  or "text~TEXT" has TEXT), and prints its line
#   do WINDOW ROLE NAME ACTION [WHAT]
#                                  does the action ("press", "toggle" ...)
#   type WINDOW ROLE NAME TEXT [WHAT]
#                                  replaces the node's text (editable text)
#                                  (with WHAT: of the first such node for
#                                  which it holds, as for wait)
#   gone WINDOW                    waits until no shown window has that name
#   focus ROLE NAME [ROLE NAME ...] listens to focus announcements: prints
#                                  "listening" once the listener is
#                                  registered, then a line "focus ROLE|NAME"
#                                  for each node that takes the focus, until
#                                  the named ones have come in that order
#
# ROLE is pyatspi's role name ("push button", "text", "list item" ...).

import sys
import time

import re
import pyatspi

TIMEOUT = 20.0
SHOWN_STATES = ("focused", "selected", "checked", "enabled", "editable", "focusable",
	"showing", "default", "multi line", "single line", "read only", "selectable")


def fresh(accessible):
	# The registry's client library keeps what it read; the program's tree
	# changes under it.
	try:
		accessible.clear_cache()
	except Exception:
		pass
	return accessible


def windows():
	desktop = pyatspi.Registry.getDesktop(0)
	for application in desktop:
		if application is None:
			continue
		fresh(application)
		for index in range(application.childCount):
			window = application.getChildAtIndex(index)
			if window is not None:
				yield fresh(window)


def named(window, name):
	# A conversation that got lines while it was not active carries their
	# count before its title: "(2) Ala (1234)".
	return window.name == name or re.fullmatch(r"\(\d+\) " + re.escape(name), window.name or "")


def find_window(name):
	for window in windows():
		if named(window, name) and window.getState().contains(pyatspi.STATE_SHOWING):
			return window
	return None


def states_of(accessible):
	names = [pyatspi.stateToString(state) for state in accessible.getState().getStates()]
	return ",".join(sorted(name for name in names if name in SHOWN_STATES))


def text_of(accessible):
	try:
		text = accessible.queryText()
	except NotImplementedError:
		return ""
	return text.getText(0, text.characterCount)


def actions_of(accessible):
	try:
		action = accessible.queryAction()
	except NotImplementedError:
		return ""
	return ",".join(action.getName(index) for index in range(action.nActions))


def walk(accessible, rows, depth=0):
	fresh(accessible)
	yield depth, accessible
	count = accessible.childCount
	role = accessible.getRoleName()
	if role == "list":
		count = min(count, rows)
	for index in range(count):
		child = accessible.getChildAtIndex(index)
		if child is not None:
			yield from walk(child, rows, depth + 1)


def line(depth, accessible):
	return "  " * depth + "|".join([accessible.getRoleName(), accessible.name,
		states_of(accessible), accessible.description, text_of(accessible),
		actions_of(accessible)])


def holds(accessible, what):
	if what is None:
		return True
	if what.startswith("state="):
		return what[len("state="):] in states_of(accessible).split(",")
	if what.startswith("description~"):
		return what[len("description~"):] in accessible.description
	if what.startswith("text~"):
		return what[len("text~"):] in text_of(accessible)
	raise ValueError("unknown condition " + what)


def find_node(window_name, role, name, what=None, rows=100000):
	window = find_window(window_name)
	if window is None:
		return None
	for _, accessible in walk(window, rows):
		if accessible.getRoleName() == role and accessible.name == name \
				and holds(accessible, what):
			return accessible
	return None


def wait_for(what, describe):
	deadline = time.monotonic() + TIMEOUT
	while True:
		try:
			found = what()
		except Exception as error:   # a node gone while it was read
			found = None
			last = error
		if found is not None:
			return found
		if time.monotonic() > deadline:
			sys.stderr.write("not found: %s\n" % describe)
			sys.exit(1)
		time.sleep(0.1)


def listen_for_focus(wanted):
	# Pairs (role, name) to be focused in turn; the registry's main loop
	# runs until they have all come, or TIMEOUT.
	from gi.repository import GLib
	remaining = list(wanted)
	outcome = {"status": 1}

	def focused(event):
		if event.detail1 != 1:
			return
		source = event.source
		try:
			role, name = source.getRoleName(), source.name
		except Exception:
			return
		print("focus %s|%s" % (role, name), flush=True)
		if remaining and remaining[0] == (role, name):
			remaining.pop(0)
			if not remaining:
				outcome["status"] = 0
				pyatspi.Registry.stop()

	def expired():
		sys.stderr.write("focus never came to: %s\n" % remaining)
		pyatspi.Registry.stop()
		return False

	pyatspi.Registry.registerEventListener(focused, "object:state-changed:focused")
	print("listening", flush=True)
	GLib.timeout_add_seconds(int(TIMEOUT), expired)
	pyatspi.Registry.start()
	return outcome["status"]


def main(arguments):
	command = arguments[0]
	if command == "focus":
		pairs = arguments[1:]
		return listen_for_focus(list(zip(pairs[0::2], pairs[1::2])))
	if command == "tree":
		rows = int(arguments[2]) if len(arguments) > 2 else 5
		window = wait_for(lambda: find_window(arguments[1]), "window " + arguments[1])
		for depth, accessible in walk(window, rows):
			print(line(depth, accessible))
		return 0
	if command == "gone":
		wait_for(lambda: True if find_window(arguments[1]) is None else None,
			"window still there: " + arguments[1])
		return 0
	window, role, name = arguments[1:4]
	what = None
	if command == "wait" and len(arguments) > 4:
		what = arguments[4]
	elif command in ("do", "type") and len(arguments) > 5:
		what = arguments[5]
	node = wait_for(lambda: find_node(window, role, name, what),
		"%s '%s' in %s %s" % (role, name, window, what or ""))
	if command == "wait":
		print(line(0, node))
		return 0
	if command == "do":
		action = node.queryAction()
		for index in range(action.nActions):
			if action.getName(index).lower() == arguments[4].lower():
				return 0 if action.doAction(index) else 1
		sys.stderr.write("no action %s: %s\n" % (arguments[4], actions_of(node)))
		return 1
	if command == "type":
		editable = node.queryEditableText()
		return 0 if editable.setTextContents(arguments[4]) else 1
	sys.stderr.write("unknown command %s\n" % command)
	return 2


if __name__ == "__main__":
	sys.exit(main(sys.argv[1:]))
