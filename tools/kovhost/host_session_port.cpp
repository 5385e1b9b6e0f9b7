// kovhost's open, close, status and record: the port's life, with the
// device lock that keeps a second host off the radio, and the FT-990's
// status download, announced, timed and never trusted when implausible.
#include "tools/kovhost/host_session.h"

#include <chrono>
#include <cstdlib>

#include <fmt/format.h>

#include "tools/hostlib/port_device.h"
#include "tools/hostlib/status_check.h"

namespace kovhost {

std::string HostSession::Open(int port) {
    if (session_.IsOpen()) return fmt::format("COM{} is already open: close it first", port_);
    if (module_.Layout() == nullptr)
        return fmt::format("kovhost does not know the record of module '{}' (it knows kov_ft99 "
                           "and kov_ft73)",
                           module_.ModuleName());
    if (!options_.device.empty())
        setenv(hostlib::PortVariable(port).c_str(), options_.device.c_str(), 1);
    const std::string device = hostlib::PortDevicePath(port);
    if (device.empty())
        return fmt::format("cannot open COM{0}: COM{0} has no device of its own; set {1} or give "
                           "--device",
                           port, hostlib::PortVariable(port));
    const std::string where = fmt::format("COM{} ({})", port, device);
    // A second host on the same radio would garble both sessions' frames.
    // A device that cannot even be opened to lock it is left to KOVOpen,
    // which reports why.
    std::string lockMessage;
    if (lock_.Acquire(device, &lockMessage) == hostlib::DeviceLock::Result::Busy)
        return fmt::format("cannot open {}: {}", where, lockMessage);
    if (auto error = OpenPort(static_cast<uint8_t>(port), where); !error.empty()) {
        lock_.Release();
        return error;
    }
    port_ = port;
    Say(fmt::format("opened COM{}", port));
    return {};
}

std::string HostSession::OpenPort(uint8_t port, const std::string &where) {
    const hostlib::OpenResult result = session_.Open(port);
    haveRecord_ = true;
    if (!result.opened)
        return fmt::format("cannot open {}: KOVOpen failed with {}", where,
                           DescribeError(result.error));
    return {};
}

std::string HostSession::Close() {
    if (auto error = RequireOpen(); !error.empty()) return error;
    // The handle is spent either way.
    const hostlib::CloseResult closed = session_.Close();
    lock_.Release();
    if (!closed.closed)
        return fmt::format("closing COM{} failed: KOVClose returned 0, {}", port_,
                           DescribeError(closed.error));
    Say(fmt::format("closed COM{}", port_));
    return {};
}

hostlib::StatusAnswer HostSession::QueryStatus(std::optional<int32_t> vfo) {
    if (!session_.NextQueryDownloads()) return session_.QueryStatus(vfo);
    // Marked before it is announced, so that a Ctrl-C after the announcement
    // is told what it waits for.
    const LongDriverCall call;
    if (!options_.quiet) {
        out_ << fmt::format(
            "downloading the radio's status ({} bytes, about {} s on a real "
            "radio) ... ",
            hostlib::kFt990StatusBytes,
            std::chrono::round<std::chrono::seconds>(hostlib::kFt990DownloadTime).count());
        FlushOutput();
    }
    const hostlib::StatusAnswer answer = session_.QueryStatus(vfo);
    Say(fmt::format("done in {:.1f} s", answer.took.count()));
    return answer;
}

std::string HostSession::Status(const Command &command) {
    if (auto error = RequireOpen(); !error.empty()) return error;
    const RecordLayout &layout = *module_.Layout();
    if (command.vfo) {
        const std::vector<DecodedItem> current = DecodedRecord();
        const DecodedItem *vfo = FindNamedItem(current, "Vfo");
        if (vfo == nullptr || vfo->kind == KIND_NOT_OFFERED)
            return fmt::format("{} offers no VFO choice", layout.moduleName);
    }
    const hostlib::StatusAnswer answer = QueryStatus(command.vfo);
    const bool download = answer.downloaded;
    if (download) {
        if (auto error = CheckDownload(); !error.empty()) return error;
    }
    const std::vector<DecodedItem> items = DecodedRecord();
    std::string vfoText =
        download ? "not written (this call downloaded the status)" : "not written";
    if (answer.vfo) vfoText = DescribeChoice(module_.Strings(), kVfoNamesId, *answer.vfo);
    out_ << Labelled("VFO byte", vfoText);
    out_ << FormatNamedValues(items, module_.Strings());
    if (answer.result != 1) return fmt::format("KOVQueryStatus returned {}", answer.result);
    if (&layout == &Ft736Layout())
        Say("(kov_ft73 never reads the radio: the record holds what was last set)");

    // No FT-990 tunes to 0 Hz: 0 Hz after a download means nothing came back.
    const DecodedItem *frequency = FindNamedItem(items, "Frequency");
    if (download && frequency != nullptr && frequency->value == 0) {
        const std::string note = "the status download brought back 0 Hz: the radio did not answer";
        if (options_.requireAnswer) return note;
        err_ << "kovhost: warning: " << note << "\n";
    }
    return {};
}

// A garbled download must never pass for the radio's state: one more open
// and download, and if that is no better, the port is closed.
std::string HostSession::CheckDownload() {
    const std::string where = fmt::format("COM{} ({})", port_, hostlib::PortDevicePath(port_));
    hostlib::RetryHooks hooks;
    hooks.reopening = [&](const std::string &why) {
        err_ << fmt::format("kovhost: the status download is implausible ({}); reopening {} to "
                            "download it again\n",
                            why, where);
    };
    hooks.download = [&] { (void)QueryStatus(); };
    const hostlib::DownloadVerdict verdict =
        session_.TrustDownload([&] { return session_.RecordProblem(); }, hooks);
    using Outcome = hostlib::DownloadVerdict::Outcome;
    if (verdict.outcome == Outcome::Trusted) return {};
    lock_.Release();
    haveRecord_ = false;
    if (verdict.outcome == Outcome::ReopenFailed)
        return fmt::format("cannot open {}: KOVOpen failed with {}", where,
                           DescribeError(verdict.openError));
    return fmt::format("the status download was implausible again ({}): the radio's state is "
                       "unknown; closed {}",
                       verdict.why, where);
}

std::string HostSession::ShowRecord(bool allItems) {
    if (module_.Layout() == nullptr)
        return fmt::format("kovhost does not know the record of module '{}'", module_.ModuleName());
    if (!haveRecord_) return "no record yet: use 'open PORT' first";
    out_ << FormatRecord(*module_.Layout(), DecodedRecord(), module_.Strings(), allItems);
    return {};
}

} // namespace kovhost
