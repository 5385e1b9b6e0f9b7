// Every set of both doors, rigctld and the panel's API, against radiosim for
// both radios: kovd's answer, what it reads back through both doors, and
// what the radio holds once kovd has closed the port, all held to one row.
#include <csignal>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tests/kovd/kovd_test.h"

namespace kovdtest {
namespace {

using testsupport::RadioChannel;

enum class Radio { Ft990, Ft736 };
enum class Door { Rigctld, Panel };

const std::string kFt990Seed = "vfo a frequency 14195000 mode 1 filter 0 clarifier 0\n"
                               "vfo b frequency 7050000 mode 0 filter 1 clarifier 0\n"
                               "memory 5 frequency 10136000 mode 3 filter 2 clarifier -300\n";
const std::string kFt736Seed = "frequency 145000000 mode 0\n";

// What the radio holds after the row: its current VFO's values (the
// FT-736R's frequency and mode only) and, where the row writes one, a
// memory channel's.
struct Held {
    Held() = default;
    Held(char vfo_, RadioChannel values_, int channel_ = -1, RadioChannel memory_ = {})
        : vfo(vfo_), values(values_), channel(channel_), memory(memory_) {}
    char vfo = 'a';
    RadioChannel values;
    int channel = -1;
    RadioChannel memory;
};

const Held kFt990AsSeeded{'a', {14195000, 1, 0, 0, 0, 0}};
const Held kFt736AsSeeded{'a', {145000000, 0, 0, 0, 0, 0}};

const RadioChannel kFt990SeededA{14195000, 1, 0, 0, 0, 0};
const RadioChannel kFt990SeededB{7050000, 0, 1, 0, 0, 0};

Held Ft990Tuned(int64_t hertz) { return {'a', {hertz, 1, 0, 0, 0, 0}}; }
Held Ft736Tuned(int64_t hertz) { return {'a', {hertz, 0, 0, 0, 0, 0}}; }

// One command through each door; a door without it leaves its text empty.
struct DoorRow {
    const char *name;
    Radio radio;
    const char *rigctld; // lines sent
    const char *rigctldReply;
    const char *panelPath;
    const char *panelBody;
    int panelStatus;
    // Both doors' views then show `held`; else they are as before the row.
    bool accepted;
    Held held;
    // FT-990: the radio has VFO B selected itself, and kovd is told so.
    bool radioOnB = false;
    // The panel selects this VFO first ({"vfo": ...}), as rigctld's lines do.
    const char *panelVfo = nullptr;
};

// clang-format off
const DoorRow kRows[] = {
    // Frequencies: down to the 10 Hz step, the top of each range, one past it.
    {"Ft990Frequency", Radio::Ft990, "F 7074055", "RPRT 0\n",
     "/api/set", R"({"item":"frequency","value":7074055})", 200, true, Ft990Tuned(7074050)},
    {"Ft990FrequencyNine", Radio::Ft990, "F 9", "RPRT -1\n",
     "/api/set", R"({"item":"frequency","value":9})", 400, false, kFt990AsSeeded},
    {"Ft990FrequencyTop", Radio::Ft990, "F 29999999", "RPRT 0\n",
     "/api/set", R"({"item":"frequency","value":29999999})", 200, true, Ft990Tuned(29999990)},
    {"Ft990FrequencyPastTop", Radio::Ft990, "F 30000000", "RPRT -1\n",
     "/api/set", R"({"item":"frequency","value":30000000})", 400, false, kFt990AsSeeded},
    {"Ft990FrequencyTen", Radio::Ft990, "F 10", "RPRT -1\n",
     "/api/set", R"({"item":"frequency","value":10})", 400, false, kFt990AsSeeded},
    {"Ft990FrequencyBelowBottom", Radio::Ft990, "F 99999", "RPRT -1\n",
     "/api/set", R"({"item":"frequency","value":99999})", 400, false, kFt990AsSeeded},
    {"Ft990FrequencyBottom", Radio::Ft990, "F 100000", "RPRT 0\n",
     "/api/set", R"({"item":"frequency","value":100000})", 200, true, Ft990Tuned(100000)},
    {"Ft736Frequency", Radio::Ft736, "F 145074055", "RPRT 0\n",
     "/api/set", R"({"item":"frequency","value":145074055})", 200, true, Ft736Tuned(145074050)},
    // The FT-736R tunes only within its band modules: 50-54, 144-148,
    // 220-225, 430-450 and 1240-1300 MHz.
    {"Ft736FrequencyHf", Radio::Ft736, "F 7074055", "RPRT -1\n",
     "/api/set", R"({"item":"frequency","value":7074055})", 400, false, kFt736AsSeeded},
    {"Ft736FrequencyBetweenBands", Radio::Ft736, "F 600000000", "RPRT -1\n",
     "/api/set", R"({"item":"frequency","value":600000000})", 400, false, kFt736AsSeeded},
    {"Ft736FrequencyBelow2m", Radio::Ft736, "F 143999999", "RPRT -1\n",
     "/api/set", R"({"item":"frequency","value":143999999})", 400, false, kFt736AsSeeded},
    {"Ft736Frequency2mBottom", Radio::Ft736, "F 144000000", "RPRT 0\n",
     "/api/set", R"({"item":"frequency","value":144000000})", 200, true, Ft736Tuned(144000000)},
    {"Ft736Frequency2mTop", Radio::Ft736, "F 147999999", "RPRT 0\n",
     "/api/set", R"({"item":"frequency","value":147999999})", 200, true, Ft736Tuned(147999990)},
    {"Ft736FrequencyPast2m", Radio::Ft736, "F 148000000", "RPRT -1\n",
     "/api/set", R"({"item":"frequency","value":148000000})", 400, false, kFt736AsSeeded},
    {"Ft736FrequencyBelow23cm", Radio::Ft736, "F 1239999999", "RPRT -1\n",
     "/api/set", R"({"item":"frequency","value":1239999999})", 400, false, kFt736AsSeeded},
    {"Ft736Frequency23cmBottom", Radio::Ft736, "F 1240000000", "RPRT 0\n",
     "/api/set", R"({"item":"frequency","value":1240000000})", 200, true, Ft736Tuned(1240000000)},
    {"Ft736FrequencyNine", Radio::Ft736, "F 9", "RPRT -1\n",
     "/api/set", R"({"item":"frequency","value":9})", 400, false, kFt736AsSeeded},
    {"Ft736FrequencyTop", Radio::Ft736, "F 1299999999", "RPRT 0\n",
     "/api/set", R"({"item":"frequency","value":1299999999})", 200, true, Ft736Tuned(1299999990)},
    {"Ft736FrequencyPastTop", Radio::Ft736, "F 1300000000", "RPRT -1\n",
     "/api/set", R"({"item":"frequency","value":1300000000})", 400, false, kFt736AsSeeded},
    // Mode, passband, filter, VFO, clarifier.
    {"Ft990Mode", Radio::Ft990, "M CW 500", "RPRT 0\n",
     "/api/set", R"({"item":"mode","value":"CW 500"})", 200, true,
     {'a', {14195000, 3, 0, 0, 0, 0}}},
    {"Ft990Filter", Radio::Ft990, "M USB 500", "RPRT 0\n",
     "/api/set", R"({"item":"filter","value":"500 Hz"})", 200, true,
     {'a', {14195000, 1, 2, 0, 0, 0}}},
    {"Ft990PassbandBelowOne", Radio::Ft990, "M USB -5", "RPRT -1\n",
     nullptr, nullptr, 0, false, kFt990AsSeeded},
    {"Ft736Mode", Radio::Ft736, "M CW 0", "RPRT 0\n",
     "/api/set", R"({"item":"mode","value":"CW"})", 200, true,
     {'a', {145000000, 2, 0, 0, 0, 0}}},
    {"Ft990Vfo", Radio::Ft990, "V VFOB", "RPRT 0\n",
     "/api/vfo", R"({"vfo":"B"})", 200, true, {'b', {7050000, 0, 1, 0, 0, 0}}},
    // The FT-990 takes sets only on the VFO selected on the radio itself:
    // the other is read from the download, and never set.
    {"Ft990VfoBSet", Radio::Ft990, "V VFOB\nF 3600000", "RPRT 0\nRPRT -11\n",
     "/api/set", R"({"item":"frequency","value":3600000})", 400, true, {'b', kFt990SeededB},
     false, R"({"vfo":"B"})"},
    {"Ft990VfoBStore", Radio::Ft990, "V VFOB\nE 12\nG FROM_VFO", "RPRT 0\nRPRT 0\nRPRT -11\n",
     "/api/memory/12", "{}", 400, true, {'b', kFt990SeededB, 12, {}}, false, R"({"vfo":"B"})"},
    {"Ft990RadioOnB", Radio::Ft990, "F 3600000", "RPRT 0\n",
     "/api/set", R"({"item":"frequency","value":3600000})", 200, true,
     {'b', {3600000, 0, 1, 0, 0, 0}}, true},
    {"Ft990RadioOnBVfoASet", Radio::Ft990, "V VFOA\nF 3600000", "RPRT 0\nRPRT -11\n",
     "/api/set", R"({"item":"frequency","value":3600000})", 400, true, {'a', kFt990SeededA},
     true, R"({"vfo":"A"})"},
    {"Ft736Vfo", Radio::Ft736, "V VFOB", "RPRT -11\n",
     "/api/vfo", R"({"vfo":"B"})", 400, false, kFt736AsSeeded},
    {"Ft990Clarifier", Radio::Ft990, "J -120", "RPRT 0\n",
     "/api/set", R"({"item":"clarifier","value":-120})", 200, true,
     {'a', {14195000, 1, 0, -120, 0, 0}}},
    {"Ft990ClarifierPastTop", Radio::Ft990, "J 10000", "RPRT -1\n",
     "/api/set", R"({"item":"clarifier","value":10000})", 400, false, kFt990AsSeeded},
    {"Ft736Clarifier", Radio::Ft736, "J -120", "RPRT -11\n",
     "/api/set", R"({"item":"clarifier","value":-120})", 400, false, kFt736AsSeeded},
    // Memory: store the VFO, store values of their own, recall.
    {"Ft990StoreVfo", Radio::Ft990, "E 12\nG FROM_VFO", "RPRT 0\nRPRT 0\n",
     "/api/memory/12", "{}", 200, true,
     {'a', {14195000, 1, 0, 0, 0, 0}, 12, {14195000, 1, 0, 0, 0, 0}}},
    {"Ft990StoreValues", Radio::Ft990, "H 12 7074055 USB 2400 -50", "RPRT 0\n",
     "/api/memory/12", R"({"frequency":7074055,"mode":"USB","clarifier":-50})", 200, true,
     {'a', {14195000, 1, 0, 0, 0, 0}, 12, {7074050, 1, 0, -50, 0, 0}}},
    {"Ft990StoreNine", Radio::Ft990, "H 12 9 USB 2400 0", "RPRT -1\n",
     "/api/memory/12", R"({"frequency":9})", 400, false,
     {'a', {14195000, 1, 0, 0, 0, 0}, 12, {}}},
    {"Ft990StoreBelowBottom", Radio::Ft990, "H 12 99999 USB 2400 0", "RPRT -1\n",
     "/api/memory/12", R"({"frequency":99999})", 400, false,
     {'a', {14195000, 1, 0, 0, 0, 0}, 12, {}}},
    {"Ft990StorePastTop", Radio::Ft990, "H 12 30000000 USB 2400 0", "RPRT -1\n",
     "/api/memory/12", R"({"frequency":30000000})", 400, false,
     {'a', {14195000, 1, 0, 0, 0, 0}, 12, {}}},
    {"Ft990Recall", Radio::Ft990, "E 5\nG TO_VFO", "RPRT 0\nRPRT 0\n",
     "/api/memory/5/recall", "", 200, true,
     {'a', {10136000, 3, 2, -300, 0, 0}, 5, {10136000, 3, 2, -300, 0, 0}}},
    {"Ft990RecallEmpty", Radio::Ft990, "E 7\nG TO_VFO", "RPRT 0\nRPRT -1\n",
     "/api/memory/7/recall", "", 400, false, kFt990AsSeeded},
    {"Ft736Store", Radio::Ft736, "E 1", "RPRT -11\n",
     "/api/memory/1", "{}", 400, false, kFt736AsSeeded},
    {"Ft736Recall", Radio::Ft736, "G TO_VFO", "RPRT -11\n",
     "/api/memory/1/recall", "", 400, false, kFt736AsSeeded},
};
// clang-format on

struct DoorCase {
    const DoorRow *row;
    Door door;
};

std::vector<DoorCase> Cases() {
    std::vector<DoorCase> cases;
    for (const DoorRow &row : kRows) {
        if (row.rigctld != nullptr) cases.push_back({&row, Door::Rigctld});
        if (row.panelPath != nullptr) cases.push_back({&row, Door::Panel});
    }
    return cases;
}

int LinesIn(const std::string &text) {
    int lines = 0;
    for (char c : text)
        lines += c == '\n' ? 1 : 0;
    return lines;
}

// What kovd says the radio holds, through each door.
struct KovdView {
    Held rigctld; // the frequency, clarifier and VFO (and channel) rigctld reads
    Held panel;   // every value the panel's state gives
};

class DoorTableTest : public KovdTest, public ::testing::WithParamInterface<DoorCase> {
protected:
    bool Ft990() const { return GetParam().row->radio == Radio::Ft990; }

    KovdView View(int channel) {
        KovdView view;
        LineClient client(Port());
        const std::string frequency = client.Ask("f");
        // \get_vfo_info's first line is the frequency too.
        EXPECT_EQ(client.Ask("\\get_vfo_info", 5).substr(0, frequency.size()), frequency);
        view.rigctld.values.frequency = std::stoll(frequency);
        if (Ft990()) {
            view.rigctld.vfo = client.Ask("v") == "VFOB\n" ? 'b' : 'a';
            view.rigctld.values.clarifier = std::stoll(client.Ask("j"));
        }
        if (channel >= 0) {
            std::istringstream lines(client.Ask("h " + std::to_string(channel), 5));
            std::string line;
            std::getline(lines, line);
            std::getline(lines, line);
            view.rigctld.channel = channel;
            view.rigctld.memory.frequency = std::stoll(line);
        }
        const auto answer = testsupport::GetFromPanel(Kovd().PanelPort(), "/api/state");
        EXPECT_EQ(answer.status, 200);
        const nlohmann::json state = nlohmann::json::parse(answer.body, nullptr, false);
        if (!state.is_object()) {
            ADD_FAILURE() << "the panel's state: " << answer.body;
            return view;
        }
        const int current = state["currentVfo"].get<int>();
        view.panel.vfo = current == 1 ? 'b' : 'a';
        auto channelOf = [this](const nlohmann::json &values) {
            return RadioChannel{values["frequency"].get<int64_t>(),
                                values["mode"].get<int64_t>(),
                                Ft990() ? values["filter"].get<int64_t>() : 0,
                                Ft990() ? values["clarifier"].get<int64_t>() : 0,
                                0,
                                0};
        };
        view.panel.values = channelOf(state["vfos"][current]);
        if (channel >= 0) {
            view.panel.channel = channel;
            view.panel.memory = channelOf(state["memories"][channel]);
        }
        return view;
    }

    // The radio's own state once kovd has closed the port.
    Held RadioHolds(int channel) {
        const testsupport::RadioState state = Radio().State();
        Held held;
        if (!Ft990()) {
            const auto fields = state.Statement("frequency");
            held.values.frequency = std::stoll(fields.at("frequency"));
            held.values.mode = std::stoll(fields.at("mode"));
            return held;
        }
        // The VFO kovd names; the other keeps its seed whatever the row did
        // (the FT-990's sets reach the VFO selected on the radio, and kovd
        // makes them only there).
        held.vfo = GetParam().row->held.vfo;
        held.values = state.Vfo(held.vfo);
        held.values.switchA = held.values.switchB = 0;
        RadioChannel other = state.Vfo(held.vfo == 'a' ? 'b' : 'a');
        other.switchA = other.switchB = 0;
        EXPECT_EQ(other, held.vfo == 'a' ? kFt990SeededB : kFt990SeededA) << "the other VFO";
        if (channel >= 0) {
            held.channel = channel;
            held.memory = state.Memory(channel);
            held.memory.switchA = held.memory.switchB = 0;
        }
        return held;
    }
};

void ExpectSame(const Held &seen, const Held &expected, const std::string &where) {
    EXPECT_EQ(seen.vfo, expected.vfo) << where;
    EXPECT_EQ(seen.values, expected.values) << where;
    EXPECT_EQ(seen.memory, expected.memory) << where;
}

// rigctld reads the frequency, the clarifier, the VFO and a channel's
// frequency; the rest of its view is the expected one.
Held AsRigctldReads(Held held, bool ft990) {
    Held read;
    read.vfo = ft990 ? held.vfo : 'a';
    read.values.frequency = held.values.frequency;
    read.values.clarifier = ft990 ? held.values.clarifier : 0;
    read.channel = held.channel;
    read.memory.frequency = held.memory.frequency;
    return read;
}

TEST_P(DoorTableTest, TheAnswerAndBothDoorsReadWhatTheRadioHolds) {
    const DoorRow &row = *GetParam().row;
    const std::string seed =
        Ft990() ? kFt990Seed + (row.radioOnB ? "current-vfo b\n" : "") : kFt736Seed;
    ASSERT_TRUE(StartRadio(Ft990() ? "ft990" : "ft736r", kQuickLine, seed));
    std::vector<std::string> options = {"--http", "127.0.0.1:0"};
    if (row.radioOnB) options.insert(options.end(), {"--radio-vfo", "b"});
    ASSERT_TRUE(StartKovd(Ft990() ? "kov_ft99" : "kov_ft73", options));
    const int channel = Ft990() ? row.held.channel : -1;
    if (!Ft990()) {
        // The FT-736R cannot be read: kovd knows its values once it has set them.
        LineClient client(Port());
        EXPECT_EQ(client.Ask("F 145000000\nM LSB 0", 2), "RPRT 0\nRPRT 0\n");
    }
    const KovdView before = View(channel);

    if (GetParam().door == Door::Rigctld) {
        LineClient client(Port());
        EXPECT_EQ(client.Ask(row.rigctld, LinesIn(row.rigctldReply)), row.rigctldReply);
    } else {
        if (row.panelVfo != nullptr) {
            const auto selected =
                testsupport::PostToPanel(Kovd().PanelPort(), "/api/vfo", row.panelVfo);
            EXPECT_EQ(selected.status, 200) << selected.body;
        }
        const auto answer =
            testsupport::PostToPanel(Kovd().PanelPort(), row.panelPath, row.panelBody);
        EXPECT_EQ(answer.status, row.panelStatus) << answer.body;
        if (row.panelStatus != 200) {
            EXPECT_NE(answer.body.find("\"error\""), std::string::npos);
        }
    }

    // A refused command changes nothing kovd says; an accepted one, what
    // the radio holds, through either door.
    const KovdView after = View(channel);
    if (row.accepted) {
        ExpectSame(after.rigctld, AsRigctldReads(row.held, Ft990()), "rigctld's view");
        ExpectSame(after.panel, row.held, "the panel's view");
    } else {
        ExpectSame(after.rigctld, before.rigctld, "rigctld's view");
        ExpectSame(after.panel, before.panel, "the panel's view");
    }
    EXPECT_EQ(Kovd().Stop(SIGTERM), 0);
    EXPECT_EQ(Radio().Finish(), 0);
    ExpectSame(RadioHolds(channel), row.held, "radiosim's state");
}

std::string CaseName(const ::testing::TestParamInfo<DoorCase> &info) {
    return std::string(info.param.row->name) +
           (info.param.door == Door::Rigctld ? "ThroughRigctld" : "ThroughPanel");
}

INSTANTIATE_TEST_SUITE_P(Rows, DoorTableTest, ::testing::ValuesIn(Cases()), CaseName);

} // namespace
} // namespace kovdtest
