#!/usr/bin/env python3
"""Another client of the user on the session bus at ADDRESS.

  bus_peer.py ADDRESS presence SHOW STATUS
      sends the presence signal of org.zarn.Mivo.Broadcast as a client does
  bus_peer.py ADDRESS action DESTINATION MACRO
      calls the XMPPAction of the client DESTINATION with MACRO"""
import asyncio
import sys

from dbus_next import Message, MessageType
from dbus_next.aio import MessageBus


async def main():
    address, command = sys.argv[1], sys.argv[2]
    bus = await MessageBus(bus_address=address).connect()
    if command == "presence":
        await bus.send(Message.new_signal("/Presence", "org.zarn.Mivo.Broadcast", "Presence", "sss",
                                          [bus.unique_name, sys.argv[3], sys.argv[4]]))
    else:
        reply = await bus.call(Message(destination=sys.argv[3], path="/XMPPAction",
                                       interface="org.zarn.Mivo.XMPPAction", member="Execute",
                                       signature="s", body=[sys.argv[4]]))
        if reply.message_type == MessageType.ERROR:
            sys.exit(reply.error_name)
    bus.disconnect()


asyncio.run(asyncio.wait_for(main(), 20))
