#!/usr/bin/python3
"""One transmission as a digital-mode program makes it through Hamlib's
network client (model 2): the dial frequency, the data mode, split with a transmit frequency,
PTT on, PTT off. Usage: hamlib_transmission.py PORT RX_HZ TX_HZ. Exit 0 when
every call succeeded, 77 when the Hamlib binding is missing (a skip), 1
with the failed call on standard error otherwise."""
import sys

try:
    import Hamlib
except ImportError:
    print("no Hamlib binding (python3-hamlib)", file=sys.stderr)
    sys.exit(77)


def main():
    port, rx_hz, tx_hz = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    Hamlib.rig_set_debug(Hamlib.RIG_DEBUG_NONE)
    rig = Hamlib.Rig(Hamlib.RIG_MODEL_NETRIGCTL)
    rig.set_conf("rig_pathname", "127.0.0.1:" + port)
    rig.open()

    def check(what):
        if rig.error_status != Hamlib.RIG_OK:
            print(what + " failed: " + str(rig.error_status), file=sys.stderr)
            sys.exit(1)

    check("open")
    rig.set_freq(Hamlib.RIG_VFO_CURR, rx_hz)
    check("set_freq")
    rig.set_mode(Hamlib.RIG_MODE_PKTUSB)
    check("set_mode PKTUSB")
    rig.set_split_vfo(Hamlib.RIG_SPLIT_ON, Hamlib.RIG_VFO_B)
    check("set_split_vfo")
    rig.set_split_freq(Hamlib.RIG_VFO_B, tx_hz)
    check("set_split_freq")
    rig.set_ptt(Hamlib.RIG_VFO_CURR, Hamlib.RIG_PTT_ON_DATA)
    check("set_ptt on")
    keyed = rig.get_ptt(Hamlib.RIG_VFO_CURR)
    check("get_ptt")
    if keyed == Hamlib.RIG_PTT_OFF:
        print("get_ptt said not keyed while keyed", file=sys.stderr)
        sys.exit(1)
    rig.set_ptt(Hamlib.RIG_VFO_CURR, Hamlib.RIG_PTT_OFF)
    check("set_ptt off")
    rig.close()
    return 0


sys.exit(main())
