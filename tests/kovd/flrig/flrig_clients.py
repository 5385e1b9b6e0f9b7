#!/usr/bin/python3
"""The calls flrig's clients make, against kovd's flrig door, each checked
for the value and the type the client relies on.

Usage: flrig_clients.py CLIENT PORT [RX_HZ TX_HZ]
  fldigi     fldigi 4.1's calls at connect, its polls, its sets and a key
  not1mm     not1mm's calls
  wavelog    WaveLogGate's calls
  hamlib     Hamlib's own FLRig client (python3-hamlib's model 4): the dial
             frequency, a mode, split with a transmit frequency, PTT on, off
Exit 0 when every call answered as the client needs, 77 when the Hamlib
binding is missing (a skip), 1 with the failed check on standard error."""
import sys
import xmlrpc.client


def fail(what):
    print(what, file=sys.stderr)
    sys.exit(1)


def check(condition, what):
    if not condition:
        fail(what)


def digits(value, what):
    check(isinstance(value, str) and value.isdigit(), what + ": not a string of digits: " + repr(value))
    return int(value)


def faults(call, what):
    try:
        call()
    except xmlrpc.client.Fault:
        return
    fail(what + ": answered, where a fault was due")


def proxy(port):
    # One ServerProxy keeps one HTTP/1.1 connection for all its calls.
    return xmlrpc.client.ServerProxy("http://127.0.0.1:" + port + "/RPC2")


def fldigi(port):
    rig = proxy(port)
    methods = rig.system.listMethods()
    for name in ["rig.get_xcvr", "rig.get_modes", "rig.get_bws", "rig.get_mode", "rig.get_bw",
                 "rig.get_vfo", "rig.get_smeter", "rig.get_notch", "rig.get_sideband",
                 "rig.get_pwrmeter", "rig.set_vfo", "rig.set_mode", "rig.set_bw", "rig.set_ptt"]:
        check(name in methods, "system.listMethods lacks " + name)
    check(isinstance(rig.rig.get_xcvr(), str) and rig.rig.get_xcvr() != "", "rig.get_xcvr")
    modes = rig.rig.get_modes()
    check(isinstance(modes, list) and all(isinstance(m, str) for m in modes), "rig.get_modes")
    bws = rig.rig.get_bws()
    check(isinstance(bws, list) and isinstance(bws[0], list) and bws[0][0] == "Bandwidth",
          "rig.get_bws: " + repr(bws))
    check(rig.rig.get_mode() in modes, "rig.get_mode is not one of rig.get_modes")
    # The polls, twice.
    for _ in range(2):
        digits(rig.rig.get_vfo(), "rig.get_vfo")
        meter = digits(rig.rig.get_smeter(), "rig.get_smeter")
        check(0 <= meter <= 100, "rig.get_smeter beyond 0..100: " + str(meter))
        check(isinstance(rig.rig.get_notch(), int), "rig.get_notch")
        faults(lambda: rig.rig.cwio_get_wpm(), "rig.cwio_get_wpm")
        check(rig.rig.get_mode() in modes, "rig.get_mode")
        check(rig.rig.get_sideband() in ("U", "L"), "rig.get_sideband")
        bw = rig.rig.get_bw()
        check(isinstance(bw, list) and len(bw) == 2 and all(isinstance(w, str) for w in bw),
              "rig.get_bw: " + repr(bw))
    # The sets fldigi makes, each read back.
    rig.rig.set_vfo(7070000.0)
    check(digits(rig.rig.get_vfo(), "rig.get_vfo") == 7070000, "rig.set_vfo did not hold")
    rig.rig.set_mode("LSB")
    check(rig.rig.get_mode() == "LSB", "rig.set_mode did not hold")
    check(rig.rig.get_sideband() == "L", "LSB's sideband")
    rig.rig.set_bw(500)
    check(rig.rig.get_bw()[0] == "500", "rig.set_bw(500): " + repr(rig.rig.get_bw()))
    rig.rig.set_ptt(1)
    check(rig.rig.get_ptt() == 1, "rig.get_ptt while keyed")
    check(isinstance(rig.rig.get_pwrmeter(), str), "rig.get_pwrmeter")
    rig.rig.set_ptt(0)
    check(rig.rig.get_ptt() == 0, "rig.get_ptt after the release")
    faults(lambda: rig.rig.set_mode("CW500"), "a mode not listed")


def not1mm(port):
    rig = proxy(port)
    check(isinstance(rig.main.get_version(), str), "main.get_version")
    digits(rig.rig.get_vfo(), "rig.get_vfo")
    modes = rig.rig.get_modes()
    check(rig.rig.get_mode() in modes, "rig.get_mode")
    check(isinstance(rig.rig.get_bw(), list), "rig.get_bw")
    check(isinstance(rig.rig.get_power(), int), "rig.get_power")
    check(rig.rig.get_ptt() == 0, "rig.get_ptt")
    rig.rig.set_frequency(7075000.0)
    check(digits(rig.rig.get_vfo(), "rig.get_vfo") == 7075000, "rig.set_frequency did not hold")
    rig.rig.set_mode("CW")
    check(rig.rig.get_mode() == "CW", "rig.set_mode(CW)")
    rig.rig.set_ptt(1)
    check(rig.rig.get_ptt() == 1, "rig.get_ptt while keyed")
    rig.rig.set_ptt(0)


def wavelog(port):
    rig = proxy(port)
    digits(rig.rig.get_vfo(), "rig.get_vfo")
    modes = rig.rig.get_modes()
    check(rig.rig.get_mode() in modes, "rig.get_mode")
    check(rig.rig.get_ptt() == 0, "rig.get_ptt")
    check(isinstance(rig.rig.get_power(), int), "rig.get_power")
    check(rig.rig.get_split() == 0, "rig.get_split")
    digits(rig.rig.get_vfoB(), "rig.get_vfoB")
    check(rig.rig.get_modeB() in modes, "rig.get_modeB")
    rig.rig.set_modeA("USB")
    check(rig.rig.get_mode() == "USB", "rig.set_modeA(USB)")
    rig.main.set_frequency(14074000.0)
    check(digits(rig.rig.get_vfo(), "rig.get_vfo") == 14074000, "main.set_frequency")
    rig.rig.set_vfoB(14080000.0)
    check(digits(rig.rig.get_vfoB(), "rig.get_vfoB") == 14080000, "rig.set_vfoB")
    check(digits(rig.rig.get_vfo(), "rig.get_vfo") == 14074000, "rig.set_vfoB moved VFO A")


def hamlib(port, rx_hz, tx_hz):
    try:
        import Hamlib
    except ImportError:
        print("no Hamlib binding (python3-hamlib)", file=sys.stderr)
        sys.exit(77)
    Hamlib.rig_set_debug(Hamlib.RIG_DEBUG_NONE)
    rig = Hamlib.Rig(4)  # FLRig
    rig.set_conf("rig_pathname", "127.0.0.1:" + port)
    rig.open()

    def ok(what):
        if rig.error_status != Hamlib.RIG_OK:
            fail(what + " failed: " + str(rig.error_status))

    ok("open")
    rig.set_freq(Hamlib.RIG_VFO_CURR, rx_hz)
    ok("set_freq")
    check(int(rig.get_freq(Hamlib.RIG_VFO_CURR)) == rx_hz, "get_freq after set_freq")
    rig.set_mode(Hamlib.RIG_MODE_USB, 2400)
    ok("set_mode USB")
    mode, width = rig.get_mode(Hamlib.RIG_VFO_CURR)
    check(mode == Hamlib.RIG_MODE_USB, "get_mode: " + str(mode))
    rig.set_split_vfo(Hamlib.RIG_SPLIT_ON, Hamlib.RIG_VFO_B)
    ok("set_split_vfo")
    rig.set_split_freq(Hamlib.RIG_VFO_B, tx_hz)
    ok("set_split_freq")
    rig.set_ptt(Hamlib.RIG_VFO_CURR, Hamlib.RIG_PTT_ON)
    ok("set_ptt on")
    check(rig.get_ptt(Hamlib.RIG_VFO_CURR) != Hamlib.RIG_PTT_OFF, "get_ptt while keyed")
    rig.set_ptt(Hamlib.RIG_VFO_CURR, Hamlib.RIG_PTT_OFF)
    ok("set_ptt off")
    rig.close()


def main():
    client, port = sys.argv[1], sys.argv[2]
    if client == "hamlib":
        hamlib(port, int(sys.argv[3]), int(sys.argv[4]))
    else:
        {"fldigi": fldigi, "not1mm": not1mm, "wavelog": wavelog}[client](port)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except xmlrpc.client.Fault as fault:
        fail("fault: " + str(fault))
