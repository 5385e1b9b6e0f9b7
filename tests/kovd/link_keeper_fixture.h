// What the link keeper's tests share: a sink that applies every update at
// once, a keeper over the fake driver, and a device path that names one
// file, then another, or none.
#ifndef KOV_TESTS_KOVD_LINK_KEEPER_FIXTURE_H
#define KOV_TESTS_KOVD_LINK_KEEPER_FIXTURE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/fake_driver.h"
#include "tools/kovd/link_keeper.h"

namespace kovd::keepertest {

using namespace std::chrono_literals;
using fake::DownloadKind;
using fake::FakeDriver;
using Clock = LinkKeeper::Clock;
using P = LinkPhase;

// Applies every update at once, as the core does on its loop thread.
class AppliedState final : public StateSink {
public:
    void Publish(std::function<void(RadioState &)> update, Change change) override {
        update(state);
        if (change.kind == ChangeKind::Link) phases.push_back(state.phase);
        if (change.kind == ChangeKind::Whole) ++wholeUpdates;
    }

    RadioState state;
    std::vector<LinkPhase> phases;
    int wholeUpdates = 0;
};

inline LinkOptions On(std::string device, int port, std::chrono::seconds refreshEvery = 0s) {
    LinkOptions options;
    options.device = std::move(device);
    options.port = port;
    options.refreshEvery = refreshEvery;
    return options;
}

struct Keeper {
    explicit Keeper(FakeDriver::Radio radio = FakeDriver::Radio::Ft990,
                    LinkOptions options = On("", 3))
        : driver(radio), keeper(driver, sink, std::move(options)) {
        keeper.OnReady([this] { ++readies; });
    }

    // Opens, then forgets what the first open published.
    void OpenReady() {
        ASSERT_EQ(keeper.OpenFirst(), "");
        sink.phases.clear();
        driver.calls.clear();
    }

    void LoseLine() {
        driver.lineUp = false;
        ASSERT_FALSE(keeper.CheckLine());
        driver.lineUp = true;
        sink.phases.clear();
        driver.calls.clear();
    }

    FakeDriver driver;
    AppliedState sink;
    LinkKeeper keeper;
    int readies = 0;
};

// A device whose path is a link, pointed at one file and then at another,
// as a device node is made again when a radio's adapter comes back.
class MovingDevice {
public:
    MovingDevice() {
        directory_ = std::filesystem::temp_directory_path() /
                     ("kovd-keeper-" + std::to_string(getpid()) + "-" + std::to_string(next_++));
        std::filesystem::create_directories(directory_);
        for (const char *name : {"a", "b"})
            std::ofstream(directory_ / name) << "device\n";
        MoveTo("a");
    }
    ~MovingDevice() { std::filesystem::remove_all(directory_); }

    std::string Path() const { return directory_ / "tty"; }
    std::string File(const char *name) const { return directory_ / name; }
    void MoveTo(const char *name) {
        std::filesystem::remove(Path());
        std::filesystem::create_symlink(File(name), Path());
    }
    void Remove() { std::filesystem::remove(Path()); }

    // Options for a keeper on the device, holding the lock on it as kovd
    // does from its start.
    LinkOptions Options() {
        LinkOptions options = On(Path(), 3);
        options.lock = lock;
        options.lockPath = Path();
        std::string why;
        EXPECT_EQ(lock->Acquire(Path(), &why), hostlib::DeviceLock::Result::Locked) << why;
        return options;
    }

    std::shared_ptr<hostlib::DeviceLock> lock = std::make_shared<hostlib::DeviceLock>();

private:
    static inline int next_ = 0;
    std::filesystem::path directory_;
};

inline std::string InUse(const std::string &path) {
    return path + " is in use by another program (pid " + std::to_string(getpid()) + ")";
}

} // namespace kovd::keepertest

#endif
