// One host session with a loaded driver module: the port handle, the host's
// transceiver record, and the commands that drive the entry points, one
// file for each family of commands (see host_session.cpp).
#ifndef KOVHOST_HOST_SESSION_H
#define KOVHOST_HOST_SESSION_H

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "tools/hostlib/device_lock.h"
#include "tools/hostlib/driver_module.h"
#include "tools/hostlib/module_session.h"
#include "tools/kovhost/command_parser.h"
#include "tools/kovhost/interrupt.h"
#include "tools/kovhost/record_format.h"

namespace kovhost {

using hostlib::BindBy;
using hostlib::DriverModule;
using hostlib::ExportRow;

struct SessionOptions {
    bool quiet = false;        // no confirmations of actions
    bool keepOpen = false;     // leave the port open at the end
    bool requireAnswer = true; // a status download that brought nothing back fails
    bool unchecked = false;    // pass values without checking the record's bounds
    bool echo = false;         // show each command before what it prints
    std::string device;        // the device for the port of each open ("": KOV_COM<n>)
};

class HostSession {
public:
    HostSession(const DriverModule &module, std::ostream &out, std::ostream &err,
                SessionOptions options);

    // Runs one command. Returns "" on success, else the reason it failed.
    std::string Run(const Command &command);

    bool QuitRequested() const { return quit_; }
    // The calibration that turns S-meter readings into S-units.
    void SetSMeterScale(const hostlib::SMeterScale &scale) { session_.SetSMeterScale(scale); }
    // With the echo option, writes the command as typed, so that a
    // transcript shows what each block of output answers.
    void Echo(const std::string &commandText);

    // The end of the session: closes an open port unless told to keep it.
    // Returns "" on success, else the reason.
    std::string Finish();

    // Once the output could not be written (a full disk, a closed pipe):
    // true, and the sentence saying why, handed out once.
    bool OutputFailed() const { return outputErrno_ != 0; }
    std::string TakeOutputError();

private:
    std::string Dispatch(const Command &command);
    std::string Help(const std::string &topic);

    // Open, close, status and record (host_session_port.cpp).
    std::string Open(int port);
    std::string OpenPort(uint8_t port, const std::string &where);
    std::string CheckDownload();
    std::string Close();
    std::string Status(const Command &command);
    std::string ShowRecord(bool allItems);

    // The data items and the VFO (host_session_items.cpp).
    std::string Set(const Command &command);
    std::string SetVfo(const ItemValue &value);
    std::string Get(DataItem item);
    std::string GetVfo();

    // Memory channels (host_session_memory.cpp).
    std::string MemWrite(const Command &command);
    std::string MemRead(int channel);
    std::string MemList(int first, int last);

    std::string SMeter(const Command &command); // host_session_smeter.cpp

    // What the module tells of itself (host_session_module.cpp).
    std::string Name();
    std::string LastError();
    std::string Exports();
    std::string Strings();

    std::string RequireOpen() const;
    // KOVQueryStatus on the host's record, with `vfo` chosen first. The first
    // call after an open of kov_ft99 downloads the radio's status: it says
    // so and how long it took.
    hostlib::StatusAnswer QueryStatus(std::optional<int32_t> vfo = std::nullopt);
    std::vector<DecodedItem> DecodedRecord() const;
    // Checks and converts a value typed for a named record item.
    std::string ResolveValue(const char *itemName, const char *word, const ItemValue &value,
                             int32_t *result) const;
    std::string QueryChannel(int channel, ChannelFields *fields);
    void Say(const std::string &text);
    // Flushes the output and keeps the reason of a first failure.
    void FlushOutput();

    const DriverModule &module_;
    std::ostream &out_;
    std::ostream &err_;
    SessionOptions options_;

    // The handle and the host's record.
    hostlib::ModuleSession session_;
    bool haveRecord_ = false; // an open has filled the record
    int port_ = 0;
    bool quit_ = false;
    int outputErrno_ = 0;
    bool outputErrorTaken_ = false;
    hostlib::DeviceLock lock_; // held while the port is open
};

} // namespace kovhost

#endif
