// The update list as data: what a check leaves, what a confirmation starts, and a
// row's way through download and installation to its end.
#include "update/UpdateRows.h"

#include <gtest/gtest.h>

using namespace update;

namespace {

UpdateInfo Offer(const char* newVersion, const char* url = "https://h/x.sh") {
    UpdateInfo info;
    info.name = "from server";
    info.state = kStateUpdatable;
    info.oldVersion = "V0104";
    info.newVersion = newVersion;
    info.downloadPath = url;
    info.localPath = "/tmp/UpdateData/x.sh";
    return info;
}

UpdateInfo NoLink() {
    UpdateInfo info;
    info.name = std::string(kNoLinkServer);
    return info;
}

// Zandri (0x0104), Drosk (0x0201) and the application.
UpdateRows Three() {
    UpdateRows rows;
    rows.Reset({{1, 1, 0x0104, "KELTO", "QORBEN", "Zandri", "Zandri", ""},
                {2, 1, 0x0201, "KELTO", "MIRVETH", "Drosk", "Drosk", ""},
                {0, 1, 100, "KELTO", "ALL", "Drosk_Varnet_Tamsel", "AP", "V1000.02"}});
    return rows;
}

int State(const UpdateRows& rows, int row) { return rows.Row(static_cast<size_t>(row)).info.state; }

TEST(UpdateRows, ListBeforeAnswers) {
    const UpdateRows rows = Three();
    EXPECT_EQ(rows.Status(), kStatusChecking);
    EXPECT_EQ(rows.Row(0).info.name, "Zandri");
    EXPECT_EQ(rows.Row(0).info.oldVersion, "V0104");
    EXPECT_EQ(rows.Row(2).info.name, "AP");
    EXPECT_EQ(rows.Row(2).info.oldVersion, "V1000.02");
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rows.Row(i).info.state, kStateUnknown) << "nothing is known before the server answered";
        EXPECT_FALSE(CheckBoxEnabled(rows.Row(i)));
    }
}

TEST(UpdateRows, StatusAfterTheCheck) {
    const struct {
        const char* what;
        std::vector<UpdateInfo> answers;
        int status;
    } cases[] = {
        {"an update", {UpdateInfo{}, Offer("V0300"), NoLink()}, kStatusUpdateAvailable},
        {"all failed", {NoLink(), NoLink(), NoLink()}, kStatusNoInformation},
        {"one answered", {NoLink(), UpdateInfo{}, NoLink()}, kStatusUpToDate},
    };
    for (const auto& c : cases) {
        UpdateRows rows = Three();
        for (int i = 0; i < 3; ++i) rows.ApplyCheckResult(i, c.answers[static_cast<size_t>(i)]);
        rows.FinishCheck();
        EXPECT_EQ(rows.Status(), c.status) << c.what;
        for (size_t i = 0; i < 3; ++i) {
            const UpdateRow& r = rows.Row(i);
            const bool offered = r.info.state == kStateUpdatable;
            EXPECT_EQ(r.ticked, offered) << c.what << " row " << i;
            EXPECT_EQ(CheckBoxEnabled(r), offered) << c.what << " row " << i;
            // The list keeps its own names; a row without an answer keeps its first texts.
            EXPECT_EQ(r.info.name, i == 2 ? "AP" : i == 1 ? "Drosk" : "Zandri");
            if (!offered) {
                // A failed query leaves the row unknown; only an answer makes it up to date.
                const bool answered = c.answers[i].name != kNoLinkServer;
                EXPECT_EQ(r.info.state, answered ? kStateUpToDate : kStateUnknown) << c.what << " row " << i;
                EXPECT_TRUE(r.info.newVersion.empty());
            }
        }
    }
}

TEST(UpdateRows, ConfirmStartsTickedRowsAndTakesTheOthersCheckBox) {
    UpdateRows rows = Three();
    rows.ApplyCheckResult(0, Offer("V0105", "https://h/zandri.sh"));
    rows.ApplyCheckResult(1, Offer("V0300", "https://h/drosk.sh"));
    rows.FinishCheck();
    EXPECT_TRUE(rows.CanStartUpdate());
    rows.SetTicked(1, false);
    EXPECT_TRUE(rows.AnyTicked());
    const std::vector<DownloadJob> jobs = rows.Confirm();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].row, 0);
    EXPECT_EQ(jobs[0].url, "https://h/zandri.sh");
    EXPECT_EQ(State(rows, 0), kStateWaitDownload);
    EXPECT_EQ(State(rows, 1), kStateUpdatable);
    EXPECT_FALSE(CheckBoxEnabled(rows.Row(1)));
    rows.SetTicked(1, true); // a lost check box cannot be ticked
    EXPECT_FALSE(rows.Row(1).ticked);
    EXPECT_TRUE(rows.Busy());
    EXPECT_FALSE(rows.CanStartUpdate());
    EXPECT_TRUE(rows.Confirm().empty()); // a queued row is not fetched twice
}

class RunningUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        rows = Three();
        rows.ApplyCheckResult(0, Offer("V0105"));
        rows.ApplyCheckResult(1, Offer("V0300"));
        rows.FinishCheck();
        ASSERT_EQ(rows.Confirm().size(), 2u);
    }
    void Download(int row) {
        rows.DownloadStarted(row);
        rows.DownloadProgress(row, 2500, 1024);
        rows.DownloadProgress(row, 2500, 2500);
    }
    UpdateRows rows;
};

TEST_F(RunningUpdate, OneInstallerAtATimeUntilTheUpdaterReports) {
    rows.DownloadStarted(0);
    EXPECT_EQ(State(rows, 0), kStateDownloading);
    EXPECT_EQ(rows.Status(), kStatusUpdating);
    rows.DownloadProgress(0, 2500, 1024);
    EXPECT_EQ(rows.Row(0).percent, 40);
    EXPECT_EQ(rows.NextToInstall(), -1);
    rows.DownloadProgress(0, 2500, 2500);
    EXPECT_EQ(State(rows, 0), kStateDownloaded);
    Download(1);
    ASSERT_EQ(rows.NextToInstall(), 0);
    rows.InstallStarted(0);
    EXPECT_EQ(rows.NextToInstall(), -1); // row 1 waits while row 0 installs
    rows.UpdaterMessage(kUpdaterProgress, 55);
    EXPECT_EQ(rows.Row(0).percent, 55);
    rows.UpdaterMessage(kUpdaterDone, 0);
    EXPECT_EQ(State(rows, 0), kStateUpToDate);
    EXPECT_EQ(rows.Row(0).info.oldVersion, "V0105");
    EXPECT_TRUE(rows.Row(0).info.newVersion.empty());
    EXPECT_FALSE(rows.Row(0).ticked);
    EXPECT_EQ(rows.Status(), kStatusUpdating); // row 1 is still to come
    rows.UpdaterMessage(kUpdaterDone, 0); // a second report changes nothing
    EXPECT_EQ(rows.Row(0).info.oldVersion, "V0105");
    ASSERT_EQ(rows.NextToInstall(), 1);
    rows.InstallStarted(1);
    rows.UpdaterMessage(kUpdaterDone, 0);
    EXPECT_EQ(rows.Status(), kStatusUpToDate);
    EXPECT_FALSE(rows.Busy());
}

TEST_F(RunningUpdate, FailuresEndInAStateTheUserCanRetry) {
    rows.DownloadStarted(0);
    rows.DownloadProgress(0, 0, 1500); // connection broke
    EXPECT_EQ(State(rows, 0), kStateFailed);
    EXPECT_EQ(rows.Row(0).noteKey, "DownloadFailText");
    EXPECT_EQ(rows.Status(), kStatusUpdating); // row 1 still waits for its download
    Download(1);
    rows.InstallStarted(1);
    rows.UpdaterMessage(kUpdaterFailed, 0);
    EXPECT_EQ(State(rows, 1), kStateFailed);
    // Nothing is under way any more: the failed rows are offered again.
    EXPECT_FALSE(rows.Busy());
    EXPECT_EQ(rows.Status(), kStatusUpdateAvailable);
    EXPECT_TRUE(CheckBoxEnabled(rows.Row(0)));
    EXPECT_TRUE(rows.CanStartUpdate());
    const std::vector<DownloadJob> again = rows.Confirm();
    EXPECT_EQ(again.size(), 2u);
}

TEST_F(RunningUpdate, InstallerEndsAreJudgedByWhatItIs) {
    const struct {
        const char* what;
        bool succeeded, judgedByExit;
        int state;
        const char* note;
    } cases[] = {
        {"package installed", true, true, kStateUpToDate, ""},
        {"package refused", false, true, kStateFailed, ""},
        {"script ended without a report", true, false, kStateFailed, "InstallerNoReportText"},
    };
    for (const auto& c : cases) {
        SetUp();
        Download(0);
        rows.InstallStarted(0);
        // A script's report may still be on its way: the row waits for it a while.
        EXPECT_EQ(rows.InstallerExited(0, c.succeeded, c.judgedByExit), !c.judgedByExit) << c.what;
        if (!c.judgedByExit) {
            EXPECT_EQ(State(rows, 0), kStateInstalling) << c.what;
            EXPECT_TRUE(rows.Busy()) << c.what;
            rows.ReportOverdue(0);
        }
        EXPECT_EQ(State(rows, 0), c.state) << c.what;
        EXPECT_EQ(rows.Row(0).noteKey, c.note) << c.what;
        EXPECT_EQ(rows.NextToInstall(), -1) << c.what; // row 1 has no download yet
    }
    // A report decides, whether it comes before the end or trails it.
    SetUp();
    Download(0);
    rows.InstallStarted(0);
    rows.UpdaterMessage(kUpdaterDone, 0);
    EXPECT_FALSE(rows.InstallerExited(0, false, false));
    EXPECT_EQ(State(rows, 0), kStateUpToDate);
    SetUp();
    Download(0);
    rows.InstallStarted(0);
    EXPECT_TRUE(rows.InstallerExited(0, true, false));
    rows.UpdaterMessage(kUpdaterDone, 0);
    rows.ReportOverdue(0);
    EXPECT_EQ(State(rows, 0), kStateUpToDate);
    // Nothing could start the file: the row fails with the reason, the next one goes on.
    Download(1);
    ASSERT_EQ(rows.NextToInstall(), 1);
    rows.InstallStarted(1);
    rows.InstallNotStarted(1, "InstallerCannotStartText");
    EXPECT_EQ(State(rows, 1), kStateFailed);
    EXPECT_EQ(rows.Row(1).noteKey, "InstallerCannotStartText");
    EXPECT_FALSE(rows.Busy());
}

} // namespace
