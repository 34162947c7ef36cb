// read-all and write-all against the in-process simulator: the file they write or send, the
// write guard, and what a failure leaves behind.

#include "CliFixture.h"
#include "SpecialFiles.h"

#include "comm/RegisterMap.h"
#include "comm/RequestBuilders.h"
#include "model/ParameterSet.h"
#include "model/SettingsFile.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace kt70 {
namespace {

using namespace std::chrono_literals;

// Adds a settings file to write and a way to load one, both through the model's own writer and
// reader, so the tests can compare parsed values as well as whole files.
class CliTransfer : public test::CliFixture {
protected:
    // A settings file with a value in every group the bulk write moves, and only values that
    // come back unchanged: the accumulated times 0 (they are not written), TYPE 0 with its one
    // step, nothing beyond TYPE 7.
    std::string WriteDistinctSettings(const std::string& name) {
        // Only some fields are set below; the others keep what InitWorkingSet put there.
        ParameterModel model;
        model.InitWorkingSet();
        ParameterSet& set = model.WorkingSet;
        set.Type = 5;
        set.Temp = 1;
        set.Output = 0;
        set.BZ = {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
        set.WarnSet = {12.3f, 0.05f, 999.f, 200.f};
        for (int type = 0; type < kBulkTypesInFile; ++type) {
            for (int ch = 0; ch < kChannels; ++ch) {
                // TYPE 0 gets step 0 alone, since values in its other steps would not come back
                // from the controller and the files would differ.
                for (int step = 0; step < (type == 0 ? 1 : kSteps); ++step) {
                    // The weights make neighbouring types, channels and steps differ, so a pattern
                    // sent to the wrong place shows up. TYPE 2, channel index 1, step 4 gives 14 +
                    // 3 + 4 = 21. The remainder keeps the value within 0 to 100.
                    set.PRate[type][ch][step] =
                        static_cast<int16_t>((type * 7 + ch * 3 + step) % 101);
                    // Times go to the controller in tenths, and halves are whole numbers of
                    // tenths, so they return unchanged: type 1, channel 2, step 3 gives 0.5 x 6 =
                    // 3.0, sent as 30. The last step is the continuous one.
                    set.PTime[type][ch][step] =
                        step == 9 ? kContinuous : 0.5f * static_cast<float>(type + ch + step);
                }
            }
        }
        const std::string path = folder.Path(name);
        std::string reason;
        // EXPECT and not ASSERT, because an ASSERT may only be used in a function returning void.
        // After a failure the path is still returned and the caller's command runs into the bad
        // file.
        EXPECT_TRUE(WriteSettingsFile(set, path, &reason)) << reason;
        return path;
    }

    // Loads a file into a fresh model and returns the set by value, as the model ends with the
    // call. A failed load is reported, but the caller still gets a set to compare.
    static ParameterSet Load(const std::string& path) {
        ParameterModel model;
        model.InitWorkingSet();
        std::string reason;
        EXPECT_TRUE(ReadSettingsFile(model.WorkingSet, path, &reason)) << reason;
        return model.WorkingSet;
    }

    // TYPE 0 to 7, the types the bulk transfer carries; with four channels each they make the 32
    // patterns counted in the read-all test.
    static constexpr int kBulkTypesInFile = 8;
};

TEST_F(CliTransfer, ReadAllSavesTheControllersSettings) {
    // Some irradiation for an accumulated time, then settings of the controller's own.
    ASSERT_EQ(setup.StartChannel(1), 0);
    // 1000 ms of irradiation give 10 counts of accumulated time, which the file holds as 10 / 1000
    // = 0.01 for CH1.
    sim.Advance(1000ms);
    ASSERT_EQ(setup.StopChannel(1), 0);
    const std::array<int16_t, 12> switches = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
    // Raw counts, a thousand to one unit of the file: 12300 is read back as 12.3 and 50 as 0.05.
    const std::array<int32_t, 4> replace = {12300, 200000, 1000, 50};
    const std::array<int16_t, 10> powers = {5, 15, 25, 35, 45, 55, 65, 75, 85, 95};
    // Raw tenths, so 1 is read back as 0.1; 9999 stands for the continuous step and must come back
    // as kContinuous, not as 999.9.
    const std::array<int16_t, 10> tenths = {1, 2, 3, 4, 5, 6, 7, 8, 9, 9999};
    ASSERT_EQ(setup.WriteTypeSelect(3), 0);
    ASSERT_EQ(setup.ApplyTypeSelect(), 0);
    ASSERT_EQ(setup.WriteGeneralSettings(1, 0, switches), 0);
    ASSERT_EQ(setup.ApplyGeneralSettings(), 0);
    ASSERT_EQ(setup.WriteReplaceTimes(replace), 0);
    ASSERT_EQ(setup.ApplyReplaceTimes(), 0);
    // Channels count from 1 in these calls and from 0 in the set: TYPE 3, CH2 is checked below as
    // [3][1].
    ASSERT_EQ(setup.WritePattern(3, 2, powers, tenths), 0);
    ASSERT_EQ(setup.ApplyPattern(3), 0);

    const std::string path = folder.Path("read.bk7");
    const test::CliResult result = Run({"read-all", path});
    ASSERT_EQ(result.exit, kExitOk) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    // Eight types of four channels are 32 patterns; the last one asked for is TYPE 7, CH4.
    EXPECT_EQ(port.Frames().size(), 4u + 32u) << "four settings reads, then 32 patterns";
    EXPECT_EQ(port.Frames().front(), BuildReadActiveType());
    EXPECT_EQ(port.Frames().back(), BuildReadPattern(7, 4));

    // The checks below compare floats exactly, so the scaling and the text in the file must round
    // to the same float as the literals here.
    const ParameterSet set = Load(path);
    EXPECT_EQ(set.Type, 3);
    EXPECT_EQ(set.Temp, 1);
    EXPECT_EQ(set.Output, 0);
    EXPECT_EQ(set.BZ, switches);
    EXPECT_EQ(set.WarnSet, (std::array<float, 4>{12.3f, 200.f, 1.f, 0.05f})) << "raw / 1000";
    EXPECT_EQ(set.AllTime, (std::array<float, 4>{0.01f, 0.f, 0.f, 0.f})) << "10 counts / 1000";
    EXPECT_EQ(set.PRate[3][1], powers);
    EXPECT_EQ(set.PTime[3][1],
              (std::array<float, 10>{.1f, .2f, .3f, .4f, .5f, .6f, .7f, .8f, .9f, kContinuous}));
    // The simulator's own ramp of TYPE 1 CH1 and the single step of TYPE 0.
    EXPECT_EQ(set.PRate[1][0], (std::array<int16_t, 10>{20, 40, 60, 80, 100, 0, 0, 0, 0, 0}));
    EXPECT_EQ(set.PTime[1][0], (std::array<float, 10>{2, 2, 2, 2, 2, 0, 0, 0, 0, 0}));
    EXPECT_EQ(set.PRate[0][3], (std::array<int16_t, 10>{100, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(set.PTime[0][3][0], kContinuous);
    // Not read: the defaults.
    EXPECT_EQ(set.Disp, 0);
    // TYPE 8 is the first type past those the bulk read carries.
    EXPECT_EQ(set.PRate[8][0], (std::array<int16_t, 10>{}));
}

TEST_F(CliTransfer, WriteAllThenReadAllGivesBackTheSameFile) {
    const std::string written = WriteDistinctSettings("written.bk7");
    const test::CliResult write = Run({"write-all", written});
    ASSERT_EQ(write.exit, kExitOk) << write.err;
    EXPECT_EQ(write.out + write.err, "");
    EXPECT_EQ(port.Frames().front(), BuildReadStatusFlags()) << "the write guard's read";
    // The last frame is an apply, so the patterns written before it have all been sent by then.
    EXPECT_EQ(port.Frames().back(), BuildApplyPattern(99, true));
    EXPECT_EQ(sim.Register(reg::kActiveType), 5);
    EXPECT_EQ(sim.Long(reg::kReplaceTimeRead), 12300) << "12.3 x 1000";

    const std::string read = folder.Path("read.bk7");
    const test::CliResult back = Run({"read-all", read});
    ASSERT_EQ(back.exit, kExitOk) << back.err;
    // Compares the files byte for byte. No channel is started in this test, so the accumulated
    // times read back are 0, just as in the file that was written.
    EXPECT_EQ(folder.Read("read.bk7"), folder.Read("written.bk7"));
}

TEST_F(CliTransfer, WriteAllSendsTheNormalisedSettings) {
    // TYPE 20 has no register value; normalised it is TYPE 15.
    const std::string path = WriteDistinctSettings("type20.bk7");
    std::string text = folder.Read("type20.bk7");
    // The file already has a TYPE of 5. The line added at the end replaces it, as the register
    // shows: it holds 15, the normalised 20, and not 5.
    text += "\"TYPE\",20,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n";
    folder.Write("type20.bk7", text);

    const test::CliResult result = Run({"write-all", path});
    ASSERT_EQ(result.exit, kExitOk) << result.err;
    EXPECT_EQ(sim.Register(reg::kActiveType), 15);
}

TEST_F(CliTransfer, WriteAllIsRefusedWhileAChannelIrradiates) {
    const std::string path = WriteDistinctSettings("settings.bk7");
    // Started through `setup`, whose traffic is not in port.Frames(), so the single frame expected
    // below is the guard's read alone.
    ASSERT_EQ(setup.StartChannel(2), 0);

    const test::CliResult result = Run({"write-all", path});
    EXPECT_EQ(result.exit, kExitRefused);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "brivonkt70-ctl: refused: the controller is working (CH2 "
                          "irradiating); nothing was written\n");
    EXPECT_EQ(port.Frames(), std::vector<std::string>{BuildReadStatusFlags()});
    // The file asks for TYPE 5, so a register still at 0 shows that nothing of it arrived.
    EXPECT_EQ(sim.Register(reg::kActiveType), 0);
    EXPECT_TRUE(sim.Machine().Irradiating(2));
}

TEST_F(CliTransfer, AFileThatDoesNotLoadSendsNothing) {
    struct Case {
        const char* name;
        std::string content; // empty: no file at all
        const char* reason;
    };
    const std::string zeros = ",0,0,0,0,0,0,0,0,0,0,0,0,0\r\n";
    // One way of failing each: no file, a FILE name that differs only in its capitals, a row with
    // too few fields, a text where a number belongs, and 40000, which is above the 32767 of a
    // signed 16-bit value.
    const Case cases[] = {
        {"missing.bk7", "", "cannot open "},
        {"foreign.bk7", "\"FILE\",\"brivonkt70\"" + zeros, "foreign.bk7: "},
        {"cut.bk7", "\"FILE\",\"BrivonKT70\"" + zeros + "\"TYPE\",1,0,0\r\n", "cut.bk7: "},
        {"text.bk7", "\"FILE\",\"BrivonKT70\"" + zeros + "\"TYPE\",\"x\"" + zeros, "text.bk7: "},
        {"wide.bk7", "\"FILE\",\"BrivonKT70\"" + zeros + "\"TEMP\",40000" + zeros, "wide.bk7: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty content only builds the path and leaves the file uncreated; otherwise Write
        // creates it and returns its path.
        const std::string path =
            c.content.empty() ? folder.Path(c.name) : folder.Write(c.name, c.content);
        const test::CliResult result = Run({"write-all", path});
        EXPECT_EQ(result.exit, kExitFileError);
        EXPECT_EQ(result.err.rfind("brivonkt70-ctl: cannot load the settings file: ", 0), 0u)
            << result.err;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        // Opens are not cleared between cases, so one opening of the port would fail this case and
        // those after it.
        EXPECT_TRUE(port.Opens().empty()) << "the port is not even opened";
        EXPECT_TRUE(port.Frames().empty());
    }
}

TEST_F(CliTransfer, AFailedReadWritesNoFile) {
    struct Case {
        const char* fault;
        int answered; // requests answered normally before the fault
        const char* file;
        const char* message;
    };
    const char* kNoReply = "reading the settings failed: no reply from the controller";
    // A read-all takes 36 requests, four for settings and 32 for patterns. The faults thus strike
    // at the first request, among the patterns (10 answered are 4 + 6), and at the very last one
    // with 35 answered, when nearly everything has been read.
    const Case cases[] = {
        {"silence", 0, "kept.bk7", kNoReply},
        {"silence", 10, "kept.bk7", kNoReply},
        {"no-dollar", 35, "kept.bk7",
         "reading the settings failed: the controller refused the request (code 09)"},
        {"silence", 20, "fresh.bk7", kNoReply},
    };
    folder.Write("kept.bk7", "the previous file\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + " after " + std::to_string(c.answered));
        ASSERT_TRUE(port.Command(c.fault));
        ASSERT_TRUE(port.Command("fail-after " + std::to_string(c.answered)));

        const test::CliResult result = Run({"read-all", folder.Path(c.file)});
        EXPECT_EQ(result.exit, kExitCommFailure);
        EXPECT_EQ(result.err, std::string("brivonkt70-ctl: ") + c.message + "\n");
        // Ends the fault, so that the next case starts from a controller that answers.
        ASSERT_TRUE(port.Command("normal"));
    }
    // Three of the cases aimed at this file, and its old content must outlive all of them.
    EXPECT_EQ(folder.Read("kept.bk7"), "the previous file\r\n");
    EXPECT_FALSE(std::filesystem::exists(folder.Path("fresh.bk7")));
    // Counts the entries of the folder: only kept.bk7 may be there, so a temporary file left by a
    // failed save would be caught too.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1)
        << "nothing else in the folder";
}

// What makes the save fail is found before the port opens: the controller is not read for
// nothing.
TEST_F(CliTransfer, AFileThatCannotBeWrittenEndsWithExitFourBeforeAnyFrame) {
    const std::string readOnly = folder.Write("read-only.bk7", "kept\r\n");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    std::filesystem::create_directory(folder.Path("sub"));
    struct Case {
        std::string file;
        std::string reason; // after "cannot write the settings file: "
    };
    // The reasons are whole texts, with the system's own wording for ENOENT taken from strerror,
    // since it can differ between C libraries.
    const Case cases[] = {
        {folder.Path("no/such/folder/a.bk7"),
         "cannot create a file in " + folder.Path("no/such/folder") + ": " + std::strerror(ENOENT)},
        {readOnly, "cannot write " + readOnly + ": it is read-only"},
        {folder.Path("sub"),
         "cannot replace " + folder.Path("sub") + ": it is a folder, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Empties the list so that the check below speaks for this case alone.
        port.ClearFrames();
        const test::CliResult result = Run({"read-all", c.file});
        EXPECT_EQ(result.exit, kExitFileError);
        EXPECT_EQ(result.err, "brivonkt70-ctl: cannot write the settings file: " + c.reason + "\n");
        EXPECT_TRUE(port.Frames().empty()) << "nothing sent";
    }
    EXPECT_EQ(folder.Read("read-only.bk7"), "kept\r\n");
    // The missing parent folders must not be created on the way to the error.
    EXPECT_FALSE(std::filesystem::exists(folder.Path("no")));
}

// Neither command ever waits on or replaces what is not a regular file: a FIFO without a writer
// would otherwise hold write-all for good, and read-all would put a file in its place.
TEST_F(CliTransfer, SpecialFilesAreRefusedWithExitFour) {
    const test::SpecialFiles special(folder);
    // With an empty list the loop below would check nothing and the test would pass.
    ASSERT_FALSE(special.All().empty());
    for (const test::SpecialFile& file : special.All()) {
        SCOPED_TRACE(file.label);
        port.ClearFrames();
        test::CliResult result = Run({"write-all", file.path});
        EXPECT_EQ(result.exit, kExitFileError);
        EXPECT_EQ(result.err.rfind("brivonkt70-ctl: cannot load the settings file: ", 0), 0u)
            << result.err;
        EXPECT_NE(result.err.find(file.path), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(file.kind), std::string::npos) << result.err;
        EXPECT_TRUE(port.Frames().empty()) << "nothing sent";

        // Cleared again so that the second command is judged on its own frames, not on those of
        // write-all.
        port.ClearFrames();
        result = Run({"read-all", file.path});
        EXPECT_EQ(result.exit, kExitFileError);
        EXPECT_TRUE(port.Frames().empty()) << "nothing sent";
        EXPECT_EQ(result.err.rfind("brivonkt70-ctl: cannot write the settings file: ", 0), 0u)
            << result.err;
        EXPECT_NE(result.err.find(file.path), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(file.kind), std::string::npos) << result.err;
        // Looks at the path after both commands have run: a file replaced by read-all would now
        // have the type of a regular file.
        EXPECT_EQ(test::SpecialFiles::TypeAt(file.path), file.type) << "still there as it was";
    }
}

} // namespace
} // namespace kt70
