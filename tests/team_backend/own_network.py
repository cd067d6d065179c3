"""A network of the test's own: a network namespace joined to this machine
by a veth pair on a private /30 that nothing else here uses, so that a peer
can be beyond loopback without leaving the machine. Needs root."""

import ipaddress
import os
import re
import subprocess


# The test network's /30 is picked from here.
TEST_RANGE = ipaddress.ip_network("10.231.0.0/16")


def ip(*args, check=True):
    return subprocess.run(["ip", *args], capture_output=True, text=True, check=check)


def free_subnet():
    """A /30 of TEST_RANGE that no address or route of this machine touches.
    The search starts at a place of this run's own, so that parallel runs
    do not reach for the same one."""
    taken = [ipaddress.ip_network(found, strict=False)
             for args in (("addr", "show"), ("route", "show", "table", "all"))
             for found in re.findall(r"\b\d+\.\d+\.\d+\.\d+(?:/\d+)?\b", ip("-o", "-4", *args).stdout)]
    subnets = list(TEST_RANGE.subnets(new_prefix=30))
    start = os.getpid() % len(subnets)
    for subnet in subnets[start:] + subnets[:start]:
        if not any(subnet.overlaps(net) for net in taken):
            return subnet
    return None


class OwnNetwork:
    """A network namespace joined to this machine by a veth pair: `address`
    is the machine's end, `namespace` holds the other. Named with this
    run's pid so that parallel runs keep apart."""

    def __init__(self):
        pid = os.getpid()
        self.namespace, self.host_link, self.peer_link = f"tvtb-{pid}", f"tvtb{pid}h", f"tvtb{pid}n"
        self.address = None

    def make(self):
        """Returns why it could not be made, or None."""
        made = ip("netns", "add", self.namespace, check=False)
        if made.returncode != 0:
            return f"cannot make a network namespace: {made.stderr.strip()}"
        made = ip("link", "add", self.host_link, "type", "veth", "peer", "name", self.peer_link,
                  "netns", self.namespace, check=False)
        if made.returncode != 0:
            return f"cannot make a veth pair: {made.stderr.strip()}"
        subnet = free_subnet()
        if subnet is None:
            return f"no /30 of {TEST_RANGE} is free on this machine"
        host, peer = list(subnet.hosts())
        self.address = str(host)
        ip("addr", "add", f"{host}/30", "dev", self.host_link)
        ip("link", "set", self.host_link, "up")
        ip("-n", self.namespace, "addr", "add", f"{peer}/30", "dev", self.peer_link)
        ip("-n", self.namespace, "link", "set", self.peer_link, "up")
        ip("-n", self.namespace, "link", "set", "lo", "up")
        return None

    def remove(self):
        # Deleting the namespace takes its end of the pair, and with it the
        # machine's end and its address; the link is removed by name too in
        # case the namespace never got its end.
        ip("netns", "del", self.namespace, check=False)
        ip("link", "del", self.host_link, check=False)
        assert self.namespace not in ip("netns", "list").stdout.split()
        assert ip("link", "show", self.host_link, check=False).returncode != 0
