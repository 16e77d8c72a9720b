#!/usr/bin/python3
"""An outside program driving the messaging client over D-Bus.

Reads one command a line from standard input and answers with one line:
  wait-connected                 -> "connected True" once Connected reads true
  get <property>                 -> "get <property> <value>"
  introspect <path>              -> "introspect <interface names...>"
  register <path>                -> "id <n>" (a plug-in object of ours at <path>)
  unregister <id>                -> "unregistered"
  wait-process <path> <text>     -> "process <path> <calls>" once a Process at <path> carried <text>
  count <path>                   -> "count <path> <calls>"
  send <xml>                     -> "sent" or "error <name> <text>"
  find-presence <jid>            -> "presence <object path>"
  presence-xml <path>            -> "xml <text>" or "error <name> <text>"
  wait-gone <path>               -> "gone <name> <text>" once the presence object fails
  call <signature> <member> ...  -> "reply <values>" or "error <name> <text>"
  quit
Every wait is bounded (20 s), and ends with "timeout" when it runs out.
"""
import asyncio
import sys

from dbus_next import Message, MessageType, Variant
from dbus_next.aio import MessageBus
from dbus_next.service import ServiceInterface, method

SERVICE = "org.zarn.Mivo"
CONTROLLER = "/Controller"
CTRL_IFACE = "ZODIZID.IMIVOController"
WAIT = 20.0


class Plugin(ServiceInterface):
    def __init__(self):
        super().__init__("ZODIZID.IMIVOPlugin")
        self.calls = []
        self.changed = asyncio.Event()

    @method()
    def Process(self, xpath: "s", event: "s", xml: "s"):
        self.calls.append((xpath, event, xml))
        self.changed.set()


def out(line):
    # Error texts are Chinese: UTF-8 whatever the locale says.
    sys.stdout.buffer.write((line + "\n").encode("utf-8"))
    sys.stdout.flush()


async def call(bus, path, iface, member, signature="", body=None):
    reply = await bus.call(Message(destination=SERVICE, path=path, interface=iface, member=member,
                                   signature=signature, body=body or []))
    return reply


def describe(reply):
    if reply.message_type == MessageType.ERROR:
        return "error %s %s" % (reply.error_name, reply.body[0] if reply.body else "")
    return None


async def get_property(bus, path, iface, name):
    reply = await call(bus, path, "org.freedesktop.DBus.Properties", "Get", "ss", [iface, name])
    err = describe(reply)
    return (None, err) if err else (reply.body[0].value, None)


async def until(predicate, interval=0.05):
    loop = asyncio.get_running_loop()
    end = loop.time() + WAIT
    while loop.time() < end:
        result = await predicate()
        if result:
            return result
        await asyncio.sleep(interval)
    return None


async def main():
    bus = await MessageBus().connect()
    plugins = {}
    loop = asyncio.get_running_loop()
    while True:
        line = await loop.run_in_executor(None, sys.stdin.readline)
        if not line:
            break
        words = line.rstrip("\n").split(" ")
        cmd, args = words[0], words[1:]
        if cmd == "quit":
            break
        if cmd == "wait-connected":
            async def connected():
                value, _ = await get_property(bus, CONTROLLER, CTRL_IFACE, "Connected")
                return value is True
            out("connected True" if await until(connected) else "timeout")
        elif cmd == "get":
            value, err = await get_property(bus, CONTROLLER, CTRL_IFACE, args[0])
            out(err or "get %s %s" % (args[0], value))
        elif cmd == "introspect":
            node = await bus.introspect(SERVICE, args[0])
            out("introspect " + " ".join(i.name for i in node.interfaces))
        elif cmd == "register":
            plugin = plugins.get(args[0])
            if plugin is None:
                plugin = plugins[args[0]] = Plugin()
                bus.export(args[0], plugin)
            reply = await call(bus, CONTROLLER, CTRL_IFACE, "RegisterCallback", "so", ["/packet/message", args[0]])
            out(describe(reply) or "id %d" % reply.body[0])
        elif cmd == "unregister":
            reply = await call(bus, CONTROLLER, CTRL_IFACE, "UnRegisterCallback", "i", [int(args[0])])
            out(describe(reply) or "unregistered")
        elif cmd == "wait-process":
            plugin = plugins[args[0]]
            text = " ".join(args[1:])

            async def seen():
                return any(text in xml for _, _, xml in plugin.calls)
            ok = await until(seen, 0.02)
            out("process %s %d" % (args[0], len(plugin.calls)) if ok else "timeout")
        elif cmd == "count":
            out("count %s %d" % (args[0], len(plugins[args[0]].calls)))
        elif cmd == "send":
            reply = await call(bus, CONTROLLER, CTRL_IFACE, "Send", "s", [" ".join(args)])
            out(describe(reply) or "sent")
        elif cmd == "find-presence":
            _, err = await get_property(bus, CONTROLLER, CTRL_IFACE, "PPDB")
            if err:
                out(err)
                continue
            reply = await call(bus, "/PPDB", "ZODIZID.IMIVOPPDB", "Find", "ss", [args[0], ""])
            out(describe(reply) or "presence %s" % reply.body[0])
        elif cmd == "presence-xml":
            reply = await call(bus, args[0], "ZODIZID.IMIVOPresence", "xml")
            out(describe(reply) or "xml %s" % reply.body[0])
        elif cmd == "wait-gone":
            async def gone():
                reply = await call(bus, args[0], "ZODIZID.IMIVOPresence", "xml")
                return describe(reply)
            result = await until(gone)
            out("gone" + result[len("error"):] if result else "timeout")
        elif cmd == "call":
            signature, member = args[0] if args[0] != "-" else "", args[1]
            values = []
            for kind, text in zip(signature, args[2:]):
                values.append(int(text) if kind in "ix" else (text == "true") if kind == "b" else text)
            reply = await call(bus, CONTROLLER, CTRL_IFACE, member, signature, values)
            out(describe(reply) or "reply " + " ".join(str(v) for v in reply.body))
        else:
            out("unknown command " + cmd)
    bus.disconnect()


asyncio.run(main())
