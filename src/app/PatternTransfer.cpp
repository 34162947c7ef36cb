// Read and Write of the pattern on show: one TYPE and CH between the controller and the
// WorkingSet, the DeviceBaseline of that pattern kept in step.

#include "PatternPage.h"

#include "Localization.h"
#include "LogCategories.h"
#include "MainWindow.h"
#include "UiKit.h"
#include "WriteQuestion.h"
#include "comm/Controller.h"
#include "model/DeviceUnits.h"
#include "model/ParameterSet.h"

#include <QLabel>

#include <array>
#include <optional>
#include <utility>

namespace kt70 {
namespace {

// The pattern a write question names, "TYPE 3 CH2": a key of the language file.
constexpr const char* kPatternNameKey = "8860";

// Runs the steps of one transfer. A failed exchange (steps returning false) and any exception
// end in the failure message, with the status bar cleared and the window offline.
template <typename Steps> void RunTransfer(frmMain& host, const QLabel* failure, Steps&& steps) {
    bool failed = false;
    try {
        failed = !steps();
    } catch (...) {
        LogCaught(lcComm, "The pattern transfer");
        failed = true;
    }
    if (!failed) {
        return;
    }
    try {
        host.FailTransfer(failure);
    } catch (...) {
        // Not even the message could be shown; the event loop must still not see this.
        LogCaught(lcUi, "Reporting the failed pattern transfer");
    }
}

} // namespace

void PatternPage::btnPReadClick() {
    host_.SetStatusText(QString());
    RunTransfer(host_, host_.Messages().lblReadMsg4, [this] { return ReadSelectedPattern(); });
}

void PatternPage::btnPWriteClick() {
    host_.SetStatusText(QString());
    RunTransfer(host_, host_.Messages().lblWriteMsg4, [this] { return WriteSelectedPattern(); });
}

bool PatternPage::ReadSelectedPattern() {
    const MessageLabels& text = host_.Messages();
    if (!host_.Ask(text.lblReadMsg1)) {
        return true;
    }
    host_.SetStatusText(text.lblReadMsg2->text());
    if (!host_.OpenLine()) {
        return true; // the link has told the operator
    }

    const int type = SelectedType();
    const int ch = SelectedChannel();
    // TYPE 0 fills STEP1 only; the zeros of the other steps are stored as they are.
    using Steps = std::array<int16_t, kSteps>;
    const std::optional<std::pair<Steps, Steps>> read =
        host_.OnLine([type, ch](Controller& controller) -> std::optional<std::pair<Steps, Steps>> {
            Steps rates{};
            Steps tenths{};
            if (controller.ReadPattern(type, ch + 1, rates, tenths) != 0) {
                return std::nullopt;
            }
            return std::pair(rates, tenths);
        });
    if (!read) {
        return false;
    }
    const auto& [rates, tenths] = *read;
    ParameterModel& model = host_.Model();
    for (int i = 0; i < kSteps; ++i) {
        model.WorkingSet.PRate[type][ch][i] = rates[i];
        model.WorkingSet.PTime[type][ch][i] = StepTimeFromRaw(tenths[i]);
    }
    host_.CloseLinkIfOffline();

    model.NormalizeWorkingSet();
    PatternToCtl();
    // The baseline is taken after the normalisation, so the pattern comes out unmarked.
    model.CopyPatternBaseline(type, ch);
    MarkPattern();
    host_.SetStatusText(text.lblReadMsg3->text());
    return true;
}

bool PatternPage::WriteSelectedPattern() {
    ParameterModel& model = host_.Model();
    // The page shows exactly what will be sent. The boxes are not collected: leaving a box has
    // committed it already.
    model.NormalizeWorkingSet();
    PatternToCtl();

    const MessageLabels& text = host_.Messages();
    const QString pattern = LanguageText(host_.Services().language, kPatternNameKey)
                                .arg(SelectedType())
                                .arg(SelectedChannel() + 1);
    if (!AskToWrite(host_, pattern)) {
        return true;
    }
    host_.SetStatusText(text.lblWriteMsg2->text());
    if (!host_.OpenLine()) {
        return true; // the link has told the operator
    }
    switch (host_.CheckNotOperating()) {
    case frmMain::WriteGuard::Clear:
        break;
    case frmMain::WriteGuard::Refused:
        return true; // told, and nothing written
    case frmMain::WriteGuard::Failed:
        return false;
    }

    const int type = SelectedType();
    const int ch = SelectedChannel();
    std::array<int16_t, kSteps> rates{};
    std::array<int16_t, kSteps> tenths{};
    for (int i = 0; i < kSteps; ++i) {
        rates[i] = model.WorkingSet.PRate[type][ch][i];
        // CON (999.9) goes out as 9999 tenths. A normalised time always fits its register.
        const std::optional<int16_t> raw = StepTimeToRaw(model.WorkingSet.PTime[type][ch][i]);
        if (!raw) {
            return false;
        }
        tenths[i] = *raw;
    }
    if (host_.OnLine([type, ch, rates, tenths](Controller& controller) -> int16_t {
            if (controller.WritePattern(type, ch + 1, rates, tenths) != 0) {
                return -1;
            }
            return controller.ApplyPattern(type);
        }) != 0) {
        return false;
    }
    host_.CloseLinkIfOffline();

    model.CopyPatternBaseline(type, ch);
    MarkPattern();
    host_.SetStatusText(text.lblWriteMsg3->text());
    host_.RecordEvent({ch + 1, event_word::kPatternWritten, "TYPE " + std::to_string(type)});
    return true;
}

} // namespace kt70
