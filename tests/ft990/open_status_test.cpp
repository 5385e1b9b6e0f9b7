// kov_ft99's open and close, the once-per-open status download and the
// choice of VFO copy.
#include "tests/ft990/ft990_fixture.h"

#include "ft990/ft990_encoding.h"

namespace ft990test {
namespace {

using fake::Service;

// ---- KOVOpen ----------------------------------------------------------------

TEST_F(Ft990Test, OpenWritesTheFixedRecordAndBothCopies) {
    // The fill makes every byte that KOVOpen fails to write visible, including the ones that
    // should be zero.
    host_.fill(0xCD);
    ASSERT_EQ(KOVOpen(&handle_, 1, host_.data()), 1u);
    EXPECT_EQ(host_, ExpectedDefaultRecord());
    EXPECT_EQ(CopyBytes(0), ExpectedDefaultRecord());
    // Copy 1 also starts with Vfo value 0; it becomes 1 when a download maps the blocks.
    EXPECT_EQ(CopyBytes(1), ExpectedDefaultRecord());
    EXPECT_EQ(KOVGetLastError(), 0u);
    // Opening does not download. The flag stays 0, and that makes the first KOVQueryStatus ask the
    // radio.
    EXPECT_EQ(StatusDownloaded, 0);
}

TEST_F(Ft990Test, OpenSendsThreeFramesOneByteAtATimeAfterTheSettleDelay) {
    ASSERT_EQ(KOVOpen(&handle_, 1, host_.data()), 1u);
    // The opening sequence is opcode 0x00 with no parameters, then 0x0E and 0x04, each with 1 in
    // the fourth byte.
    Bytes expected = Frame(0x00, 0x00, 0x00, 0x00, 0x00);
    for (const Bytes &frame :
         {Frame(0x00, 0x00, 0x00, 0x01, 0x0E), Frame(0x00, 0x00, 0x00, 0x01, 0x04)})
        expected.insert(expected.end(), frame.begin(), frame.end());
    EXPECT_EQ(fake::WrittenBytes(), expected);
    EXPECT_EQ(fake::WriteSizes(), std::vector<uint32_t>(15, 1));
    EXPECT_TRUE(fake::CallsOf(Service::Read).empty());
    // The frames follow the 100 ms settle delay.
    const auto &calls = fake::Calls();
    // calls.size() stands for "no sleep found", which the ASSERT_LT below rejects before the index
    // is used. If there were several sleeps, the last would count.
    size_t sleepAt = calls.size();
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].service == Service::Sleep) sleepAt = i;
    ASSERT_LT(sleepAt, calls.size());
    EXPECT_EQ(calls[sleepAt].duration, 100u);
    for (size_t i = sleepAt + 1; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].service, Service::Write);
    for (const fake::Call &write : fake::CallsOf(Service::Write))
        EXPECT_EQ(write.handle, fake::kHandle);
}

TEST_F(Ft990Test, OpenIgnoresFailedFrameWrites) {
    fake::FailCall(Service::Write, 1, ERROR_WRITE_FAULT, true);
    ASSERT_EQ(KOVOpen(&handle_, 1, host_.data()), 1u);
    EXPECT_EQ(host_, ExpectedDefaultRecord());
    EXPECT_EQ(KOVGetLastError(), 0u);
    // Three frames of five bytes: a failed byte stops neither the rest of its frame nor the frames
    // after it.
    EXPECT_EQ(fake::WriteSizes().size(), 15u);
}

TEST_F(Ft990Test, FailedOpenLeavesTheRecordZeroAndTheCachesAsTheyWere) {
    Open();
    Download(StatusReply{});
    const Record copy0 = CopyBytes(0), copy1 = CopyBytes(1);
    const Block channel = BlockBytes(StatusImage[10]);
    // Set to a value other than the initial 0, so that a reset by the failing open would show.
    CurrentVfo = 1;

    // Download has reset the fake, so call 1 is the open attempted below and not the earlier
    // successful one.
    fake::FailCall(Service::Open, 1, ERROR_OPEN_FAILED);
    host_.fill(0xCD);
    EXPECT_EQ(KOVOpen(&handle_, 1, host_.data()), 0u);
    EXPECT_EQ(host_, Record{});
    EXPECT_EQ(KOVGetLastError(), ERROR_OPEN_FAILED);
    // The flag was 1 after the download. It is cleared although the open fails, while the copies,
    // the image and CurrentVfo keep the data of the last session.
    EXPECT_EQ(StatusDownloaded, 0);
    EXPECT_TRUE(fake::CallsOf(Service::Write).empty());
    EXPECT_EQ(CopyBytes(0), copy0);
    EXPECT_EQ(CopyBytes(1), copy1);
    EXPECT_EQ(BlockBytes(StatusImage[10]), channel);
    EXPECT_EQ(CurrentVfo, 1);
}

TEST_F(Ft990Test, OpenFailingAtALaterPortStepAlsoClearsTheDownloadFlag) {
    Open();
    Download(StatusReply{});
    ASSERT_EQ(StatusDownloaded, 1);
    // Here the port itself opens and a later line setting fails. The outcome must match a refused
    // open: zeroed record, cleared flag, no frame sent.
    fake::FailIoctl(ASYNC_SETLINECTRL, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(KOVOpen(&handle_, 1, host_.data()), 0u);
    EXPECT_EQ(StatusDownloaded, 0);
    EXPECT_EQ(host_, Record{});
    EXPECT_TRUE(fake::CallsOf(Service::Write).empty());
}

TEST_F(Ft990Test, OpenKeepsTheCurrentVfoAndTheStatusImage) {
    Open();
    Download(StatusReply{});
    Select(1);
    const Block channel = BlockBytes(StatusImage[50]);
    Open();
    EXPECT_EQ(CurrentVfo, 1);
    EXPECT_EQ(BlockBytes(StatusImage[50]), channel);
    // The two copies are the exception: each open rewrites them with the defaults, so copy 1 loses
    // its downloaded values and its Vfo 1.
    EXPECT_EQ(CopyBytes(1), ExpectedDefaultRecord());
}

// ---- KOVClose ---------------------------------------------------------------

TEST_F(Ft990Test, CloseSoundsItsToneThenSendsTheClosingFrameAndCloses) {
    Open();
    Download(StatusReply{});
    EXPECT_EQ(KOVClose(handle_), 1u);
    EXPECT_EQ(StatusDownloaded, 0);
    EXPECT_EQ(fake::Tones(), (std::vector<fake::Tone>{{1000, 100}}));
    const auto &calls = fake::Calls();
    ASSERT_FALSE(calls.empty());
    // The order matters: the tone comes first, and the port is closed last because the closing
    // frame still needs the handle.
    EXPECT_EQ(calls.front().service, Service::Beep);
    EXPECT_EQ(calls.back().service, Service::Close);
    EXPECT_EQ(fake::WrittenBytes(), Frame(0x00, 0x00, 0x00, 0x00, 0x80));
    EXPECT_EQ(fake::WriteSizes(), std::vector<uint32_t>(5, 1));
    EXPECT_EQ(KOVGetLastError(), 0u);
}

TEST_F(Ft990Test, FailedCloseStillSoundsAndClearsTheDownloadFlag) {
    Open();
    Download(StatusReply{});
    // The writes and the close both fail, yet the tone has sounded and the flag is cleared, so the
    // next query downloads again. Only the result and the last error report the failure.
    fake::FailCall(Service::Write, 1, ERROR_INVALID_HANDLE, true);
    fake::FailCall(Service::Close, 1, ERROR_INVALID_HANDLE);
    EXPECT_EQ(KOVClose(handle_), 0u);
    EXPECT_EQ(KOVGetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(StatusDownloaded, 0);
    EXPECT_EQ(fake::Tones(), (std::vector<fake::Tone>{{1000, 100}}));
}

TEST_F(Ft990Test, CloseKeepsTheCopiesAndANewOpenDownloadsAgain) {
    Open();
    StatusReply first;
    Download(first);
    ASSERT_EQ(KOVClose(handle_), 1u);
    const Block channel = BlockBytes(StatusImage[40]);
    Open();
    EXPECT_EQ(BlockBytes(StatusImage[40]), channel); // until the next download

    StatusReply second;
    // A block unlike the one from the first session proves that the image really was replaced.
    second.Blocks[40].fill(0x5A);
    fake::QueueLine(second.Wire());
    uint8_t vfo = 0;
    EXPECT_EQ(KOVQueryStatus(handle_, &vfo, host_.data()), 1u);
    // Open has reset the fake, so the status request, opcode 0x10, is the only thing written here.
    EXPECT_EQ(fake::WrittenBytes(), Frame(0x00, 0x00, 0x00, 0x00, 0x10));
    EXPECT_EQ(BlockBytes(StatusImage[40]), second.Blocks[40]);
}

// ---- The status download ----------------------------------------------------

TEST_F(Ft990Test, FirstQueryDownloadsOnceSecondIsSilent) {
    Open();
    StatusReply reply;
    fake::QueueLine(reply.Wire());
    uint8_t vfo = 0xEE;
    EXPECT_EQ(KOVQueryStatus(handle_, &vfo, host_.data()), 1u);
    EXPECT_EQ(vfo, 0xEE); // not written on the download
    EXPECT_EQ(StatusDownloaded, 1);
    EXPECT_EQ(fake::WrittenBytes(), Frame(0x00, 0x00, 0x00, 0x00, 0x10));
    EXPECT_EQ(fake::WriteSizes(), std::vector<uint32_t>(5, 1));
    // One read for the 5 reply bytes, then one for each 16-byte block: 94 reads and 5 + 93 * 16 =
    // 1493 bytes.
    std::vector<uint32_t> reads{5};
    reads.insert(reads.end(), 93, 16);
    EXPECT_EQ(fake::ReadSizes(), reads);
    EXPECT_EQ(fake::LineBytesLeft(), 0u);
    for (const fake::Call &call : fake::Calls()) {
        if (call.service == Service::Read || call.service == Service::Write) {
            EXPECT_EQ(call.handle, fake::kHandle);
        }
    }
    for (int b = 0; b < STATUS_BLOCK_COUNT; ++b)
        EXPECT_EQ(BlockBytes(StatusImage[b]), reply.Blocks[b]) << "block " << b;

    fake::Reset();
    EXPECT_EQ(KOVQueryStatus(handle_, &vfo, host_.data()), 1u);
    EXPECT_TRUE(fake::Calls().empty());
    // This time the query takes its other path: it writes the chosen VFO, 0, taken from the record
    // that the download filled.
    EXPECT_EQ(vfo, 0);
}

TEST_F(Ft990Test, DownloadMapsBothVfoBlocks) {
    Open();
    StatusReply reply;
    // VFO A: 14,195 kHz, offset 300, mode 1, filter 2.
    reply.Blocks[1] = Block{0x11, 0x95, 0x41, 0x01, 0x00, 0x01, 0x2C, 0x01,
                            0x02, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77};
    // VFO B: 14,500 kHz, offset FF 38, mode 4, filter 3; the 10 Hz digits are never carried.
    reply.Blocks[2] = Block{0x22, 0x00, 0x45, 0x01, 0x00, 0xFF, 0x38, 0x04,
                            0x03, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88};
    // None of these three host values survives the download: host_ ends up equal to VFO A's copy,
    // where bytes 0, 236 and 336 are zero.
    PutI32(host_, LIST332_VALUE, 7);
    PutI32(host_, VFO_VALUE, 1);
    host_[0] = 0x42; // the host's own bytes stay
    Download(reply);

    // The download changes only the value fields; the limits and list settings stay as KOVOpen
    // wrote them, and the 0x77 tail of the block is not carried over. The frequency is BCD kHz,
    // low byte first: 95 41 01 reads as 014195, so 14195000 Hz.
    Record a = ExpectedDefaultRecord();
    PutI32(a, FREQUENCY_VALUE, 14195000);
    PutI32(a, CLARIFIER_VALUE, 300);
    PutI32(a, MODE_VALUE, 1);
    PutI32(a, FILTER_VALUE, 2);
    EXPECT_EQ(CopyBytes(0), a);

    Record b = ExpectedDefaultRecord();
    PutI32(b, FREQUENCY_VALUE, 14500000);
    PutI32(b, CLARIFIER_VALUE, -200); // 16-bit two's complement
    PutI32(b, MODE_VALUE, 4);
    PutI32(b, FILTER_VALUE, 3);
    // The download marks copy 1 as VFO B. Without this, a host that selected B would get a record
    // saying 0 and fall back to A on its next query.
    PutI32(b, VFO_VALUE, 1);
    EXPECT_EQ(CopyBytes(1), b);

    EXPECT_EQ(CurrentVfo, 0);
    // The host's record is VFO A's copy, whatever it passed in (here a
    // choice of VFO B and bytes of its own): what the next query hands back.
    EXPECT_EQ(host_, a);
    uint8_t vfo = 0xEE;
    ASSERT_EQ(KOVQueryStatus(handle_, &vfo, host_.data()), 1u);
    EXPECT_EQ(vfo, 0);
    EXPECT_EQ(host_, a);
}

TEST_F(Ft990Test, StaleInputBeforeTheStatusRequestIsDropped) {
    Open();
    StatusReply reply;
    reply.Blocks[1] = Block{0x00, 0x95, 0x41, 0x01, 0x01, 0x01, 0x2C, 0x01, 0x02};
    // A late S-meter reply and a little noise, waiting when the request goes.
    fake::QueueWaiting({0x00, 0x00, 0x00, 0x64, 0xF7, 0x5A, 0xA5});
    fake::QueueLine(reply.Wire());
    uint8_t vfo = 0xEE;
    ASSERT_EQ(KOVQueryStatus(handle_, &vfo, host_.data()), 1u);
    const auto &calls = fake::Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_TRUE(fake::IsInputFlush(calls.front())) << "before the request's first byte";
    for (int b = 0; b < STATUS_BLOCK_COUNT; ++b)
        EXPECT_EQ(BlockBytes(StatusImage[b]), reply.Blocks[b]) << "block " << b;
    EXPECT_EQ(GetI32(host_, FREQUENCY_VALUE), 14195000);
    EXPECT_EQ(fake::LineBytesLeft(), 0u);
}

TEST_F(Ft990Test, DownloadTakesModeAndFilterBytesAsSent) {
    Open();
    StatusReply reply;
    reply.Blocks[1][7] = 0xFE;
    reply.Blocks[1][8] = 0x80;
    // Each nibble is weighted by its decimal place without a check: 0xFF gives 15 * 10 + 15 = 165
    // kHz, hence 165000 Hz below.
    reply.Blocks[1][1] = 0xFF; // nibbles above 9 count with their value
    reply.Blocks[1][2] = 0x00;
    reply.Blocks[1][3] = 0x00;
    Download(reply);
    // Both bytes are taken as unsigned, so 0xFE is 254 and not -2.
    EXPECT_EQ(VfoRecords[0].Mode.Value, 254);
    EXPECT_EQ(VfoRecords[0].Filter.Value, 128);
    EXPECT_EQ(VfoRecords[0].Frequency.Value, 165000);
}

TEST_F(Ft990Test, DownloadSetsTheClarifierSwitchesFromTheRadio) {
    Open();
    StatusReply reply;
    // Bit 0 of block byte 4 is SwitchA and bit 1 is SwitchB, the same layout as in the memory
    // channels.
    reply.Blocks[1][4] = 0x01; // VFO A: SwitchA on
    reply.Blocks[2][4] = 0xFE; // VFO B: SwitchB on; bits 2..7 mean nothing here
    // The host asks for both switches on, but the radio's bits win: SwitchB comes back as 0.
    PutI32(host_, SWITCH_A, 1);
    PutI32(host_, SWITCH_B, 1);
    Download(reply);
    EXPECT_EQ(VfoRecords[0].Clarifier.SwitchA, 1);
    EXPECT_EQ(VfoRecords[0].Clarifier.SwitchB, 0);
    EXPECT_EQ(VfoRecords[1].Clarifier.SwitchA, 0);
    EXPECT_EQ(VfoRecords[1].Clarifier.SwitchB, 1);
    // The host's record carries VFO A's switches.
    EXPECT_EQ(GetI32(host_, SWITCH_A), 1);
    EXPECT_EQ(GetI32(host_, SWITCH_B), 0);

    // And the host sees them through the data items.
    std::array<uint8_t, 28> item{};
    EXPECT_EQ(KOVQueryData(handle_, ITEM_CLARIFIER_A, item.data()), 1u);
    // Offsets 20 and 24 of the item match 292 and 296 of the record, counted from byte 272.
    EXPECT_EQ(GetI32(item, 20), 1);
    // Selecting VFO B also loads its copy into host_, which the last two checks read.
    EXPECT_EQ(Select(1), 1);
    EXPECT_EQ(KOVQueryData(handle_, ITEM_CLARIFIER_B, item.data()), 1u);
    EXPECT_EQ(GetI32(item, 24), 1);
    EXPECT_EQ(GetI32(host_, SWITCH_B), 1);
    EXPECT_EQ(GetI32(host_, SWITCH_A), 0);
}

TEST_F(Ft990Test, DownloadBothSwitchesOnAndOff) {
    Open();
    StatusReply reply;
    reply.Blocks[1][4] = 0x03;
    reply.Blocks[2][4] = 0x00;
    Download(reply);
    EXPECT_EQ(VfoRecords[0].Clarifier.SwitchA, 1);
    EXPECT_EQ(VfoRecords[0].Clarifier.SwitchB, 1);
    EXPECT_EQ(VfoRecords[1].Clarifier.SwitchA, 0);
    EXPECT_EQ(VfoRecords[1].Clarifier.SwitchB, 0);
}

TEST_F(Ft990Test, DownloadIgnoresFailedWritesAndReads) {
    Open();
    fake::FailCall(Service::Write, 1, ERROR_WRITE_FAULT, true);
    fake::FailCall(Service::Read, 1, ERROR_READ_FAULT, true);
    uint8_t vfo = 0xEE;
    EXPECT_EQ(KOVQueryStatus(handle_, &vfo, host_.data()), 1u);
    // No failure ends the download early: the reply bytes and all 93 blocks are still asked for.
    EXPECT_EQ(fake::ReadSizes().size(), 94u);
    // The flag records that a download was tried, not that it succeeded, so later queries do not
    // repeat it.
    EXPECT_EQ(StatusDownloaded, 1);
    EXPECT_EQ(KOVGetLastError(), 0u);
    // The image stayed zero, so both copies describe 0 Hz with nothing set.
    Record b = ExpectedDefaultRecord();
    // A zero image decodes to the zeros that the defaults already hold, which leaves the Vfo value
    // as the only difference.
    PutI32(b, VFO_VALUE, 1);
    EXPECT_EQ(CopyBytes(0), ExpectedDefaultRecord());
    EXPECT_EQ(CopyBytes(1), b);
}

// ---- A status reply that is short, late or missing --------------------------

TEST_F(Ft990Test, SilentRadioLeavesTheImageAsItWasAndIsNotAskedAgain) {
    Open();
    ChannelValues memory{7050120, 0, 0, 0, 2, 1};
    Record carrier{};
    StoreChannelFields(carrier.data(), memory);
    // Channel 4 goes to block 7. Writing it puts known nonzero bytes in the image without a
    // download, so clearing the image before the reads would show.
    ASSERT_EQ(KOVSetMemory(handle_, 4, carrier.data()), 1u);
    const Block channel = BlockBytes(StatusImage[7]);
    fake::Reset();

    uint8_t vfo = 0xEE;
    EXPECT_EQ(KOVQueryStatus(handle_, &vfo, host_.data()), 1u);
    EXPECT_EQ(fake::ReadSizes().size(), 94u);
    EXPECT_EQ(BlockBytes(StatusImage[7]), channel);
    // The VFO blocks were never filled, so they are mapped as zeros.
    EXPECT_EQ(VfoRecords[0].Frequency.Value, 0);

    fake::Reset();
    EXPECT_EQ(KOVQueryStatus(handle_, &vfo, host_.data()), 1u);
    EXPECT_TRUE(fake::Calls().empty());
    // The silent attempt has set the flag, so this query just picks a copy and reports it.
    EXPECT_EQ(vfo, 0);
}

TEST_F(Ft990Test, ShortReplyFillsWhatArrivedAndLeavesTheRest) {
    Open();
    // An earlier download put its marks in every block.
    StatusReply old;
    for (Block &block : old.Blocks)
        block.fill(0xEE);
    Download(old);
    ASSERT_EQ(KOVClose(handle_), 1u);
    Open();

    StatusReply reply;
    Bytes wire = reply.Wire();
    // 45 bytes in all: the third block read gets 8 of its 16 bytes, and the 90 reads after it get
    // nothing.
    wire.resize(5 + 16 + 16 + 8); // block 0, VFO A, half of VFO B
    fake::QueueLine(wire);
    uint8_t vfo = 0;
    EXPECT_EQ(KOVQueryStatus(handle_, &vfo, host_.data()), 1u);
    EXPECT_EQ(fake::ReadSizes().size(), 94u);
    EXPECT_EQ(BlockBytes(StatusImage[0]), reply.Blocks[0]);
    EXPECT_EQ(BlockBytes(StatusImage[1]), reply.Blocks[1]);
    // A short read must leave the tail of its block alone, so bytes 8 to 15 keep the old 0xEE.
    Block half;
    half.fill(0xEE);
    std::copy(reply.Blocks[2].begin(), reply.Blocks[2].begin() + 8, half.begin());
    EXPECT_EQ(BlockBytes(StatusImage[2]), half);
    for (int b = 3; b < STATUS_BLOCK_COUNT; ++b) {
        Block marks;
        marks.fill(0xEE);
        EXPECT_EQ(BlockBytes(StatusImage[b]), marks) << "block " << b;
    }
    // The copies are mapped from whatever the blocks hold.
    EXPECT_EQ(VfoRecords[0].Frequency.Value,
              DecodeBcdFrequency(0, reply.Blocks[1][1], reply.Blocks[1][2], reply.Blocks[1][3]));
    // Byte 7, the mode, is the last one to arrive; byte 8, the filter, is still the old 0xEE. One
    // copy can therefore mix two downloads.
    EXPECT_EQ(VfoRecords[1].Mode.Value, reply.Blocks[2][7]);
    EXPECT_EQ(VfoRecords[1].Filter.Value, 0xEE);
}

TEST_F(Ft990Test, LateBytesShiftIntoTheNextReadAndNothingOverruns) {
    Open();
    StatusReply reply;
    fake::QueueLine(reply.Wire());
    // Read 1 takes the reply bytes and read 2 block 0, so read 3 is VFO A's block.
    fake::LimitRead(3, 10); // VFO A's block: only 10 bytes in time
    uint8_t vfo = 0;
    EXPECT_EQ(KOVQueryStatus(handle_, &vfo, host_.data()), 1u);
    EXPECT_EQ(fake::ReadSizes().size(), 94u);
    EXPECT_EQ(fake::LineBytesLeft(), 6u); // left on the line for whatever reads next
    const Bytes wire = reply.Wire();
    Block vfoA{};
    // VFO A's block starts at wire byte 5 + 16 = 21, and the 10 bytes in time end before byte 31.
    std::copy(wire.begin() + 21, wire.begin() + 31, vfoA.begin()); // the 6 others stay 0
    EXPECT_EQ(BlockBytes(StatusImage[1]), vfoA);
    for (int b = 2; b < STATUS_BLOCK_COUNT; ++b) {
        Block shifted;
        // Each later block starts 6 bytes early: block 2 takes wire bytes 31 to 46 instead of 37
        // to 52. The reads are not realigned, and the final 6 bytes stay on the line.
        std::copy(wire.begin() + 5 + 16 * b - 6, wire.begin() + 5 + 16 * b + 10, shifted.begin());
        EXPECT_EQ(BlockBytes(StatusImage[b]), shifted) << "block " << b;
    }
}

TEST_F(Ft990Test, ReplyTooLongLeavesTheRestOnTheLine) {
    Open();
    StatusReply reply;
    Bytes wire = reply.Wire();
    wire.insert(wire.end(), {1, 2, 3});
    fake::QueueLine(wire);
    uint8_t vfo = 0;
    EXPECT_EQ(KOVQueryStatus(handle_, &vfo, host_.data()), 1u);
    // The download reads its fixed 1493 bytes and does not drain what follows.
    EXPECT_EQ(fake::LineBytesLeft(), 3u);
    EXPECT_EQ(BlockBytes(StatusImage[92]), reply.Blocks[92]);
}

// ---- Choosing the copy ------------------------------------------------------

TEST_F(Ft990Test, HostChoosesTheCopyThroughItsVfoValue) {
    Open();
    Download(StatusReply{});
    EXPECT_EQ(Select(1), 1);
    EXPECT_EQ(CurrentVfo, 1);
    EXPECT_EQ(host_, CopyBytes(1));
    EXPECT_EQ(GetI32(host_, VFO_VALUE), 1);
    // The choice persists: the record came back with Vfo 1.
    uint8_t chosen = 0xEE;
    // host_ goes in just as it came back, so a host that leaves its record alone stays on the same
    // VFO.
    EXPECT_EQ(KOVQueryStatus(handle_, &chosen, host_.data()), 1u);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(Select(0), 0);
    EXPECT_EQ(host_, CopyBytes(0));
    EXPECT_EQ(GetI32(host_, VFO_VALUE), 0);
    // Switching copies is purely local: the radio is neither told nor asked.
    EXPECT_TRUE(fake::CallsOf(Service::Write).empty());
    EXPECT_TRUE(fake::CallsOf(Service::Read).empty());
}

TEST_F(Ft990Test, OnlyTheLowByteOfTheVfoValueCounts) {
    Open();
    Download(StatusReply{});
    // 0x101 has low byte 1 and 0x7FFFFF00 has low byte 0, so both address a copy although the
    // whole values are out of range.
    EXPECT_EQ(Select(0x101), 1);
    EXPECT_EQ(host_, CopyBytes(1));
    EXPECT_EQ(Select(0x7FFFFF00), 0);
    EXPECT_EQ(host_, CopyBytes(0));
}

TEST_F(Ft990Test, AVfoValueAddressingNeitherCopyKeepsTheCurrentOne) {
    Open();
    Download(StatusReply{});
    // CurrentVfo is 0 after the download, so starting with 1 makes the first selection a real
    // change; both copies then serve as the one to keep.
    for (int32_t current : {1, 0}) {
        ASSERT_EQ(Select(current), current);
        // The low bytes are 2, 0xFF, 0xFF and 2. Used unchecked as an index, each would reach past
        // the two copies.
        for (int32_t wrong : {2, 0xFF, -1, 0x102}) {
            EXPECT_EQ(Select(wrong), current) << wrong;
            EXPECT_EQ(CurrentVfo, current);
            EXPECT_EQ(host_, CopyBytes(current));
            EXPECT_EQ(GetI32(host_, VFO_VALUE), current); // valid again
        }
    }
}

TEST_F(Ft990Test, QueryStatusAfterCloseDownloadsAgain) {
    Open();
    Download(StatusReply{});
    ASSERT_EQ(KOVClose(handle_), 1u);
    // Close clears the flag, so the next query downloads (a host opens first).
    uint8_t vfo = 0;
    EXPECT_EQ(KOVQueryStatus(handle_, &vfo, host_.data()), 1u);
    // The fake is not reset between the close and the query, so both frames are counted.
    EXPECT_EQ(fake::WrittenBytes().size(), 5u + 5u); // closing frame, then status request
}

TEST_F(Ft990Test, QueryStatusLeavesLastErrorAlone) {
    fake::FailCall(Service::Open, 1, ERROR_ACCESS_DENIED);
    EXPECT_EQ(KOVOpen(&handle_, 3, host_.data()), 0u);
    uint8_t vfo = 0;
    // The failed open left the flag at 0, so this query runs the whole download on a silent line.
    // It still returns 1 and does not overwrite the open's error.
    EXPECT_EQ(KOVQueryStatus(handle_, &vfo, host_.data()), 1u);
    EXPECT_EQ(KOVGetLastError(), ERROR_ACCESS_DENIED);
}

} // namespace
} // namespace ft990test
