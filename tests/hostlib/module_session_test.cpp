// The driver session over the loaded FT-990 module and radiosim: what a
// reload of the module does to what a radio that does not answer reads as.
#include "tools/hostlib/module_session.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/pseudo_terminal.h"
#include "tests/support/radiosim_process.h"

namespace hostlib {
namespace {

constexpr int kPort = 9;

std::unique_ptr<DriverModule> LoadFt990() {
    std::string error;
    auto module = DriverModule::Load(KOV_FT99_MODULE_PATH, BindBy::Name, &error);
    EXPECT_TRUE(module) << error;
    return module;
}

// Opens, downloads and closes; what the download left in the record.
ChannelFields OpenDownloadClose(ModuleSession &session, std::string *problem) {
    const OpenResult opened = session.Open(kPort);
    EXPECT_TRUE(opened.opened) << "error " << opened.error;
    if (!opened.opened) return {};
    session.Download(0);
    *problem = session.DownloadProblem();
    const ChannelFields fields = session.Current();
    EXPECT_TRUE(session.Close().closed);
    return fields;
}

// The driver overwrites its status image only with bytes that arrive: a
// radio that stays silent on the next open reads as the last radio did,
// unless the module is loaded afresh first.
TEST(ModuleSession, OnlyAReloadedDriverReadsASilentRadioAsSilent) {
    auto module = LoadFt990();
    ASSERT_TRUE(module);
    ModuleSession session(std::move(module));
    std::string problem;
    {
        testsupport::RadioSimProcess radio("ft990", {"--pace-step-ms", "0"},
                                           "vfo a frequency 3456000 mode 1\n");
        ASSERT_TRUE(radio.Started()) << radio.StartError();
        radio.AssignPort(kPort);
        EXPECT_EQ(OpenDownloadClose(session, &problem).frequency, 3456000);
        EXPECT_EQ(problem, "");
        radio.Finish();
    }
    testsupport::RadioSimProcess silent(
        "ft990", {"--pace-step-ms", "0", "--silent", "--exit-after-close", "2"});
    ASSERT_TRUE(silent.Started()) << silent.StartError();
    silent.AssignPort(kPort);

    EXPECT_EQ(OpenDownloadClose(session, &problem).frequency, 3456000)
        << "the driver as it was: the last radio's values";
    EXPECT_EQ(problem, "") << "and they look like an answer";

    EXPECT_EQ(session.Reload(), "");
    EXPECT_EQ(OpenDownloadClose(session, &problem).frequency, 0);
    EXPECT_EQ(problem, "VFO A reads 0 Hz: the radio did not answer");
    silent.Finish();
    EXPECT_EQ(session.ModuleName(), "kov_ft99");
    EXPECT_EQ(session.RadioName(), "Yaesu FT-990 Transceiver");
}

TEST(ModuleSession, AReloadIsRefusedWhereItCannotMakeTheDriverFresh) {
    auto module = LoadFt990();
    ASSERT_TRUE(module);
    {
        ModuleSession borrowed(*module);
        EXPECT_EQ(borrowed.Reload(), "the driver module is not this session's to reload");
    }
    ModuleSession session(std::move(module));
    {
        // Another handle keeps the module mapped, its state with it.
        const auto other = LoadFt990();
        ASSERT_TRUE(other);
        EXPECT_EQ(session.Reload(), std::string("the driver module ") + KOV_FT99_MODULE_PATH +
                                        " stays loaded elsewhere, so its state is not fresh");
        EXPECT_FALSE(session.Open(kPort).opened) << "no driver to open with";
    }
    EXPECT_EQ(session.Reload(), "") << "once nothing else holds it";
    EXPECT_EQ(session.Module().ModuleName(), "kov_ft99");

    // An open port is never reloaded under the driver's feet.
    PseudoTerminal line;
    ASSERT_TRUE(line.Ok());
    line.BindTo(kPort);
    ASSERT_TRUE(session.Open(kPort).opened);
    EXPECT_EQ(session.Reload(), "the driver cannot be reloaded while its port is open");
    EXPECT_TRUE(session.Close().closed);
}

} // namespace
} // namespace hostlib
