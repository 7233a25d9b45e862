#!/usr/bin/python3
"""Drops files on an X window the way a file manager does: as the source of an XDND drag that
offers them as text/uri-list, through Xlib itself.

    xdnd_drop.py WINDOW_ID ROOT_X ROOT_Y URI...

Sends XdndEnter and XdndPosition for the point (ROOT_X, ROOT_Y) on the screen to WINDOW_ID, hands
the list over when the window asks for it (the XdndSelection), and drops once the window has said
it takes the drop (XdndStatus). Ends with 0 once the window says it has finished (XdndFinished),
with 1 and the reason on stderr when it refuses the drop or does not answer within ten seconds.
"""
import ctypes
import select
import sys
import time

x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
c_long, c_ulong, c_int, c_void_p = ctypes.c_long, ctypes.c_ulong, ctypes.c_int, ctypes.c_void_p

CLIENT_MESSAGE, SELECTION_REQUEST, SELECTION_NOTIFY = 33, 30, 31
XDND_VERSION = 5


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int),
                ("display", c_void_p), ("window", c_ulong), ("message_type", c_ulong),
                ("format", c_int), ("l", c_long * 5)]


class SelectionRequest(ctypes.Structure):
    _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int),
                ("display", c_void_p), ("owner", c_ulong), ("requestor", c_ulong),
                ("selection", c_ulong), ("target", c_ulong), ("property", c_ulong),
                ("time", c_ulong)]


class SelectionNotify(ctypes.Structure):
    _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int),
                ("display", c_void_p), ("requestor", c_ulong), ("selection", c_ulong),
                ("target", c_ulong), ("property", c_ulong), ("time", c_ulong)]


class Event(ctypes.Union):
    _fields_ = [("type", c_int), ("client", ClientMessage), ("request", SelectionRequest),
                ("notify", SelectionNotify), ("pad", c_long * 24)]


x11.XOpenDisplay.restype = c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = c_ulong
x11.XDefaultRootWindow.argtypes = [c_void_p]
x11.XInternAtom.restype = c_ulong
x11.XInternAtom.argtypes = [c_void_p, ctypes.c_char_p, c_int]
x11.XCreateSimpleWindow.restype = c_ulong
x11.XCreateSimpleWindow.argtypes = [c_void_p, c_ulong, c_int, c_int, ctypes.c_uint,
                                    ctypes.c_uint, ctypes.c_uint, c_ulong, c_ulong]
x11.XSetSelectionOwner.argtypes = [c_void_p, c_ulong, c_ulong, c_ulong]
x11.XSendEvent.argtypes = [c_void_p, c_ulong, c_int, c_long, ctypes.POINTER(Event)]
x11.XChangeProperty.argtypes = [c_void_p, c_ulong, c_ulong, c_ulong, c_int, c_int,
                                ctypes.c_char_p, c_int]
x11.XNextEvent.argtypes = [c_void_p, ctypes.POINTER(Event)]
x11.XPending.argtypes = [c_void_p]
x11.XFlush.argtypes = [c_void_p]
x11.XConnectionNumber.argtypes = [c_void_p]


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    target = int(sys.argv[1], 0)
    x, y = int(sys.argv[2]), int(sys.argv[3])
    uri_list = "".join(uri + "\r\n" for uri in sys.argv[4:]).encode()

    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("xdnd_drop: cannot open the display")

    def atom(name):
        return x11.XInternAtom(display, name.encode(), 0)

    enter, position, status, drop, finished, selection, copy, uri_type = (
        atom(name) for name in ("XdndEnter", "XdndPosition", "XdndStatus", "XdndDrop",
                                "XdndFinished", "XdndSelection", "XdndActionCopy",
                                "text/uri-list"))
    source = x11.XCreateSimpleWindow(display, x11.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0,
                                     0)
    x11.XSetSelectionOwner(display, selection, source, 0)

    def send(message_type, *longs):
        event = Event()
        event.client.type = CLIENT_MESSAGE
        event.client.window = target
        event.client.message_type = message_type
        event.client.format = 32
        for index, value in enumerate(longs):
            event.client.l[index] = value
        x11.XSendEvent(display, target, 0, 0, ctypes.byref(event))
        x11.XFlush(display)

    def answer(request):
        # The window asks for the list: put it on the window's property and tell it so.
        reply = Event()
        reply.notify.type = SELECTION_NOTIFY
        reply.notify.requestor = request.requestor
        reply.notify.selection = request.selection
        reply.notify.target = request.target
        reply.notify.time = request.time
        reply.notify.property = 0
        if request.target == uri_type:
            x11.XChangeProperty(display, request.requestor, request.property, uri_type, 8, 0,
                                uri_list, len(uri_list))
            reply.notify.property = request.property
        x11.XSendEvent(display, request.requestor, 0, 0, ctypes.byref(reply))
        x11.XFlush(display)

    def wait_for(message_type):
        deadline = time.time() + 10
        connection = x11.XConnectionNumber(display)
        while time.time() < deadline:
            while x11.XPending(display):
                event = Event()
                x11.XNextEvent(display, ctypes.byref(event))
                if event.type == SELECTION_REQUEST:
                    answer(event.request)
                elif event.type == CLIENT_MESSAGE and event.client.message_type == message_type:
                    return event.client
            select.select([connection], [], [], 0.1)
        return None

    send(enter, source, XDND_VERSION << 24, uri_type, 0, 0)
    send(position, source, 0, (x << 16) | y, 0, copy)
    reply = wait_for(status)
    if reply is None:
        sys.exit("xdnd_drop: the window did not answer the drag (no XdndStatus)")
    if not reply.l[1] & 1:
        sys.exit("xdnd_drop: the window refuses the drop")
    send(drop, source, 0, 0)
    if wait_for(finished) is None:
        sys.exit("xdnd_drop: the window did not finish the drop (no XdndFinished)")
    print("xdnd_drop: dropped", " ".join(sys.argv[4:]))


main()
