// diff, write-all --dry-run and write-all --backup against the in-process simulator: what they
// print, their exit codes, and the frames the controller sees.

#include "CliFixture.h"

#include "comm/RegisterMap.h"
#include "comm/RequestBuilders.h"
#include "model/ParameterSet.h"
#include "model/SettingsFile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace kt70 {
namespace {

// Puts known settings into the simulated controller, saves them with read-all and derives a second
// file from the saved one, so the tests know in advance both the differences and the frames of a
// complete read. They then run the tool and compare its text, JSON and exit code with those
// expectations, and its frames with readFrames. Settings reach the controller over the fixture's
// own line, so port records the tool's frames alone. Those frames add up from run to run, so a
// test that compares the frames of a later run clears the record first.
class CliDiff : public test::CliFixture {
protected:
    // The controller holds settings of its own; read-all saves them to "controller.bk7" and
    // "changed.bk7" is that file with a few settings changed. The frames of the read are kept.
    void SetUp() override {
        // The edits below show up as changes because of these numbers: switches[1] goes from 1 to
        // 0, replace[1] from 150000 (shown as 150) to 12.3, powers[4] from 45 to 0, and tenths[9]
        // from 9999 (shown as CON) to 2.5 s. A new number in one of these places needs a new line
        // in kChangesText.
        const std::array<int16_t, 12> switches = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        const std::array<int32_t, 4> replace = {200000, 150000, 5000, 200000};
        const std::array<int16_t, 10> powers = {5, 15, 25, 35, 45, 55, 65, 75, 85, 95};
        const std::array<int16_t, 10> tenths = {1, 2, 3, 4, 20, 6, 7, 8, 9, 9999};
        ASSERT_EQ(setup.WriteTypeSelect(2), 0);
        ASSERT_EQ(setup.ApplyTypeSelect(), 0);
        ASSERT_EQ(setup.WriteGeneralSettings(0, 1, switches), 0);
        ASSERT_EQ(setup.ApplyGeneralSettings(), 0);
        ASSERT_EQ(setup.WriteReplaceTimes(replace), 0);
        ASSERT_EQ(setup.ApplyReplaceTimes(), 0);
        ASSERT_EQ(setup.WritePattern(3, 2, powers, tenths), 0);
        ASSERT_EQ(setup.ApplyPattern(3), 0);

        controllerFile = folder.Path("controller.bk7");
        const test::CliResult read = Run({"read-all", controllerFile});
        ASSERT_EQ(read.exit, kExitOk) << read.err;
        // Kept before the record is cleared at the end of SetUp. Tests compare whole runs with
        // this list and use its length, 36, to find where the frames of a write begin.
        readFrames = port.Frames();
        ASSERT_EQ(readFrames.size(), 4u + 32u);

        ParameterSet set = Load(controllerFile);
        set.Type = 3;
        set.Temp = 1;
        set.BZ[1] = 0;
        set.WarnSet[1] = 12.3f;
        // The TYPE is used as it is, while channel and step count from 0: [3][1][4] is TYPE 3,
        // CH2, STEP5, which WritePattern(3, 2, ...) filled above.
        set.PRate[3][1][4] = 0;
        set.PTime[3][1][9] = 2.5f;
        set.AllTime[0] = 55.0f; // not written, so no change
        changedFile = folder.Path("changed.bk7");
        std::string reason;
        ASSERT_TRUE(WriteSettingsFile(set, changedFile, &reason)) << reason;
        port.ClearFrames();
    }

    // Returns the set by value because the model ends with the call. EXPECT is used since gtest's
    // ASSERT macros need a function that returns void.
    static ParameterSet Load(const std::string& path) {
        ParameterModel model;
        model.InitWorkingSet();
        std::string reason;
        EXPECT_TRUE(ReadSettingsFile(model.WorkingSet, path, &reason)) << reason;
        return model.WorkingSet;
    }

    // What changed.bk7 changes on the controller, as text.
    static constexpr const char* kChangesText = "active TYPE\n"
                                                "  TYPE: 2 -> 3\n"
                                                "general settings\n"
                                                "  temperature unit: °C -> °F\n"
                                                "  buzzer off, SET: checked -> unchecked\n"
                                                "LED replacement time\n"
                                                "  LED2: 150 -> 12.3\n"
                                                "TYPE 3 CH2\n"
                                                "  STEP5 UV power: 45 % -> 0 %\n"
                                                "  STEP10 time: CON -> 2.5 s\n"
                                                "6 changes\n";

    std::string controllerFile;
    std::string changedFile;
    std::vector<std::string> readFrames;
};

// With a single file the controller is the old side and the file the new one, hence "2 -> 3" for
// TYPE. Differences are not an error: the exit code reports them and err stays empty.
TEST_F(CliDiff, DiffReadsTheControllerAndPrintsWhatTheFileWouldChange) {
    test::CliResult result = Run({"diff", changedFile});
    EXPECT_EQ(result.exit, kExitDiffers) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, kChangesText);
    EXPECT_EQ(port.Frames(), readFrames) << "the All Read sequence and nothing else";

    result = Run({"diff", controllerFile});
    EXPECT_EQ(result.exit, kExitOk) << result.err;
    EXPECT_EQ(result.out, "no changes\n");
    EXPECT_EQ(sim.Register(reg::kActiveType), 2) << "nothing written";
}

TEST_F(CliDiff, DiffOfTwoFilesOpensNoPort) {
    // SetUp has already opened the port for read-all, so the check is against this count and not
    // against zero.
    const size_t opens = port.Opens().size();
    test::CliResult result = Run({"diff", controllerFile, changedFile, "--json"});
    EXPECT_EQ(result.exit, kExitDiffers) << result.err;
    EXPECT_EQ(port.Opens().size(), opens);
    EXPECT_EQ(result.out.find('\n'), result.out.size() - 1) << "one line";
    const nlohmann::json json = nlohmann::json::parse(result.out);
    EXPECT_EQ(json["from"], controllerFile);
    EXPECT_EQ(json["to"], changedFile);
    EXPECT_EQ(json["equal"], false);
    ASSERT_EQ(json["changes"].size(), 6u);
    // The JSON keeps the order of the text output, so index 5 is the STEP10 time. Channel and step
    // count from 1 here: PTime[3][1][9] becomes type 3, channel 2, step 10. The values are strings
    // without a unit, which lets CON stand where a number would.
    const nlohmann::json& last = json["changes"][5];
    EXPECT_EQ(last["group"], "pattern");
    EXPECT_EQ(last["field"], "time");
    EXPECT_EQ(last["type"], 3);
    EXPECT_EQ(last["channel"], 2);
    EXPECT_EQ(last["step"], 10);
    EXPECT_EQ(last["old"], "CON");
    EXPECT_EQ(last["new"], "2.5");

    // The other way round, the same changes undone.
    result = Run({"diff", changedFile, controllerFile});
    EXPECT_EQ(result.exit, kExitDiffers);
    EXPECT_NE(result.out.find("  TYPE: 3 -> 2\n"), std::string::npos) << result.out;

    result = Run({"diff", changedFile, changedFile, "--json"});
    EXPECT_EQ(result.exit, kExitOk) << result.err;
    EXPECT_EQ(nlohmann::json::parse(result.out)["equal"], true);
    EXPECT_EQ(port.Opens().size(), opens);
}

TEST_F(CliDiff, DiffFailsWithTheFilesOrTheLineAndPrintsNoChanges) {
    struct Case {
        std::vector<std::string> args;
        const char* fault; // nullptr: none
        int exit;
        std::string error;
        // Whether the run has to open the port, as opposed to failing before it.
        bool opens;
    };
    const std::string missing = folder.Path("missing.bk7");
    const std::string loadError = "brivonkt70-ctl: cannot load the settings file: cannot open ";
    // A missing file ends the run before the port opens, whichever side of the comparison it is
    // on. In the last case the file loads and the controller stays silent, so the port must have
    // been opened.
    const Case cases[] = {
        {{"diff", missing}, nullptr, kExitFileError, loadError + missing, false},
        {{"diff", controllerFile, missing}, nullptr, kExitFileError, loadError + missing, false},
        {{"diff", missing, controllerFile}, nullptr, kExitFileError, loadError + missing, false},
        {{"diff", changedFile},
         "silence",
         kExitCommFailure,
         "brivonkt70-ctl: reading the settings failed: no reply from the controller\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const size_t opens = port.Opens().size();
        if (c.fault != nullptr) {
            ASSERT_TRUE(port.Command(c.fault));
        }
        const test::CliResult result = Run(c.args);
        // Ends the fault before the checks, so that the next case meets a controller that answers.
        ASSERT_TRUE(port.Command("normal"));
        EXPECT_EQ(result.exit, c.exit);
        EXPECT_EQ(result.out, "");
        // Only the start is compared, which leaves a message free to go on after the path.
        EXPECT_EQ(result.err.rfind(c.error, 0), 0u) << result.err;
        EXPECT_EQ(port.Opens().size() > opens, c.opens);
    }
}

TEST_F(CliDiff, DryRunReadsPrintsTheChangesAndWritesNothing) {
    test::CliResult result = Run({"write-all", changedFile, "--dry-run"});
    EXPECT_EQ(result.exit, kExitDiffers) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, kChangesText);
    EXPECT_EQ(port.Frames(), readFrames) << "reads only";
    EXPECT_EQ(sim.Register(reg::kActiveType), 2);

    // Without this the second run's frames would follow the first run's, and the comparison with a
    // single read would fail.
    port.ClearFrames();
    result = Run({"write-all", changedFile, "--json", "--dry-run"});
    EXPECT_EQ(result.exit, kExitDiffers) << result.err;
    const nlohmann::json json = nlohmann::json::parse(result.out);
    // There is no file on the old side, so the word "controller" stands in place of a path.
    EXPECT_EQ(json["from"], "controller");
    EXPECT_EQ(json["to"], changedFile);
    EXPECT_EQ(json["changes"].size(), 6u);
    EXPECT_EQ(port.Frames(), readFrames);

    // No write guard either: a dry run while a channel irradiates only reads.
    ASSERT_EQ(setup.StartChannel(1), 0);
    port.ClearFrames();
    result = Run({"write-all", controllerFile, "--dry-run"});
    EXPECT_EQ(result.exit, kExitOk) << result.err;
    EXPECT_EQ(result.out, "no changes\n");
    EXPECT_EQ(port.Frames(), readFrames);
}

TEST_F(CliDiff, BackupSavesTheControllersSettingsBeforeTheWrite) {
    const std::string backup = folder.Path("backup.bk7");
    test::CliResult result = Run({"write-all", changedFile, "--backup", backup});
    ASSERT_EQ(result.exit, kExitOk) << result.err;
    EXPECT_EQ(result.out + result.err, "");
    // Byte for byte what read-all saved in SetUp, although the controller holds other settings by
    // now: the backup was taken before the write.
    EXPECT_EQ(folder.Read("backup.bk7"), folder.Read("controller.bk7"));
    EXPECT_EQ(sim.Register(reg::kActiveType), 3) << "written";
    // A copy, as the record is cleared before the second run.
    const std::vector<std::string> frames = port.Frames();

    // The same write without a backup: the frames of the read come first, then exactly these.
    port.ClearFrames();
    // The controller already holds these settings now. The frames still have to match the first
    // write, so a write sends its whole sequence and does not leave out values that are equal.
    result = Run({"write-all", changedFile});
    ASSERT_EQ(result.exit, kExitOk) << result.err;
    std::vector<std::string> expected = readFrames;
    expected.insert(expected.end(), port.Frames().begin(), port.Frames().end());
    // The write itself begins by reading the status flags, so this frame marks the border between
    // the backup's read and the write.
    EXPECT_EQ(port.Frames().front(), BuildReadStatusFlags());
    EXPECT_EQ(frames, expected);
}

// The backup is on disk before the first write frame: a write that fails on its first exchange
// still leaves it.
TEST_F(CliDiff, ABackupStaysWhenTheWriteFails) {
    ASSERT_TRUE(port.Command("silence"));
    // 36 + 1 = 37 exchanges are answered: the 36 of the backup's read and the status flags. The
    // 38th, the first that writes, gets no reply.
    ASSERT_TRUE(port.Command("fail-after " + std::to_string(readFrames.size() + 1)));
    const std::string backup = folder.Path("backup.bk7");
    const test::CliResult result = Run({"write-all", changedFile, "--backup", backup});
    EXPECT_EQ(result.exit, kExitCommFailure);
    EXPECT_EQ(result.err, "brivonkt70-ctl: writing the settings failed: no reply from the "
                          "controller\n");
    EXPECT_EQ(folder.Read("backup.bk7"), folder.Read("controller.bk7"));
    // At least 38 frames are needed for the two lookups below, which use indexes 36 and 37; hence
    // ASSERT and not EXPECT.
    ASSERT_GT(port.Frames().size(), readFrames.size() + 1);
    EXPECT_EQ(port.Frames()[readFrames.size()], BuildReadStatusFlags());
    EXPECT_EQ(port.Frames()[readFrames.size() + 1], BuildWriteTypeSelect(3));
}

TEST_F(CliDiff, ABackupThatCannotBeWrittenWritesNothing) {
    std::filesystem::create_directory(folder.Path("sub"));
    const std::string readOnly = folder.Write("read-only.bk7", "kept\r\n");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    struct Case {
        std::string backup;
        std::string reason; // after "cannot write the backup: "
    };
    // One case for each way the target can be unusable: a folder, a path whose folder does not
    // exist, a read-only file, and the very file that is to be written, which a backup would
    // overwrite.
    const Case cases[] = {
        {folder.Path("sub"),
         "cannot replace " + folder.Path("sub") + ": it is a folder, not a regular file"},
        {folder.Path("no/such/b.bk7"),
         "cannot create a file in " + folder.Path("no/such") + ": " + std::strerror(ENOENT)},
        {readOnly, "cannot write " + readOnly + ": it is read-only"},
        {changedFile, changedFile + " is the settings file to write"},
    };
    const std::string changed = folder.Read("changed.bk7");
    for (const Case& c : cases) {
        // A dry run with --backup has to fail in the same way, message included, although it would
        // not write to the controller anyway.
        for (const bool dryRun : {false, true}) {
            SCOPED_TRACE(c.backup + (dryRun ? " --dry-run" : ""));
            port.ClearFrames();
            std::vector<std::string> args = {"write-all", changedFile, "--backup", c.backup};
            if (dryRun) {
                args.push_back("--dry-run");
            }
            const test::CliResult result = Run(args);
            EXPECT_EQ(result.exit, kExitFileError);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, "brivonkt70-ctl: cannot write the backup: " + c.reason +
                                      "; nothing was written\n");
            EXPECT_TRUE(port.Frames().empty()) << "found out before the port opens";
        }
    }
    // Checked once after the loop: a write in one of the eight runs would have made the active
    // TYPE 3.
    EXPECT_EQ(sim.Register(reg::kActiveType), 2);
    EXPECT_EQ(folder.Read("changed.bk7"), changed);
    EXPECT_EQ(folder.Read("read-only.bk7"), "kept\r\n");
    // The missing folders of the second case were not created on the way to the failure.
    EXPECT_FALSE(std::filesystem::exists(folder.Path("no")));
}

} // namespace
} // namespace kt70
